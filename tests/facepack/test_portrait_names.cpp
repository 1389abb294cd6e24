// The make-face job on portrait names that are no regular files: each is "File Not Found !!!",
// on every file system, and none holds the job up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "facepack/facepack.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST(MakeFace, PortraitThatIsNoRegularFileIsNotFound) {
    const Bytes big = EncodePcx(RandomPicture(70, 70, 1)),
                small = EncodePcx(RandomPicture(35, 35, 2));
    const struct {
        const char* name;
        const char* portrait;
        const char* make; // shell command that puts the odd file in place; empty: a directory
    } cases[] = {
        {"first a directory", "pic_h01.pcx", ""},
        {"second a directory", "pic_h02.pcx", ""},
        {"first a FIFO", "pic_h01.pcx", "mkfifo pic_h01.pcx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (std::string(c.portrait) != "pic_h01.pcx") WriteFile("pic_h01.pcx", big);
        if (std::string(c.portrait) != "pic_h02.pcx") WriteFile("pic_h02.pcx", small);
        if (*c.make) {
            if (kWindowsBuild || testing_support::Run(c.make) != 0) continue; // no FIFOs there
        } else {
            fs::create_directory(c.portrait);
        }
        BoxRecorder boxes;
        ZIMAGE image;
        EXPECT_FALSE(MakeFace(nullptr, image));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "File Not Found !!!");
        EXPECT_EQ(boxes.Boxes()[0].body, c.portrait);
        EXPECT_FALSE(fs::exists("PFace.zvg"));
    }
}

} // namespace
