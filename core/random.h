// The library's random state: a 15-bit congruential generator and an R250 table.
#pragma once

#include <cstdint>

extern std::uint32_t RandSeed;
extern std::int32_t RandIndex;
extern std::uint16_t RandTable[250];

// Next value 0..32767 of the congruential generator.
std::uint16_t NextRandom();
// Seeds from the clock and fills the R250 table.
void InitRandomTable();
// The same set-up from a given clock value, so that it can be reproduced.
void InitRandomTableFrom(std::uint32_t clockSeconds);
