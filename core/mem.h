// Block copy and fills used in the image decoders' inner loops. Counts are bytes;
// none of them checks its arguments.
#pragma once

#include <cstddef>
#include <cstdint>

void MemCopy(void* destination, const void* source, std::uint32_t count);
void MemFill8(void* destination, std::uint8_t value, std::uint32_t count);
// A picture's buffer of bytes (at least 1), released with free; cleared when asked, else
// uninitialised, for a reader that writes every byte. Null when memory runs out.
void* AllocatePicture(std::size_t bytes, bool cleared);
// Stores count / 2 words; an odd count's last byte is left as it was.
void MemFill16(void* destination, std::uint16_t value, std::uint32_t count);
// Stores count / 4 double words; the last count % 4 bytes are left as they were.
void MemFill32(void* destination, std::uint32_t value, std::uint32_t count);
