// The sprite frame encoder and its inverse.
#include "facepack/sprite.h"

#include <cstdlib>
#include <cstring>

#include "core/bytereader.h"

namespace {

// Appends runs to a buffer sized by SpriteStreamBound, which every stream fits.
struct RunWriter {
    // Bounded by the size the writer is given, which is SpriteStreamBound in EncodeSprite.
    imageio::ByteWriter out;
    // Counted in 16 bits and copied to the frame head's runCount.
    std::uint16_t runs = 0;

    // Stores length pixels from last down to last - length + 1: right to left in a row.
    void Run(std::uint32_t skip, const std::uint8_t* last, std::uint32_t length) {
        out.U16(static_cast<std::uint16_t>(skip));
        out.U16(static_cast<std::uint16_t>(length));
        for (std::uint32_t i = 0; i < length; ++i)
            out.U8(*(last - i));
        ++runs;
    }
};

// Walks from the image's last pixel backwards. Key pixels only add to the next run's skip, and
// each row crossed inside a transparent stretch adds pitch minus width, so the skip is measured on
// the pitch-wide surface. rowLimit caps row crossings so that rowLimit × pitch stays within 32000.
// At pitch 640 it is 50, keeping the skip below 65536.
void EncodeWithKey(const SPRITESRC& src, RunWriter& w) {
    const std::int64_t width = src.width;
    const auto rowLimit = static_cast<std::uint16_t>(32000 / src.pitch);
    const auto key = static_cast<std::uint8_t>(src.key);
    const std::uint8_t* pixels = src.pixels;
    std::int64_t at = width * src.height - 1; // the pixel looked at, walking back from the last
    std::int64_t passed = 0;     // pixels of the current row passed, from its right edge
    std::int64_t rowChanges = 0; // row changes in the current transparent stretch
    while (at >= 0) {
        std::int64_t transparent = 0;
        while (at >= 0 && pixels[at] == key && rowChanges < rowLimit) {
            --at, ++passed, ++transparent;
            if (passed == width) ++rowChanges, passed = 0;
        }
        const auto skip =
            static_cast<std::uint32_t>((transparent + (src.pitch - width) * rowChanges) & 0xFFFF);
        // Key pixels that reach the image's first pixel need no run, because nothing follows to
        // draw.
        if (at < 0) break;
        if (rowChanges == rowLimit) {
            // Row limit reached: a cut run keeps the skip within 16 bits.
            w.Run(skip, nullptr, 0);
            rowChanges = 0;
            continue;
        }
        const std::int64_t start = at;
        std::uint32_t length = 0;
        // passed < width stops an opaque run at the row's left edge, so a run never spans two
        // rows.
        while (at >= 0 && pixels[at] != key && passed < width)
            --at, ++passed, ++length;
        rowChanges = 0;
        // When the run ended at the left edge, the next stretch starts in the row above and
        // already owes one pitch-minus-width jump.
        if (passed == width) rowChanges = 1, passed = 0;
        w.Run(skip, pixels + start, length);
    }
}

// Writes one full-width run per row, bottom row first. The first run has skip 0 and the others
// pitch minus width, which takes the decoder from just left of a row to the last pixel of the row
// above. A 70 x 70 portrait at pitch 640 gives 70 runs with skip 570 and a 5180-byte stream.
void EncodeWithoutKey(const SPRITESRC& src, RunWriter& w) {
    const auto W = static_cast<std::uint32_t>(src.width);
    const std::uint32_t skip = static_cast<std::uint32_t>(src.pitch - src.width) & 0xFFFF;
    for (std::int64_t row = src.height - 1; row >= 0; --row)
        w.Run(row == src.height - 1 ? 0 : skip, src.pixels + row * W + W - 1, W);
}

} // namespace

void WriteFrameHead(const FRAMEHEAD& head, std::uint8_t out[kFrameHeadSize]) {
    imageio::ByteWriter w(out, kFrameHeadSize);
    w.S16(head.lastX);
    w.S16(head.lastY);
    w.S16(head.width);
    w.S16(head.height);
    w.Bytes(head.reserved, sizeof head.reserved);
    w.U16(head.runCount);
}

