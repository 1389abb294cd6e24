// PCX: 8-bit single-plane run-length pictures with the 256-colour palette at the end.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/bytereader.h"
#include "core/mallocbuffer.h"
#include "image/fileio.h"
#include "image/limits.h"
#include "image/pcx.h"
#include "image/probe.h"
#include "image/source.h"
#include "image/tolerance.h"
#include "image/zimage.h"

// The body scan reads eight bytes as one word, the first byte lowest.
static_assert(std::endian::native == std::endian::little, "bytes are read as little-endian words");

namespace {

using imageio::kPcxHeaderSize;
using imageio::kPcxPaletteBlock;

// The header record of the last probe or read, kept as the file holds it.
std::uint8_t PcxHeaderBytes[kPcxHeaderSize];

// A file's body is read a piece at a time until the picture is full: a body may go on far past
// what the picture needs (zero-length runs, padding), and none of that is held in memory.
constexpr std::size_t kPieceSize = 64 * 1024;

// Decodes the run-length body, fed in pieces, until the picture is full. Runs that would pass
// the end of the picture are cut there. Real files whose body ends a few lines early exist; the
// rest of such a picture is left black, as other decoders show it.
class BodyDecoder {
  public:
    BodyDecoder(std::uint8_t* out, std::size_t outSize) : out_(out), outEnd_(out + outSize) {}

    bool Full() const { return out_ == outEnd_; }

    // Decodes from in[0, inSize); returns the bytes used. Unless last, a code byte at the end
    // whose value byte is in the next piece is left unused: at most one byte.
    std::size_t Feed(const std::uint8_t* in, std::size_t inSize, bool last) {
        const std::uint8_t* const begin = in;
        const std::uint8_t* const inEnd = in + inSize;
        std::uint8_t* out = out_;
        std::uint8_t* const outEnd = outEnd_;
        // While the body holds the next word and the byte after it (up to seven literals, a
        // code and its value) and the picture has room for seven literals and a whole run (63
        // bytes, stored as 64): literals are found eight at a time (a code byte has its two top
        // bits set) and stored as one word; runs are stored 16 bytes at a time. Bytes written
        // past a run or a literal stretch are overwritten by what follows.
        constexpr std::ptrdiff_t kLongestStep = 9;
        constexpr std::ptrdiff_t kLargestWrite = 7 + 64;
        // A run count is six bits; a step reads a word and the value byte after it.
        static_assert(kLargestWrite >= 7 + 16 + 48 && 16 + 48 > 0x3F, "a run's stores fit");
        static_assert(kLongestStep >= 8 + 1, "a word and a run's value byte");
        while (inEnd - in >= kLongestStep && outEnd - out >= kLargestWrite) {
            std::uint64_t word;
            std::memcpy(&word, in, 8);
            std::memcpy(out, &word, 8);
            const std::uint64_t codes = word & (word << 1) & 0x8080808080808080ull;
            if (codes == 0) {
                in += 8;
                out += 8;
                continue;
            }
            // The code byte is taken from the word already read, so that where the next step
            // starts depends on one load only.
            const auto literals = static_cast<std::size_t>(std::countr_zero(codes) >> 3);
            const std::size_t count = (word >> (8 * literals)) & 0x3Fu;
            const std::uint8_t value = in[literals + 1];
            in += literals + 2;
            out += literals;
            std::memset(out, value, 16);
            if (count > 16) std::memset(out + 16, value, 48);
            out += count;
        }
        // The last bytes of each, with both bounds checked once per code.
        while (out < outEnd && in < inEnd) {
            const std::uint8_t b = *in;
            if (b < 0xC0) {
                *out++ = b;
                ++in;
                continue;
            }
            if (inEnd - in < 2) {
                if (last) ++in; // a code without its value: the body ends here
                break;
            }
            const std::uint8_t value = in[1];
            in += 2;
            const std::size_t run =
                std::min<std::size_t>(b & 0x3F, static_cast<std::size_t>(outEnd - out));
            if (run < (b & 0x3Fu)) clipped_ = true;
            std::memset(out, value, run);
            out += run;
        }
        out_ = out;
        return static_cast<std::size_t>(in - begin);
    }

