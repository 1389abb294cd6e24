// The ANM file header: its fields by name, read by the one parser that the reader, the probe and
// the animation timing share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytereader.h"

namespace imageio {

constexpr std::size_t kAnmHeaderSize = 256;

struct AnmHeader {
    std::uint8_t id[4] = {};          // 0: "LPF "
    std::uint8_t contentType[4] = {}; // 16: "ANIM"
    std::int16_t width = 0;           // 20
    std::int16_t height = 0;          // 22
    std::int16_t frameCount = 0;      // 64: low 16 bits; includes the closing last-to-first delta
    std::uint16_t frameRate = 0;      // 68: frames a second; 0 the default

    bool Recognised() const;
};

// Reads the 256-byte record from the cursor's position; zeros past its end.
AnmHeader ReadAnmHeader(ByteReader& in);
inline AnmHeader ReadAnmHeader(const std::uint8_t* head, std::size_t size) {
    ByteReader in(head, size);
    return ReadAnmHeader(in);
}

} // namespace imageio