FRAMEHEAD ReadFrameHead(const std::uint8_t in[kFrameHeadSize]) {
    imageio::ByteReader r(in, kFrameHeadSize);
    FRAMEHEAD head;
    head.lastX = r.S16();
    head.lastY = r.S16();
    head.width = r.S16();
    head.height = r.S16();
    std::memcpy(head.reserved, r.Take(sizeof head.reserved), sizeof head.reserved);
    head.runCount = r.U16();
    return head;
}

// Returns zero for non-positive sizes; 70 x 70 gives 5 × 4900 + 4 × 70 = 24780 bytes.
std::size_t SpriteStreamBound(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    return 5 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height) +
           4 * static_cast<std::size_t>(height);
}

bool EncodeSprite(SPRITESRC& src, FRAMEHEAD& head) {
    // Head and outputSize are cleared first, so a refusal leaves both zeroed.
    head = FRAMEHEAD{};
    src.outputSize = 0;
    const std::int32_t W = src.width;
    const std::int32_t H = src.height;
    // pitch ≤ 32000 keeps rowLimit at least 1, W ≤ pitch keeps pitch − width non-negative, and
    // sizes up to 32767 fit the 16-bit head fields.
    if (!src.pixels || src.pitch < 1 || src.pitch > 32000 || W < 1 || H < 1 || W > 32767 ||
        H > 32767 || W > src.pitch)
        return false;
    // An output supplied by the caller must hold SpriteStreamBound(W, H) bytes; one allocated here
    // is the caller's to free.
    if (!src.output) {
        src.output = static_cast<std::uint8_t*>(std::malloc(SpriteStreamBound(W, H)));
        if (!src.output) return false;
    }
    RunWriter writer{imageio::ByteWriter(src.output, SpriteStreamBound(W, H))};
    if (src.key >= 0 && src.key <= 255)
        EncodeWithKey(src, writer);
    else
        EncodeWithoutKey(src, writer);

    src.outputSize = static_cast<std::int32_t>(writer.out.Position());
    head.width = static_cast<std::int16_t>(W);
    head.height = static_cast<std::int16_t>(H);
    head.runCount = writer.runs;
    // Modulo 65536, in unsigned arithmetic: origins near the 32-bit limits must not overflow.
    const auto last = [](std::int32_t start, std::int32_t size, std::int32_t origin) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(size) -
            static_cast<std::uint32_t>(origin) - 1u));
    };
    head.lastX = last(src.left, W, src.originX);
    head.lastY = last(src.top, H, src.originY);
    return true;
}

bool DecodeSprite(const FRAMEHEAD& head, const std::uint8_t* stream, std::size_t streamSize,
                  std::uint8_t* surface, std::size_t surfaceSize, std::int32_t pitch) {
    if (pitch < 1 || head.lastX < 0 || head.lastY < 0) return false;
    // Decoding starts at the frame's last pixel on the pitch-wide surface and only ever moves
    // backwards.
    std::int64_t pos = static_cast<std::int64_t>(head.lastY) * pitch + head.lastX;
    imageio::ByteReader in(stream, streamSize);
    for (std::uint32_t run = 0; run < head.runCount; ++run) {
        const std::uint16_t skip = in.U16();
        const std::uint16_t length = in.U16();
        const std::uint8_t* pixels = in.Take(length);
        if (in.Overrun()) return false;
        pos -= skip;
        // A non-empty run must write within 0..surfaceSize − 1; zero-length runs only move the
        // position.
        if (length > 0 && (pos - (length - 1) < 0 || pos >= static_cast<std::int64_t>(surfaceSize)))
            return false;
        for (std::uint16_t i = 0; i < length; ++i)
            surface[pos - i] = pixels[i];
        pos -= length;
    }
    // Bytes left over after runCount runs make the frame refused, as does a stream that runs
    // short.
    return in.AtEnd();
}
