// Small pictures written by hand for the decoders' tests: JPEG (with an EXIF orientation), PNG
// and BMP, each with the options that make it lie about itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace picturebuilder {

using testing_support::Bytes;

// ---- JPEG ----

inline Bytes Segment(std::uint8_t marker, const Bytes& payload) {
    // Sized once and copied into: inserting after 4 bytes makes GCC 12 at -O3 report a false
    // -Warray-bounds on the reallocation's copy.
    Bytes out(4 + payload.size());
    out[0] = 0xFF;
    out[1] = marker;
    out[2] = static_cast<std::uint8_t>((payload.size() + 2) >> 8);
    out[3] = static_cast<std::uint8_t>((payload.size() + 2) & 255);
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// Entropy-coded bits as bytes: padded with ones, 0xFF followed by a stuffed zero.
inline Bytes ScanBytes(const std::vector<bool>& bits) {
    Bytes out;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t b = 0;
        for (std::size_t k = 0; k < 8; ++k)
            b = static_cast<std::uint8_t>(b << 1 | (i + k < bits.size() ? bits[i + k] : 1));
        out.push_back(b);
        if (b == 0xFF) out.push_back(0);
    }
    return out;
}

// A flat grey JPEG written by hand: one-bit Huffman codes, so each block of a baseline scan is
// two bits ("DC unchanged", "end of block"). codedBlocks below the frame's block count makes a
// frame that claims more than its data holds. A progressive file has a DC scan, then acScans
// scans of the same AC band (approximation: their Ah and Al), each one end-of-band run over
// every block.
inline Bytes HandJpeg(int side, int codedBlocks, bool progressive = false, int acScans = 0,
                      std::uint8_t approximation = 0) {
    const int blocks = ((side + 7) / 8) * ((side + 7) / 8);
    Bytes j = {0xFF, 0xD8};
    auto add = [&](const Bytes& b) { j.insert(j.end(), b.begin(), b.end()); };
    Bytes table = {0};
    table.insert(table.end(), 64, 1);
    add(Segment(0xDB, table));
    const auto hi = static_cast<std::uint8_t>(side >> 8), lo = static_cast<std::uint8_t>(side);
    add(Segment(progressive ? 0xC2 : 0xC0, {8, hi, lo, hi, lo, 1, 1, 0x11, 0}));
    auto huffman = [&](std::uint8_t classAndId, std::uint8_t symbol) {
        Bytes t = {classAndId, 1};
        t.insert(t.end(), 15, 0);
        t.push_back(symbol);
        add(Segment(0xC4, t));
    };
    // An end-of-band run of 2^r plus r extra bits covers every block at once.
    int r = 0;
    while ((2 << r) <= blocks)
        ++r;
    huffman(0x00, 0x00);
    huffman(0x10, progressive ? static_cast<std::uint8_t>(r << 4) : 0x00);
    add(Segment(0xDA, {1, 1, 0x00, 0, static_cast<std::uint8_t>(progressive ? 0 : 63), 0}));
    add(ScanBytes(std::vector<bool>(std::size_t(codedBlocks) * (progressive ? 1 : 2), false)));
    for (int scan = 0; scan < acScans; ++scan) {
        add(Segment(0xDA, {1, 1, 0x00, 1, 63, approximation}));
        std::vector<bool> bits = {false};
        for (int k = r - 1; k >= 0; --k)
            bits.push_back((blocks - (1 << r)) >> k & 1);
        add(ScanBytes(bits));
    }
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

// An EXIF segment holding only the orientation, put right after the JPEG's start marker.
inline Bytes WithOrientation(const Bytes& jpeg, int orientation, bool bigEndian) {
    Bytes tiff =
        bigEndian ? Bytes{'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                          0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation),
                          0,    0,    0, 0,  0, 0, 0, 0}
                  : Bytes{'I',
                          'I',
                          42,
                          0,
                          8,
                          0,
                          0,
                          0,
                          1,
                          0,
                          0x12,
                          0x01,
                          3,
                          0,
                          1,
                          0,
                          0,
                          0,
                          static_cast<std::uint8_t>(orientation),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0};
    // Sized once (see Segment): no false -Warray-bounds from GCC 12.
    Bytes exif(6 + tiff.size(), 0);
    std::copy_n("Exif", 4, exif.begin());
    std::copy(tiff.begin(), tiff.end(), exif.begin() + 6);
    const Bytes app1 = Segment(0xE1, exif);
    Bytes out(app1.size() + jpeg.size());
    out[0] = 0xFF;
    out[1] = 0xD8;
    std::copy(jpeg.begin() + 2, jpeg.end(), std::copy(app1.begin(), app1.end(), out.begin() + 2));
    return out;
}

// ---- PNG ----

inline std::uint32_t Crc32(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFF;
}

// A PNG chunk: length, type, data and the CRC of type and data.
inline void AppendPngChunk(Bytes& png, const char* type, const Bytes& data) {
    // Sized once (see Segment): no false -Warray-bounds from GCC 12.
    Bytes body(4 + data.size());
    std::copy(type, type + 4, body.begin());
    std::copy(data.begin(), data.end(), body.begin() + 4);
    const std::uint32_t crc = Crc32(body);
    for (int s = 24; s >= 0; s -= 8)
        png.push_back(static_cast<std::uint8_t>(data.size() >> s));
    png.insert(png.end(), body.begin(), body.end());
    for (int s = 24; s >= 0; s -= 8)
        png.push_back(static_cast<std::uint8_t>(crc >> s));
}

// An 8-bit grey PNG whose zlib stream holds the rows and then surplus zero bytes, in stored
// (uncompressed) deflate blocks.
inline Bytes GreyPng(int side, std::size_t surplus) {
    Bytes raw;
    for (int y = 0; y < side; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < side; ++x)
            raw.push_back(static_cast<std::uint8_t>(x * 16 + y));
    }
    raw.insert(raw.end(), surplus, 0);
    Bytes z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.insert(z.end(), {static_cast<std::uint8_t>(at + n == raw.size()),
                           static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = b << 16 | a;
    for (int s = 24; s >= 0; s -= 8)
        z.push_back(static_cast<std::uint8_t>(adler >> s));
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        AppendPngChunk(png, type, data);
    };
    const auto hi = static_cast<std::uint8_t>(side >> 8), lo = static_cast<std::uint8_t>(side);
    chunk("IHDR", {0, 0, hi, lo, 0, 0, hi, lo, 8, 0, 0, 0, 0});
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

// A 74-byte PNG claiming 60000 x 60000 pixels.
inline Bytes PngBomb(std::uint32_t w, std::uint32_t h) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        AppendPngChunk(png, type, data);
    };
    auto be32 = [](std::uint32_t v) {
        return Bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                     std::uint8_t(v)};
    };
    Bytes ihdr = be32(w);
    const Bytes hb = be32(h);
    ihdr.insert(ihdr.end(), hb.begin(), hb.end());
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    // Claims are refused before any pixel data is looked at; the data is a stand-in.
    chunk("IDAT", {0x78, 0x9C, 0x63, 0x60, 0x18, 0x05, 0xA3, 0x60, 0x14, 0x8C, 0x54, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return png;
}

// ---- BMP ----

// A 24-bit BMP of rows bottom first (height > 0) or top first (height < 0); pixelBytes of
// pixel data whatever the header claims, the picture's own when pixelBytes is negative.
inline Bytes Bmp(int width, int height, long pixelBytes = -1) {
    Bytes rows;
    const int h = height < 0 ? -height : height, w = width < 0 ? -width : width;
    const std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
    for (int stored = 0; stored < h; ++stored) {
        const int y = height < 0 ? stored : h - 1 - stored; // the row as seen
        Bytes row(stride, 0);
        for (int x = 0; x < w; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(x * 7);      // blue
            row[x * 3 + 1] = static_cast<std::uint8_t>(y * 11); // green
            row[x * 3 + 2] = static_cast<std::uint8_t>(200);
        }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    if (pixelBytes >= 0) rows.resize(static_cast<std::size_t>(pixelBytes));
    Bytes b(54, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k)
            b[at + k] = std::uint8_t(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, static_cast<std::uint32_t>(54 + rows.size()), 4), put(10, 54, 4), put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4), put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2), put(28, 24, 2);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

} // namespace picturebuilder
