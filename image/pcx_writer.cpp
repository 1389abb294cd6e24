// The 8-bit PCX writer: the 128-byte header field by field, each line's runs, the palette block.
#include "image/pcx_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/bytereader.h"
#include "image/pcx.h"

namespace imageio {

std::vector<std::uint8_t> EncodePcx8(const std::uint8_t* indices, int width, int height,
                                     const std::uint8_t* palette768, int bytesPerLine) {
    std::vector<std::uint8_t> out(kPcxHeaderSize, 0);
    ByteWriter head(out.data(), out.size());
    head.U8(10); // manufacturer
    head.U8(5);  // version
    head.U8(1);  // run-length
    head.U8(8);  // bits per pixel
    head.U16(0); // window: x and y from 0 to width - 1 and height - 1
    head.U16(0);
    head.U16(static_cast<std::uint16_t>(width - 1));
    head.U16(static_cast<std::uint16_t>(height - 1));
    head.U16(72); // dots per inch
    head.U16(72);
    head.Bytes(std::array<std::uint8_t, 49>{}.data(), 49); // 16-colour palette, reserved byte
    head.U8(1);                                            // planes
    const int line = std::max(bytesPerLine, width);
    head.U16(static_cast<std::uint16_t>(line));
    head.U16(1); // colour palette
    std::vector<std::uint8_t> row(static_cast<std::size_t>(line), 0);
    for (int y = 0; y < height; ++y) {
        std::copy_n(indices + std::size_t(y) * width, width, row.begin());
        for (int x = 0; x < line;) {
            int run = 1;
            while (x + run < line && run < 63 && row[x + run] == row[x])
                ++run;
            // A lone byte goes as it is unless its top two bits would read as a run count.
            if (run > 1 || row[x] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
            out.push_back(row[x]);
            x += run;
        }
    }
    out.push_back(kPcxPaletteMarker);
    out.insert(out.end(), palette768, palette768 + 768);
    return out;
}

} // namespace imageio
