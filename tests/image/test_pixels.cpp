// Pictures as the readers return them, to red, green, blue (and alpha) bytes: every depth, both
// channel counts, both alpha rules, and the depths no reader returns.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "image/pixels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using imageio::AlphaRule;

// Entry 0 and entry 255 set, so that an index read as another width shows.
std::array<std::uint8_t, 768> TestPalette() {
    std::array<std::uint8_t, 768> palette{};
    palette[0] = 1, palette[1] = 2, palette[2] = 3;
    palette[765] = 250, palette[766] = 251, palette[767] = 252;
    return palette;
}

TEST(PixelsToRgb, EachDepthInEachChannelCountAndAlphaRule) {
    constexpr auto kStored = AlphaRule::AsStored;
    constexpr auto kOpaque = AlphaRule::ZeroMeansOpaque;
    const struct {
        int bpp, channels;
        AlphaRule rule;
        Bytes pixels;
        Bytes expected;
    } cases[] = {
        // Palette indices.
        {8, 3, kStored, {255, 0}, {250, 251, 252, 1, 2, 3}},
        {8, 4, kStored, {255, 0}, {250, 251, 252, 255, 1, 2, 3, 255}},
        // Little-endian words: full red, then 1 in each 5-bit field with bit 15 set, which
        // carries no colour.
        {15, 3, kStored, {0x00, 0x7C, 0x21, 0x84}, {255, 0, 0, 8, 8, 8}},
        {15, 4, kStored, {0x00, 0x7C, 0x21, 0x84}, {255, 0, 0, 255, 8, 8, 8, 255}},
        {16, 3, kStored, {0x00, 0x7C, 0x21, 0x84}, {255, 0, 0, 8, 8, 8}},
        {16, 4, kOpaque, {0x1F, 0x00, 0xE0, 0x03}, {0, 0, 255, 255, 0, 255, 0, 255}},
        // Blue, green, red.
        {24, 3, kStored, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {24, 4, kOpaque, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 255, 6, 5, 4, 255}},
        // Blue, green, red, alpha.
        {32, 3, kStored, {1, 2, 3, 9, 4, 5, 6, 0}, {3, 2, 1, 6, 5, 4}},
        {32, 4, kStored, {1, 2, 3, 9, 4, 5, 6, 0}, {3, 2, 1, 9, 6, 5, 4, 0}},
        {32, 4, kOpaque, {1, 2, 3, 9, 4, 5, 6, 0}, {3, 2, 1, 9, 6, 5, 4, 0}},
        {32, 4, kStored, {1, 2, 3, 0, 4, 5, 6, 0}, {3, 2, 1, 0, 6, 5, 4, 0}},
        {32, 4, kOpaque, {1, 2, 3, 0, 4, 5, 6, 0}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {32, 3, kOpaque, {1, 2, 3, 0, 4, 5, 6, 0}, {3, 2, 1, 6, 5, 4}},
    };
    const auto palette = TestPalette();
    for (const auto& c : cases) {
        const std::size_t count = c.pixels.size() / static_cast<std::size_t>((c.bpp + 7) / 8);
        // One byte past the end, to see that nothing is written beyond count pixels.
        Bytes out(c.expected.size() + 1, 0xAA);
        ASSERT_TRUE(imageio::PixelsToRgb(c.pixels.data(), count, c.bpp, palette.data(), c.channels,
                                         c.rule, out.data()))
            << c.bpp << " bpp, " << c.channels << " channels";
        EXPECT_EQ(out.back(), 0xAA) << c.bpp << " bpp, " << c.channels << " channels";
        out.pop_back();
        EXPECT_EQ(out, c.expected) << c.bpp << " bpp, " << c.channels << " channels";
    }
}

TEST(PixelsToRgb, RefusesOtherDepthsAndChannelCountsWithoutWriting) {
    const struct {
        int bpp, channels;
    } cases[] = {{0, 4}, {1, 3}, {4, 4}, {12, 3}, {17, 4}, {48, 4}, {8, 1}, {24, 2}, {32, 5}};
    const auto palette = TestPalette();
    const Bytes pixels(16, 7);
    for (const auto& c : cases) {
        Bytes out(16, 0xAA);
        EXPECT_FALSE(imageio::PixelsToRgb(pixels.data(), 2, c.bpp, palette.data(), c.channels,
                                          AlphaRule::AsStored, out.data()))
            << c.bpp << " bpp, " << c.channels << " channels";
        EXPECT_EQ(out, Bytes(16, 0xAA)) << c.bpp << " bpp, " << c.channels << " channels";
    }
}

} // namespace
