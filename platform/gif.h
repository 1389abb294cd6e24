// Writing an animated GIF: full frames of 8-bit indices, each with its own 256-colour palette
// and delay, looping forever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct GifFrame {
    const std::uint8_t* pixels = nullptr;  // width x height palette indices, rows top to bottom
    const std::uint8_t* palette = nullptr; // 256 entries of red, green, blue
    std::uint16_t delayCentiseconds = 0;
};

// Largest width or height a GIF can hold.
constexpr int kGifMaxSide = 65535;

// Writes the frames as an animated GIF that loops forever: each frame the whole picture, with
// a local colour table and a Graphic Control Extension holding its delay. The file is written
// beside path and renamed over it, so a failed write leaves any earlier file as it was. False,
// with one line on why in error, on failure.
bool WriteAnimatedGif(const std::string& path, int width, int height,
                      const std::vector<GifFrame>& frames, std::string& error);

// The GIF's bytes in memory: what WriteAnimatedGif writes. Implemented per system (giflib,
// the Windows Imaging Component).
bool EncodeAnimatedGif(int width, int height, const std::vector<GifFrame>& frames,
                       std::vector<std::uint8_t>& gif, std::string& error);

} // namespace platform
