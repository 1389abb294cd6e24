// A small FLI/FLC builder: a header, frame chunks of typed sub-chunks and other chunks, with the
// sizes and counts a damaged file gets wrong as options, and where each field was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace flicbuilder {

using testing_support::Append16;
using testing_support::Append32;
using testing_support::Bytes;
using testing_support::Put16;
using testing_support::Put32;

constexpr std::uint16_t kFLI = 0xAF11;
constexpr std::uint16_t kFLC = 0xAF12;
constexpr std::uint16_t kFrameType = 0xF1FA;
constexpr std::uint16_t kPrefixType = 0xF100;
enum : std::uint16_t {
    COLOR_256 = 4,
    SS2 = 7,
    COLOR_64 = 11,
    LC = 12,
    BLACK = 13,
    BRUN = 15,
    FLI_COPY = 16,
    PSTAMP = 18,
};

struct SubChunk {
    std::uint16_t type;
    Bytes data;
    Bytes trailing = {};      // bytes written after the data and counted in the size
    long long sizeField = -1; // the size written; -1: 6 + data + trailing
};

struct Chunk {
    std::uint16_t type = kFrameType;
    std::vector<SubChunk> subs = {};
    Bytes body = {}; // for chunks other than frames
};

struct Flic {
    std::uint16_t magic = kFLI;
    std::uint16_t width = 8;
    std::uint16_t height = 4;
    std::uint16_t depth = 8;
    std::uint16_t flags = 3;
    int frames = -1; // the header's count; -1: the number of frame chunks
    std::uint32_t speed = 0;
    std::vector<Chunk> chunks;
    Bytes tail = {}; // stray bytes after the last chunk
};

// Where a field lies in a built file, for the damage tests.
struct Field {
    std::size_t offset;
    int width;
    bool isSize;
    std::size_t start;        // start of the chunk the size counts from
    std::size_t framesBefore; // frame chunks that lie wholly before this field
    std::string name;
};

struct Built {
    Bytes bytes;
    std::vector<Field> fields;
    std::vector<std::size_t> chunkEnds;
};

inline Built Build(const Flic& f) {
    Built out;
    Bytes& b = out.bytes;
    std::size_t frameChunks = 0;
    for (const Chunk& c : f.chunks)
        frameChunks += c.type == kFrameType;
    b.assign(128, 0);
    Put16(b, 4, f.magic);
    Put16(b, 6,
          static_cast<std::uint32_t>(f.frames < 0 ? frameChunks
                                                  : static_cast<std::size_t>(f.frames)));
    Put16(b, 8, f.width);
    Put16(b, 10, f.height);
    Put16(b, 12, f.depth);
    Put16(b, 14, f.flags);
    Put32(b, 16, f.speed);
    const char* headerNames[] = {"file size", "magic", "frames", "width",
                                 "height",    "depth", "flags"};
    const int headerWidths[] = {4, 2, 2, 2, 2, 2, 2};
    for (std::size_t i = 0, at = 0; i < 7; at += static_cast<std::size_t>(headerWidths[i]), ++i)
        out.fields.push_back({at, headerWidths[i], false, 0, 0, headerNames[i]});

    std::size_t framesBefore = 0;
    for (std::size_t ci = 0; ci < f.chunks.size(); ++ci) {
        const Chunk& c = f.chunks[ci];
        const std::size_t start = b.size();
        const std::string tag = "chunk " + std::to_string(ci);
        b.resize(start + 16, 0);
        out.fields.push_back({start, 4, true, start, framesBefore, tag + " size"});
        out.fields.push_back({start + 4, 2, false, 0, framesBefore, tag + " type"});
        out.fields.push_back({start + 6, 2, false, 0, framesBefore, tag + " count"});
        Put16(b, start + 4, c.type);
        if (c.type == kFrameType) {
            Put16(b, start + 6, static_cast<std::uint32_t>(c.subs.size()));
            for (std::size_t si = 0; si < c.subs.size(); ++si) {
                const SubChunk& s = c.subs[si];
                const std::size_t subStart = b.size();
                const std::string subTag = tag + " sub " + std::to_string(si);
                out.fields.push_back({subStart, 4, true, subStart, framesBefore, subTag + " size"});
                out.fields.push_back({subStart + 4, 2, false, 0, framesBefore, subTag + " type"});
                const std::size_t written = 6 + s.data.size() + s.trailing.size();
                Append32(b, s.sizeField < 0 ? static_cast<std::uint32_t>(written)
                                            : static_cast<std::uint32_t>(s.sizeField));
                Append16(b, s.type);
                // The leading counts of the data: packets, lines, first row.
                const int words = s.type == LC ? 2
                                  : (s.type == COLOR_256 || s.type == COLOR_64 || s.type == SS2)
                                      ? 1
                                      : 0;
                for (int w = 0; w < words && s.data.size() >= 2u * (static_cast<unsigned>(w) + 1);
                     ++w)
                    out.fields.push_back({b.size() + 2u * static_cast<unsigned>(w), 2, false, 0,
                                          framesBefore,
                                          subTag + " data word " + std::to_string(w)});
                b.insert(b.end(), s.data.begin(), s.data.end());
                b.insert(b.end(), s.trailing.begin(), s.trailing.end());
            }
        } else {
            b.insert(b.end(), c.body.begin(), c.body.end());
        }
        Put32(b, start, static_cast<std::uint32_t>(b.size() - start));
        out.chunkEnds.push_back(b.size());
        framesBefore += c.type == kFrameType;
    }
    b.insert(b.end(), f.tail.begin(), f.tail.end());
    Put32(b, 0, static_cast<std::uint32_t>(b.size()));
    return out;
}

// Palette packets: each {skip, count, colours}.
struct Packet {
    std::uint8_t skip;
    std::uint8_t count;
    Bytes colours;
};
inline Bytes PaletteData(const std::vector<Packet>& packets) {
    Bytes d;
    Append16(d, static_cast<unsigned>(packets.size()));
    for (const Packet& p : packets) {
        d.push_back(p.skip);
        d.push_back(p.count);
        d.insert(d.end(), p.colours.begin(), p.colours.end());
    }
    return d;
}

// Whole-picture run-length data: each row starts with its (unused) packet count, then fill
// runs for three or more equal bytes and copy runs for the rest.
inline Bytes ByteRunData(const Bytes& pixels, int width, int height) {
    Bytes d;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row =
            pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::size_t countAt = d.size();
        d.push_back(0);
        int packets = 0;
        for (int x = 0; x < width;) {
            int run = 1;
            while (x + run < width && run < 127 && row[x + run] == row[x])
                ++run;
            if (run >= 3) {
                d.push_back(static_cast<std::uint8_t>(run));
                d.push_back(row[x]);
                x += run;
            } else {
                int n = 0;
                while (x + n < width && n < 127) {
                    if (x + n + 2 < width && row[x + n] == row[x + n + 1] &&
                        row[x + n] == row[x + n + 2])
                        break;
                    ++n;
                }
                d.push_back(static_cast<std::uint8_t>(-n));
                d.insert(d.end(), row + x, row + x + n);
                x += n;
            }
            ++packets;
        }
        d[countAt] = static_cast<std::uint8_t>(packets);
    }
    return d;
}

} // namespace flicbuilder
