// The decoders' shared checks and the one entry both builds decode photos through.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/decoders/decoders.h"

namespace platform {

// The sides are checked against 1 << 20 before they are multiplied, and && stops at the first
// failure, so w * h * 4 is at most 2^42 and cannot overflow 64 bits. Each pixel is counted as 4
// bytes of RGBA against maxBytes.
bool PictureFits(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    return w > 0 && h > 0 && w <= (1u << 20) && h <= (1u << 20) && w * h <= limits.maxPixels &&
           w * h * 4 <= limits.maxBytes;
}

namespace decoders {

// A zero side means a picture with no pixels, so it is reported as Malformed, not as too large.
PictureResult OverLimit(std::uint64_t w, std::uint64_t h, std::uint64_t limit) {
    if (w == 0 || h == 0)
        return PictureFailure(PictureError::Malformed, "the picture has no pixels");
    return PictureFailure(PictureError::OverLimit, std::to_string(w) + " x " + std::to_string(h) +
                                                       " pixels is above the limit of " +
                                                       std::to_string(limit) + " pixels");
}

// A decoder that reduces while reading may hold a full-size picture up to the larger of the two
// limits, and never less than maxPixels.
std::uint64_t FullLimit(const PictureLimits& limits) {
    return std::max(limits.maxPixels, limits.maxFullPixels);
}

// With no reduction callback the factor is 1. Any factor other than 1, 2, 4 or 8 gives 0. The
// reduced sides are rounded up before being checked: for example, 8001 x 6000 with d = 4 becomes
// 2001 x 1500.
unsigned ReductionFor(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    const unsigned d = limits.reduction ? limits.reduction(w, h) : 1;
    if (d != 1 && d != 2 && d != 4 && d != 8) return 0;
    return PictureFits((w + d - 1) / d, (h + d - 1) / d, limits) ? d : 0;
}

void BoxReduce(const PixelChannels& in, int w, int h, unsigned d, Picture& out) {
    const std::size_t ow = (std::size_t(w) + d - 1) / d, oh = (std::size_t(h) + d - 1) / d;
    out.width = static_cast<int>(ow);
    out.height = static_cast<int>(oh);
    // Every byte starts at 255, so when there is no alpha sample the alpha bytes are never written
    // and the picture stays opaque.
    out.rgba.assign(ow * oh * 4, 255);
    std::vector<std::uint32_t> sums(ow);
    const int channels = in.sample[3] ? 4 : 3;
    for (int c = 0; c < channels; ++c) {
        for (std::size_t oy = 0; oy < oh; ++oy) {
            std::fill(sums.begin(), sums.end(), 0u);
            const std::size_t y0 = oy * d, y1 = std::min<std::size_t>(h, y0 + d);
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* p = in.sample[c] + y * in.stride[c];
                // x is not reset for each block, and p keeps walking by step along the whole input
                // row. Blocks therefore cover columns d at a time until the last, short one.
                for (std::size_t ox = 0, x = 0; ox < ow; ++ox) {
                    const std::size_t end = std::min<std::size_t>(w, x + d);
                    std::uint32_t sum = 0;
                    for (; x < end; ++x, p += in.step)
                        sum += *p;
                    sums[ox] += sum;
                }
            }
            std::uint8_t* row = out.rgba.data() + oy * ow * 4 + c;
            for (std::size_t ox = 0; ox < ow; ++ox) {
                const std::size_t x0 = ox * d, x1 = std::min<std::size_t>(w, x0 + d);
                // Edge blocks divide by the pixels they really cover. For example, w = 10 and d =
                // 4 gives a last block of columns 8 and 9, so its count is 2 times the rows in the
                // block. Adding count / 2 rounds to the nearest value.
                const auto count = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
                row[ox * 4] = static_cast<std::uint8_t>((sums[ox] + count / 2) / count);
            }
        }
    }
}

} // namespace decoders

PictureResult DecodePicture(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                            const PictureFacts& facts) {
    using namespace decoders;
    if (size == 0) return PictureFailure(PictureError::Empty);
    // The message gives the limit in whole MB, rounded down by the shift.
    if (size > limits.maxFileBytes)
        return PictureFailure(PictureError::OverLimit,
                              "the file is larger than " +
                                  std::to_string(limits.maxFileBytes >> 20) + " MB");
    const PictureKind kind = facts.kind;
    // A claim above the limit is named as such before the data is looked at, by the decoders
    // that cannot reduce.
    const std::uint64_t w = facts.width, h = facts.height;
    // Only a stated size with both sides above 0 is refused here. A zero side is left for the
    // decoder to report.
    if ((kind == PictureKind::Gif || kind == PictureKind::Bmp) && facts.sized &&
        !PictureFits(w, h, limits) && w > 0 && h > 0)
        return OverLimit(w, h, limits.maxPixels);
    // PNG is held to FullLimit, not maxPixels, because it is allowed the larger full-size bound.
    if (kind == PictureKind::Png && facts.sized && w * h > FullLimit(limits))
        return OverLimit(w, h, FullLimit(limits));
    // This runs after the size checks, so an over-limit claim is named as such even when the data
    // is known to be damaged.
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
    // PictureKind::None, and any value not listed above, ends here.
    return PictureFailure(PictureError::Unknown);
}

} // namespace platform
