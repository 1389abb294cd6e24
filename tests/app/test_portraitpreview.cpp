// The chooser's preview against what the portrait maker writes for the same square, and the
// game folder: its choice at start, the folder line and the offer when portraits are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gamefolder.h"
#include "app/pictureface.h"
#include "app/portraitpreview.h"
#include "core/colour.h"
#include "image/zimage.h"
#include "support/fixtures.h"
#include "support/picture_builders.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A portrait file as the screen shows it: each pixel's palette entry through RGB565.
Bytes ShownFromPcx(const std::vector<std::uint8_t>& pcx, int side) {
    ZIMAGE image;
    std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
        image.LoadFromMemory(pcx.data(), pcx.size(), IMG_PCX, nullptr, {}, nullptr), std::free);
    EXPECT_TRUE(pixels);
    if (!pixels) return {};
    Bytes rgb;
    for (int i = 0; i < side * side; ++i) {
        const std::uint8_t* c = &image.palette[pixels.get()[i] * 3];
        std::uint8_t shown[3];
        colour::Rgb565ToRgb(colour::Rgb565(c), shown);
        rgb.insert(rgb.end(), shown, shown + 3);
    }
    return rgb;
}

// Each square's preview, once refined, is what making the face writes for it.
void ExpectPreviewMatchesMaker(const fs::path& file, const std::vector<ChooserSquare>& squares,
                               std::vector<int>& reductions) {
    std::string error;
    const auto preview = PortraitPreview::Open(file.string(), error);
    ASSERT_TRUE(preview) << error;
    const Bytes bytes = ReadFile(file);
    for (const ChooserSquare& square : squares) {
        SCOPED_TRACE(CropText(square));
        ASSERT_TRUE(preview->Refine(square.side, error)) << error;
        EXPECT_FALSE(preview->NeedsRefine(square.side));
        for (bool dither : {true, false}) {
            const ShownPortraits shown = preview->Render(square, dither);
            EXPECT_TRUE(shown.exact);
            PortraitFiles files;
            const PortraitResult made =
                MakePortraitFiles(bytes.data(), bytes.size(), file.string(),
                                  ChosenPortraitOptions(square, dither), files);
            ASSERT_TRUE(made.ok) << made.error;
            EXPECT_EQ(shown.large.side, 70);
            EXPECT_EQ(shown.small.side, 35);
            EXPECT_EQ(shown.large.rgb, ShownFromPcx(files.large, 70)) << "dither " << dither;
            EXPECT_EQ(shown.small.rgb, ShownFromPcx(files.small, 35)) << "dither " << dither;
        }
        reductions.push_back(preview->ReductionFor(square.side));
    }
}

TEST(PortraitPreview, ShowsWhatMakingTheFaceWritesForAPicture) {
    ScratchDir dir;
    WriteFile("photo.pcx", EncodePcx(RandomPicture(160, 120, 7)));
    std::string error;
    const auto preview = PortraitPreview::Open("photo.pcx", error);
    ASSERT_TRUE(preview) << error;
    EXPECT_EQ(preview->FullWidth(), 160);
    EXPECT_EQ(preview->FullHeight(), 120);
    ASSERT_TRUE(preview->Photo());
    EXPECT_EQ(preview->Photo()->width, 160);
    std::vector<int> reductions;
    ExpectPreviewMatchesMaker("photo.pcx", {{20, 0, 120}, {0, 50, 70}, {125, 85, 35}}, reductions);
}

// A JPEG is decoded reduced as far as the square allows; the preview takes the same decode for
// each square's size, through the reductions (8 takes a photo too large for memcheck's runs).
TEST(PortraitPreview, ShowsWhatMakingTheFaceWritesForAJpegAtEveryReduction) {
    SKIP_UNLESS_POSIX_TOOLS("ImageMagick");
    if (!HaveProgram("convert")) GTEST_SKIP() << "needs ImageMagick's convert";
    ScratchDir dir;
    ASSERT_EQ(testing_support::Run("convert -seed 5 -size 260x240 plasma:red-navy -resize "
                                   "1300x1200! -quality 90 photo.jpg"),
              0);
    std::vector<int> reductions;
    ExpectPreviewMatchesMaker((dir.Path() / "photo.jpg"),
                              {{100, 0, 1200}, {600, 300, 600}, {900, 800, 300}}, reductions);
    EXPECT_EQ(reductions, (std::vector<int>{4, 2, 1}));
}

