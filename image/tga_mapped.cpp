// Tolerant TGA: colour-mapped (types 1 and 9) and grey (types 3 and 11) pictures, true-colour
// ones that carry a colour map, and right-to-left rows, which the exact reader leaves black or
// in stored order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bytereader.h"
#include "core/colour.h"
#include "core/mallocbuffer.h"
#include "core/pixelwriter.h"
#include "image/limits.h"
#include "image/source.h"
#include "image/tga.h"
#include "image/tolerance.h"
#include "image/zimage.h"

namespace {

using imageio::kTgaHeaderSize;
constexpr std::uint8_t kTopToBottom = 0x20;

void MapToPalette(const std::uint8_t* map, const imageio::TgaHeader& t, std::uint8_t* palette) {
    std::memset(palette, 0, 768);
    const unsigned entrySize = (t.mapDepth + 7u) / 8u;
    for (unsigned i = 0; i < t.mapLength; ++i) {
        const std::uint8_t* e = map + i * entrySize;
        std::uint8_t* rgb = palette + 3 * (t.mapFirst + i);
        // 16-bit entries are 15-bit words, as 16-bit pixels are shown elsewhere.
        if (entrySize == 2)
            colour::Rgb15ToRgb(static_cast<std::uint16_t>(e[0] | (e[1] << 8)), rgb);
        else
            colour::BgrToRgb(e, rgb);
    }
}

// Pixels of up to 32 bytes (a depth of 255 bits): exchanged in place, byte by byte, so no
// pixel size needs a buffer of its own.
void MirrorRows(std::uint8_t* pixels, std::size_t width, std::size_t height,
                std::size_t pixelSize) {
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + y * width * pixelSize;
        for (std::size_t l = 0, r = width - 1; l < r; ++l, --r)
            std::swap_ranges(row + l * pixelSize, row + (l + 1) * pixelSize, row + r * pixelSize);
    }
}

} // namespace

std::uint8_t* ZIMAGE::ReadTGATolerant(std::uint8_t* pixels, bool& handled, bool cutBody) {
    handled = false;
    if (!AttachInput() || !input_->Seek(0)) return nullptr;
    std::uint8_t head[kTgaHeaderSize] = {};
    if (input_->Size() < static_cast<std::int64_t>(kTgaHeaderSize) ||
        !input_->Read(head, kTgaHeaderSize)) {
        input_->Seek(0);
        return nullptr;
    }
    const imageio::TgaHeader t = imageio::ReadTgaHeader(head, sizeof head);
    imageio::Tolerance judged = imageio::JudgeTGA(t);
    if (cutBody && !judged.reason)
        judged.reason = "TGA body ends before the picture does: the rest is black";
    if (!judged.reason) {
        input_->Seek(0);
        return nullptr;
    }
    handled = true;

    const bool mapped = t.imageType == 1 || t.imageType == 9;
    const bool grey = t.imageType == 3 || t.imageType == 11;
    const bool compressed = t.imageType >= 9;
    const std::size_t pixelSize = t.PixelSize();
    // 16-bit grey (level, alpha) comes back as blue, green, red, alpha.
    const bool greyAlpha = grey && pixelSize == 2;
    const std::size_t mapBytes = t.MapBytes();
    const std::int64_t dataStart =
        static_cast<std::int64_t>(kTgaHeaderSize + t.idLength + mapBytes);
    const std::int64_t dataSize = input_->Size() - dataStart;
    const std::uint64_t pixelCount = std::uint64_t{t.width} * t.height;
    const std::uint64_t storedSize = pixelCount * pixelSize;
    // A body that ends early is read as far as it goes, as a PCX body is; but a few bytes must
    // not claim a picture of hundreds of megabytes: before anything is allocated, the data has
    // to be able to hold at least half of the picture (raw pixels, or packets at their most
    // compact).
    if (dataSize < 0 || 2 * static_cast<std::uint64_t>(dataSize) < imageio::TgaLeastData(t))
        return Fail(LoadError::Truncated);

    std::uint8_t newPalette[768];
    if (mapped) {
        if (!input_->Seek(static_cast<std::int64_t>(kTgaHeaderSize + t.idLength)))
            return Fail(LoadError::Truncated);
        const std::uint8_t* map = input_->Take(mapBytes, buffer);
        if (!map) return Fail(LoadError::Truncated);
        MapToPalette(map, t, newPalette);
    }
    if (!input_->Seek(dataStart)) return Fail(LoadError::Truncated);
    const auto bodySize = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(dataSize),
                                compressed ? pixelCount * (1 + pixelSize) : storedSize));
    const std::uint8_t* body = input_->Take(bodySize, buffer);
    if (!body) return Fail(LoadError::Truncated);

    const std::size_t outSize = greyAlpha ? pixelCount * 4 : storedSize;
    MallocBytes allocated;
    if (!pixels) {
        allocated.reset(static_cast<std::uint8_t*>(std::malloc(outSize)));
        if (!allocated) return Fail(LoadError::OutOfMemory);
        pixels = allocated.get();
    }
    // Grey and alpha are decoded as stored into the back half of the picture, then widened
    // from the front, which never overtakes what it reads.
    std::uint8_t* stored = greyAlpha ? pixels + (outSize - storedSize) : pixels;
    const std::size_t rowBytes = std::size_t{t.width} * pixelSize;
    imageio::RowWriter out(stored, rowBytes, t.height, !(t.descriptor & kTopToBottom));
    imageio::ByteReader in(body, bodySize);
    const bool complete =
        compressed ? imageio::DecodeTgaPackets(in, out, pixelSize, 0)
                   : out.Copy(body, bodySize) && bodySize == static_cast<std::size_t>(storedSize);
    // What the body did not reach is black.
    if (!complete) {
        // Rows fill from one end, so the rest lies at the other; bottom-up, the rows above the
        // one in progress and that row's tail.
        const std::size_t left = out.Left();
        if (t.descriptor & kTopToBottom) {
            std::memset(stored + storedSize - left, 0, left);
        } else if (left) {
            const std::size_t rows = (left + rowBytes - 1) / rowBytes;
            const std::size_t written = rows * rowBytes - left;
            std::memset(stored, 0, (rows - 1) * rowBytes);
            std::memset(stored + (rows - 1) * rowBytes + written, 0, rowBytes - written);
        }
        Warn(LoadWarning::BodyEndedEarly);
    }
    // As the exact reader: a packet that reaches past the picture's end is cut there.
    if (out.Clipped()) Warn(LoadWarning::ClippedAtEdge);
    if (t.descriptor & 0x10) MirrorRows(stored, t.width, t.height, pixelSize);
    if (greyAlpha) {
        for (std::size_t i = 0; i < pixelCount; ++i) {
            const std::uint8_t level = stored[2 * i], alpha = stored[2 * i + 1];
            std::uint8_t* o = pixels + 4 * i;
            o[0] = o[1] = o[2] = level;
            o[3] = alpha;
        }
    }

    if (mapped) std::memcpy(palette, newPalette, sizeof palette);
    if (grey && !greyAlpha)
        for (int i = 0; i < 256; ++i)
            std::memset(palette + 3 * i, i, 3);
    toleratedReason = judged.reason;
    exactRefusal_ = judged.refusal;
    width = t.width;
    height = t.height;
    bpp = mapped || grey ? (greyAlpha ? 32 : 8) : (t.depth == 16 ? 15 : t.depth);
    allocated.release();
    return pixels;
}
