// The 8-bit PCX writer: what it writes reads back through ZIMAGE with the same pixels and
// palette, and through ImageMagick with the same colours.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/pcx_writer.h"
#include "image/zimage.h"
#include "support/fixtures.h"
#include "support/imagemagick.h"

namespace {

using namespace testing_support;

struct WriterCase {
    const char* name;
    Picture picture;
    int bytesPerLine;
};

std::vector<WriterCase> WriterCases() {
    // Lone bytes of 0xC0 and above, which must go as runs of one.
    Picture lone = RandomPicture(70, 70, 7);
    for (std::size_t i = 0; i < lone.pixels.size(); i += 5)
        lone.pixels[i] = static_cast<std::uint8_t>(0xC0 + i % 64);
    Picture padded = RandomPicture(35, 35, 8);
    for (std::size_t i = 1; i < padded.pixels.size(); i += 3)
        padded.pixels[i] = static_cast<std::uint8_t>(0xFF - i % 64);
    // Rows of one value, longer than the longest run of 63.
    Picture runs = RandomPicture(200, 3, 9);
    const std::uint8_t rowValues[3] = {0xC5, 7, 0xFF};
    for (int y = 0; y < 3; ++y)
        std::memset(&runs.pixels[y * 200], rowValues[y], 200);
    return {{"lone high bytes", lone, 70},
            {"lines padded to 36", padded, 36},
            {"runs longer than 63", runs, 200}};
}

Bytes Write(const WriterCase& c) {
    return imageio::EncodePcx8(c.picture.pixels.data(), c.picture.width, c.picture.height,
                               c.picture.palette.data(), c.bytesPerLine);
}

TEST(PcxWriter, ReadsBackThroughTheLibrary) {
    for (const WriterCase& c : WriterCases()) {
        SCOPED_TRACE(c.name);
        const Bytes pcx = Write(c);
        EXPECT_EQ(pcx[1], 5);
        EXPECT_EQ(pcx[2], 1);
        EXPECT_EQ(pcx[65], 1);
        EXPECT_EQ(pcx[66] | pcx[67] << 8, c.bytesPerLine);
        ZIMAGE image;
        std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
            image.LoadFromMemory(pcx.data(), pcx.size(), IMG_PCX, nullptr, {}, nullptr), std::free);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(image.Report().warning, LoadWarning::None);
        EXPECT_EQ(image.width, c.picture.width);
        EXPECT_EQ(image.height, c.picture.height);
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + c.picture.pixels.size()), c.picture.pixels);
        EXPECT_EQ(0, std::memcmp(image.palette, c.picture.palette.data(), 768));
    }
}

// A row of 200 equal bytes is four runs (63, 63, 63, 11) of two bytes each.
TEST(PcxWriter, LongRowsAreRunsOfAtMost63) {
    const WriterCase c = WriterCases()[2];
    EXPECT_EQ(Write(c).size(), 128u + 3 * 4 * 2 + 769);
}

TEST(PcxWriter, ImageMagickReadsTheSameColours) {
    SKIP_UNLESS_IMAGEMAGICK();
    for (const WriterCase& c : WriterCases()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteFile("p.pcx", Write(c));
        Bytes expected;
        for (std::uint8_t index : c.picture.pixels)
            expected.insert(expected.end(), &c.picture.palette[index * 3],
                            &c.picture.palette[index * 3] + 3);
        EXPECT_EQ(Capture(Convert("p.pcx -depth 8 rgb:-")), expected);
    }
}

} // namespace
