// The FLI/FLC file header: its fields by name, read by the one parser that the reader, the
// probe, the tolerance judge and the animation timing share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytereader.h"

namespace imageio {

constexpr std::size_t kFlicHeaderSize = 128;
constexpr std::uint16_t kFlicMagicFLC = 0xAF12; // FLI's is 0xAF11

struct FlicHeader {
    std::uint32_t fileSize = 0; // 0
    std::uint16_t magic = 0;    // 4
    std::uint16_t frames = 0;   // 6
    std::uint16_t width = 0;    // 8
    std::uint16_t height = 0;   // 10
    std::uint16_t depth = 0;    // 12
    std::uint16_t flags = 0;    // 14
    std::uint32_t speed = 0;    // 16: ticks a frame, 1/70 s in FLI and 1 ms in FLC; 0 the default

    bool IsFLC() const { return magic == kFlicMagicFLC; }
};

// Reads the 128-byte record from the cursor's position; zeros past its end.
FlicHeader ReadFlicHeader(ByteReader& in);
inline FlicHeader ReadFlicHeader(const std::uint8_t* head, std::size_t size) {
    ByteReader in(head, size);
    return ReadFlicHeader(in);
}

} // namespace imageio
