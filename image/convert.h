// Pixel-format converter: copies a picture between buffers of different row lengths and,
// for the pairs it serves, from 8-bit palette or 15-bit pixels to RGB565.
#pragma once

#include <cstdint>

// Fills the module's 256-entry RGB565 colour table from a 768-byte RGB palette when bits is
// 16; any other bits (15 included) leaves the table as it was.
void BuildColorTable(const std::uint8_t* palette, std::int32_t bits);

// Copies rows x sourceWidth pixels of sourceBits into rows x destinationWidth pixels of
// destinationBits, min(sourceWidth, destinationWidth) pixels per row; destination pixels past
// that stay as they were. Served: any depth to itself at equal widths; 8, 15 and 16 bits to
// themselves at any widths; 8 to 16 (through the palette) and 15 to 16 (which also rewrites
// the source as RGB565). Every other pair, a null buffer or a null palette for 8 to 16 leaves
// the destination untouched. Source and destination must not overlap.
void ConvertPixels(std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t rows,
                   std::int32_t sourceBits, const std::uint8_t* palette, std::uint8_t* destination,
                   std::uint32_t destinationWidth, std::int32_t destinationBits);
