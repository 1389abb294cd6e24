// The TGA header record: its fields by name, read by the one parser that the reader, the probe,
// the tolerance judge, the portrait maker and the CLI share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytereader.h"
#include "core/pixelwriter.h"

namespace imageio {

constexpr std::size_t kTgaHeaderSize = 18;
// A run-length packet covers at most this many pixels.
constexpr std::size_t kTgaPacketPixels = 128;

struct TgaHeader {
    std::uint8_t idLength = 0;              // 0
    std::uint8_t colorMapType = 0;          // 1
    std::uint8_t imageType = 0;             // 2
    std::uint16_t mapFirst = 0;             // 3
    std::uint16_t mapLength = 0;            // 5
    std::uint8_t mapDepth = 0;              // 7
    std::uint16_t xOrigin = 0, yOrigin = 0; // 8, 10
    std::uint16_t width = 0, height = 0;    // 12, 14
    std::uint8_t depth = 0;                 // 16
    std::uint8_t descriptor = 0;            // 17

    std::size_t PixelSize() const { return (depth + 7u) / 8u; }
    // Bytes of the colour map in front of the pixels (none unless the map type is 1).
    std::size_t MapBytes() const {
        return colorMapType == 1 ? std::size_t{mapLength} * ((mapDepth + 7u) / 8u) : 0;
    }
};

// Reads the 18-byte record from the cursor's position; zeros past its end.
TgaHeader ReadTgaHeader(ByteReader& in);
inline TgaHeader ReadTgaHeader(const std::uint8_t* head, std::size_t size) {
    ByteReader in(head, size);
    return ReadTgaHeader(in);
}

// Decodes run-length packets of pixels of 1 to 4 bytes until the picture is full, or until fewer
// than margin bytes are left (so that a packet is never split between two pieces of a file).
// Packets run across row ends and stop at the picture's end, noting the clip. False when the
// data ends first, or for another pixel size.
bool DecodeTgaPackets(ByteReader& in, RowWriter& out, std::size_t pixelSize, std::size_t margin);

} // namespace imageio
