// The parts of picture decoding that both builds share: recognising a file's kind, reading a
// JPEG's EXIF orientation and turning pixels upright.
#include "platform/picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

PictureKind SniffPicture(const std::uint8_t* data, std::size_t size) {
    auto starts = [&](const char* magic, std::size_t n) {
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return PictureKind::Png;
    if (starts("\xFF\xD8\xFF", 3)) return PictureKind::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return PictureKind::Gif;
    if (starts("BM", 2) && size >= 14) return PictureKind::Bmp;
    if (starts("RIFF", 4) && size >= 12 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return PictureKind::Webp;
    // An ISO media file whose major brand is one of HEIF's still-image brands.
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0) {
        static const char* const kBrands[] = {"heic", "heix", "heim", "heis",
                                              "hevc", "hevx", "mif1", "msf1"};
        for (const char* brand : kBrands)
            if (std::memcmp(data + 8, brand, 4) == 0) return PictureKind::Heic;
    }
    return PictureKind::None;
}

const char* PictureKindName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Png:
        return "PNG";
    case PictureKind::Jpeg:
        return "JPEG";
    case PictureKind::Gif:
        return "GIF";
    case PictureKind::Bmp:
        return "BMP";
    case PictureKind::Webp:
        return "WebP";
    case PictureKind::Heic:
        return "HEIC";
    case PictureKind::None:
        break;
    }
    return "NONE";
}

bool ClaimedSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
                 std::uint64_t& height) {
    auto be = [&](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int k = 0; k < n; ++k)
            v = v << 8 | data[at + k];
        return v;
    };
    auto le = [&](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = v << 8 | data[at + k];
        return v;
    };
    switch (SniffPicture(data, size)) {
    case PictureKind::Png:
        if (size < 24) return false;
        width = be(16, 4);
        height = be(20, 4);
        return true;
    case PictureKind::Gif:
        if (size < 10) return false;
        width = le(6, 2);
        height = le(8, 2);
        return true;
    case PictureKind::Bmp: {
        if (size < 26) return false;
        if (le(14, 4) == 12) { // the old OS/2 header: 16-bit sides
            width = le(18, 2);
            height = le(20, 2);
            return true;
        }
        // A negative height marks rows stored top first; a negative width is damage, claimed
        // here as the size it would be.
        auto side = [](std::uint64_t v) {
            const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
            return s < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{s})
                         : std::uint64_t(s);
        };
        width = side(le(18, 4));
        height = side(le(22, 4));
        return true;
    }
    case PictureKind::Webp: {
        // The first chunk after "RIFF size WEBP": extended (canvas size), lossy or lossless.
        if (size < 30) return false;
        if (std::memcmp(data + 12, "VP8X", 4) == 0) {
            width = le(24, 3) + 1;
            height = le(27, 3) + 1;
            return true;
        }
        if (std::memcmp(data + 12, "VP8 ", 4) == 0) {
            if (data[23] != 0x9D || data[24] != 0x01 || data[25] != 0x2A) return false;
            width = le(26, 2) & 0x3FFF;
            height = le(28, 2) & 0x3FFF;
            return true;
        }
        if (std::memcmp(data + 12, "VP8L", 4) == 0) {
            if (data[20] != 0x2F) return false;
            const std::uint64_t bits = le(21, 4);
            width = (bits & 0x3FFF) + 1;
            height = (bits >> 14 & 0x3FFF) + 1;
            return true;
        }
        return false;
    }
    case PictureKind::Heic:
        return HeicSize(data, size, width, height);
    case PictureKind::Jpeg:
        // The frame header (SOF0 to SOF15 but DHT, JPG and DAC) before the first scan.
        for (std::size_t at = 2; at + 4 <= size;) {
            if (data[at] != 0xFF) return false;
            const std::uint8_t marker = data[at + 1];
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            if (marker == 0xDA || marker == 0xD9) return false;
            const std::size_t length = be(at + 2, 2);
            if (length < 2 || length > size - at - 2) return false;
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC) {
                if (length < 7) return false;
                height = be(at + 5, 2);
                width = be(at + 7, 2);
                return true;
            }
            at += 2 + length;
        }
        return false;
    case PictureKind::None:
        break;
    }
    return false;
}

