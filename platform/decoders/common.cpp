// The decoders' shared checks and the one entry both builds decode photos through.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/decoders/decoders.h"

namespace platform {

bool PictureFits(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    return w > 0 && h > 0 && w <= (1u << 20) && h <= (1u << 20) && w * h <= limits.maxPixels &&
           w * h * 4 <= limits.maxBytes;
}

namespace decoders {

PictureResult OverLimit(std::uint64_t w, std::uint64_t h, std::uint64_t limit) {
    if (w == 0 || h == 0)
        return PictureFailure(PictureError::Malformed, "the picture has no pixels");
    return PictureFailure(PictureError::OverLimit, std::to_string(w) + " x " + std::to_string(h) +
                                                       " pixels is above the limit of " +
                                                       std::to_string(limit) + " pixels");
}

std::uint64_t FullLimit(const PictureLimits& limits) {
    return std::max(limits.maxPixels, limits.maxFullPixels);
}

unsigned ReductionFor(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    const unsigned d = limits.reduction ? limits.reduction(w, h) : 1;
    if (d != 1 && d != 2 && d != 4 && d != 8) return 0;
    return PictureFits((w + d - 1) / d, (h + d - 1) / d, limits) ? d : 0;
}

void BoxReduce(const std::uint8_t* src, std::size_t stride, int channels, int w, int h, unsigned d,
               Picture& out) {
    const int ow = static_cast<int>((w + d - 1) / d), oh = static_cast<int>((h + d - 1) / d);
    out.width = ow;
    out.height = oh;
    out.rgba.assign(std::size_t(ow) * oh * 4, 0);
    std::vector<std::uint32_t> sums(std::size_t(ow) * 4);
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = oy * static_cast<int>(d), y1 = std::min(h, y0 + static_cast<int>(d));
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = src + std::size_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                std::uint32_t* sum = &sums[std::size_t(x / static_cast<int>(d)) * 4];
                const std::uint8_t* p = row + std::size_t(x) * channels;
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                sum[3] += channels == 4 ? p[3] : 255;
            }
        }
        for (int ox = 0; ox < ow; ++ox) {
            const int x0 = ox * static_cast<int>(d), x1 = std::min(w, x0 + static_cast<int>(d));
            const std::uint32_t count = std::uint32_t(x1 - x0) * std::uint32_t(y1 - y0);
            for (int c = 0; c < 4; ++c)
                out.rgba[(std::size_t(oy) * ow + ox) * 4 + c] =
                    static_cast<std::uint8_t>((sums[std::size_t(ox) * 4 + c] + count / 2) / count);
        }
    }
}

} // namespace decoders

PictureResult DecodePicture(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                            const PictureFacts& facts) {
    using namespace decoders;
    if (size == 0) return PictureFailure(PictureError::Empty);
    if (size > limits.maxFileBytes)
        return PictureFailure(PictureError::OverLimit,
                              "the file is larger than " +
                                  std::to_string(limits.maxFileBytes >> 20) + " MB");
    const PictureKind kind = facts.kind;
    // A claim above the limit is named as such before the data is looked at, by the decoders
    // that cannot reduce.
    const std::uint64_t w = facts.width, h = facts.height;
    if ((kind == PictureKind::Gif || kind == PictureKind::Bmp) && facts.sized &&
        !PictureFits(w, h, limits) && w > 0 && h > 0)
        return OverLimit(w, h, limits.maxPixels);
    if (kind == PictureKind::Png && facts.sized && w * h > FullLimit(limits))
        return OverLimit(w, h, FullLimit(limits));
    if (facts.missing) return PictureFailure(facts.damage, facts.missing);
    switch (kind) {
    case PictureKind::Png:
        return DecodePng(data, size, limits);
    case PictureKind::Jpeg:
        return DecodeJpeg(data, size, limits);
    case PictureKind::Gif:
        return DecodeGif(data, size, limits);
    case PictureKind::Bmp:
        return DecodeBmp(data, size, limits, facts);
    case PictureKind::Webp:
        return DecodeWebp(data, size, limits);
    case PictureKind::Heic:
        return DecodeHeic(data, size, limits);
    case PictureKind::None:
        break;
    }
    return PictureFailure(PictureError::Unknown);
}

} // namespace platform
