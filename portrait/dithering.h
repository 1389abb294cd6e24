// The portrait maker's last step: each pixel mapped to the palette chosen for it, with
// error-diffusion dithering or to the nearest entry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "portrait/scaling.h"

struct IndexedPortrait {
    int size = 0;
    std::vector<std::uint8_t> indices;
    std::array<std::uint8_t, 768> palette{};
};

// Reduces to at most 256 colours, no two of the 256 palette entries with the same RGB565 word,
// with error-diffusion dithering or none.
IndexedPortrait ReducePortrait(const ScaledPortrait& scaled, bool dither);
