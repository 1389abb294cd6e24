// How far the portrait maker lets a photo be reduced while it is decoded, and the limits it is
// decoded within: the one home of that rule, for the maker and for the chooser's preview. The
// decoders in platform/ carry out the reduction chosen here.
#pragma once

#include <cstdint>

#include "platform/picture.h"

// Largest picture decoded, and largest working memory of a decode.
constexpr std::uint64_t kPortraitMaxPixels = 40'000'000;
constexpr std::uint64_t kPortraitMaxDecodeBytes = 256u << 20;
// Largest photo at full size: one above kPortraitMaxPixels is decoded reduced.
constexpr std::uint64_t kPortraitMaxFullPixels = 200'000'000;
// Largest picture file: what a photo within the full-size limit may take, at four bytes a
// pixel (an RGBA PNG that hardly compresses).
constexpr std::uint64_t kPortraitMaxFileBytes = kPortraitMaxFullPixels * 4;

namespace photo {

// The reduction (1, 2, 4 or 8) at which a photo of width x height full-size pixels, either way
// up, is decoded for a square of cropSide full-size pixels (0: the default square, the largest
// that fits): as far as the square keeps four pixels for each pixel of the large portrait, then
// further while the reduced picture is above the limits. 0 when even an eighth is too large.
unsigned ChooseReduction(std::uint64_t width, std::uint64_t height, int cropSide);

// The limits a photo is decoded within for a square of cropSide, the reduction above included.
platform::PictureLimits PortraitLimits(int cropSide);

// The limits a photo is decoded within when its shorter side is to keep at least
// minShorterSide pixels (the face search), reduced as far as that allows.
platform::PictureLimits ShorterSideLimits(std::uint64_t minShorterSide);

} // namespace photo
