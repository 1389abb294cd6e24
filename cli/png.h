// PNG output for pomaro-cli, through libpng.
#pragma once

#include <cstdint>
#include <string>

// An 8-bit indexed picture with its 256-entry RGB palette.
bool WritePngIndexed(const std::string& path, int width, int height, const std::uint8_t* pixels,
                     const std::uint8_t palette[768]);
// RGB (channels 3) or RGBA (channels 4) rows, top to bottom.
bool WritePngTrueColor(const std::string& path, int width, int height, int channels,
                       const std::uint8_t* pixels);
