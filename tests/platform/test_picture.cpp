// The platform's picture calls on their own: the EXIF orientation, the size a header claims, and
// decoding reduced below a pixel limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/picture.h"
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
    EXPECT_EQ(platform::JpegOrientation(good.data(), good.size()), 6);
    for (std::size_t cut = 0; cut < good.size() - 4; ++cut) {
        const Bytes shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(platform::JpegOrientation(shorter.data(), shorter.size()), 1) << cut;
    }
    Bytes pastEnd = good;
    pastEnd[6 + 6 + 4] = 0xF0; // IFD offset far outside the segment
    EXPECT_EQ(platform::JpegOrientation(pastEnd.data(), pastEnd.size()), 1);
    Bytes nine = WithOrientation({0xFF, 0xD8, 0xFF, 0xD9}, 9, false);
    EXPECT_EQ(platform::JpegOrientation(nine.data(), nine.size()), 1);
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
        EXPECT_TRUE(platform::ClaimedSize(bytes.data(), bytes.size(), w, h)) << file;
        EXPECT_EQ(w, 37u) << file;
        EXPECT_EQ(h, 23u) << file;
        for (std::size_t cut = 0; cut < std::min<std::size_t>(bytes.size(), 40); ++cut)
            platform::ClaimedSize(bytes.data(), cut, w, h); // stays inside; ASan would tell
    }
    const Bytes bomb = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,    13,
                        'I',  'H', 'D', 'R', 0,    0,    0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::uint64_t w = 0, h = 0;
    EXPECT_TRUE(platform::ClaimedSize(bomb.data(), bomb.size(), w, h));
    EXPECT_EQ(w * h, 3'600'000'000u);
}

// Above the pixel limit a picture is decoded reduced, as far as the limit asks, up to the limit at
// full size; a PNG's rows are averaged as they come, so the reduced copy is exact.
TEST(Picture, ReducedBelowThePixelLimit) {
    if (kWindowsBuild) GTEST_SKIP() << "WIC decodes at full size in the Windows build";
    platform::PictureLimits limits;
    limits.maxPixels = 10'000;
    limits.maxFullPixels = 300'000;
    const struct {
        const char* name;
        Bytes bytes;
        int width;        // decoded; 0: refused
        const char* says; // the refusal names the limit at full size
    } cases[] = {
        {"png_200", GreyPng(200, 0), 100, nullptr},
        {"png_100", GreyPng(100, 0), 100, nullptr}, // at the limit: not reduced
        {"png_600", GreyPng(600, 0), 0, "above the limit of 300000 pixels"},
        {"jpeg_512", HandJpeg(512, 4096), 64, nullptr},
        {"jpeg_320", HandJpeg(320, 1600), 80, nullptr},
        {"jpeg_1024", HandJpeg(1024, 16384), 0, "above the limit of 300000 pixels"},
    };
    for (const auto& c : cases) {
        const platform::PictureResult r =
            platform::DecodePicture(c.bytes.data(), c.bytes.size(), limits);
        if (!c.width) {
            EXPECT_FALSE(r.ok()) << c.name;
            EXPECT_NE(r.text.find(c.says), std::string::npos) << c.name << ": " << r.text;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.text;
        EXPECT_EQ(r.picture.width, c.width) << c.name;
        EXPECT_LE(std::uint64_t(r.picture.width) * r.picture.height, limits.maxPixels) << c.name;
    }
    // Each pixel of the reduced PNG is the rounded mean of its 2 x 2 block.
    const Bytes png = GreyPng(200, 0);
    const auto r = platform::DecodePicture(png.data(), png.size(), limits);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.picture.fullWidth, 200);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 3) {
            int sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<std::uint8_t>((2 * x + k % 2) * 16 + 2 * y + k / 2);
            EXPECT_EQ(r.picture.rgba[(std::size_t(y) * 100 + x) * 4], (sum + 2) / 4)
                << x << "," << y;
        }
}

} // namespace
