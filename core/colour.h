// Colour conversions between the pixel formats the library meets: 5- and 6-bit levels widened
// to 8 bits, RGB565 and 15-bit words to RGB888, BGR to RGB, and RGB888 to RGB565 and 15 bits.
// In core/ because the library context packs its screen colours with the same rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace colour {

// 0..31 and 0..63 to 0..255: the high bits repeated into the low ones, so full stays full.
constexpr std::uint8_t Widen5(unsigned level) {
    level &= 31;
    return static_cast<std::uint8_t>((level << 3) | (level >> 2));
}
constexpr std::uint8_t Widen6(unsigned level) {
    level &= 63;
    return static_cast<std::uint8_t>((level << 2) | (level >> 4));
}

// A palette of 6-bit levels (a flic's COLOR_64) as a VGA DAC shows it, widened in place.
constexpr void WidenPalette6(std::uint8_t* levels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        levels[i] = Widen6(levels[i]);
}

// Red in bits 15-11, green 10-5, blue 4-0, each from the top bits of its byte.
constexpr std::uint16_t Rgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint16_t>(((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) |
                                      ((blue & 0xF8u) >> 3));
}
// The same from a three-byte entry, red first.
constexpr std::uint16_t Rgb565(const std::uint8_t* rgb) {
    return Rgb565(rgb[0], rgb[1], rgb[2]);
}

// Red in bits 14-10, green 9-5, blue 4-0, each from the top five bits of its byte.
constexpr std::uint16_t Rgb555(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint16_t>(((red & 0xF8u) << 7) | ((green & 0xF8u) << 2) |
                                      ((blue & 0xF8u) >> 3));
}

// An RGB565 word to three bytes, red first.
constexpr void Rgb565ToRgb(std::uint16_t word, std::uint8_t* rgb) {
    rgb[0] = Widen5(word >> 11);
    rgb[1] = Widen6(word >> 5);
    rgb[2] = Widen5(word);
}

// A 15-bit word (red in bits 14-10, green 9-5, blue 4-0; bit 15 carries no colour) to three
// bytes, red first.
constexpr void Rgb15ToRgb(std::uint16_t word, std::uint8_t* rgb) {
    rgb[0] = Widen5(word >> 10);
    rgb[1] = Widen5(word >> 5);
    rgb[2] = Widen5(word);
}

// Blue, green, red (as TGA stores true colour) to red, green, blue.
constexpr void BgrToRgb(const std::uint8_t* bgr, std::uint8_t* rgb) {
    const std::uint8_t blue = bgr[0];
    rgb[1] = bgr[1];
    rgb[0] = bgr[2];
    rgb[2] = blue;
}

} // namespace colour
