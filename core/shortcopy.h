// Copies and fills of a few bytes, the common case in delta frames, without a library call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imageio {

// Two stores of a size class that overlap in the middle cover any length in that class
// exactly; longer ones go to memcpy and memset. Source and destination do not overlap.
inline void CopyShort(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    if (n > 256) {
        std::memcpy(out, in, n);
    } else if (n > 32) {
        // Whole 16-byte blocks, then the last 16 bytes, overlapping the block before.
        std::uint8_t block[16];
        for (std::size_t at = 0; at + 16 < n; at += 16) {
            std::memcpy(block, in + at, 16);
            std::memcpy(out + at, block, 16);
        }
        std::memcpy(block, in + n - 16, 16);
        std::memcpy(out + n - 16, block, 16);
    } else if (n >= 16) {
        std::uint8_t a[16], b[16];
        std::memcpy(a, in, 16);
        std::memcpy(b, in + n - 16, 16);
        std::memcpy(out, a, 16);
        std::memcpy(out + n - 16, b, 16);
    } else if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, in, 8);
        std::memcpy(&b, in + n - 8, 8);
        std::memcpy(out, &a, 8);
        std::memcpy(out + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, in, 4);
        std::memcpy(&b, in + n - 4, 4);
        std::memcpy(out, &a, 4);
        std::memcpy(out + n - 4, &b, 4);
    } else if (n >= 2) {
        std::uint16_t a, b;
        std::memcpy(&a, in, 2);
        std::memcpy(&b, in + n - 2, 2);
        std::memcpy(out, &a, 2);
        std::memcpy(out + n - 2, &b, 2);
    } else if (n) {
        out[0] = in[0];
    }
}

inline void FillShort(std::uint8_t* out, std::uint8_t value, std::size_t n) {
    const std::uint64_t word = value * 0x0101010101010101ull;
    if (n > 32) {
        std::memset(out, value, n);
    } else if (n >= 16) {
        const std::uint64_t pair[2] = {word, word};
        std::memcpy(out, pair, 16);
        std::memcpy(out + n - 16, pair, 16);
    } else if (n >= 8) {
        std::memcpy(out, &word, 8);
        std::memcpy(out + n - 8, &word, 8);
    } else if (n >= 4) {
        std::memcpy(out, &word, 4);
        std::memcpy(out + n - 4, &word, 4);
    } else if (n >= 2) {
        std::memcpy(out, &word, 2);
        std::memcpy(out + n - 2, &word, 2);
    } else if (n) {
        out[0] = value;
    }
}

} // namespace imageio
