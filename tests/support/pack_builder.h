// A small face-pack builder: the pack header, then per record its tag, head, frame offsets,
// RGB565 palette and hand-made frames of runs; a frame's run count can be made to lie.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace packbuilder {

using testing_support::Append16;
using testing_support::Append32;
using testing_support::Bytes;

// Pixels written after a skip, right to left from the frame's last pixel.
struct SpriteRun {
    std::uint16_t skip;
    Bytes pixels;
};
struct PackFrame {
    std::int16_t lastX, lastY;
    std::vector<SpriteRun> runs;
    std::int32_t runCountDelta = 0; // a head that claims more or fewer runs than the stream has
    std::uint16_t width = 0, height = 0;
};
struct PackRecord {
    std::uint16_t palette[256] = {};
    std::vector<PackFrame> frames;
};

// The pack as the format lays it out, its header counting the records' frames and their bytes.
inline Bytes BuildPack(const std::vector<PackRecord>& records) {
    std::vector<Bytes> blocks;
    std::uint32_t frameBytes = 0, frameCount = 0;
    for (const PackRecord& record : records) {
        Bytes& block = blocks.emplace_back();
        for (const PackFrame& frame : record.frames) {
            Append16(block, static_cast<std::uint16_t>(frame.lastX));
            Append16(block, static_cast<std::uint16_t>(frame.lastY));
            Append16(block, frame.width);
            Append16(block, frame.height);
            block.resize(block.size() + 6, 0);
            Append16(block, static_cast<std::uint32_t>(frame.runs.size() + frame.runCountDelta));
            for (const SpriteRun& run : frame.runs) {
                Append16(block, run.skip);
                Append16(block, static_cast<std::uint32_t>(run.pixels.size()));
                block.insert(block.end(), run.pixels.begin(), run.pixels.end());
            }
        }
        frameBytes += static_cast<std::uint32_t>(block.size());
        frameCount += static_cast<std::uint32_t>(record.frames.size());
    }
    Bytes pack = {'@', 'Z', 'V', 'G'};
    Append32(pack, static_cast<std::uint32_t>(records.size()));
    Append32(pack, static_cast<std::uint32_t>(records.size()));
    Append32(pack, frameBytes);
    Append32(pack, frameCount);
    pack.resize(32, 0);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const PackRecord& record = records[r];
        const Bytes& block = blocks[r];
        pack.insert(pack.end(), {'@', 'Z', 'V', 'M'});
        Append32(pack, static_cast<std::uint32_t>(record.frames.size()));
        Append32(pack, 0);
        Append32(pack, static_cast<std::uint32_t>(block.size()));
        pack.resize(pack.size() + 16, 0);
        // Where each frame starts in the block, and where the last one ends.
        std::uint32_t offset = 0;
        Append32(pack, offset);
        for (const PackFrame& frame : record.frames) {
            offset += 16;
            for (const SpriteRun& run : frame.runs)
                offset += 4 + static_cast<std::uint32_t>(run.pixels.size());
            Append32(pack, offset);
        }
        for (std::uint16_t entry : record.palette)
            Append16(pack, entry);
        pack.insert(pack.end(), block.begin(), block.end());
    }
    return pack;
}

} // namespace packbuilder
