// Tolerant PCX: the kinds the exact reader does not take (1, 2 and 4 bits, EGA planes, 24-bit in
// 3 planes, old versions, no palette block, short bodies), decoded one scanline at a time.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bytereader.h"
#include "core/mallocbuffer.h"
#include "image/source.h"
#include "image/tolerance.h"
#include "image/zimage.h"

namespace {

using imageio::kPcxHeaderSize;
// Signed, for the sums with file sizes.
constexpr std::int64_t kPaletteBlock = imageio::kPcxPaletteBlock;

// A file's body is read a piece at a time: only what the picture takes of it is read, and no
// more than a piece of it is held in memory.
constexpr std::size_t kPieceSize = 64 * 1024;

// The body as one stream of scanline bytes: runs may carry on into the next scanline, as in the
// exact reader. Past the end of the body it yields zeros (black), and says so.
class ScanlineStream {
  public:
    ScanlineStream(imageio::Source& input, std::vector<std::uint8_t>& scratch,
                   std::uint64_t bodySize, bool compressed)
        : input_(input), scratch_(scratch), remaining_(bodySize), compressed_(compressed) {}

    // Each turn consumes a body byte or writes a byte, so the loop ends.
    void Fill(std::uint8_t* out, std::size_t n) {
        while (n) {
            if (run_) {
                const std::size_t k = std::min(run_, n);
                std::memset(out, value_, k);
                out += k;
                n -= k;
                run_ -= k;
                continue;
            }
            std::uint8_t b = 0;
            if (!Next(b)) {
                std::memset(out, 0, n);
                endedEarly_ = true;
                return;
            }
            if (compressed_ && b >= 0xC0) {
                // A code without its value: the next turn finds the end, and the rest is black.
                if (!Next(value_)) continue;
                run_ = b & 0x3Fu;
                continue;
            }
            *out++ = b;
            --n;
        }
    }

    // A read of the file that failed part-way: damage, unlike a body the file ends early.
    bool ReadFailed() const { return readFailed_; }

    // What the exact reader would warn of: a body that ended before the picture was full, or
    // a run still going when it was.
    LoadWarning Warning() const {
        if (endedEarly_) return LoadWarning::BodyEndedEarly;
        return run_ ? LoadWarning::ClippedAtEdge : LoadWarning::None;
    }

  private:
    bool Next(std::uint8_t& b) {
        if (in_.AtEnd() && !Refill()) return false;
        b = in_.U8();
        return true;
    }

    // The next piece of the body: from memory the whole of it, in place.
    bool Refill() {
        if (!remaining_) return false;
        const auto n = static_cast<std::size_t>(
            input_.InMemory() ? remaining_ : std::min<std::uint64_t>(remaining_, kPieceSize));
        const std::uint8_t* piece = input_.Take(n, scratch_);
        remaining_ = piece ? remaining_ - n : 0;
        if (!piece) {
            readFailed_ = true;
            return false;
        }
        in_ = imageio::ByteReader(piece, n);
        return true;
    }

