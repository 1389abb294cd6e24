// The sprite frame encoder and its inverse.
#include "facepack/sprite.h"

#include <cstdlib>
#include <cstring>

namespace {

void PutU16(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetU16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

// Appends runs to a buffer sized by SpriteStreamBound, so no run needs a bounds test.
struct RunWriter {
    std::uint8_t* out;
    std::size_t size = 0;
    std::uint16_t runs = 0;

    // Stores length pixels from last down to last - length + 1: right to left in a row.
    void Run(std::uint32_t skip, const std::uint8_t* last, std::uint32_t length) {
        std::uint8_t* p = out + size;
        PutU16(p, skip);
        PutU16(p + 2, length);
        p += 4;
        for (std::uint32_t i = 0; i < length; ++i)
            p[i] = *(last - i);
        size += 4 + length;
        ++runs;
    }
};

void EncodeWithKey(const SPRITESRC& src, RunWriter& w) {
    const std::int64_t W = src.width;
    const auto rowLimit = static_cast<std::uint16_t>(32000 / src.pitch);
    const auto key = static_cast<std::uint8_t>(src.key);
    const std::uint8_t* px = src.pixels;
    std::int64_t p = W * src.height - 1;
    std::int64_t n = 0; // pixels of the current row passed, from its right edge
    std::int64_t m = 0; // row changes in the current stretch
    while (p >= 0) {
        std::int64_t c = 0;
        while (p >= 0 && px[p] == key && m < rowLimit) {
            --p, ++n, ++c;
            if (n == W) ++m, n = 0;
        }
        const auto skip = static_cast<std::uint32_t>((c + (src.pitch - W) * m) & 0xFFFF);
        if (p < 0) break;
        if (m == rowLimit) {
            // Row limit reached: a cut run keeps the skip within 16 bits.
            w.Run(skip, nullptr, 0);
            m = 0;
            continue;
        }
        const std::int64_t start = p;
        std::uint32_t length = 0;
        while (p >= 0 && px[p] != key && n < W)
            --p, ++n, ++length;
        m = 0;
        if (n == W) m = 1, n = 0;
        w.Run(skip, px + start, length);
    }
}

void EncodeWithoutKey(const SPRITESRC& src, RunWriter& w) {
    const auto W = static_cast<std::uint32_t>(src.width);
    const std::uint32_t skip = static_cast<std::uint32_t>(src.pitch - src.width) & 0xFFFF;
    for (std::int64_t row = src.height - 1; row >= 0; --row)
        w.Run(row == src.height - 1 ? 0 : skip, src.pixels + row * W + W - 1, W);
}

} // namespace

void WriteFrameHead(const FRAMEHEAD& head, std::uint8_t out[kFrameHeadSize]) {
    PutU16(out, static_cast<std::uint16_t>(head.lastX));
    PutU16(out + 2, static_cast<std::uint16_t>(head.lastY));
    PutU16(out + 4, static_cast<std::uint16_t>(head.width));
    PutU16(out + 6, static_cast<std::uint16_t>(head.height));
    std::memcpy(out + 8, head.reserved, sizeof head.reserved);
    PutU16(out + 14, head.runCount);
}

FRAMEHEAD ReadFrameHead(const std::uint8_t in[kFrameHeadSize]) {
    FRAMEHEAD head;
    head.lastX = static_cast<std::int16_t>(GetU16(in));
    head.lastY = static_cast<std::int16_t>(GetU16(in + 2));
    head.width = static_cast<std::int16_t>(GetU16(in + 4));
    head.height = static_cast<std::int16_t>(GetU16(in + 6));
    std::memcpy(head.reserved, in + 8, sizeof head.reserved);
    head.runCount = GetU16(in + 14);
    return head;
}

std::size_t SpriteStreamBound(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    return 5 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height) +
           4 * static_cast<std::size_t>(height);
}

bool EncodeSprite(SPRITESRC& src, FRAMEHEAD& head) {
    head = FRAMEHEAD{};
    src.outputSize = 0;
    const std::int32_t W = src.width;
    const std::int32_t H = src.height;
    if (!src.pixels || src.pitch < 1 || src.pitch > 32000 || W < 1 || H < 1 || W > 32767 ||
        H > 32767 || W > src.pitch)
        return false;
    if (!src.output) {
        src.output = static_cast<std::uint8_t*>(std::malloc(SpriteStreamBound(W, H)));
        if (!src.output) return false;
    }
    RunWriter writer{src.output};
    if (src.key >= 0 && src.key <= 255)
        EncodeWithKey(src, writer);
    else
        EncodeWithoutKey(src, writer);

    src.outputSize = static_cast<std::int32_t>(writer.size);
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
    std::int64_t pos = static_cast<std::int64_t>(head.lastY) * pitch + head.lastX;
    std::size_t at = 0;
    for (std::uint32_t run = 0; run < head.runCount; ++run) {
        if (streamSize - at < 4) return false;
        const std::uint16_t skip = GetU16(stream + at);
        const std::uint16_t length = GetU16(stream + at + 2);
        at += 4;
        if (streamSize - at < length) return false;
        pos -= skip;
        if (length > 0 && (pos - (length - 1) < 0 || pos >= static_cast<std::int64_t>(surfaceSize)))
            return false;
        for (std::uint16_t i = 0; i < length; ++i)
            surface[pos - i] = stream[at + i];
        pos -= length;
        at += length;
    }
    return at == streamSize;
}
