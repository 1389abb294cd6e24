// The PCX header record: its fields by name, read by the one parser that the reader, the probe,
// the tolerance judge and the portrait maker share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytereader.h"

namespace imageio {

constexpr std::uint8_t kPcxManufacturer = 0x0A; // the first byte of every PCX
constexpr std::size_t kPcxHeaderSize = 128;
constexpr std::size_t kPcxPaletteBlock = 769; // the 0x0C marker and 768 palette bytes
constexpr std::uint8_t kPcxPaletteMarker = 0x0C;

struct PcxHeader {
    std::uint8_t manufacturer = 0;                       // 0
    std::uint8_t version = 0;                            // 1
    std::uint8_t encoding = 0;                           // 2: 1 run-length, 0 stored
    std::uint8_t bitsPerPixel = 0;                       // 3: of one plane
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0; // 4, 6, 8, 10
    std::uint8_t colours[48] = {};                       // 16: the 16-colour palette
    std::uint8_t planes = 0;                             // 65
    std::uint16_t bytesPerLine = 0;                      // 66: of one plane

    std::int32_t Width() const { return std::int32_t{xMax} - xMin + 1; }
    std::int32_t Height() const { return std::int32_t{yMax} - yMin + 1; }
};

// Reads the 128-byte record from the cursor's position; zeros past its end.
PcxHeader ReadPcxHeader(ByteReader& in);
// The same from the first bytes of a file; a short one reads as zeros past its end.
inline PcxHeader ReadPcxHeader(const std::uint8_t* head, std::size_t size) {
    ByteReader in(head, size);
    return ReadPcxHeader(in);
}

// How many bytes of a body (stored, or run-length as the readers decode it) give the first
// scanlineBytes bytes of the picture's scanlines; nullopt when the body ends first.
std::optional<std::size_t> PcxBodyLength(const std::uint8_t* body, std::size_t size,
                                         std::uint64_t scanlineBytes, bool compressed);

} // namespace imageio
