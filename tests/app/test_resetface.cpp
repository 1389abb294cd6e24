// The reset command: the pack goes, the box always comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/resetface.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST(ResetFace, DeletesThePackIfThereAndAlwaysReports) {
    const struct {
        const char* name;
        bool packFile;
        bool packFolder;
    } cases[] = {{"pack present", true, false},
                 {"no pack", false, false},
                 {"a folder of that name", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteFile("pic_h01.pcx", {1});
        if (c.packFile) WriteFile("PFace.zvg", {1, 2, 3});
        if (c.packFolder) fs::create_directory("PFace.zvg");
        BoxRecorder boxes;
        int owner = 0;
        ResetFace(&owner);
        EXPECT_FALSE(fs::is_regular_file("PFace.zvg"));
        EXPECT_EQ(fs::is_directory("PFace.zvg"), c.packFolder);
        EXPECT_TRUE(fs::exists("pic_h01.pcx"));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].body, "Reset Face Done !!!");
        EXPECT_EQ(boxes.Boxes()[0].caption, "Pomaro");
        EXPECT_EQ(boxes.Boxes()[0].style, 0x40u);
        EXPECT_EQ(boxes.Boxes()[0].languageId, 1028u);
        EXPECT_EQ(boxes.Boxes()[0].owner, &owner);
    }
}

// A folder copied from Windows: the pack in capitals goes, and the temporary packs that
// interrupted runs left go with it; nothing else does.
TEST(ResetFace, DeletesThePackWhateverItsCaseAndStaleTemporaryPacks) {
    std::vector<std::vector<std::string>> cases = {{"PFACE.ZVG"}, {"pface.zvg"}};
    if (!kWindowsBuild) cases.push_back({"PFace.zvg", "PFACE.ZVG", "Pface.Zvg"});
    for (const auto& packs : cases) {
        SCOPED_TRACE(packs.front());
        ScratchDir dir;
        for (const std::string& pack : packs)
            WriteFile(pack, {1, 2, 3});
        WriteFile("PFace.zvg.x1Y2z3", {4});
        WriteFile("PFace.zvg.bak", {5});
        WriteFile("PIC_H01.PCX", {6});
        BoxRecorder boxes;
        ResetFace(nullptr);
        for (const std::string& pack : packs)
            EXPECT_FALSE(fs::exists(pack)) << pack;
        EXPECT_FALSE(fs::exists("PFace.zvg.x1Y2z3"));
        EXPECT_TRUE(fs::exists("PFace.zvg.bak"));
        EXPECT_TRUE(fs::exists("PIC_H01.PCX"));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].body, "Reset Face Done !!!");
    }
}

} // namespace
