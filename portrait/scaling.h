// The portrait maker's scaling: a square of a decoded picture to a portrait's side, averaged in
// linear light over a background.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A decoded picture, upright, as the scaler reads it.
struct RgbaPicture {
    int width = 0, height = 0;         // decoded, upright
    int fullWidth = 0, fullHeight = 0; // before any reduction while decoding
    std::vector<std::uint8_t> rgba;
    std::string tolerated; // as PortraitResult::tolerated
    std::string warning;   // as PortraitResult::warning
};

// A square picture scaled to size x size, sRGB values 0..255 as floats, R G B per pixel.
struct ScaledPortrait {
    int size = 0;
    std::vector<float> rgb;
};

// Scales the square (in full-size pixels) to size x size by area averaging in linear light,
// with transparent pixels put over background first.
ScaledPortrait ScaleSquare(const RgbaPicture& picture, const std::array<int, 3>& square, int size,
                           std::uint32_t background);
