// Which files only tolerant reading takes, and why; and the probe that tells a caller whether the
// exact reader takes a file.
#include "image/tolerance.h"

#include <algorithm>
#include <cstdio>

#include "image/fileio.h"
#include "image/limits.h"
#include "image/pcx.h"
#include "image/probe.h"
#include "platform/files.h"

namespace imageio {

namespace {

// Signed, for the sums with file sizes.
constexpr std::int64_t kPcxHeaderBytes = kPcxHeaderSize;
constexpr std::int64_t kPcxPaletteBytes = kPcxPaletteBlock;

} // namespace

PcxLayout PcxLayoutOf(const PcxHeader& h, std::int64_t fileSize, int marker) {
    PcxLayout p;
    p.manufacturer = h.manufacturer;
    p.version = h.version;
    p.encoding = h.encoding;
    p.bitsPerPixel = h.bitsPerPixel;
    p.planes = h.planes;
    const std::uint32_t storedLine = h.bytesPerLine;
    p.width = h.Width();
    p.height = h.Height();
    const std::uint32_t needed =
        p.width > 0 ? static_cast<std::uint32_t>((std::int64_t{p.width} * p.bitsPerPixel + 7) / 8)
                    : 0;
    p.bytesPerLine = std::max(storedLine, needed);
    p.palettedBlock = p.bitsPerPixel == 8 && p.planes == 1 && marker == 0x0C;
    p.bodySize = std::max<std::int64_t>(0, fileSize - kPcxHeaderBytes -
                                               (p.palettedBlock ? kPcxPaletteBytes : 0));
    return p;
}

LoadError PcxExactRefusal(const PcxLayout& p, std::int64_t fileSize) {
    if (fileSize < kPcxHeaderBytes + kPcxPaletteBytes) return LoadError::Truncated;
    if (p.manufacturer != kPcxManufacturer || p.version < 5 || p.encoding != 1 ||
        p.bitsPerPixel != 8 || p.planes != 1)
        return LoadError::Unsupported;
    if (p.width <= 0 || p.height <= 0) return LoadError::Malformed;
    if (!imagelimits::PictureFits(p.bytesPerLine, p.height)) return LoadError::OverLimit;
    if (!p.palettedBlock) return LoadError::Unsupported;
    // Two body bytes give at most 63 pixels, and no bytes none: a picture the file holds not one
    // pixel of is not returned black.
    const std::uint64_t picture = std::uint64_t{p.bytesPerLine} * std::uint64_t(p.height);
    if (p.bodySize == 0 || picture > static_cast<std::uint64_t>(p.bodySize) * 63 / 2 + 1)
        return LoadError::Truncated;
    return LoadError::None;
}

Tolerance JudgePCX(const PcxLayout& p, std::int64_t fileSize) {
    const LoadError refusal = PcxExactRefusal(p, fileSize);
    if (refusal == LoadError::None) return {};
    const bool positive = p.width > 0 && p.height > 0;

    // Planes and bits, a byte each, side by side: no two pairs give one kind.
    const unsigned kind = p.planes * 256u + p.bitsPerPixel;
    const char* kindReason = nullptr;
    switch (kind) {
    case 0x108:
        break;
    case 0x101:
        kindReason = "monochrome PCX (1 bit per pixel): read as black and white";
        break;
    case 0x102:
        kindReason = "CGA PCX (2 bits per pixel): read with the header's colours";
        break;
    case 0x104:
        kindReason = "16-colour PCX (4 bits per pixel): read with the header's colours";
        break;
    case 0x201:
    case 0x301:
    case 0x401:
        kindReason = "EGA PCX (1 bit in several planes): read with the header's colours";
        break;
    case 0x308:
        kindReason = "24-bit PCX (3 planes): read as blue, green, red";
        break;
    default:
        return {ExactReading::Refuses, nullptr, refusal};
    }
    if (p.manufacturer != kPcxManufacturer || p.encoding > 1 || !positive ||
        !imagelimits::PictureFits(p.width, p.height, kind == 0x308 ? 3 : 1) ||
        fileSize < kPcxHeaderBytes)
        return {ExactReading::Refuses, nullptr, refusal};
    // A body may end early (the rest is black), but a few bytes must not claim a picture of
    // hundreds of megabytes: the body has to reach at least half of the picture.
    const std::uint64_t stream = std::uint64_t{p.bytesPerLine} * p.planes * std::uint64_t(p.height);
    const std::uint64_t reach = static_cast<std::uint64_t>(p.bodySize) * (p.encoding ? 63 : 2) / 2;
    if (p.bodySize == 0 || reach < stream / 2) return {ExactReading::Refuses, nullptr, refusal};

    if (kindReason) return {ExactReading::Refuses, kindReason, refusal};
    if (p.encoding == 0) return {ExactReading::Refuses, "uncompressed PCX: read anyway", refusal};
    if (p.version < 5)
        return {ExactReading::Refuses, "PCX older than version 5: read anyway", refusal};
    if (!p.palettedBlock)
        return {ExactReading::Refuses,
                "PCX without its 256-colour palette block: read with a grey palette", refusal};
    return {ExactReading::Refuses, "PCX body ends before the picture does: the rest is black",
            refusal};
}

bool TgaExactDecodes(const TgaHeader& t) {
    const std::size_t pixelSize = t.PixelSize();
    return t.colorMapType == 0 &&
           (t.imageType == 2 || (t.imageType == 10 && pixelSize >= 2 && pixelSize <= 4));
}

std::uint64_t TgaLeastData(const TgaHeader& t) {
    const std::uint64_t pixels = std::uint64_t{t.width} * t.height;
    const std::uint64_t pixelSize = t.PixelSize();
    return t.imageType >= 9 ? (pixels + kTgaPacketPixels - 1) / kTgaPacketPixels * (1 + pixelSize)
                            : pixels * pixelSize;
}

Tolerance JudgeTGA(const TgaHeader& t) {
    const std::size_t pixelSize = t.PixelSize();
    // A side or a depth of 0 is a picture of no bytes, which the exact reader returns as such.
    if (t.width == 0 || t.height == 0 || pixelSize == 0) return {ExactReading::Takes, nullptr};
    if (!imagelimits::PictureFits(t.width, t.height)) return {ExactReading::Refuses, nullptr};
    // Within the pixel limit the exact reader refuses only a picture above its limit in bytes,
    // four a pixel; data too short for the picture the tolerant reader refuses as well.
    const LoadError refusal =
        std::uint64_t{t.width} * t.height * pixelSize > imagelimits::kMaxPixels * 4
            ? LoadError::OverLimit
            : LoadError::None;
    const bool trueColor = t.imageType == 2 || t.imageType == 10;
    const bool exactDecodes = TgaExactDecodes(t);
    const bool mirrored = (t.descriptor & 0x10) && t.width > 1;
    const ExactReading exact = !exactDecodes ? ExactReading::Black
                               : mirrored    ? ExactReading::Mirrored
                                             : ExactReading::Takes;
    const bool mapDepthKnown =
        t.mapDepth == 15 || t.mapDepth == 16 || t.mapDepth == 24 || t.mapDepth == 32;
    const bool colorDepthKnown = t.depth == 15 || t.depth == 16 || t.depth == 24 || t.depth == 32;
    // A colour map in front of the pixels has to be well formed to be passed over; an empty one
    // holds nothing to pass.
    if (t.colorMapType > 1 || (t.colorMapType == 1 && t.mapLength > 0 && !mapDepthKnown))
        return {exact, nullptr, refusal};
    if (t.imageType == 1 || t.imageType == 9) {
        if (t.colorMapType == 1 && t.depth == 8 && t.mapLength > 0 &&
            t.mapFirst + t.mapLength <= 256)
            return {exact, "colour-mapped TGA: read as 8-bit indices with the map as palette",
                    refusal};
        return {exact, nullptr, refusal};
    }
    if (t.imageType == 3 || t.imageType == 11) {
        if (t.depth == 8) return {exact, "grey TGA: read as 8-bit grey levels", refusal};
        if (t.depth == 16)
            return {exact, "grey TGA with alpha: read as 32-bit grey and alpha", refusal};
        return {exact, nullptr, refusal};
    }
    if (trueColor && t.colorMapType == 1 && colorDepthKnown)
        return {exact, "true-colour TGA carrying a colour map: the map is passed over", refusal};
    if (exactDecodes && mirrored)
        return {exact, "right-to-left TGA: each row read from its right end", refusal};
    return {exact, nullptr, refusal};
}

Tolerance JudgeFLC(const FlicHeader& flic) {
    const std::uint16_t depth = flic.depth, flags = flic.flags;
    if (depth == 8 && flags == 3) return {};
    if (depth != 8 && depth != 0) return {ExactReading::Refuses, nullptr, LoadError::Unsupported};
    if (depth == 0)
        return {ExactReading::Refuses, "FLIC depth 0: read as 8 bits per pixel",
                LoadError::Unsupported};
    return {ExactReading::Refuses,
            "FLIC flags not 3: the file was never finished by its writer; read anyway",
            LoadError::Unsupported};
}

const char* MissingPictureData(std::int32_t type, const std::uint8_t* data, std::size_t size) {
    if (type == IMG_TGA) {
        if (size < kTgaHeaderSize) return nullptr;
        const TgaHeader t = ReadTgaHeader(data, size);
        if (t.imageType == 0) return "a TGA without pixel data";
        const std::uint64_t dataAt = kTgaHeaderSize + t.idLength + t.MapBytes();
        if (dataAt > size) return "the TGA's pixel data lies past the end of the file";
        if (t.PixelSize() > 0 && TgaLeastData(t) > size - dataAt)
            return "the TGA's pixel data ends before its rows do";
        return nullptr;
    }
    if (type != IMG_PCX || size < kPcxHeaderSize) return nullptr;
    const PcxHeader header = ReadPcxHeader(data, size);
    if (header.Width() <= 0 || header.Height() <= 0 || header.encoding > 1) return nullptr;
    const PcxLayout p = PcxLayoutOf(header, static_cast<std::int64_t>(size), -1);
    const std::optional<std::size_t> body = PcxBodyLength(
        data + kPcxHeaderSize, size - kPcxHeaderSize,
        std::uint64_t{p.bytesPerLine} * p.planes * std::uint64_t(p.height), p.encoding == 1);
    if (!body) return "the PCX's pixel data ends before its rows do";
    // What follows the rows: a palette block begun but cut short is damage, not a PCX without
    // one.
    const std::size_t at = kPcxHeaderSize + *body, rest = size - at;
    if (p.bitsPerPixel == 8 && p.planes == 1 && rest > 0 && rest < kPcxPaletteBlock &&
        data[at] == kPcxPaletteMarker)
        return "the PCX's palette block ends early";
    return nullptr;
}

} // namespace imageio