const char* ClaimedDataMissing(const std::uint8_t* data, std::size_t size, PictureError* error) {
    if (error) *error = PictureError::Truncated;
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
               std::uint32_t{data[at + 2]} << 8 | data[at + 3];
    };
    auto le = [&](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = v << 8 | data[at + k];
        return v;
    };
    switch (SniffPicture(data, size)) {
    case PictureKind::Bmp: {
        if (size < 30) return "the BMP header ends early";
        const std::uint64_t pixelsAt = le(10, 4), header = le(14, 4);
        std::int64_t w = 0, h = 0;
        std::uint64_t bits = 0, compression = 0;
        if (header == 12) {
            w = static_cast<std::int64_t>(le(18, 2));
            h = static_cast<std::int64_t>(le(20, 2));
            bits = le(24, 2);
        } else {
            if (size < 34) return "the BMP header ends early";
            w = static_cast<std::int32_t>(static_cast<std::uint32_t>(le(18, 4)));
            h = static_cast<std::int32_t>(static_cast<std::uint32_t>(le(22, 4)));
            bits = le(28, 2);
            compression = le(30, 4);
        }
        if (w < 0) {
            if (error) *error = PictureError::Malformed;
            return "the BMP's width is negative";
        }
        if (h < 0) h = -h; // rows stored top first
        // Rows of whole 4-byte words for the uncompressed kinds (plain and bit fields); the last
        // row may lack its padding.
        const bool rows = compression == 0 || compression == 3 || compression == 6;
        if (pixelsAt > size) return "the BMP's pixel data lies past the end of the file";
        if (!rows || w == 0 || h == 0 || bits == 0 || bits > 32) return nullptr;
        const std::uint64_t rowBits = static_cast<std::uint64_t>(w) * bits;
        const std::uint64_t stride = (rowBits + 31) / 32 * 4;
        const std::uint64_t needed = stride * static_cast<std::uint64_t>(h - 1) + (rowBits + 7) / 8;
        if (needed > size - pixelsAt) return "the BMP's pixel data ends before its rows do";
        return nullptr;
    }
    case PictureKind::Png: {
        if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) return nullptr;
        const std::uint64_t w = be32(16), h = be32(20), depth = data[24];
        static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
        const int channels = data[25] < 7 ? kChannels[data[25]] : 0;
        if (w == 0 || h == 0 || channels == 0 || w > (1u << 30) || h > (1u << 30)) return nullptr;
        // The image data present, whatever the chunks claim.
        std::uint64_t compressed = 0;
        auto letter = [](std::uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
        for (std::size_t at = 8; size - at >= 8;) {
            const std::uint64_t length = be32(at);
            // A chunk that cannot be one is damage, which libpng names.
            for (int k = 4; k < 8; ++k)
                if (!letter(data[at + k]) || length > 0x7FFFFFFF) return nullptr;
            const bool idat = std::memcmp(data + at + 4, "IDAT", 4) == 0;
            if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
            const std::uint64_t present = std::min<std::uint64_t>(length, size - at - 8);
            if (idat) compressed += present;
            if (present < length || size - at - 8 - present < 4) break;
            at += 8 + static_cast<std::size_t>(length) + 4;
        }
        // Deflate makes at most 1032 bytes of each byte it reads.
        const std::uint64_t pixelBytes = (w * h * channels * depth + 7) / 8;
        if (compressed * 1032 + 1024 < pixelBytes)
            return "the PNG's image data is too short for its rows";
        return nullptr;
    }
    default:
        return nullptr;
    }
}

bool DescribePicture(const std::uint8_t* data, std::size_t size, PictureInfo& info) {
    info = {};
    info.kind = SniffPicture(data, size);
    if (info.kind == PictureKind::None || !ClaimedSize(data, size, info.width, info.height))
        return false;
    if (info.kind == PictureKind::Jpeg) info.orientation = JpegOrientation(data, size);
    if (info.orientation >= 5) std::swap(info.width, info.height);
    return true;
}

