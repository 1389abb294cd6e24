// Picture to RGB(A), by the colour rules of colour.h; one loop per depth.
#include "image/pixels.h"

#include <cstring>

#include "core/colour.h"

namespace imageio {

bool PixelsToRgb(const std::uint8_t* pixels, std::size_t count, int bpp,
                 const std::uint8_t* palette, int channels, AlphaRule rule, std::uint8_t* out) {
    // Checked before any write, so a refused channel count leaves out as it was.
    if (channels != 3 && channels != 4) return false;
    const auto step = static_cast<std::size_t>(channels);
    const bool alpha = channels == 4;
    switch (bpp) {
    case 8:
        for (std::size_t i = 0; i < count; ++i, out += step) {
            // Each index picks three palette bytes: index 5 reads palette bytes 15 to 17.
            std::memcpy(out, palette + 3 * pixels[i], 3);
            if (alpha) out[3] = 255;
        }
        return true;
    case 15:
    case 16:
        for (std::size_t i = 0; i < count; ++i, out += step) {
            // The two stored bytes form a little-endian word: 0x1F then 0x7C gives 0x7C1F.
            colour::Rgb15ToRgb(static_cast<std::uint16_t>(pixels[2 * i] | (pixels[2 * i + 1] << 8)),
                               out);
            if (alpha) out[3] = 255;
        }
        return true;
    case 24:
        for (std::size_t i = 0; i < count; ++i, out += step) {
            colour::BgrToRgb(pixels + 3 * i, out);
            if (alpha) out[3] = 255;
        }
        return true;
    case 32: {
        // ORs every fourth byte together, so it stays 0 only when each pixel's alpha byte is 0.
        std::uint8_t anyAlpha = 0;
        std::uint8_t* const first = out;
        for (std::size_t i = 0; i < count; ++i, out += step) {
            colour::BgrToRgb(pixels + 4 * i, out);
            if (alpha) out[3] = pixels[4 * i + 3];
            anyAlpha |= pixels[4 * i + 3];
        }
        // Runs after the whole loop because one nonzero alpha anywhere keeps all stored values;
        // first is kept because out has moved past the picture.
        if (alpha && rule == AlphaRule::ZeroMeansOpaque && anyAlpha == 0)
            for (std::size_t i = 0; i < count; ++i)
                first[4 * i + 3] = 255;
        return true;
    }
    default:
        return false;
    }
}

} // namespace imageio
