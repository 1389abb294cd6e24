// The PCX writer: an 8-bit picture as a version 5, one-plane, run-length PCX with the 256-colour
// palette block, the kind every reader of the format takes.
#pragma once

#include <cstdint>
#include <vector>

namespace imageio {

// Writes width x height indices (rows top to bottom, width bytes each) with the 768 palette
// bytes. Each line is padded with zeros to bytesPerLine (taken as width when smaller; readers
// want it even, which is the caller's choice) and run-length coded on its own.
std::vector<std::uint8_t> EncodePcx8(const std::uint8_t* indices, int width, int height,
                                     const std::uint8_t* palette768, int bytesPerLine);

} // namespace imageio
