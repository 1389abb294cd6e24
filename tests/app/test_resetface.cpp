// The reset command: the pack goes, the box always comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/resetface.h"
#include "facepack/facepack.h"
#include "image/zimage.h"
#include "platform/files.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Each case leaves a different thing under the pack's name: a file, nothing, or a directory. In
// every case ResetFace must remove only a regular file, keep the picture, and report exactly one
// box.
TEST(ResetFace, DeletesThePackIfThereAndAlwaysReports) {
    // At most one of packFile and packFolder is true, so no case has both a file and a folder of
    // the same name.
    const struct {
        const char* name;
        bool packFile;
        bool packFolder;
    } cases[] = {{"pack present", true, false},
                 {"no pack", false, false},
                 {"a folder of that name", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case constructs its own ScratchDir and destroys it
        // when the iteration ends.
        ScratchDir dir;
        // The picture is written in every case so the test can check that reset leaves pictures
        // alone.
        WriteFile("pic_h01.pcx", {1});
        if (c.packFile) WriteFile("PFace.zvg", {1, 2, 3});
        if (c.packFolder) fs::create_directory("PFace.zvg");
        BoxRecorder boxes;
        // Only the address of owner matters; it must come back unchanged as the recorded box's
        // owner.
        int owner = 0;
        ResetFace(&owner);
        EXPECT_FALSE(fs::is_regular_file("PFace.zvg"));
        // In the folder case the directory is still there, so reset deletes files only and not a
        // directory of that name.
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
    // Each inner vector is a set of pack names present together.
    std::vector<std::vector<std::string>> cases = {{"PFACE.ZVG"}, {"pface.zvg"}};
    // The three spellings differ only in case, so they are added only when kWindowsBuild is false,
    // where they can be separate files.
    if (!kWindowsBuild) cases.push_back({"PFace.zvg", "PFACE.ZVG", "Pface.Zvg"});
    for (const auto& packs : cases) {
        SCOPED_TRACE(packs.front());
        ScratchDir dir;
        for (const std::string& pack : packs)
            WriteFile(pack, {1, 2, 3});
        WriteFile(platform::TempNameFor("PFace.zvg", 123), {4});
        WriteFile(platform::TempNameFor("pic_h01.pcx", 456), {4});
        // The names below differ from the pack name or from a temporary name, so they bound what
        // the sweep may take.
        WriteFile("PFace.zvg.bak", {5});
        WriteFile("PIC_H01.PCX", {6});
        BoxRecorder boxes;
        // A null owner still yields the single report.
        ResetFace(nullptr);
        for (const std::string& pack : packs)
            EXPECT_FALSE(fs::exists(pack)) << pack;
        EXPECT_FALSE(fs::exists(platform::TempNameFor("PFace.zvg", 123)));
        EXPECT_FALSE(fs::exists(platform::TempNameFor("pic_h01.pcx", 456)));
        EXPECT_TRUE(fs::exists("PFace.zvg.bak"));
        EXPECT_TRUE(fs::exists("PIC_H01.PCX"));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].body, "Reset Face Done !!!");
    }
}

// Copies a player keeps beside the pack, named as players name them, in any case, survive
// make and reset; an older version's sweep took every one of them.
TEST(ResetFace, PlayersCopiesBesideThePackSurviveMakeAndReset) {
    // Each name starts with the pack or picture name and has a further suffix, so any sweep by
    // prefix would catch it.
    const std::vector<std::string> copies = {
        "PFace.zvg.backup", "PFace.zvg.old123",
        kWindowsBuild ? "PFace.zvg.SAVED1" : "PFACE.ZVG.SAVED1", "pic_h01.pcx.mine01"};
    ScratchDir dir;
    WriteFile("pic_h01.pcx", EncodePcx(RandomPicture(70, 70, 5)));
    WriteFile("pic_h02.pcx", EncodePcx(RandomPicture(35, 35, 6)));
    for (std::size_t i = 0; i < copies.size(); ++i)
        WriteFile(copies[i], Bytes(10 + i, 0x42));
    BoxRecorder boxes;
    ZIMAGE image;
    // MakeFace must succeed, so the copies are checked after a real make and again after the
    // reset.
    ASSERT_TRUE(MakeFace(nullptr, image));
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(ReadFile(copies[i]), Bytes(10 + i, 0x42)) << "after make: " << copies[i];
    ResetFace(nullptr);
    EXPECT_FALSE(fs::exists(kFacePackName));
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(ReadFile(copies[i]), Bytes(10 + i, 0x42)) << "after reset: " << copies[i];
}

} // namespace
