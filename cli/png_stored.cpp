// PNG output for pomaro-cli where libpng is not at hand (the Windows build): the image data
// goes into stored (uncompressed) deflate blocks, which every PNG reader accepts.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "cli/png.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bitwise CRC-32 with no table, one bit per inner step. Passing an earlier result as crc continues
// that sum, since the inversion on entry undoes the one on return.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU32BE(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length field counts only the data, while the CRC covers the four type bytes and the data;
// that is why start is taken after the length is put.
void PutChunk(Bytes& out, const char type[4], const Bytes& data) {
    PutU32BE(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32BE(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks (at most 65535 bytes each) with its Adler-32.
Bytes StoredZlib(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    // The do-while gives even empty input one final block of length zero, so the stream always
    // ends with a block marked last; 150000 bytes become blocks of 65535, 65535 and 18930.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        // Each block header is the last flag, then the length and its ones' complement, both low
        // byte first.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // Adler-32 is taken over the uncompressed bytes and written big-endian after the blocks.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutU32BE(out, (b << 16) | a);
    return out;
}

// Builds the whole file in memory, then writes it in one call. rowBytes is a row's packed size
// with no padding between rows. Fails on an empty picture, or when the file cannot be opened,
// written or closed.
bool WritePng(const std::string& path, int width, int height, std::uint8_t colorType,
              std::size_t rowBytes, const std::uint8_t* pixels, const std::uint8_t* palette) {
    if (width <= 0 || height <= 0) return false;
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutU32BE(header, static_cast<std::uint32_t>(width));
    PutU32BE(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, colorType, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    if (palette) PutChunk(png, "PLTE", Bytes(palette, palette + 768));
    Bytes raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // With filter zero the row's bytes go in as they are, so nothing is predicted before
        // storing.
        raw.push_back(0); // filter: none
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // Close is checked too, since buffered bytes may only reach the file then.
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

bool WritePngIndexed(const std::string& path, int width, int height, const std::uint8_t* pixels,
                     const std::uint8_t palette[768]) {
    // Indexed colour is one byte per pixel, so a row is width bytes.
    return WritePng(path, width, height, 3, static_cast<std::size_t>(width), pixels, palette);
}

bool WritePngTrueColor(const std::string& path, int width, int height, int channels,
                       const std::uint8_t* pixels) {
    // Four channels give colour type 6, anything else gives 2; a row is width times channels
    // bytes.
    return WritePng(path, width, height, channels == 4 ? 6 : 2,
                    static_cast<std::size_t>(width) * static_cast<std::size_t>(channels), pixels,
                    nullptr);
}
