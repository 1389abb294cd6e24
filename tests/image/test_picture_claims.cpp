// What the photo format layer reads from a header: the EXIF orientation and the size claimed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "image/picture_format.h"
#include "support/fixtures.h"
#include "support/imagemagick.h"
#include "support/picture_builders.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace picturebuilder;

// Orientation segments that end early or lie are ignored, never read past.
TEST(Picture, DamagedExifIsIgnored) {
    const Bytes good = WithOrientation({0xFF, 0xD8, 0xFF, 0xD9}, 6, false);
    EXPECT_EQ(imageio::JpegOrientation(good.data(), good.size()), 6);
    for (std::size_t cut = 0; cut < good.size() - 4; ++cut) {
        const Bytes shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(imageio::JpegOrientation(shorter.data(), shorter.size()), 1) << cut;
    }
    Bytes pastEnd = good;
    pastEnd[6 + 6 + 4] = 0xF0; // IFD offset far outside the segment
    EXPECT_EQ(imageio::JpegOrientation(pastEnd.data(), pastEnd.size()), 1);
    Bytes nine = WithOrientation({0xFF, 0xD8, 0xFF, 0xD9}, 9, false);
    EXPECT_EQ(imageio::JpegOrientation(nine.data(), nine.size()), 1);
}

// The size a header claims, as the Windows decoder checks it before decoding; every kind.
TEST(Picture, ClaimedSizes) {
    SKIP_UNLESS_IMAGEMAGICK();
    ScratchDir dir;
    const fs::path source = WriteSource(dir.Path(), 37, 23);
    for (const char* file : {"a.png", "a.jpg", "a.gif", "BMP3:a.bmp", "a.bmp"}) {
        ASSERT_EQ(testing_support::Run(Convert(Quote(source) + " " + file)), 0);
        const std::string name = std::string(file).substr(std::string(file).find(':') + 1);
        const Bytes bytes = ReadFile(name);
        std::uint64_t w = 0, h = 0;
        EXPECT_TRUE(imageio::ClaimedSize(bytes.data(), bytes.size(), w, h)) << file;
        EXPECT_EQ(w, 37u) << file;
        EXPECT_EQ(h, 23u) << file;
        for (std::size_t cut = 0; cut < std::min<std::size_t>(bytes.size(), 40); ++cut)
            imageio::ClaimedSize(bytes.data(), cut, w, h); // stays inside; ASan would tell
    }
    const Bytes bomb = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,    13,
                        'I',  'H', 'D', 'R', 0,    0,    0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::uint64_t w = 0, h = 0;
    EXPECT_TRUE(imageio::ClaimedSize(bomb.data(), bomb.size(), w, h));
    EXPECT_EQ(w * h, 3'600'000'000u);
}

} // namespace
