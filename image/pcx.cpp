// PCX: 8-bit single-plane run-length pictures with the 256-colour palette at the end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/mem.h"
#include "image/bytereader.h"
#include "image/convert.h"
#include "image/fileio.h"
#include "image/source.h"
#include "image/limits.h"
#include "image/zimage.h"

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteBlock = 769; // 0x0C marker and 768 palette bytes
constexpr std::uint8_t kPaletteMarker = 0x0C;

// The header fields the library uses, at their file offsets.
struct PCXHEADER {
    std::uint8_t manufacturer;           // 0
    std::uint8_t version;                // 1
    std::uint8_t encoding;               // 2
    std::uint8_t bitsPerPixel;           // 3
    std::int16_t xMin, yMin, xMax, yMax; // 4, 6, 8, 10
    std::uint8_t planes;                 // 65
    std::uint16_t bytesPerLine;          // 66
};

// The header record of the last probe or read, kept as the file holds it.
std::uint8_t PcxHeaderBytes[kHeaderSize];

PCXHEADER ParseHeader() {
    imageio::ByteReader in(PcxHeaderBytes, kHeaderSize);
    PCXHEADER h{};
    h.manufacturer = in.U8();
    h.version = in.U8();
    h.encoding = in.U8();
    h.bitsPerPixel = in.U8();
    h.xMin = in.S16();
    h.yMin = in.S16();
    h.xMax = in.S16();
    h.yMax = in.S16();
    in.Skip(65 - 12);
    h.planes = in.U8();
    h.bytesPerLine = in.U16();
    return h;
}

// Decodes the run-length body until the picture is full. Runs that would pass the end of
// the picture are cut there. Real files whose body ends a few lines early exist; the rest of
// such a picture is left black, as other decoders show it. Both bounds are checked once per
// byte or run in the loop's condition; short runs are stored as one 16-byte block when the
// picture has room, the bytes past the run being overwritten by what follows.
void DecodeBody(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                std::size_t outSize) {
    const std::uint8_t* const inEnd = in + inSize;
    std::uint8_t* const outEnd = out + outSize;
    while (out < outEnd && in < inEnd) {
        const std::uint8_t b = *in++;
        if (b < 0xC0) {
            *out++ = b;
            continue;
        }
        if (in == inEnd) break;
        const std::uint8_t value = *in++;
        const std::size_t room = static_cast<std::size_t>(outEnd - out);
        const std::size_t run = std::min<std::size_t>(b & 0x3F, room);
        if (run <= 16 && room >= 16)
            std::memset(out, value, 16);
        else
            std::memset(out, value, run);
        out += run;
    }
    std::memset(out, 0, static_cast<std::size_t>(outEnd - out));
}

} // namespace

void ZIMAGE::GetPCXInfo(const char* name, IMAGEINFO* info) const {
    // A file shorter than the header reads as zeros past its end.
    imageio::ReadFileHead(name, PcxHeaderBytes, kHeaderSize);
    const PCXHEADER h = ParseHeader();
    info->bpp = h.bitsPerPixel;
    info->width = static_cast<std::int16_t>(h.xMax - h.xMin + 1);
    info->height = static_cast<std::int16_t>(h.yMax - h.yMin + 1);
    info->frames = 1;
    info->still = 1;
}

std::uint8_t* ZIMAGE::ReadPCX(std::uint8_t* pixels) {
    // The whole file is the picture, wherever the input stands.
    if (!AttachInput() || !input_.Seek(0)) return Fail(LoadError::CannotOpen);
    const std::int64_t fileSize = input_.Size();
    if (fileSize < static_cast<std::int64_t>(kHeaderSize + kPaletteBlock))
        return Fail(LoadError::Truncated);
    if (!input_.Read(PcxHeaderBytes, kHeaderSize)) return Fail(LoadError::Truncated);
    const PCXHEADER h = ParseHeader();
    if (h.manufacturer != 10 || h.version < 5 || h.encoding != 1 || h.bitsPerPixel != 8 ||
        h.planes != 1)
        return Fail(LoadError::Unsupported);

    const std::int32_t w = static_cast<std::int32_t>(h.xMax) - h.xMin + 1;
    const std::int32_t ht = static_cast<std::int32_t>(h.yMax) - h.yMin + 1;
    if (w <= 0 || ht <= 0) return Fail(LoadError::Malformed);
    const std::int32_t line = h.bytesPerLine > w ? h.bytesPerLine : w;
    if (!imagelimits::PictureFits(line, ht)) return Fail(LoadError::OverLimit);

    // Two body bytes give at most 63 pixels: a body too short for the picture is refused
    // before anything is allocated.
    const auto bodySize = static_cast<std::size_t>(fileSize) - kHeaderSize - kPaletteBlock;
    const std::uint64_t pictureSize =
        static_cast<std::uint64_t>(line) * static_cast<std::uint64_t>(ht);
    if (pictureSize > static_cast<std::uint64_t>(bodySize) * 63 / 2 + 1)
        return Fail(LoadError::Truncated);

    // The body and the palette block behind it in one read.
    const std::uint8_t* body = input_.Take(bodySize + kPaletteBlock, buffer);
    if (!body) return Fail(LoadError::Truncated);
    const std::uint8_t* block = body + bodySize;
    if (block[0] != kPaletteMarker) return Fail(LoadError::Unsupported);

    std::uint8_t* allocated = nullptr;
    if (!pixels) {
        pixels = allocated = static_cast<std::uint8_t*>(std::malloc(pictureSize));
        if (!pixels) return Fail(LoadError::OutOfMemory);
    }
    DecodeBody(body, bodySize, pixels, static_cast<std::size_t>(pictureSize));
    if (line != w) {
        // Line padding goes: the converter copies rows of line bytes from a copy of the
        // picture to rows of w bytes at the buffer's start; the tail keeps what the decode left.
        std::unique_ptr<std::uint8_t, decltype(&std::free)> padded(
            static_cast<std::uint8_t*>(std::malloc(pictureSize)), &std::free);
        if (!padded) {
            std::free(allocated);
            return Fail(LoadError::OutOfMemory);
        }
        MemCopy(padded.get(), pixels, static_cast<std::uint32_t>(pictureSize));
        ConvertPixels(padded.get(), static_cast<std::uint32_t>(line),
                      static_cast<std::uint32_t>(ht), 8, nullptr, pixels,
                      static_cast<std::uint32_t>(w), 8);
    }

    std::memcpy(palette, block + 1, sizeof palette);
    width = w;
    height = ht;
    bpp = 8;
    return pixels;
}
