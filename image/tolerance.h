// What tolerant reading changes for a file, judged from its header: shared by the readers' hooks
// and by ZIMAGE::GetExactReading, so that the probe and the readers always agree; and whether the
// bytes of a PCX or TGA can hold the picture their header claims.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/flic.h"
#include "image/pcx.h"
#include "image/tga.h"
#include "image/zimage.h"

namespace imageio {

struct Tolerance {
    ExactReading exact = ExactReading::Takes;
    // Set when the tolerant reader reads the file otherwise than the exact one: the line a
    // caller can show. Null with exact other than Takes: tolerant reading refuses it too.
    const char* reason = nullptr;
    // Why the exact reader refuses the file (see LoadReport::exactRefusal); None where it takes
    // it or returns it black or mirrored.
    LoadError refusal = LoadError::None;
};

// The PCX header's fields as the tolerant decoder needs them.
struct PcxLayout {
    std::uint8_t manufacturer = 0, version = 0, encoding = 0, bitsPerPixel = 0, planes = 0;
    std::int32_t width = 0, height = 0;
    std::uint32_t bytesPerLine = 0; // of one plane: at least what the width needs
    bool palettedBlock = false;     // an 8-bit file with the 0x0C block at its end
    std::int64_t bodySize = 0;      // bytes after the header, before any palette block
};

// marker: the byte 769 before the end, or -1 when the file is too short to hold a palette block
// after its header.
PcxLayout PcxLayoutOf(const PcxHeader& header, std::int64_t fileSize, int marker);
// Why the exact reader refuses the file, in the order it checks; None when it reads it.
LoadError PcxExactRefusal(const PcxLayout& pcx, std::int64_t fileSize);
Tolerance JudgePCX(const PcxLayout& pcx, std::int64_t fileSize);

// Whether the exact reader decodes the pixels: true colour without a colour map, raw or
// run-length of 2 to 4 bytes a pixel. It returns the other kinds black.
bool TgaExactDecodes(const TgaHeader& tga);
Tolerance JudgeTGA(const TgaHeader& tga);
// The fewest bytes of pixel data that can hold the picture: a raw picture whole, run-length
// packets at their most compact (128 pixels behind each count byte).
std::uint64_t TgaLeastData(const TgaHeader& tga);

Tolerance JudgeFLC(const FlicHeader& flic);

// Why the bytes of a PCX or TGA cannot hold the picture their header claims, or null: judged
// before a reader allocates, so that a few bytes claiming 6000 x 6000 pixels are refused at once,
// and for a caller that wants the whole picture or none (a body that ends early is damage, and so
// is a PCX palette block begun but cut short). Null also where a reader refuses the file for a
// reason of its own (a short header, a side of 0, an unknown encoding).
const char* MissingPictureData(std::int32_t type, const std::uint8_t* data, std::size_t size);

} // namespace imageio
