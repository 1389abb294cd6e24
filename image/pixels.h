// The library's pixel buffers as red, green, blue (and alpha) bytes, for whoever shows them:
// the portrait maker, pomaro-cli render and the Python module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imageio {

// What the fourth byte of a 32-bit picture means.
enum class AlphaRule {
    AsStored,        // alpha as the file holds it
    ZeroMeansOpaque, // as stored, but a picture whose fourth bytes are all 0 is opaque: many
                     // 32-bit files leave that byte 0 throughout, which is no alpha at all
};

// count pixels of bpp bits as the readers return them (8: indices into palette, 256 entries of
// red, green, blue; 15 and 16: little-endian 15-bit words; 24: blue, green, red; 32: blue,
// green, red, alpha) into out, channels bytes a pixel (3: red, green, blue; 4: and alpha, 255
// where the picture has none). False, with out unwritten, for another bpp or channels.
bool PixelsToRgb(const std::uint8_t* pixels, std::size_t count, int bpp,
                 const std::uint8_t* palette, int channels, AlphaRule rule, std::uint8_t* out);

} // namespace imageio
