// Pixel-format converter: re-pitching copies, palette to RGB565 through a colour table, and
// 15-bit to RGB565 in place.
#include "image/convert.h"

#include <bit>
#include <cstddef>
#include <cstring>

// The word loops below read and write 16-bit little-endian pixels as native words.
static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");

namespace {

// RGB565 of each palette index; rebuilt by every 8-to-16 conversion.
std::uint16_t ColorTable[256];

struct Piece {
    std::uint8_t bytes[16];
};

// Rows up to this long are moved in 16-byte pieces: below it a memcpy call per row costs more
// than the row itself.
constexpr std::size_t kInlineRowBytes = 256;

// Copies rowBytes from each of rows rows, sourcePitch and destinationPitch bytes apart.
void CopyRows(std::uint8_t* destination, std::size_t destinationPitch, const std::uint8_t* source,
              std::size_t sourcePitch, std::size_t rows, std::size_t rowBytes) {
    if (rowBytes < sizeof(Piece) || rowBytes > kInlineRowBytes) {
        if (rowBytes)
            for (std::size_t r = 0; r < rows; ++r)
                std::memcpy(destination + r * destinationPitch, source + r * sourcePitch, rowBytes);
        return;
    }
    // Whole pieces, then one more ending at the row's end over what the last one wrote.
    const std::size_t lastPiece = rowBytes - sizeof(Piece);
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* out = destination + r * destinationPitch;
        const std::uint8_t* in = source + r * sourcePitch;
        Piece last;
        std::memcpy(&last, in + lastPiece, sizeof last);
        for (std::size_t i = 0; i < lastPiece; i += sizeof(Piece)) {
            Piece piece;
            std::memcpy(&piece, in + i, sizeof piece);
            std::memcpy(out + i, &piece, sizeof piece);
        }
        std::memcpy(out + lastPiece, &last, sizeof last);
    }
}

// 15-bit to RGB565 in every 16-bit lane of a word: blue stays, red and green move up one bit,
// bit 15 goes. Four pixels per 64-bit step; the same masks serve any whole number of lanes.
constexpr std::uint64_t kBlue4 = 0x001F001F001F001Full;
constexpr std::uint64_t kRedGreen4 = 0x7FE07FE07FE07FE0ull;

// Rewrites count pixels in place and, with kCopy, stores them in copy too: one pass instead of
// a conversion followed by a copy.
template <bool kCopy>
void Widen15To16(std::uint8_t* pixels, std::uint8_t* copy, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, pixels + 2 * i, 8);
        w = (w & kBlue4) | ((w & kRedGreen4) << 1);
        std::memcpy(pixels + 2 * i, &w, 8);
        if constexpr (kCopy) std::memcpy(copy + 2 * i, &w, 8);
    }
    for (; i < count; ++i) {
        std::uint16_t p;
        std::memcpy(&p, pixels + 2 * i, 2);
        p = static_cast<std::uint16_t>((p & 0x001F) | ((p & 0x7FE0) << 1));
        std::memcpy(pixels + 2 * i, &p, 2);
        if constexpr (kCopy) std::memcpy(copy + 2 * i, &p, 2);
    }
}

// One table look-up per pixel; four pixels per 64-bit store.
void Translate8To16(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
    const std::uint16_t* table = ColorTable;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t w = std::uint64_t{table[source[i]]} |
                                (std::uint64_t{table[source[i + 1]]} << 16) |
                                (std::uint64_t{table[source[i + 2]]} << 32) |
                                (std::uint64_t{table[source[i + 3]]} << 48);
        std::memcpy(destination + 2 * i, &w, 8);
    }
    for (; i < count; ++i)
        std::memcpy(destination + 2 * i, &table[source[i]], 2);
}

} // namespace

void BuildColorTable(const std::uint8_t* palette, std::int32_t bits) {
    if (bits != 16 || !palette) return;
    for (int i = 0; i < 256; ++i) {
        const unsigned r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
        ColorTable[i] =
            static_cast<std::uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
}

void ConvertPixels(std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t rows,
                   std::int32_t sourceBits, const std::uint8_t* palette, std::uint8_t* destination,
                   std::uint32_t destinationWidth, std::int32_t destinationBits) {
    if (!source || !destination || sourceBits <= 0) return;
    const std::size_t bytesPerPixel = static_cast<std::size_t>((sourceBits + 7) / 8);
    const std::size_t sw = sourceWidth, dw = destinationWidth, h = rows;
    const std::size_t pixels = sw * h;
    const std::size_t k = sw < dw ? sw : dw;

    if (sourceBits == destinationBits) {
        if (sw == dw) {
            if (pixels) std::memcpy(destination, source, pixels * bytesPerPixel);
        } else if (sourceBits == 8 || sourceBits == 15 || sourceBits == 16) {
            CopyRows(destination, dw * bytesPerPixel, source, sw * bytesPerPixel, h,
                     k * bytesPerPixel);
        }
        return;
    }
    if (destinationBits != 16) return;

    if (sourceBits == 15) {
        // The source keeps the converted pixels; the destination gets min(sw, dw) of each row.
        if (sw == dw) {
            Widen15To16<true>(source, destination, pixels);
        } else {
            for (std::size_t r = 0; r < h; ++r) {
                std::uint8_t* row = source + r * sw * 2;
                Widen15To16<true>(row, destination + r * dw * 2, k);
                Widen15To16<false>(row + k * 2, nullptr, sw - k);
            }
        }
    } else if (sourceBits == 8 && palette) {
        BuildColorTable(palette, 16);
        // Row by row straight into the destination: the same pixels as a whole-picture
        // translation followed by row copies, without a temporary picture.
        if (sw == dw)
            Translate8To16(destination, source, pixels);
        else
            for (std::size_t r = 0; r < h; ++r)
                Translate8To16(destination + r * dw * 2, source + r * sw, k);
    }
}
