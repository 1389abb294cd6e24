// The photo decoders (PNG, JPEG, GIF, BMP, WebP, HEIC) on fuzzed files under every reduction and
// under memory bounds small enough that a progressive JPEG keeps its coefficients compactly. The
// first byte picks the reduction (bits 0-1) and the bound (bits 2-3).
#include <cstdint>
#include <cstdlib>

#include "platform/picture.h"
#include "portrait/photo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr std::uint64_t kBounds[] = {32u << 10, 256u << 10, 2u << 20, 64u << 20};
    const unsigned reduction = 1u << (data[0] & 3);
    platform::PictureLimits limits;
    limits.maxPixels = 4'000'000;
    limits.maxFullPixels = 16'000'000;
    limits.maxBytes = kBounds[data[0] >> 2 & 3];
    limits.reduction = [reduction](std::uint64_t, std::uint64_t) { return reduction; };
    const platform::PictureResult result = photo::Decode(data + 1, size - 1, limits);
    if (result.ok()) {
        const platform::Picture& p = result.picture;
        if (p.width <= 0 || p.height <= 0 ||
            p.rgba.size() != std::size_t(p.width) * std::size_t(p.height) * 4)
            std::abort();
        if (std::uint64_t(p.width) * std::uint64_t(p.height) > limits.maxPixels) std::abort();
    } else if (result.text.empty()) {
        std::abort();
    }
    return 0;
}
