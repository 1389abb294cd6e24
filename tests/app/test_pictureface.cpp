// A picture handed to the window: the portraits from the chosen square and the job that follows,
// or the error box; and the command line's reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/gamefolder.h"
#include "app/pictureface.h"
#include "facepack/facepack.h"
#include "image/zimage.h"
#include "platform/files.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The chooser's "Make the face" in the halves a window calls on two threads: the portraits from
// the square, then the job and its boxes, or one error box and nothing changed.
TEST(FinishFaceFromSquare, WritesThePortraitsThenRunsTheJobOrSaysWhatIsWrong) {
    struct Case {
        const char* name;
        const char* picture;
        ChooserSquare square;
        std::vector<std::string> captions;
        bool made;
    };
    const Case cases[] = {
        {"inside", "photo.pcx", {10, 5, 60}, {"Make Face Completed !!!"}, true},
        {"the whole height", "photo.pcx", {20, 0, 70}, {"Make Face Completed !!!"}, true},
        {"outside the picture", "photo.pcx", {50, 50, 60}, {"Pomaro"}, false},
        {"no such photo", "missing.pcx", {0, 0, 35}, {"Pomaro"}, false},
        {"not a picture", "notes.pcx", {0, 0, 35}, {"Pomaro"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteFile("photo.pcx", EncodePcx(RandomPicture(90, 70, 11)));
        WriteFile("notes.pcx", Bytes{'h', 'e', 'l', 'l', 'o'});
        const Bytes earlier(77, 0x42);
        WriteFile(kFacePackName, earlier);
        const PortraitResult written = WriteChosenPortraits(c.picture, c.square, false);
        EXPECT_EQ(written.ok, c.made) << written.error;
        BoxRecorder boxes;
        ZIMAGE image;
        int owner = 0;
        EXPECT_EQ(FinishFaceFromSquare(&owner, written, image), c.made);
        std::vector<std::string> captions;
        for (const auto& box : boxes.Boxes()) {
            captions.push_back(box.caption);
            EXPECT_EQ(box.owner, &owner);
        }
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(fs::exists("pic_h01.pcx"), c.made);
        EXPECT_EQ(fs::exists("pic_h02.pcx"), c.made);
        if (c.made) {
            EXPECT_EQ(ReadFile(kFacePackName).size(), 7713u);
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_FALSE(written.error.empty());
            EXPECT_EQ(boxes.Boxes()[0].body, written.error);
            EXPECT_EQ(boxes.Boxes()[0].style, platform::MB_OK | platform::MB_ICONERROR);
            EXPECT_EQ(ReadFile(kFacePackName), earlier);
        }
    }
}

TEST(ParseLaunchArguments, AFolderIsTheGameFolderAnythingElseThePicture) {
    ScratchDir dir;
    fs::create_directory("Game Folder");
    fs::create_directory("other");
    WriteFile("face.png", {1});
    const fs::path here = fs::current_path();
    const auto at = [&](const char* name) { return (here / name).string(); };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string folder, picture;
    };
    const Case cases[] = {
        {"nothing", {}, "", ""},
        {"a folder", {"Game Folder"}, at("Game Folder"), ""},
        {"a picture", {"face.png"}, "", at("face.png")},
        {"both, picture first", {"face.png", "Game Folder"}, at("Game Folder"), at("face.png")},
        {"the first of each kind",
         {"other", "face.png", "Game Folder", "x.jpg"},
         at("other"),
         at("face.png")},
        {"a missing name is a picture the maker will refuse",
         {"missing.jpg"},
         "",
         at("missing.jpg")},
        {"an absolute name stays", {at("face.png")}, "", at("face.png")},
        {"empty arguments are skipped", {"", "face.png"}, "", at("face.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchRequest request = ParseLaunchArguments(c.arguments);
        EXPECT_EQ(request.folder, c.folder);
        EXPECT_EQ(request.picture, c.picture);
    }
}

// The line both windows show for a picture named on the command line, in the same words on
// every system.
TEST(LaunchPictureProblem, SaysWhyThePictureCannotBeOpened) {
    ScratchDir dir;
    WriteFile("face.pcx", EncodePcx(RandomPicture(4, 3, 1)));
    fs::create_directory("folder.png");
    const struct {
        const char* name;
        std::string says;
    } cases[] = {
        {"face.pcx", ""},
        {"missing.jpg", "missing.jpg: cannot open: No such file or directory"},
        {"folder.png", "folder.png: cannot open: not a regular file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchPictureProblem(c.name), c.says) << c.name;
}

TEST(EnterGameFolder, GoesToTheFolderOrStaysWhereItIs) {
    ScratchDir dir;
    fs::create_directory("game");
    const fs::path here = fs::current_path();
    EXPECT_TRUE(EnterGameFolder(LaunchRequest{}));
    EXPECT_EQ(fs::current_path(), here);
    EXPECT_FALSE(EnterGameFolder(LaunchRequest{(here / "missing").string(), ""}));
    EXPECT_EQ(fs::current_path(), here);
    EXPECT_TRUE(EnterGameFolder(LaunchRequest{(here / "game").string(), ""}));
    EXPECT_EQ(fs::current_path(), here / "game");
}

// A game folder and a photo whose names lie outside any one ANSI code page are what an ASCII
// folder and photo are: told apart on the command line, found holding the game's files,
// entered, and read.
TEST(EnterGameFolder, NamesOfAnyCharactersAreTheFoldersAndFilesTheyName) {
    ScratchDir dir;
    const fs::path game = fs::current_path() / u8"遊戲";
    fs::create_directory(game);
    WriteFile(game / "pic_h01.pcx", EncodePcx(RandomPicture(70, 70, 1)));
    WriteFile(fs::path(u8"写真 café.pcx"), EncodePcx(RandomPicture(4, 3, 1)));
    const std::string folder = platform::NameOf(game);
    const std::string photo = platform::NameOf(fs::current_path() / u8"写真 café.pcx");
    const LaunchRequest request = ParseLaunchArguments(
        {platform::NameOf(fs::path(u8"写真 café.pcx")), platform::NameOf(fs::path(u8"遊戲"))});
    EXPECT_EQ(request.folder, folder);
    EXPECT_EQ(request.picture, photo);
    EXPECT_TRUE(HoldsGameFiles(folder));
    EXPECT_EQ(LaunchPictureProblem(photo), "");
    EXPECT_EQ(ChooseGameFolder(LaunchRequest{}, folder, GameFolderHooks{}).folder, folder);
    ASSERT_TRUE(EnterGameFolder(request));
    EXPECT_EQ(fs::current_path(), game);
}

} // namespace
