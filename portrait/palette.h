// The portrait maker's palette: at most 256 colours for a screen that shows RGB565, chosen by
// median cut and k-means over the picture's distinct RGB565 colours.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "portrait/scaling.h"

namespace palette {

// A colour the screen shows, as its RGB565 word, and how many pixels show it.
struct WeightedColour {
    std::array<float, 3> rgb;
    std::uint16_t word;
    float weight;
};

// The 8-bit colour whose top bits are the RGB565 word, as floats.
std::array<float, 3> Expanded(std::uint16_t word);

// The entry of palette nearest to c; the first of equals.
int NearestEntry(const std::vector<std::array<float, 3>>& palette, const std::array<float, 3>& c);

// The RGB565 word of each pixel (into words) and the distinct words, weighted by their pixels,
// in the order of their first pixel.
std::vector<WeightedColour> CountColours(const ScaledPortrait& scaled,
                                         std::vector<std::uint16_t>& words);

// At most 256 distinct RGB565 words for the colours: all of them when they are that few, else
// median cut, then rounds of Lloyd's k-means.
std::vector<std::uint16_t> Choose(const std::vector<WeightedColour>& colours);

// The 768 palette bytes: the chosen words, then for each unused entry a word no other entry has.
std::array<std::uint8_t, 768> ToBytes(const std::vector<std::uint16_t>& chosen);

} // namespace palette
