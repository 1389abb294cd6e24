// The pixel-format converter against a per-pixel model of each served pair, and the PCX
// reader's removal of line padding through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/convert.h"
#include "image/zimage.h"
#include "support/fixtures.h"
#include "support/rgb565_cases.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes come from an mt19937 seeded with `seed`, one generator output per byte truncated to
// its low 8 bits, so a given seed always rebuilds the same buffer and a failing case reproduces
// exactly.
Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    return b;
}

// Bits are rounded up to whole bytes: 4 gives 1, 15 gives 2, 24 gives 3 and 32 gives 4. A 4-bit
// case is therefore modelled as one byte per pixel.
std::size_t BytesPerPixel(int bits) {
    return static_cast<std::size_t>((bits + 7) / 8);
}

// Pixel i is read as the little-endian 16-bit word at bytes 2i and 2i+1, so {0x34, 0x12} reads as
// 0x1234; PutWord below writes it back in the same order.
std::uint16_t Word(const Bytes& b, std::size_t i) {
    return static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}
void PutWord(Bytes& b, std::size_t i, std::uint16_t v) {
    b[2 * i] = static_cast<std::uint8_t>(v);
    b[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The colour models, channel by channel.
std::uint16_t Rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Keeps the top 5 bits of red, 6 of green and 5 of blue. For example r=255, g=128, b=8 gives
    // (31<<11)|(32<<5)|1 = 0xFC01.
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// The three 5-bit fields come from bits 14-10, 9-5 and 4-0, and bit 15 is dropped. Green moves up
// to bit 6, so the low green bit of the 16-bit result stays 0. For example 0x7FFF gives
// 0xF800|0x07C0|0x1F = 0xFFDF, and 0x8000 gives 0.
std::uint16_t From15(std::uint16_t p) {
    const unsigned r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
    return static_cast<std::uint16_t>((r << 11) | (g << 6) | b);
}

// Selects the per-pixel rule the model applies. Untouched means both buffers must come back byte
// for byte as they were given.
enum class Pair { Copy, PaletteTo16, From15To16, Untouched };

struct Case {
    const char* name;
    int sourceBits;
    int destinationBits;
    std::uint32_t sourceWidth;
    std::uint32_t destinationWidth;
    std::uint32_t rows;
    Pair pair;
};

// What the destination (and the source) should hold after the call, built pixel by pixel.
struct Expected {
    Bytes source;
    Bytes destination;
};

// The model starts from copies of both inputs, so any byte the rule does not write must stay as
// given. For From15To16 the whole source is rewritten, all sourceWidth*rows pixels and not only
// the first k of each row. Then the first k pixels of every row are written to the destination.
Expected Model(const Case& c, const Bytes& source, const Bytes& destination, const Bytes& palette) {
    Expected e{source, destination};
    if (c.pair == Pair::Untouched) return e;
    const std::size_t sbpp = BytesPerPixel(c.sourceBits), dbpp = BytesPerPixel(c.destinationBits);
    if (c.pair == Pair::From15To16)
        for (std::size_t i = 0; i < std::size_t{c.sourceWidth} * c.rows; ++i)
            PutWord(e.source, i, From15(Word(source, i)));
    // Only min(widths) pixels per row are produced. In Narrow8 (36 to 35), k is 35, and pixel x of
    // row y is read from y*36+x and written to y*35+x.
    const std::uint32_t k = std::min(c.sourceWidth, c.destinationWidth);
    for (std::uint32_t y = 0; y < c.rows; ++y)
        for (std::uint32_t x = 0; x < k; ++x) {
            const std::size_t s = std::size_t{y} * c.sourceWidth + x;
            const std::size_t d = std::size_t{y} * c.destinationWidth + x;
            switch (c.pair) {
            case Pair::Copy:
                for (std::size_t i = 0; i < sbpp; ++i)
                    e.destination[d * dbpp + i] = source[s * sbpp + i];
                break;
            case Pair::PaletteTo16: {
                // The source byte indexes a 3-byte palette entry. A 768-byte palette covers all
                // 256 possible indices.
                const std::uint8_t* entry = &palette[3 * source[s]];
                PutWord(e.destination, d, Rgb565(entry[0], entry[1], entry[2]));
                break;
            }
            case Pair::From15To16:
                // This reads the untouched input `source`, not e.source, so the result does not
                // depend on the in-place rewrite above.
                PutWord(e.destination, d, From15(Word(source, s)));
                break;
            case Pair::Untouched:
                break;
            }
        }
    return e;
}

// GoogleTest calls this overload to print a Case parameter in failure messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.sourceBits << " bits x " << c.sourceWidth << " to " << c.destinationBits << " bits x "
        << c.destinationWidth << ", " << c.rows << " rows";
}

class ConvertPixelsTable : public ::testing::TestWithParam<Case> {};

void ExpectTheModel(const Case& c) {
    // The seed mixes every field of the case, so different cases get different but reproducible
    // bytes. For Same8 it is 3*131 + 3*17 + 3 + (8*7 + 8) = 511. The destination uses seed+1 and
    // the palette seed+2.
    const std::uint32_t seed = c.sourceWidth * 131u + c.destinationWidth * 17u + c.rows +
                               static_cast<std::uint32_t>(c.sourceBits * 7 + c.destinationBits);
    // Buffers of exactly the sizes the call may touch, so AddressSanitizer sees any overrun.
    Bytes source =
        RandomBytes(std::size_t{c.sourceWidth} * c.rows * BytesPerPixel(c.sourceBits), seed);
    Bytes destination = RandomBytes(
        std::size_t{c.destinationWidth} * c.rows * BytesPerPixel(c.destinationBits), seed + 1);
    const Bytes palette = RandomBytes(768, seed + 2);
    // The expectation must be built before the call, because the 15-to-16 path rewrites `source`
    // in place.
    const Expected expected = Model(c, source, destination, palette);

    ConvertPixels(source.data(), c.sourceWidth, c.rows, c.sourceBits, palette.data(),
                  destination.data(), c.destinationWidth, c.destinationBits);
    EXPECT_EQ(destination, expected.destination);
    // The source is compared too, which catches writes into it by pairs that must leave it alone.
    EXPECT_EQ(source, expected.source);
}

TEST_P(ConvertPixelsTable, MatchesThePerPixelModel) {
    ExpectTheModel(GetParam());
}

// Names must be unique and usable as test names, because the instantiation below uses them as the
// parameter names.
constexpr Case kCases[] = {
    // Same format, same width: one copy at any depth; odd pixel counts.
    {"Same8", 8, 8, 3, 3, 3, Pair::Copy},
    {"Same15", 15, 15, 5, 5, 3, Pair::Copy},
    {"Same16", 16, 16, 7, 7, 1, Pair::Copy},
    {"Same24", 24, 24, 3, 3, 3, Pair::Copy},
    {"Same32", 32, 32, 5, 5, 2, Pair::Copy},
    {"Same4Bits", 4, 4, 3, 3, 3, Pair::Copy},
    // Same format, different widths: rows of min(widths) pixels for 8, 15 and 16 bits.
    {"Narrow8", 8, 8, 36, 35, 4, Pair::Copy},
    {"Widen8", 8, 8, 35, 40, 3, Pair::Copy},
    {"Narrow15", 15, 15, 9, 4, 3, Pair::Copy},
    {"Widen16", 16, 16, 3, 8, 5, Pair::Copy},
    {"Narrow16", 16, 16, 8, 3, 5, Pair::Copy},
    // ... and nothing for other depths.
    {"Pitch24", 24, 24, 4, 3, 3, Pair::Untouched},
    {"Pitch32", 32, 32, 3, 4, 3, Pair::Untouched},
    {"Pitch4Bits", 4, 4, 3, 4, 3, Pair::Untouched},
    // 8 to 16 through the palette; widths that leave 1 to 3 pixels after whole groups of four.
    {"PaletteOdd", 8, 16, 3, 3, 3, Pair::PaletteTo16},
    {"PaletteLong", 8, 16, 33, 33, 7, Pair::PaletteTo16},
    {"PaletteNarrow", 8, 16, 36, 35, 4, Pair::PaletteTo16},
    {"PaletteWiden", 8, 16, 5, 9, 3, Pair::PaletteTo16},
    // 15 to 16, the source rewritten in place.
    {"From15Odd", 15, 16, 3, 3, 3, Pair::From15To16},
    {"From15Long", 15, 16, 31, 31, 5, Pair::From15To16},
    {"From15Narrow", 15, 16, 7, 4, 3, Pair::From15To16},
    {"From15Widen", 15, 16, 4, 7, 3, Pair::From15To16},
    // Pairs no branch serves.
    {"To15From8", 8, 15, 4, 4, 2, Pair::Untouched},
    {"To15From16", 16, 15, 4, 4, 2, Pair::Untouched},
    {"To8From16", 16, 8, 4, 4, 2, Pair::Untouched},
    {"To8From15", 15, 8, 4, 4, 2, Pair::Untouched},
    {"To16From24", 24, 16, 4, 4, 2, Pair::Untouched},
    {"To16From32", 32, 16, 4, 4, 2, Pair::Untouched},
    {"To24From8", 8, 24, 4, 4, 2, Pair::Untouched},
    {"To32From24", 24, 32, 4, 4, 2, Pair::Untouched},
    {"To24From16", 16, 24, 4, 6, 2, Pair::Untouched},
    // Nothing to write.
    {"ZeroRows", 8, 16, 4, 4, 0, Pair::PaletteTo16},
    {"ZeroSourceWidth", 15, 16, 0, 4, 3, Pair::From15To16},
    {"ZeroDestinationWidth", 8, 8, 4, 0, 3, Pair::Copy},
};

INSTANTIATE_TEST_SUITE_P(Pairs, ConvertPixelsTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every row length from 1 to 40 pixels, at equal widths, narrowed and widened: each tail the
// 16-byte row pieces and the 16-pixel steps can leave.
TEST(ConvertPixels, EveryRowLengthMatchesThePerPixelModel) {
    const struct {
        int sourceBits, destinationBits;
        Pair pair;
    } pairs[] = {{8, 8, Pair::Copy},
                 {16, 16, Pair::Copy},
                 {8, 16, Pair::PaletteTo16},
                 {15, 16, Pair::From15To16}};
    // Each of the 4 pairs runs widths 1 to 40 three ways: equal, source one pixel wider, and
    // destination two pixels wider. That makes 480 checks, each over 3 rows.
    for (const auto& p : pairs)
        for (std::uint32_t w = 1; w <= 40; ++w)
            for (const auto& [sourceWidth, destinationWidth] :
                 {std::pair{w, w}, std::pair{w + 1, w}, std::pair{w, w + 2}}) {
                SCOPED_TRACE(testing::Message()
                             << p.sourceBits << " to " << p.destinationBits << " bits, "
                             << sourceWidth << " to " << destinationWidth << " pixels");
                // The empty name is never used here; SCOPED_TRACE above labels any failure
                // instead.
                ExpectTheModel({"", p.sourceBits, p.destinationBits, sourceWidth, destinationWidth,
                                3, p.pair});
            }
}

TEST(ConvertPixels, PaletteEntriesBecomeRgb565) {
    const auto& entries = testing_support::kRgb565Cases;
    // Entries past the table stay at 0x55. Only indices 0 to size-1 appear in the source, so those
    // filler entries are never used.
    Bytes palette(768, 0x55);
    Bytes source;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        palette[3 * i] = entries[i].r;
        palette[3 * i + 1] = entries[i].g;
        palette[3 * i + 2] = entries[i].b;
        source.push_back(static_cast<std::uint8_t>(i));
    }
    // One row, with one 16-bit output pixel for each table entry.
    Bytes destination(2 * source.size());
    ConvertPixels(source.data(), static_cast<std::uint32_t>(source.size()), 1, 8, palette.data(),
                  destination.data(), static_cast<std::uint32_t>(source.size()), 16);
    for (std::size_t i = 0; i < std::size(entries); ++i)
        EXPECT_EQ(Word(destination, i), entries[i].word) << "entry " << i;
}

TEST(ConvertPixels, FifteenBitPixelsBecomeRgb565InBothBuffers) {
    // 0x03E0 (green 31) becomes 0x07C0. 0x8000 and 0xFFFF show that bit 15 is ignored, giving 0
    // and 0xFFDF.
    const std::uint16_t from[] = {0x7FFF, 0x03E0, 0x001F, 0x8000, 0xFFFF};
    const std::uint16_t to[] = {0xFFDF, 0x07C0, 0x001F, 0x0000, 0xFFDF};
    Bytes source(2 * std::size(from)), destination(source.size(), 0xEE);
    for (std::size_t i = 0; i < std::size(from); ++i)
        PutWord(source, i, from[i]);
    // Five pixels: two whole pairs and a last pixel alone.
    ConvertPixels(source.data(), 5, 1, 15, nullptr, destination.data(), 5, 16);
    for (std::size_t i = 0; i < std::size(from); ++i) {
        EXPECT_EQ(Word(destination, i), to[i]) << "pixel " << i;
        EXPECT_EQ(Word(source, i), to[i]) << "source pixel " << i;
    }
}

// The same index 0 is converted with two different palettes. The result must follow the palette
// passed in each call: all zeros give 0x0000, and all 0xFF gives Rgb565(255,255,255) = 0xFFFF.
TEST(ConvertPixels, LaterConversionsUseTheirOwnPalette) {
    Bytes first(768, 0), second(768, 0xFF);
    Bytes source{0, 0}, destination(4);
    ConvertPixels(source.data(), 2, 1, 8, first.data(), destination.data(), 2, 16);
    EXPECT_EQ(Word(destination, 1), 0x0000);
    ConvertPixels(source.data(), 2, 1, 8, second.data(), destination.data(), 2, 16);
    EXPECT_EQ(Word(destination, 1), 0xFFFF);
}

TEST(ConvertPixels, NullBuffersOrPaletteWriteNothing) {
    Bytes source = RandomBytes(12, 1), palette = RandomBytes(768, 2);
    const Bytes sourceBefore = source;
    Bytes destination(24, 0xA5);
    const Bytes before = destination;
    // In each call, a buffer that the pair needs is null. The destination is pre-filled with 0xA5,
    // so any stray write shows up in the comparison.
    ConvertPixels(nullptr, 4, 3, 8, palette.data(), destination.data(), 4, 16);
    ConvertPixels(nullptr, 4, 3, 8, nullptr, destination.data(), 4, 8);
    ConvertPixels(source.data(), 4, 3, 8, palette.data(), nullptr, 4, 16);
    // Null destination on the 15-to-16 pair: the in-place source rewrite must not happen either.
    ConvertPixels(source.data(), 2, 3, 15, nullptr, nullptr, 2, 16);
    // 8 to 16 needs the palette, so a null palette alone must also stop the call from writing
    // anything.
    ConvertPixels(source.data(), 4, 3, 8, nullptr, destination.data(), 4, 16);
    EXPECT_EQ(destination, before);
    EXPECT_EQ(source, sourceBefore);
}

// A PCX whose lines are padded comes back with rows of its width; the last bytes of the
// buffer keep what the decode left there.
TEST(PcxPadding, RemovedThroughTheConverter) {
    testing_support::ScratchDir dir;
    // Each stored line holds 35 pixels plus one padding byte.
    const int w = 35, h = 6, line = 36;
    const auto picture = testing_support::RandomPicture(w, h, 77);
    testing_support::PcxOptions options;
    options.bytesPerLine = line;
    testing_support::WriteFile("padded.pcx", testing_support::EncodePcx(picture, options));

    // The decoded picture before the padding goes: each row followed by one zero byte.
    Bytes decoded;
    for (int y = 0; y < h; ++y) {
        decoded.insert(decoded.end(), picture.pixels.begin() + y * w,
                       picture.pixels.begin() + (y + 1) * w);
        decoded.push_back(0);
    }
    // The buffer holds line*h = 216 bytes, while the compacted rows fill only 210. The last 6
    // bytes keep what the decode put there: the final 5 pixels of row 5 and its zero pad byte,
    // which are exactly the last 6 bytes of `decoded`.
    Bytes expected(picture.pixels);
    expected.insert(expected.end(), decoded.end() - h, decoded.end());

    // The buffer is sized for the padded decode and filled with 0xCC, so any byte the decode fails
    // to write shows up in the comparison.
    Bytes buffer(static_cast<std::size_t>(line) * h, 0xCC);
    ZIMAGE image;
    // When the caller supplies a buffer, Load must return that same pointer.
    ASSERT_EQ(image.Load("padded.pcx", buffer.data(), {}, nullptr), buffer.data());
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(buffer, expected);

    // With no buffer given, Load allocates the picture itself; the test releases it with
    // std::free. Only the first w*h bytes are compared.
    std::uint8_t* allocated = image.Load("padded.pcx", nullptr, {}, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(Bytes(allocated, allocated + w * h), picture.pixels);
    std::free(allocated);
}

} // namespace
