// The library's random state: the 15-bit congruential generator and the R250 table set-up.
#include "core/random.h"

#include <ctime>

std::uint32_t RandSeed = 12345;
std::int32_t RandIndex = 0;
std::uint16_t RandTable[250] = {};

std::uint16_t NextRandom() {
    RandSeed = RandSeed * 22695477u + 1u;
    return static_cast<std::uint16_t>((RandSeed >> 16) & 0x7FFF);
}

void InitRandomTableFrom(std::uint32_t clockSeconds) {
    RandSeed = clockSeconds & 0xFFFF;
    RandIndex = 0;
    for (std::uint16_t& word : RandTable)
        word = NextRandom();
    for (std::uint16_t& word : RandTable)
        if (NextRandom() > 0x4000) word |= 0x8000;
    // Make the 16 words at 11j+3 linearly independent, as the R250 set-up requires.
    for (int j = 0; j < 16; ++j) {
        const std::uint16_t bit = static_cast<std::uint16_t>(0x8000u >> j);
        std::uint16_t& word = RandTable[11 * j + 3];
        word = static_cast<std::uint16_t>((word & (bit - 1)) | bit);
    }
}

void InitRandomTable() {
    InitRandomTableFrom(static_cast<std::uint32_t>(std::time(nullptr)));
}