    // Says which of the two happened; a picture the body did not fill is black to its end.
    LoadWarning Finish() {
        if (out_ < outEnd_) {
            std::memset(out_, 0, static_cast<std::size_t>(outEnd_ - out_));
            out_ = outEnd_;
            return LoadWarning::BodyEndedEarly;
        }
        return clipped_ ? LoadWarning::ClippedAtEdge : LoadWarning::None;
    }

  private:
    std::uint8_t* out_;
    std::uint8_t* const outEnd_;
    bool clipped_ = false;
};

// Decodes bodySize bytes from the input: in place from memory, in pieces from a file (the code
// byte a piece's end cuts from its value carried over), stopping when the picture is full.
// False when a read fails part-way (an I/O error, a file cut while it is read): the bytes the
// file's size promised are not there, which is damage, not a body that ends early.
bool DecodeBody(imageio::Source& input, std::uint64_t bodySize, std::vector<std::uint8_t>& scratch,
                std::uint8_t* out, std::size_t outSize, LoadWarning& warning) {
    BodyDecoder decoder(out, outSize);
    if (input.InMemory()) {
        const auto size = static_cast<std::size_t>(bodySize);
        const std::uint8_t* body = input.Take(size, scratch);
        if (!body) return false;
        decoder.Feed(body, size, true);
        warning = decoder.Finish();
        return true;
    }
    // A small picture reads small pieces: two bytes a pixel, the most it can use when no run is
    // empty.
    const std::size_t piece =
        std::min<std::size_t>(kPieceSize, std::max<std::size_t>(4096, 2 * outSize));
    if (scratch.size() < piece) scratch.resize(piece);
    std::size_t have = 0;
    std::uint64_t remaining = bodySize;
    while (!decoder.Full()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, piece - have));
        if (!input.Read(scratch.data() + have, n)) return false;
        have += n;
        remaining -= n;
        const std::size_t used = decoder.Feed(scratch.data(), have, remaining == 0);
        if (remaining == 0) break;
        have -= used;
        std::memmove(scratch.data(), scratch.data() + used, have);
    }
    warning = decoder.Finish();
    return true;
}

} // namespace

imageio::PcxHeader imageio::ReadPcxHeader(ByteReader& in) {
    PcxHeader h;
    h.manufacturer = in.U8();
    h.version = in.U8();
    h.encoding = in.U8();
    h.bitsPerPixel = in.U8();
    h.xMin = in.S16();
    h.yMin = in.S16();
    h.xMax = in.S16();
    h.yMax = in.S16();
    in.Skip(16 - 12); // dots per inch
    for (std::uint8_t& c : h.colours)
        c = in.U8();
    in.Skip(1); // reserved
    h.planes = in.U8();
    h.bytesPerLine = in.U16();
    in.Skip(kPcxHeaderSize - 68);
    return h;
}

std::optional<std::size_t> imageio::PcxBodyLength(const std::uint8_t* body, std::size_t size,
                                                  std::uint64_t scanlineBytes, bool compressed) {
    if (!compressed) {
        if (scanlineBytes > size) return std::nullopt;
        return static_cast<std::size_t>(scanlineBytes);
    }
    // The decoder's runs, counted instead of stored: a code byte (its two top bits set) repeats
    // the byte after it as often as its six low bits say, none included.
    std::size_t at = 0;
    std::uint64_t needed = scanlineBytes;
    while (needed > 0 && at < size) {
        const std::uint8_t b = body[at++];
        std::uint64_t run = 1;
        if (b >= 0xC0) {
            if (at == size) return std::nullopt; // a code without its value
            ++at;
            run = b & 0x3Fu;
        }
        needed -= std::min(run, needed);
    }
    if (needed > 0) return std::nullopt;
    return at;
}

void imageio::ProbePCX(const std::uint8_t* head, IMAGEINFO* info) {
    std::memcpy(PcxHeaderBytes, head, kPcxHeaderSize);
    const PcxHeader h = ReadPcxHeader(PcxHeaderBytes, kPcxHeaderSize);
    info->bpp = h.bitsPerPixel;
    info->width = static_cast<std::int16_t>(h.Width());
    info->height = static_cast<std::int16_t>(h.Height());
    info->frames = 1;
    info->still = 1;
}

