// A tiny PCX writer: 8-bit pictures run-length encoded line by line (or stored, for encoding 0),
// with the options a test needs to make good and bad files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace pcxwriter {

using Bytes = testing_support::Bytes;
using testing_support::Put16;

// An 8-bit picture with its palette, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Bytes palette = Bytes(768);
};

struct PcxOptions {
    std::uint8_t version = 5;
    std::uint8_t encoding = 1;
    std::uint8_t bitsPerPixel = 8;
    std::uint8_t planes = 1;
    int bytesPerLine = 0; // 0: the width; padding bytes are 0
    std::int16_t xMin = 0;
    std::int16_t yMin = 0;
    bool paletteBlock = true;
    // Damage: added to the count of the body's last run (stored as a run), which then reaches
    // past the picture's end; and body bytes left off its end, where the data then ends early.
    int lastRunOver = 0;
    std::size_t bodyCut = 0;
};

inline Bytes EncodePcx(const Picture& picture, const PcxOptions& o = {}) {
    const int line = o.bytesPerLine ? o.bytesPerLine : picture.width;
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = o.version;
    out[2] = o.encoding;
    out[3] = o.bitsPerPixel;
    Put16(out, 4, o.xMin);
    Put16(out, 6, o.yMin);
    Put16(out, 8, o.xMin + picture.width - 1);
    Put16(out, 10, o.yMin + picture.height - 1);
    Put16(out, 12, 72);
    Put16(out, 14, 72);
    out[65] = o.planes;
    Put16(out, 66, line);
    Put16(out, 68, 1);
    for (int y = 0; y < picture.height; ++y) {
        Bytes row(static_cast<std::size_t>(line), 0);
        for (int x = 0; x < std::min(line, picture.width); ++x)
            row[static_cast<std::size_t>(x)] =
                picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
        for (int plane = 0; plane < o.planes; ++plane) {
            if (o.encoding == 0) {
                out.insert(out.end(), row.begin(), row.end());
                continue;
            }
            for (std::size_t x = 0; x < row.size();) {
                std::size_t run = 1;
                while (x + run < row.size() && run < 63 && row[x + run] == row[x])
                    ++run;
                const bool last =
                    y + 1 == picture.height && plane + 1 == o.planes && x + run == row.size();
                if (run > 1 || row[x] >= 0xC0 || (last && o.lastRunOver)) {
                    if (last) run += static_cast<std::size_t>(o.lastRunOver);
                    out.push_back(static_cast<std::uint8_t>(0xC0 | std::min<std::size_t>(run, 63)));
                    out.push_back(row[x]);
                } else {
                    out.push_back(row[x]);
                }
                x += run;
            }
        }
    }
    out.resize(out.size() - std::min(o.bodyCut, out.size() - 128));
    if (o.paletteBlock) {
        out.push_back(0x0C);
        out.insert(out.end(), picture.palette.begin(), picture.palette.end());
    }
    return out;
}

} // namespace pcxwriter
