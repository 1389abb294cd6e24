// Colours and their RGB565 words, for every test of a conversion to the game's colours: the
// channels' top bits are kept (5, 6 and 5 of them), the rest dropped, never rounded.
#pragma once

#include <cstdint>

namespace testing_support {

struct Rgb565Case {
    std::uint8_t r, g, b;
    std::uint16_t word;
};

inline constexpr Rgb565Case kRgb565Cases[] = {
    {255, 255, 255, 0xFFFF}, {255, 0, 0, 0xF800}, {0, 255, 0, 0x07E0},
    {0, 0, 255, 0x001F},     {8, 4, 8, 0x0821},   {7, 3, 7, 0x0000},
};

} // namespace testing_support
