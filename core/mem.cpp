// The library's copy and fills. memcpy and memset are the fastest word-wide loops the
// compiler knows; the fills with wider units store their pattern through memcpy so that
// unaligned destinations stay well-defined and the loop still vectorises.
#include "core/mem.h"

#include <cstdlib>
#include <cstring>

#include "platform/system.h"

void MemCopy(void* destination, const void* source, std::uint32_t count) {
    if (count) std::memcpy(destination, source, count);
}

void MemFill8(void* destination, std::uint8_t value, std::uint32_t count) {
    if (count) std::memset(destination, value, count);
}

void MemFill16(void* destination, std::uint16_t value, std::uint32_t count) {
    auto* out = static_cast<unsigned char*>(destination);
    const std::uint32_t words = count / 2;
    if ((value & 0xFF) == (value >> 8)) {
        MemFill8(out, static_cast<std::uint8_t>(value), words * 2);
        return;
    }
    const unsigned char le[2] = {static_cast<unsigned char>(value),
                                 static_cast<unsigned char>(value >> 8)};
    for (std::uint32_t i = 0; i < words; ++i)
        std::memcpy(out + 2 * i, le, 2);
}

void MemFill32(void* destination, std::uint32_t value, std::uint32_t count) {
    auto* out = static_cast<unsigned char*>(destination);
    const std::uint32_t units = count / 4;
    const unsigned char le[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    for (std::uint32_t i = 0; i < units; ++i)
        std::memcpy(out + 4 * i, le, 4);
}

void* AllocatePicture(std::size_t bytes, bool cleared) {
    if (bytes == 0) bytes = 1;
    void* p = cleared ? std::calloc(bytes, 1) : std::malloc(bytes);
    platform::AdviseLargeBuffer(p, bytes);
    return p;
}
