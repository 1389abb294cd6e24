// The portrait maker's reduction of large photos while they are decoded.
#include "portrait/reduction.h"

#include <algorithm>

#include "facepack/facepack.h"

namespace photo {

namespace {

// The square keeps four pixels for each pixel of the large portrait; the rest of the way is
// averaged in linear light.
std::uint64_t MinDecodedSide() {
    return 4 * static_cast<std::uint64_t>(PORTRAITS[0].size);
}

platform::PictureLimits BaseLimits() {
    platform::PictureLimits limits;
    limits.maxPixels = kPortraitMaxPixels;
    limits.maxFullPixels = kPortraitMaxFullPixels;
    limits.maxBytes = kPortraitMaxDecodeBytes;
    limits.maxFileBytes = kPortraitMaxFileBytes;
    return limits;
}

// The largest reduction up to 8 that keeps minShorterSide pixels of the shorter side.
unsigned KeepingShorterSide(std::uint64_t width, std::uint64_t height,
                            std::uint64_t minShorterSide) {
    const std::uint64_t shorter = std::min(width, height);
    for (unsigned k = 8; k > 1; k /= 2)
        if ((shorter + k - 1) / k >= minShorterSide) return k;
    return 1;
}

// d, or further while the reduced picture is above the limits; 0 when even an eighth is.
unsigned WithinLimits(std::uint64_t width, std::uint64_t height, unsigned d) {
    const platform::PictureLimits limits = BaseLimits();
    while (d <= 8 && !platform::PictureFits((width + d - 1) / d, (height + d - 1) / d, limits))
        d *= 2;
    return d <= 8 ? d : 0;
}

} // namespace

unsigned ChooseReduction(std::uint64_t width, std::uint64_t height, int cropSide) {
    // A given square keeps its pixels whatever the picture; the default square, the picture's
    // shorter side, keeps them rounded up.
    unsigned d = 1;
    if (cropSide > 0) {
        while (d < 8 && static_cast<std::uint64_t>(cropSide) / (d * 2) >= MinDecodedSide())
            d *= 2;
    } else {
        d = KeepingShorterSide(width, height, MinDecodedSide());
    }
    return WithinLimits(width, height, d);
}

platform::PictureLimits PortraitLimits(int cropSide) {
    platform::PictureLimits limits = BaseLimits();
    limits.reduction = [cropSide](std::uint64_t w, std::uint64_t h) {
        return ChooseReduction(w, h, cropSide);
    };
    return limits;
}

platform::PictureLimits ShorterSideLimits(std::uint64_t minShorterSide) {
    platform::PictureLimits limits = BaseLimits();
    limits.reduction = [minShorterSide](std::uint64_t w, std::uint64_t h) {
        return WithinLimits(w, h, KeepingShorterSide(w, h, minShorterSide));
    };
    return limits;
}

} // namespace photo
