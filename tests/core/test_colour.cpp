// The colour conversions that every caller shares: level widening, RGB565 both ways, 15-bit
// words and BGR order.
#include <gtest/gtest.h>

#include "core/colour.h"
#include "support/rgb565_cases.h"

namespace {

// Each expected byte is the level moved to the top of the byte with its high bits repeated below
// it: level 16 as five bits gives 16<<3 | 16>>2 = 132, as six bits 16<<2 | 16>>4 = 65; 0 stays 0
// and the top level of each width gives 255.
TEST(Colour, WideningKeepsBlackAndFullAndRepeatsTheHighBits) {
    const struct {
        unsigned level;
        std::uint8_t five, six;
    } cases[] = {{0, 0, 0}, {1, 8, 4}, {16, 132, 65}, {31, 255, 125}, {63, 255, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(colour::Widen5(c.level), c.five) << c.level;
        EXPECT_EQ(colour::Widen6(c.level), c.six) << c.level;
    }
}

TEST(Colour, Rgb565KeepsTheTopBitsOfEachChannel) {
    for (const auto& c : testing_support::kRgb565Cases) {
        EXPECT_EQ(colour::Rgb565(c.r, c.g, c.b), c.word);
        const std::uint8_t rgb[3] = {c.r, c.g, c.b};
        EXPECT_EQ(colour::Rgb565(rgb), c.word);
    }
}

TEST(Colour, EveryRgb565AndFifteenBitWordSurvivesTheTripToRgb) {
    // All 65536 words are tried: widening keeps each channel's top bits, so packing the RGB back
    // must give the same word.
    for (unsigned word = 0; word < 65536; ++word) {
        std::uint8_t rgb[3];
        colour::Rgb565ToRgb(static_cast<std::uint16_t>(word), rgb);
        ASSERT_EQ(colour::Rgb565(rgb), word);
        colour::Rgb15ToRgb(static_cast<std::uint16_t>(word), rgb);
        // Bit 15 carries no colour; the channels come back at the top of each byte.
        ASSERT_EQ(colour::Rgb555(rgb[0], rgb[1], rgb[2]), word & 0x7FFF);
    }
    // 0x7C00 sets only the five red bits of a 15-bit word, so red widens to 255 and the other
    // channels stay 0.
    std::uint8_t rgb[3];
    colour::Rgb15ToRgb(0x7C00, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
}

TEST(Colour, BgrToRgbSwapsTheOuterBytesAlsoInPlace) {
    const std::uint8_t bgr[3] = {1, 2, 3};
    std::uint8_t rgb[3];
    colour::BgrToRgb(bgr, rgb);
    EXPECT_EQ(rgb[0], 3);
    EXPECT_EQ(rgb[1], 2);
    EXPECT_EQ(rgb[2], 1);
    // Source and destination are the same array here, so the swap must not lose a byte it has
    // already overwritten.
    std::uint8_t same[3] = {1, 2, 3};
    colour::BgrToRgb(same, same);
    EXPECT_EQ(same[0], 3);
    EXPECT_EQ(same[2], 1);
}

} // namespace
