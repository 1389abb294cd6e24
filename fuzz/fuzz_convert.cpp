// ConvertPixels with fuzzed sizes and formats. Buffers are exactly as large as a call may
// touch (rows x width x bytes per pixel), so any write or read past them shows; the result is
// checked against a per-pixel model for the served pairs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/convert.h"

namespace {
// Bytes per pixel, rounded up: depth 15 gives 2, depths 4 and 1 give 1, and depth 0 gives 0, which
// makes that side's buffer empty.
std::uint32_t Bytes(std::int32_t bits) {
    return static_cast<std::uint32_t>((bits + 7) / 8);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    // Besides the served depths, 4, 1 and 0 are included so that pairs outside the model are also
    // run, and their destination must come back unchanged.
    static const std::int32_t kDepths[] = {8, 15, 16, 24, 32, 4, 1, 0};
    // Widths and row counts can be zero, which gives empty buffers that are passed as null.
    const std::uint32_t sw = data[0] % 70, dw = data[1] % 70, rows = data[2] % 40;
    const std::int32_t sbits = kDepths[data[3] % 8], dbits = kDepths[data[4] % 8];
    const bool withPalette = data[5] & 1;
    std::vector<std::uint8_t> source(static_cast<std::size_t>(sw) * rows * Bytes(sbits));
    std::vector<std::uint8_t> palette(768);
    if (size > 8)
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<std::uint8_t>(data[8 + i % (size - 8)] ^ i);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(i * 7 + data[6]);
    // The destination is filled with data[7] so that any pixel the call should not write can be
    // told apart.
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(dw) * rows * Bytes(dbits),
                                          data[7]);
    const std::vector<std::uint8_t> original = source, before = destination;

    ConvertPixels(source.empty() ? nullptr : source.data(), sw, rows, sbits,
                  withPalette ? palette.data() : nullptr,
                  destination.empty() ? nullptr : destination.data(), dw, dbits);

    // Only the first k pixels of each row are modelled; columns past the shorter width must keep
    // the fill byte.
    const std::uint32_t k = sw < dw ? sw : dw;
    const bool sameFormat =
        sbits == dbits && (sw == dw || sbits == 8 || sbits == 15 || sbits == 16);
    const bool to16 = dbits == 16 && (sbits == 15 || (sbits == 8 && withPalette));
    if (source.empty() || destination.empty() || (!sameFormat && !to16)) {
        if (destination != before) std::abort();
        return 0;
    }
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t x = 0; x < dw; ++x) {
            const std::size_t bpp = Bytes(dbits);
            const std::uint8_t* got = &destination[(static_cast<std::size_t>(r) * dw + x) * bpp];
            const std::uint8_t* old = &before[(static_cast<std::size_t>(r) * dw + x) * bpp];
            // A column at or past the shorter width must be left as filled.
            if (x >= k && !(sameFormat && sw == dw)) {
                if (std::memcmp(got, old, bpp) != 0) std::abort();
                continue;
            }
            // The source index uses the source's own width, since rows are sw pixels apart there.
            const std::size_t s = static_cast<std::size_t>(r) * sw + x;
            std::uint16_t want16 = 0;
            if (sameFormat) {
                if (std::memcmp(got, &original[s * Bytes(sbits)], bpp) != 0) std::abort();
                continue;
            }
            if (sbits == 8) {
                const std::uint8_t* c = &palette[3 * original[s]];
                // The palette entry is packed as RGB565. For example (255, 128, 8) gives 0xF800 |
                // 0x0400 | 0x01 = 0xFC01.
                want16 = static_cast<std::uint16_t>(((c[0] & 0xF8) << 8) | ((c[1] & 0xFC) << 3) |
                                                    (c[2] >> 3));
            } else {
                // This is a little-endian 15-bit word: red and green move up one bit and the new
                // low green bit is 0, so 0x7FFF becomes 0xFFDF.
                const unsigned w = original[2 * s] | (original[2 * s + 1] << 8);
                want16 = static_cast<std::uint16_t>((w & 0x001F) | ((w & 0x7FE0) << 1));
            }
            // The destination pixel is read back as a little-endian word.
            if ((got[0] | (got[1] << 8)) != want16) std::abort();
        }
    return 0;
}
