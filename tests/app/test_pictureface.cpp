// A picture handed to the window: the question, the portrait maker's call and the job that
// follows, with a recording stand-in for the portrait maker; and the command line's reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/pictureface.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Records the pictures it is given; writes two valid portraits unless told to refuse.
struct RecordingPortraitWriter {
    std::vector<std::string> pictures;
    std::string refusal;

    PortraitWriter Writer() {
        return [this](const std::string& picture) {
            pictures.push_back(picture);
            if (!refusal.empty()) return refusal;
            WriteFile("pic_h01.pcx", EncodePcx(RandomPicture(70, 70, 81)));
            WriteFile("pic_h02.pcx", EncodePcx(RandomPicture(35, 35, 82)));
            return std::string();
        };
    }
};

TEST(MakeFaceFromPicture, AsksOnceThenWritesThePortraitsAndRunsTheJob) {
    struct Case {
        const char* name;
        bool answerYes;
        const char* refusal;
        std::vector<std::string> captions;
        bool portraitsAsked;
        bool packAfter;
    };
    const Case cases[] = {
        {"yes", true, "", {"Pomaro", "Make Face Completed !!!"}, true, true},
        {"no", false, "", {"Pomaro"}, false, false},
        {"picture refused", true, "face.jpg: truncated", {"Pomaro", "Pomaro"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes earlier(77, 0x42);
        WriteFile("PFace.zvg", earlier);
        RecordingPortraitWriter portraits;
        portraits.refusal = c.refusal;
        BoxRecorder boxes(c.answerYes);
        ZIMAGE image;
        int owner = 0;
        EXPECT_EQ(MakeFaceFromPicture(&owner, "photos/face.jpg", image, portraits.Writer()),
                  c.packAfter);
        std::vector<std::string> captions;
        for (const auto& box : boxes.Boxes()) {
            captions.push_back(box.caption);
            EXPECT_EQ(box.owner, &owner);
        }
        EXPECT_EQ(captions, c.captions);
        const auto& question = boxes.Boxes().at(0);
        EXPECT_EQ(question.body, PictureQuestion("photos/face.jpg"));
        EXPECT_NE(question.body.find("\"face.jpg\""), std::string::npos) << question.body;
        EXPECT_EQ(question.style, platform::MB_YESNO | platform::MB_ICONQUESTION);
        EXPECT_EQ(portraits.pictures, c.portraitsAsked ? std::vector<std::string>{"photos/face.jpg"}
                                                       : std::vector<std::string>{});
        if (*c.refusal) {
            EXPECT_EQ(boxes.Boxes().at(1).body, c.refusal);
            EXPECT_EQ(boxes.Boxes().at(1).style, platform::MB_OK | platform::MB_ICONERROR);
        }
        if (c.packAfter)
            EXPECT_EQ(ReadFile("PFace.zvg").size(), 7713u);
        else
            EXPECT_EQ(ReadFile("PFace.zvg"), earlier);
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

} // namespace
