// What the FLI/FLC reader keeps as stored but a viewer needs to know to show a flic's colours.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the named flic's palette chunks are all COLOR_64 (there is at least one): its
// palette then holds 6-bit levels, which a VGA DAC shows by their low six bits, 63 being full
// intensity. Walks the chunk headers only; false for a file that cannot be read.
bool FlcPaletteHas64Levels(const char* name);
// The same for a flic's bytes in memory.
bool FlcPaletteHas64Levels(const std::uint8_t* data, std::size_t size);
