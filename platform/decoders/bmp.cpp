// BMP through stb_image, compiled for BMP alone. stb_image is not hardened against hostile
// files, so it is bounded here: sides of at most STBI_MAX_DIMENSIONS, the pixel and byte
// limits checked on the header before decoding, and a fuzz target over this path.
#include "platform/decoders/decoders.h"

#include <climits>

#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include POMARO_STB_IMAGE_H

namespace platform::decoders {

PictureResult DecodeBmp(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                        const PictureFacts& facts) {
    PictureResult result;
    int w = 0, h = 0, channels = 0;
    if (size > INT_MAX || !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
        result.error = PictureError::Malformed;
        result.text = "damaged or unsupported BMP";
        return result;
    }
    // The header's own sides, or else the probe's: it gives a top-down BMP's height as negative.
    const std::uint64_t width =
        facts.sized ? facts.width : static_cast<std::uint64_t>(w < 0 ? -std::int64_t{w} : w);
    const std::uint64_t height =
        facts.sized ? facts.height : static_cast<std::uint64_t>(h < 0 ? -std::int64_t{h} : h);
    const std::uint64_t pixels = width * height;
    if (pixels == 0) {
        result.error = PictureError::Malformed;
        result.text = "the picture has no pixels";
        return result;
    }
    if (pixels > limits.maxPixels || pixels * 4 > limits.maxBytes) {
        result.error = PictureError::OverLimit;
        result.text = std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is above the limit of " + std::to_string(limits.maxPixels) +
                      " pixels";
        return result;
    }
    stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!rgba) {
        result.error = PictureError::Malformed;
        result.text = std::string("damaged BMP: ") + stbi_failure_reason();
        return result;
    }
    // What stb_image decoded is what its header said; held to the limit whatever was probed.
    if (std::uint64_t(w) * std::uint64_t(h) > limits.maxPixels) {
        stbi_image_free(rgba);
        result.error = PictureError::OverLimit;
        result.text = "the BMP decodes to more pixels than its header claims";
        return result;
    }
    Picture& p = result.picture;
    p.width = p.fullWidth = w;
    p.height = p.fullHeight = h;
    p.rgba.assign(rgba, rgba + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(rgba);
    return result;
}

} // namespace platform::decoders