    imageio::Source& input_;
    std::vector<std::uint8_t>& scratch_;
    imageio::ByteReader in_;
    std::uint64_t remaining_;
    bool compressed_;
    std::size_t run_ = 0;
    std::uint8_t value_ = 0;
    bool endedEarly_ = false;
    bool readFailed_ = false;
};

// One scanline (planes of bytesPerLine bytes each) into one row of the picture.
void ConvertRow(const imageio::PcxLayout& p, const std::uint8_t* scan, std::uint8_t* row) {
    const std::size_t w = static_cast<std::size_t>(p.width);
    const std::size_t line = p.bytesPerLine;
    if (p.bitsPerPixel == 8 && p.planes == 1) {
        std::memcpy(row, scan, w);
    } else if (p.bitsPerPixel == 8) {
        // Planes red, green, blue; pixels blue, green, red.
        for (std::size_t x = 0; x < w; ++x) {
            row[3 * x] = scan[2 * line + x];
            row[3 * x + 1] = scan[line + x];
            row[3 * x + 2] = scan[x];
        }
    } else if (p.planes == 1) {
        // Packed pixels, the first in the top bits of a byte.
        const unsigned bits = p.bitsPerPixel;
        const unsigned mask = (1u << bits) - 1;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * bits;
            row[x] = static_cast<std::uint8_t>((scan[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    } else {
        // One bit per plane, plane 0 the lowest bit of the index.
        for (std::size_t x = 0; x < w; ++x) {
            unsigned v = 0;
            for (unsigned plane = 0; plane < p.planes; ++plane)
                v |= ((scan[plane * line + x / 8] >> (7 - x % 8)) & 1u) << plane;
            row[x] = static_cast<std::uint8_t>(v);
        }
    }
}

} // namespace

std::uint8_t* ZIMAGE::ReadPCXTolerant(std::uint8_t* pixels, bool& handled) {
    handled = false;
    if (!AttachInput() || !input_->Seek(0)) return nullptr;
    const std::int64_t fileSize = input_->Size();
    std::uint8_t head[kPcxHeaderSize] = {};
    if (!input_->Read(head,
                      static_cast<std::size_t>(std::min<std::int64_t>(fileSize, kPcxHeaderSize))))
        return nullptr;
    const imageio::PcxHeader h = imageio::ReadPcxHeader(head, sizeof head);
    int marker = -1;
    if (fileSize >= static_cast<std::int64_t>(kPcxHeaderSize) + kPaletteBlock) {
        std::uint8_t byte = 0;
        // A read that fails here is the end of the data, not a file without a palette block.
        if (!input_->Seek(fileSize - kPaletteBlock) || !input_->Read(&byte, 1)) {
            handled = true;
            return Fail(LoadError::Truncated);
        }
        marker = byte;
    }
    const imageio::PcxLayout p = imageio::PcxLayoutOf(h, fileSize, marker);
    const imageio::Tolerance judged = imageio::JudgePCX(p, fileSize);
    // The exact reader reads, or refuses with its own reason, from the start of the file.
    if (!judged.reason) {
        input_->Seek(0);
        return nullptr;
    }
    handled = true;

    // The palette block from its fixed place at the end, then the body from the start.
    std::uint8_t block[kPaletteBlock] = {};
    if (p.palettedBlock &&
        (!input_->Seek(fileSize - kPaletteBlock) || !input_->Read(block, sizeof block)))
        return Fail(LoadError::Truncated);
    if (!input_->Seek(kPcxHeaderSize)) return Fail(LoadError::Truncated);

    const bool trueColour = p.bitsPerPixel == 8 && p.planes == 3;
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * (trueColour ? 3 : 1);
    const std::size_t pictureSize = rowBytes * static_cast<std::size_t>(p.height);
    MallocBytes allocated;
    if (!pixels) {
        allocated.reset(static_cast<std::uint8_t*>(std::malloc(pictureSize)));
        if (!allocated) return Fail(LoadError::OutOfMemory);
        pixels = allocated.get();
    }
    // One scanline: every plane's bytes, at most 4 x 65535.
    std::vector<std::uint8_t> scan(std::size_t{p.bytesPerLine} * p.planes);
    ScanlineStream stream(*input_, buffer, static_cast<std::uint64_t>(p.bodySize), p.encoding == 1);
    for (std::size_t y = 0; y < static_cast<std::size_t>(p.height); ++y) {
        stream.Fill(scan.data(), scan.size());
        ConvertRow(p, scan.data(), pixels + y * rowBytes);
    }
    if (stream.ReadFailed()) return Fail(LoadError::Truncated);
    Warn(stream.Warning());

    if (p.bitsPerPixel == 8 && p.planes == 1) {
        if (p.palettedBlock) {
            std::memcpy(palette, block + 1, sizeof palette);
        } else {
            for (int i = 0; i < 256; ++i)
                std::memset(palette + 3 * i, i, 3);
        }
    } else if (!trueColour) {
        std::memset(palette, 0, sizeof palette);
        if (p.bitsPerPixel * p.planes == 1)
            std::memset(palette + 3, 0xFF, 3);
        else
            std::memcpy(palette, h.colours, sizeof h.colours);
    }
    toleratedReason = judged.reason;
    exactRefusal_ = judged.refusal;
    width = p.width;
    height = p.height;
    bpp = trueColour ? 24 : 8;
    allocated.release();
    return pixels;
}
