// EncodeSprite followed by DecodeSprite: every frame must draw back to its own pixels, with
// transparent positions untouched, and no stream may outgrow its buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "facepack/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const int w = 1 + data[0] % 64;
    const int h = 1 + data[1] % 64;
    const int pitches[] = {w, w + 1, 640, 16000, 16001, 32000, w + data[2]};
    const int pitch = pitches[data[3] % 7];
    const int key = data[4] < 200 ? data[5] : -3;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h));
    // Few colours, so that keyed stretches are long; an input without pixel bytes is all 0.
    if (size > 6)
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = data[6 + i % (size - 6)] % 8;

    SPRITESRC src;
    src.pixels = pixels.data();
    src.pitch = pitch;
    src.width = w;
    src.height = h;
    src.key = key;
    FRAMEHEAD head;
    if (!EncodeSprite(src, head)) std::abort();
    if (static_cast<std::size_t>(src.outputSize) > SpriteStreamBound(w, h)) std::abort();
    const std::size_t surfaceSize = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> surface(surfaceSize, 0xEE);
    if (!DecodeSprite(head, src.output, static_cast<std::size_t>(src.outputSize), surface.data(),
                      surfaceSize, pitch))
        std::abort();
    std::free(src.output);
    const bool keyed = key >= 0 && key <= 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < std::min(pitch, w + 8); ++x) {
            const std::uint8_t got = surface[static_cast<std::size_t>(y) * pitch + x];
            std::uint8_t want = 0xEE;
            if (x < w) {
                const std::uint8_t v = pixels[static_cast<std::size_t>(y * w + x)];
                if (!(keyed && v == key)) want = v;
            }
            if (got != want) std::abort();
        }
    return 0;
}
