// A photo read whole: the format layer's facts about its bytes, the system's decoder, then the
// pixels turned upright. The portrait maker's way in, and `pomaro-cli info`'s.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/picture.h"

namespace photo {

// Decodes a PNG, JPEG, GIF, BMP, WebP or HEIC picture within limits, upright.
platform::PictureResult Decode(const std::uint8_t* data, std::size_t size,
                               const platform::PictureLimits& limits);

// What a photo's header tells, without decoding the pixels.
struct Info {
    platform::PictureKind kind = platform::PictureKind::None;
    std::uint64_t width = 0, height = 0; // upright
    int orientation = 1;                 // the EXIF orientation tag, 1 to 8
};
bool Describe(const std::uint8_t* data, std::size_t size, Info& info);

} // namespace photo