const char* ExactReadingText(ExactReading reading) {
    switch (reading) {
    case ExactReading::Takes:
        return "takes";
    case ExactReading::Refuses:
        return "refuses";
    case ExactReading::Black:
        return "black";
    case ExactReading::Mirrored:
        return "mirrored";
    }
    return "unknown";
}

ExactReading ZIMAGE::GetExactReading(const char* name, const char** reason) const {
    if (reason) *reason = nullptr;
    // One open, as the readers open: a regular file, never waited on.
    const std::int32_t fileType = imageio::TypeOfName(name);
    if (fileType == IMG_NONE) return ExactReading::Refuses;
    std::FILE* file = platform::OpenRegularFile(name);
    if (!file) return ExactReading::Refuses;
    std::uint8_t head[imageio::kProbeSize] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::int64_t size = -1;
    int marker = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size >= 128 + 769 && std::fseek(file, static_cast<long>(size - 769), SEEK_SET) == 0)
        marker = std::fgetc(file);
    std::fclose(file);
    if (size < 0) return ExactReading::Refuses;

    imageio::Tolerance judged;
    switch (fileType) {
    case IMG_PCX:
        judged = imageio::JudgePCX(
            imageio::PcxLayoutOf(imageio::ReadPcxHeader(head, sizeof head), size, marker), size);
        break;
    case IMG_TGA:
        if (got < imageio::kTgaHeaderSize) return ExactReading::Refuses;
        judged = imageio::JudgeTGA(imageio::ReadTgaHeader(head, got));
        break;
    case IMG_FLC: {
        if (got < imageio::kFlicHeaderSize) return ExactReading::Refuses;
        judged = imageio::JudgeFLC(imageio::ReadFlicHeader(head, got));
        break;
    }
    default:
        break;
    }
    if (reason) *reason = judged.reason;
    return judged.exact;
}