namespace {

// A bounded view of the TIFF structure inside an EXIF segment.
struct Tiff {
    const std::uint8_t* data;
    std::size_t size;
    bool bigEndian;
    bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    unsigned U16(std::size_t at) const {
        return bigEndian ? (data[at] << 8 | data[at + 1]) : (data[at] | data[at + 1] << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        return bigEndian ? (std::uint32_t{U16(at)} << 16 | U16(at + 2))
                         : (U16(at) | std::uint32_t{U16(at + 2)} << 16);
    }
};

int OrientationFromExif(const std::uint8_t* data, std::size_t size) {
    if (size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
    Tiff tiff{data + 6, size - 6, false};
    if (std::memcmp(tiff.data, "MM\0*", 4) == 0)
        tiff.bigEndian = true;
    else if (std::memcmp(tiff.data, "II*\0", 4) != 0)
        return 1;
    const std::uint32_t ifd = tiff.U32(4);
    if (!tiff.Has(ifd, 2)) return 1;
    const unsigned entries = tiff.U16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        if (!tiff.Has(entry, 12)) return 1;
        constexpr unsigned kOrientationTag = 0x0112, kShort = 3;
        if (tiff.U16(entry) != kOrientationTag) continue;
        if (tiff.U16(entry + 2) != kShort || tiff.U32(entry + 4) != 1) return 1;
        const unsigned value = tiff.U16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

} // namespace

int JpegOrientation(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    std::size_t at = 2;
    // Walk the segments before the first scan; APP1 holds EXIF.
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return 1;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1; // scan or end: no EXIF before it
        const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
        if (length < 2 || length > size - at - 2) return 1;
        if (marker == 0xE1) {
            const int orientation = OrientationFromExif(data + at + 4, length - 2);
            if (orientation != 1 || (length >= 8 && std::memcmp(data + at + 4, "Exif", 4) == 0))
                return orientation;
        }
        at += 2 + length;
    }
    return 1;
}

void ApplyOrientation(int orientation, std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (orientation < 2 || orientation > 8) return;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const bool swap = orientation >= 5;
    const std::size_t outW = swap ? h : w, outH = swap ? w : h;
    std::vector<std::uint8_t> out(rgba.size());
    for (std::size_t v = 0; v < outH; ++v) {
        for (std::size_t u = 0; u < outW; ++u) {
            std::size_t x = u, y = v;
            switch (orientation) {
            case 2:
                x = w - 1 - u;
                break; // mirrored
            case 3:
                x = w - 1 - u;
                y = h - 1 - v;
                break; // upside down
            case 4:
                y = h - 1 - v;
                break; // mirrored upside down
            case 5:
                x = v;
                y = u;
                break; // transposed
            case 6:
                x = v;
                y = h - 1 - u;
                break; // stored turned left
            case 7:
                x = w - 1 - v;
                y = h - 1 - u;
                break; // transverse
            case 8:
                x = w - 1 - v;
                y = u;
                break; // stored turned right
            }
            std::memcpy(&out[(v * outW + u) * 4], &rgba[(y * w + x) * 4], 4);
        }
    }
    rgba = std::move(out);
    width = static_cast<int>(outW);
    height = static_cast<int>(outH);
}

const char* PictureErrorText(PictureError error) {
    switch (error) {
    case PictureError::None:
        return "no error";
    case PictureError::Empty:
        return "the file is empty";
    case PictureError::Unknown:
        return "not a picture this program reads";
    case PictureError::Truncated:
        return "the picture data ends early";
    case PictureError::Malformed:
        return "the picture is damaged";
    case PictureError::Unsupported:
        return "a kind of picture this program does not read";
    case PictureError::OverLimit:
        return "the picture is too large";
    case PictureError::OutOfMemory:
        return "not enough memory for the picture";
    }
    return "unknown error";
}

} // namespace platform
