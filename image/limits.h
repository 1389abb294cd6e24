// Limits that every reader checks before it allocates anything. A file's claims are
// limits to check, never sizes to trust.
#pragma once

#include <cstdint>

namespace imagelimits {

// Largest picture or animation frame, in pixels (64 Mi: 8192 x 8192). Sides are not limited
// on their own: a 40000 x 1 picture is small. The fuzz targets build with a smaller limit, so
// that a few bytes claiming a large picture are answered by the limit rather than decoded,
// and every input runs fast under the sanitizers.
#ifdef POMARO_FUZZ_MAX_PIXELS
constexpr std::uint64_t kMaxPixels = POMARO_FUZZ_MAX_PIXELS;
#else
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;
#endif

// True when a w x h picture of the given bytes per pixel may be allocated.
constexpr bool PictureFits(std::int64_t w, std::int64_t h, std::int64_t bytesPerPixel = 1) {
    return w > 0 && h > 0 && bytesPerPixel > 0 && bytesPerPixel <= 4 &&
           static_cast<std::uint64_t>(w) <= kMaxPixels &&
           static_cast<std::uint64_t>(h) <= kMaxPixels &&
           static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= kMaxPixels;
}

} // namespace imagelimits
