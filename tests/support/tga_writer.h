// A tiny TGA writer: the 18-byte header with its ID field and colour map, the body as given, and
// the run-length packets a body can be encoded with; bad files come from the header's options.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/bytes.h"

namespace tgawriter {

using Bytes = testing_support::Bytes;
using testing_support::Put16;

constexpr std::uint8_t kTopToBottom = 0x20;
constexpr std::uint8_t kRightToLeft = 0x10;

struct TgaLayout {
    std::uint8_t type = 2;
    std::uint8_t depth = 24;
    std::uint8_t descriptor = kTopToBottom;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    Bytes id = {};
    int colorMapType = -1; // -1: 1 when there is a map, else 0
    std::uint16_t mapFirst = 0;
    std::uint8_t mapDepth = 0;
    Bytes map = {}; // the entries as stored; the header counts them at mapDepth
};

inline TgaLayout Layout(std::uint8_t type, std::uint8_t depth, std::uint16_t width,
                        std::uint16_t height, std::uint8_t descriptor = kTopToBottom) {
    return {
        .type = type, .depth = depth, .descriptor = descriptor, .width = width, .height = height};
}

// Header, ID field, colour map, then the body as it is.
inline Bytes EncodeTga(const TgaLayout& l, const Bytes& body) {
    // Sized once and copied into: inserting at the end of an 18-byte vector makes GCC 12 at -O3
    // report a false -Warray-bounds on the reallocation's copy.
    Bytes out(18 + l.id.size() + l.map.size() + body.size(), 0);
    const std::size_t entry = (l.mapDepth + 7u) / 8u;
    out[0] = static_cast<std::uint8_t>(l.id.size());
    out[1] = static_cast<std::uint8_t>(l.colorMapType < 0 ? !l.map.empty() : l.colorMapType);
    out[2] = l.type;
    Put16(out, 3, l.mapFirst);
    Put16(out, 5, static_cast<std::uint32_t>(entry ? l.map.size() / entry : 0));
    out[7] = l.mapDepth;
    Put16(out, 12, l.width);
    Put16(out, 14, l.height);
    out[16] = l.depth;
    out[17] = l.descriptor;
    auto at = std::copy(l.id.begin(), l.id.end(), out.begin() + 18);
    at = std::copy(l.map.begin(), l.map.end(), at);
    std::copy(body.begin(), body.end(), at);
    return out;
}

// Run-length packets, greedy over the whole pixel stream and across row ends: runs of two or
// more equal pixels become run packets, everything else raw packets. Damage: lastPacketOver is
// added to the last packet's count, which then reaches past the picture's end (a raw packet's
// extra pixels are not stored: a reader takes only what fits).
inline Bytes EncodeTgaRunLength(const Bytes& stored, std::size_t pixelSize,
                                unsigned lastPacketOver = 0) {
    const std::size_t n = stored.size() / pixelSize;
    auto same = [&](std::size_t a, std::size_t b) {
        return std::memcmp(&stored[a * pixelSize], &stored[b * pixelSize], pixelSize) == 0;
    };
    auto append = [&](Bytes& out, std::size_t first, std::size_t count) {
        out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(first * pixelSize),
                   stored.begin() + static_cast<std::ptrdiff_t>((first + count) * pixelSize));
    };
    Bytes out;
    std::size_t lastPacket = 0;
    for (std::size_t i = 0; i < n;) {
        lastPacket = out.size();
        std::size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            append(out, i, 1);
            i += run;
            continue;
        }
        std::size_t raw = 1;
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        append(out, i, raw);
        i += raw;
    }
    if (lastPacketOver && !out.empty()) {
        const unsigned count = std::min(127u, (out[lastPacket] & 0x7Fu) + lastPacketOver);
        out[lastPacket] = static_cast<std::uint8_t>((out[lastPacket] & 0x80u) | count);
    }
    return out;
}

} // namespace tgawriter
