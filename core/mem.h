// Block copy and fills used in the image decoders' inner loops. Counts are bytes;
// none of them checks its arguments.
#pragma once

#include <cstdint>

void MemCopy(void* destination, const void* source, std::uint32_t count);
void MemFill8(void* destination, std::uint8_t value, std::uint32_t count);
// Stores count / 2 words; an odd count's last byte is left as it was.
void MemFill16(void* destination, std::uint16_t value, std::uint32_t count);
// Stores count / 4 double words; the last count % 4 bytes are left as they were.
void MemFill32(void* destination, std::uint32_t value, std::uint32_t count);
