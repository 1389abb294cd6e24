// Pixel-format converter: re-pitching copies, palette to RGB565 through a colour table, and
// 15-bit to RGB565 in place.
#include "image/convert.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "core/colour.h"
#include "core/shortcopy.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define POMARO_CONVERT_AVX2 1
#endif

// The word loops below read and write 16-bit little-endian pixels as native words.
static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");

namespace {

// RGB565 of each palette index; rebuilt by every 8-to-16 conversion.
std::uint16_t ColorTable[256];

// Copies rowBytes from each of rows rows, sourcePitch and destinationPitch bytes apart; short
// rows without a library call per row.
void CopyRows(std::uint8_t* destination, std::size_t destinationPitch, const std::uint8_t* source,
              std::size_t sourcePitch, std::size_t rows, std::size_t rowBytes) {
    for (std::size_t r = 0; r < rows; ++r)
        imageio::CopyShort(destination + r * destinationPitch, source + r * sourcePitch, rowBytes);
}

// 15-bit to RGB565 in every 16-bit lane of a word: blue stays, red and green move up one bit,
// bit 15 goes. Four pixels per 64-bit step; the same masks serve any whole number of lanes.
constexpr std::uint64_t kBlue4 = 0x001F001F001F001Full;
constexpr std::uint64_t kRedGreen4 = 0x7FE07FE07FE07FE0ull;

#ifdef POMARO_CONVERT_AVX2
bool DetectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kHasAvx2 = DetectAvx2();

// Sixteen pixels per 32-byte step; returns how many it did. SSE2's 16-byte steps measured no
// faster than the 64-bit words below, 32-byte ones are.
template <bool kCopy>
__attribute__((target("avx2"))) std::size_t Widen15To16Avx2(std::uint8_t* pixels,
                                                            std::uint8_t* copy, std::size_t count) {
    const __m256i blue = _mm256_set1_epi16(0x001F), redGreen = _mm256_set1_epi16(0x7FE0);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 2 * i));
        v = _mm256_or_si256(_mm256_and_si256(v, blue),
                            _mm256_slli_epi16(_mm256_and_si256(v, redGreen), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 2 * i), v);
        if constexpr (kCopy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + 2 * i), v);
    }
    return i;
}
#endif

// Rewrites count pixels in place and, with kCopy, stores them in copy too: one pass instead of
// a conversion followed by a copy.
template <bool kCopy>
void Widen15To16(std::uint8_t* pixels, std::uint8_t* copy, std::size_t count) {
    std::size_t i = 0;
#ifdef POMARO_CONVERT_AVX2
    if (kHasAvx2) i = Widen15To16Avx2<kCopy>(pixels, copy, count);
#endif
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

// One table look-up per pixel. With SSE2 each entry goes straight into its lane of a 16-byte
// store (pinsrw takes it from memory), which beats assembling 64-bit words in general
// registers. Two stores per step give two independent chains of inserts.
void Translate8To16(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
    const std::uint16_t* table = ColorTable;
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= count; i += 16) {
        const std::uint8_t* in = source + i;
        __m128i a = _mm_cvtsi32_si128(table[in[0]]);
        __m128i b = _mm_cvtsi32_si128(table[in[8]]);
        a = _mm_insert_epi16(a, table[in[1]], 1);
        b = _mm_insert_epi16(b, table[in[9]], 1);
        a = _mm_insert_epi16(a, table[in[2]], 2);
        b = _mm_insert_epi16(b, table[in[10]], 2);
        a = _mm_insert_epi16(a, table[in[3]], 3);
        b = _mm_insert_epi16(b, table[in[11]], 3);
        a = _mm_insert_epi16(a, table[in[4]], 4);
        b = _mm_insert_epi16(b, table[in[12]], 4);
        a = _mm_insert_epi16(a, table[in[5]], 5);
        b = _mm_insert_epi16(b, table[in[13]], 5);
        a = _mm_insert_epi16(a, table[in[6]], 6);
        b = _mm_insert_epi16(b, table[in[14]], 6);
        a = _mm_insert_epi16(a, table[in[7]], 7);
        b = _mm_insert_epi16(b, table[in[15]], 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * i + 16), b);
    }
#endif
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
    int i = 0;
#ifdef __SSE2__
    // Eight entries (24 bytes) per step. A 16-byte load at entry m puts m in its first 32-bit
    // lane and m + 4 in its last, so loads at m = 0..3 hold all eight as r | g << 8 | b << 16.
    // The last step would read past the palette and is left to the loop below.
    const __m128i redMask = _mm_set1_epi32(0xF800), greenMask = _mm_set1_epi32(0x07E0),
                  blueMask = _mm_set1_epi32(0x001F);
    const auto rgb565 = [&](__m128i x) {
        const __m128i r = _mm_and_si128(_mm_slli_epi32(x, 8), redMask);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(x, 5), greenMask);
        const __m128i b = _mm_and_si128(_mm_srli_epi32(x, 19), blueMask);
        // Sign-extended so that the signed pack keeps all 16 bits.
        return _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(r, _mm_or_si128(g, b)), 16), 16);
    };
    for (; i + 8 < 256; i += 8) {
        const std::uint8_t* in = palette + 3 * i;
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 6));
        const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 9));
        const __m128i first =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(v0, v1), _mm_unpacklo_epi32(v2, v3));
        const __m128i second =
            _mm_unpackhi_epi64(_mm_unpackhi_epi32(v0, v1), _mm_unpackhi_epi32(v2, v3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ColorTable + i),
                         _mm_packs_epi32(rgb565(first), rgb565(second)));
    }
#endif
    for (; i < 256; ++i)
        ColorTable[i] = colour::Rgb565(palette + 3 * i);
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
