// Which files only tolerant reading takes, and why; and the probe that tells a caller whether the
// exact reader takes a file.
#include "image/tolerance.h"

#include <algorithm>
#include <cstdio>

#include "image/bytereader.h"
#include "image/fileio.h"
#include "image/limits.h"
#include "image/probe.h"
#include "platform/files.h"

namespace imageio {

namespace {

constexpr std::int64_t kPcxHeaderSize = 128;
constexpr std::int64_t kPcxPaletteBlock = 769;

} // namespace

PcxLayout ParsePcxLayout(const std::uint8_t* head, std::int64_t fileSize, int marker) {
    ByteReader in(head, static_cast<std::size_t>(kPcxHeaderSize));
    PcxLayout p;
    p.manufacturer = in.U8();
    p.version = in.U8();
    p.encoding = in.U8();
    p.bitsPerPixel = in.U8();
    const std::int32_t xMin = in.S16(), yMin = in.S16(), xMax = in.S16(), yMax = in.S16();
    in.Skip(65 - 12);
    p.planes = in.U8();
    const std::uint32_t storedLine = in.U16();
    p.width = xMax - xMin + 1;
    p.height = yMax - yMin + 1;
    const std::uint32_t needed =
        p.width > 0 ? static_cast<std::uint32_t>((std::int64_t{p.width} * p.bitsPerPixel + 7) / 8)
                    : 0;
    p.bytesPerLine = std::max(storedLine, needed);
    p.palettedBlock = p.bitsPerPixel == 8 && p.planes == 1 && marker == 0x0C;
    p.bodySize = std::max<std::int64_t>(0, fileSize - kPcxHeaderSize -
                                               (p.palettedBlock ? kPcxPaletteBlock : 0));
    return p;
}

Tolerance JudgePCX(const PcxLayout& p, std::int64_t fileSize) {
    const bool positive = p.width > 0 && p.height > 0;
    // The exact reader's conditions, in its order.
    const bool exactKind = p.manufacturer == 10 && p.version >= 5 && p.encoding == 1 &&
                           p.bitsPerPixel == 8 && p.planes == 1;
    if (exactKind && positive && p.palettedBlock && fileSize >= kPcxHeaderSize + kPcxPaletteBlock &&
        imagelimits::PictureFits(p.bytesPerLine, p.height)) {
        const std::uint64_t picture = std::uint64_t{p.bytesPerLine} * std::uint64_t(p.height);
        if (picture <= static_cast<std::uint64_t>(p.bodySize) * 63 / 2 + 1) return {};
    }

    const unsigned kind = p.planes * 16u + p.bitsPerPixel;
    const char* kindReason = nullptr;
    switch (kind) {
    case 0x18:
        break;
    case 0x11:
        kindReason = "monochrome PCX (1 bit per pixel): read as black and white";
        break;
    case 0x12:
        kindReason = "CGA PCX (2 bits per pixel): read with the header's colours";
        break;
    case 0x14:
        kindReason = "16-colour PCX (4 bits per pixel): read with the header's colours";
        break;
    case 0x21:
    case 0x31:
    case 0x41:
        kindReason = "EGA PCX (1 bit in several planes): read with the header's colours";
        break;
    case 0x38:
        kindReason = "24-bit PCX (3 planes): read as blue, green, red";
        break;
    default:
        return {ExactReading::Refuses, nullptr};
    }
    if (p.manufacturer != 10 || p.encoding > 1 || !positive ||
        !imagelimits::PictureFits(p.width, p.height, kind == 0x38 ? 3 : 1) ||
        fileSize < kPcxHeaderSize)
        return {ExactReading::Refuses, nullptr};
    // A body may end early (the rest is black), but a few bytes must not claim a picture of
    // hundreds of megabytes: the body has to reach at least half of the picture.
    const std::uint64_t stream = std::uint64_t{p.bytesPerLine} * p.planes * std::uint64_t(p.height);
    const std::uint64_t reach = static_cast<std::uint64_t>(p.bodySize) * (p.encoding ? 63 : 2) / 2;
    if (reach < stream / 2) return {ExactReading::Refuses, nullptr};

    if (kindReason) return {ExactReading::Refuses, kindReason};
    if (p.encoding == 0) return {ExactReading::Refuses, "uncompressed PCX: read anyway"};
    if (p.version < 5) return {ExactReading::Refuses, "PCX older than version 5: read anyway"};
    if (!p.palettedBlock)
        return {ExactReading::Refuses,
                "PCX without its 256-colour palette block: read with a grey palette"};
    return {ExactReading::Refuses, "PCX body ends before the picture does: the rest is black"};
}

TgaLayout ParseTgaLayout(const std::uint8_t* head) {
    ByteReader in(head, 18);
    TgaLayout t;
    t.idLength = in.U8();
    t.colorMapType = in.U8();
    t.imageType = in.U8();
    t.mapFirst = in.U16();
    t.mapLength = in.U16();
    t.mapDepth = in.U8();
    in.Skip(4); // X and Y origin
    t.width = in.U16();
    t.height = in.U16();
    t.depth = in.U8();
    t.descriptor = in.U8();
    return t;
}

Tolerance JudgeTGA(const TgaLayout& t) {
    const unsigned pixelSize = (t.depth + 7u) / 8u;
    if (t.width == 0 || t.height == 0 || pixelSize == 0 ||
        !imagelimits::PictureFits(t.width, t.height))
        return {ExactReading::Refuses, nullptr};
    const bool trueColor = t.imageType == 2 || t.imageType == 10;
    const bool exactDecodes =
        t.colorMapType == 0 &&
        (t.imageType == 2 || (t.imageType == 10 && pixelSize >= 2 && pixelSize <= 4));
    const bool mirrored = (t.descriptor & 0x10) && t.width > 1;
    const ExactReading exact = !exactDecodes ? ExactReading::Black
                               : mirrored    ? ExactReading::Mirrored
                                             : ExactReading::Takes;
    const bool mapDepthKnown =
        t.mapDepth == 15 || t.mapDepth == 16 || t.mapDepth == 24 || t.mapDepth == 32;
    const bool colorDepthKnown = t.depth == 15 || t.depth == 16 || t.depth == 24 || t.depth == 32;
    // A colour map in front of the pixels has to be well formed to be passed over.
    if (t.colorMapType > 1 || (t.colorMapType == 1 && !mapDepthKnown)) return {exact, nullptr};
    if (t.imageType == 1 || t.imageType == 9) {
        if (t.colorMapType == 1 && t.depth == 8 && t.mapLength > 0 &&
            t.mapFirst + t.mapLength <= 256)
            return {exact, "colour-mapped TGA: read as 8-bit indices with the map as palette"};
        return {exact, nullptr};
    }
    if (t.imageType == 3 || t.imageType == 11) {
        if (t.depth == 8) return {exact, "grey TGA: read as 8-bit grey levels"};
        if (t.depth == 16) return {exact, "grey TGA with alpha: read as 32-bit grey and alpha"};
        return {exact, nullptr};
    }
    if (trueColor && t.colorMapType == 1 && colorDepthKnown)
        return {exact, "true-colour TGA carrying a colour map: the map is passed over"};
    if (exactDecodes && mirrored)
        return {exact, "right-to-left TGA: each row read from its right end"};
    return {exact, nullptr};
}

Tolerance JudgeFLC(std::uint16_t depth, std::uint16_t flags) {
    if (depth == 8 && flags == 3) return {};
    if (depth != 8 && depth != 0) return {ExactReading::Refuses, nullptr};
    if (depth == 0) return {ExactReading::Refuses, "FLIC depth 0: read as 8 bits per pixel"};
    return {ExactReading::Refuses,
            "FLIC flags not 3: the file was never finished by its writer; read anyway"};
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
        judged = imageio::JudgePCX(imageio::ParsePcxLayout(head, size, marker), size);
        break;
    case IMG_TGA:
        if (got < 18) return ExactReading::Refuses;
        judged = imageio::JudgeTGA(imageio::ParseTgaLayout(head));
        break;
    case IMG_FLC: {
        if (got < 128) return ExactReading::Refuses;
        imageio::ByteReader in(head + 12, 4);
        const std::uint16_t depth = in.U16();
        judged = imageio::JudgeFLC(depth, in.U16());
        break;
    }
    default:
        break;
    }
    if (reason) *reason = judged.reason;
    return judged.exact;
}