// Once open, a photo is decoded at every other scale a square may take, so that a change of the
// square's size finds its exact decode held; each is what making the face writes. A PNG made
// in code: its rows are reduced as they come, at every scale.
TEST(PortraitPreview, HoldsTheDecodeOfEveryScaleOnceOpen) {
    ScratchDir dir;
    WriteFile("photo.png", picturebuilder::GreyPng(2400, 0));
    std::string error;
    const auto preview = PortraitPreview::Open("photo.png", error);
    ASSERT_TRUE(preview) << error;
    preview->WaitForDecodes();
    std::vector<int> reductions;
    for (int side : {2400, 1200, 600, 300}) {
        EXPECT_FALSE(preview->NeedsRefine(side)) << side;
        reductions.push_back(preview->ReductionFor(side));
    }
    EXPECT_EQ(reductions, (std::vector<int>{8, 4, 2, 1}));
    std::vector<int> made;
    ExpectPreviewMatchesMaker(dir.Path() / "photo.png",
                              {{0, 0, 2400}, {100, 200, 1200}, {900, 1000, 600}, {7, 9, 300}},
                              made);
}

TEST(PortraitPreview, NamesAPictureItCannotOpen) {
    ScratchDir dir;
    WriteFile("broken.png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0});
    for (const char* name : {"missing.jpg", "broken.png"}) {
        std::string error;
        EXPECT_FALSE(PortraitPreview::Open(name, error));
        EXPECT_EQ(error.rfind(std::string(name) + ": ", 0), 0u) << error;
    }
}

TEST(ShowPortrait, ShowsEachPaletteEntryThroughRgb565) {
    IndexedPortrait portrait;
    portrait.size = 2;
    portrait.indices = {0, 1, 2, 1};
    const std::uint8_t entries[] = {255, 255, 255, 7, 3, 7, 200, 100, 50};
    std::copy(std::begin(entries), std::end(entries), portrait.palette.begin());
    const ShownPortrait shown = ShowPortrait(portrait);
    EXPECT_EQ(shown.side, 2);
    EXPECT_EQ(shown.rgb, (Bytes{255, 255, 255, 0, 0, 0, 206, 101, 49, 0, 0, 0}));
}

void Touch(const fs::path& path) {
    WriteFile(path, Bytes{1});
}

TEST(GameFolder, HoldsGameFilesInAnyCase) {
    struct Case {
        std::vector<const char*> files;
        bool holds;
    };
    const Case cases[] = {{{}, false},
                          {{"readme.txt", "pic_h03.pcx", "PFace.zvg.bak"}, false},
                          {{"PIC_H01.PCX"}, true},
                          {{"Pic_H02.pcx"}, true},
                          {{"pface.ZVG"}, true}};
    for (const Case& c : cases) {
        ScratchDir dir;
        for (const char* f : c.files)
            Touch(f);
        EXPECT_EQ(HoldsGameFiles(dir.Path().string()), c.holds) << c.files.size();
    }
    EXPECT_FALSE(HoldsGameFiles("/no/such/folder"));
}

// The folder meant wins: the command line's, the program's own where the system gives it one
// (the .zip unzipped into the game), the folder started in elsewhere. Only where none was meant
// (home, the root) the remembered folder, and then the question, opened where the player last
// was or at home, whose answer is remembered; cancelled, no folder at all.
TEST(GameFolder, IsTheFolderMeantAndAsksOnlyWhereNoneWas) {
    ScratchDir dir;
    auto folder = [&](const char* name) { return (dir.Path() / name).string(); };
    const std::string game = folder("game"), own = folder("own"), first = folder("first"),
                      remembered = folder("remembered"), picked = folder("picked"),
                      home = folder("home"), playedHome = folder("played-home"),
                      zipped = folder("zipped"), nested = folder("zipped/pomaro-1.0.0");
    for (const std::string& f :
         {game, own, first, remembered, picked, home, playedHome, zipped, nested})
        fs::create_directories(f);
    Touch(fs::path(game) / "PFACE.ZVG");
    Touch(fs::path(own) / "pic_h01.pcx");
    Touch(fs::path(first) / "game.exe"); // the game's own files, no portraits yet
    Touch(fs::path(playedHome) / "Pic_H02.pcx");
    Touch(fs::path(zipped) / "pic_h02.pcx");
    const std::string gone = folder("remembered/gone/deeper");
    using Origin = GameFolderOrigin;
    struct Case {
        const char* name;
        std::string commandLine, current, program, remembered, answer;
        std::string chosen;
        Origin origin;
        std::string askedIn; // empty: not asked
    };
    const Case cases[] = {
        {"command line", first, game, own, remembered, picked, first, Origin::CommandLine, ""},
        // Where the program has a folder of its own.
        {"a prompt in a game folder", "", game, first, remembered, picked, game, Origin::Started,
         ""},
        {"its own first-time folder", "", home, first, remembered, picked, first, Origin::Program,
         ""},
        {"its own folder with portraits", "", home, own, "", picked, own, Origin::Program, ""},
        {"the old .zip's folder", "", home, nested, remembered, picked, zipped,
         Origin::ProgramParent, ""},
        // Where it has none: the folder started in.
        {"started in a first-time folder", "", first, "", remembered, picked, first,
         Origin::Started, ""},
        {"started at home with the game there", "", playedHome, "", remembered, picked, playedHome,
         Origin::Started, ""},
        {"started at home: remembered", "", home, "", remembered, picked, remembered,
         Origin::Remembered, ""},
        {"remembered folder gone", "", home, "", gone, picked, picked, Origin::Chosen, remembered},
        {"nothing remembered", "", home, "", "", picked, picked, Origin::Chosen, home},
        {"started in the root", "", "/", "", "", picked, picked, Origin::Chosen, home},
        {"asked and cancelled", "", home, "", "", "", "", Origin::None, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string askedIn = "", stored;
        GameFolderHooks hooks;
        if (!c.program.empty()) hooks.programFolder = [&] { return c.program; };
        // The home folder of a player whose home holds the game is that folder.
        hooks.homeFolder = [&] { return c.current == playedHome ? playedHome : home; };
        hooks.loadRemembered = [&] { return c.remembered; };
        hooks.storeRemembered = [&](const std::string& f) { stored = f; };
        hooks.askFolder = [&](const std::string& startIn) {
            askedIn = startIn;
            return c.answer;
        };
        LaunchRequest request;
        request.folder = c.commandLine;
        const GameFolderChoice choice = ChooseGameFolder(request, c.current, hooks);
        EXPECT_EQ(choice.folder, c.chosen);
        EXPECT_EQ(static_cast<int>(choice.origin), static_cast<int>(c.origin));
        EXPECT_EQ(askedIn, c.askedIn);
        EXPECT_EQ(stored, c.origin == Origin::Chosen ? c.answer : "");
    }
    // Without any hooks: the folder started in.
    EXPECT_EQ(ChooseGameFolder({}, first, {}).folder, first);
}

// The line names the portraits and backups the portrait maker then really writes, in the
// spelling the folder has (a folder copied from Windows), and what the window tells afterwards
// names the same.
TEST(GameFolder, FolderLineNamesTheFilesThePortraitMakerWrites) {
    struct Case {
        std::vector<const char*> files;
        const char* large;
        const char* small;
        const char* after;
        std::vector<const char*> kept;
    };
    const Case cases[] = {
        {{}, "pic_h01.pcx", "pic_h02.pcx", "", {}},
        {{"pic_h01.pcx", "pic_h02.pcx", "pic_h01_old1.pcx"},
         "pic_h01.pcx",
         "pic_h02.pcx",
         "; your earlier portraits are kept as pic_h01_old2.pcx and pic_h02_old1.pcx",
         {"pic_h01_old2.pcx", "pic_h02_old1.pcx"}},
        {{"pic_h02.pcx", "pic_h02_old1.pcx", "pic_h02_old2.pcx"},
         "pic_h01.pcx",
         "pic_h02.pcx",
         "; your earlier portrait is kept as pic_h02_old3.pcx",
         {"pic_h02_old3.pcx"}},
        {{"PIC_H01.PCX", "PIC_H02.PCX", "PIC_H01_OLD1.PCX", "Pic_H02_Old1.Pcx"},
         "PIC_H01.PCX",
         "PIC_H02.PCX",
         "; your earlier portraits are kept as pic_h01_old2.pcx and pic_h02_old2.pcx",
         {"pic_h01_old2.pcx", "pic_h02_old2.pcx"}},
        {{"PIC_H01.PCX", "PFACE.ZVG"},
         "PIC_H01.PCX",
         "pic_h02.pcx",
         "; your earlier portrait is kept as pic_h01_old1.pcx",
         {"pic_h01_old1.pcx"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteFile("photo.pcx", EncodePcx(RandomPicture(80, 80, 3)));
        for (const char* f : c.files)
            Touch(f);
        const std::string folder = dir.Path().string();
        const bool packThere =
            std::find(c.files.begin(), c.files.end(), std::string("PFACE.ZVG")) != c.files.end();
        const std::string pack = packThere ? "PFACE.ZVG" : "PFace.zvg";
        SCOPED_TRACE(c.large + std::string(" ") + c.after);
        EXPECT_EQ(FolderLine(folder), std::string("Makes ") + c.large + ", " + c.small + " and " +
                                          pack + " in " + folder + c.after);
        const PortraitResult made = WritePortraits("photo.pcx", PortraitOptions{});
        ASSERT_TRUE(made.ok) << made.error;
        EXPECT_EQ(made.written, (std::vector<std::string>{c.large, c.small}));
        EXPECT_EQ(made.keptAs, std::vector<std::string>(c.kept.begin(), c.kept.end()));
        for (const char* kept : c.kept)
            EXPECT_EQ(ReadFile(kept), Bytes{1}) << kept;
        // One file per name whatever the spelling: nothing written beside PIC_H01.PCX. The
        // folder holds what it held, the photo, the portraits that were missing, the backups.
        const auto portraitsThere =
            std::count_if(c.files.begin(), c.files.end(), [&](const char* f) {
                return f == std::string(c.large) || f == std::string(c.small);
            });
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
                  static_cast<long>(c.files.size() + 1 + (2 - portraitsThere) + c.kept.size()));
        std::string told = "In " + folder + ": " + c.large + " and " + c.small + " written";
        if (c.kept.size() == 1) told += std::string("; the earlier portrait kept as ") + c.kept[0];
        if (c.kept.size() == 2)
            told +=
                std::string("; the earlier portraits kept as ") + c.kept[0] + " and " + c.kept[1];
        EXPECT_EQ(MadeFromPhotoText(folder, made, true), told + "; " + pack + " made.");
    }
    EXPECT_EQ(FolderLine(""),
              "No game folder yet: Pomaro asks where the game is before it makes the face");
}

TEST(GameFolder, OffersAPhotoOnceWhenAPortraitIsMissing) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        bool askedBefore, answerYes;
        bool offered, open;
    };
    const Case cases[] = {
        {"none there: yes", {}, false, true, true, true},
        {"one missing: no", {"PIC_H01.PCX"}, false, false, true, false},
        {"both there", {"pic_h01.pcx", "PIC_H02.pcx"}, false, true, false, false},
        {"asked before", {}, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        for (const char* f : c.files)
            Touch(f);
        BoxRecorder boxes(c.answerYes);
        bool asked = c.askedBefore;
        int owner = 0;
        EXPECT_EQ(OfferPhotoForMissingPortraits(&owner, dir.Path().string(), asked), c.open);
        EXPECT_EQ(asked, c.askedBefore || c.offered);
        ASSERT_EQ(boxes.Boxes().size(), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_EQ(boxes.Boxes()[0].body, "There are no portraits in " + dir.Path().string() +
                                                 " yet. Make them from a photo?");
            EXPECT_EQ(boxes.Boxes()[0].style, platform::MB_YESNO | platform::MB_ICONQUESTION);
            EXPECT_EQ(boxes.Boxes()[0].owner, &owner);
        }
    }
}

} // namespace