void ZIMAGE::GetPCXInfo(const char* name, IMAGEINFO* info) const {
    imageio::ProbeFile(name, info, imageio::ProbePCX);
}

std::uint8_t* ZIMAGE::ReadPCX(std::uint8_t* pixels) try {
    lastError = LoadError::None;
    lastWarning = LoadWarning::None;
    // The whole file is the picture, wherever the input stands.
    if (!AttachInput() || !input_->Seek(0)) return Fail(LoadError::CannotOpen);
    const std::int64_t fileSize = input_->Size();
    const bool headerRead =
        fileSize >= static_cast<std::int64_t>(kPcxHeaderSize + kPcxPaletteBlock);
    // A file too short for both is judged by the tolerant decoder from its own reads.
    if (bool handled = false; tolerant && !headerRead) {
        std::uint8_t* result = ReadPCXTolerant(pixels, handled);
        if (handled) return result;
    }
    // The header, and the palette block from its fixed place at the end, not by reading the
    // body up to it; the judge says whether they are what this reader takes.
    std::uint8_t block[kPcxPaletteBlock] = {};
    int marker = -1;
    if (headerRead) {
        if (!input_->Read(PcxHeaderBytes, kPcxHeaderSize) ||
            !input_->Seek(fileSize - static_cast<std::int64_t>(kPcxPaletteBlock)) ||
            !input_->Read(block, sizeof block))
            return Fail(LoadError::Truncated);
        marker = block[0];
    }
    const imageio::PcxLayout p = imageio::PcxLayoutOf(
        imageio::ReadPcxHeader(PcxHeaderBytes, kPcxHeaderSize), fileSize, marker);
    // Tolerant reading costs a judgement of what was read on the files that the exact reader
    // takes; the others go to the tolerant decoder, which reads from the start.
    if (tolerant && headerRead && imageio::JudgePCX(p, fileSize).reason) {
        bool handled = false;
        input_->Seek(0);
        std::uint8_t* result = ReadPCXTolerant(pixels, handled);
        // The same bytes judged again can differ only where a read failed part-way.
        return handled ? result : Fail(LoadError::Truncated);
    }
    // A body too short for the picture is refused before anything is allocated.
    if (const LoadError refusal = imageio::PcxExactRefusal(p, fileSize); refusal != LoadError::None)
        return Fail(refusal);

    const std::int32_t w = p.width;
    const std::int32_t ht = p.height;
    const auto line = static_cast<std::int32_t>(p.bytesPerLine);
    const auto bodySize = static_cast<std::uint64_t>(p.bodySize);
    const std::uint64_t pictureSize =
        static_cast<std::uint64_t>(line) * static_cast<std::uint64_t>(ht);
    if (!input_->Seek(static_cast<std::int64_t>(kPcxHeaderSize))) return Fail(LoadError::Truncated);

    MallocBytes allocated;
    if (!pixels) {
        allocated.reset(static_cast<std::uint8_t*>(std::malloc(pictureSize)));
        if (!allocated) return Fail(LoadError::OutOfMemory);
        pixels = allocated.get();
    }
    LoadWarning bodyWarning = LoadWarning::None;
    if (!DecodeBody(*input_, bodySize, buffer, pixels, static_cast<std::size_t>(pictureSize),
                    bodyWarning))
        return Fail(LoadError::Truncated);
    Warn(bodyWarning);
    if (line != w) {
        // Line padding goes: rows of line bytes become rows of w bytes at the buffer's start,
        // moved in place (each row lands at or before where it was read); the tail keeps what
        // the decode left.
        for (std::size_t row = 1; row < static_cast<std::size_t>(ht); ++row)
            std::memmove(pixels + row * static_cast<std::size_t>(w),
                         pixels + row * static_cast<std::size_t>(line),
                         static_cast<std::size_t>(w));
    }

    std::memcpy(palette, block + 1, sizeof palette);
    width = w;
    height = ht;
    bpp = 8;
    allocated.release();
    return pixels;
} catch (const std::bad_alloc&) {
    return Fail(LoadError::OutOfMemory);
}
