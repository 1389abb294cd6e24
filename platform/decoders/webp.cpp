// WebP through libwebp, reduced by its scaler while it decodes.
#include "platform/decoders/decoders.h"

#include <new>
#include <string>

#include <webp/decode.h>

namespace platform::decoders {

namespace {

// Turns a libwebp status other than OK into the caller's picture error: a short input is
// Truncated, a failed allocation OutOfMemory and an unsupported feature Unsupported with its
// message. Every other status is reported as a damaged WebP.
PictureResult WebpFailure(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return PictureFailure(PictureError::Truncated);
    case VP8_STATUS_OUT_OF_MEMORY:
        return PictureFailure(PictureError::OutOfMemory);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return PictureFailure(PictureError::Unsupported,
                              "a kind of WebP this program does not read");
    default:
        return PictureFailure(PictureError::Malformed, "damaged WebP");
    }
}

} // namespace

// Reads only the header first, so that an animation or an oversized picture is refused before any
// pixel memory is allocated. The picture is then decoded straight into a buffer sized for the
// chosen reduction.
PictureResult DecodeWebp(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    WebPDecoderConfig config;
    // Fails when the linked libwebp does not match the version of the header it was built against.
    if (!WebPInitDecoderConfig(&config)) return PictureFailure(PictureError::Unsupported);
    VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
    if (status != VP8_STATUS_OK) return WebpFailure(status);
    if (config.input.has_animation)
        return PictureFailure(PictureError::Unsupported,
                              "an animated WebP, which this program does not read");
    const std::uint64_t w = static_cast<std::uint64_t>(config.input.width);
    const std::uint64_t h = static_cast<std::uint64_t>(config.input.height);
    // libwebp's scaler averages while it decodes, a row at a time.
    const unsigned reduction = ReductionFor(w, h, limits);
    if (w == 0 || h == 0 || w * h > FullLimit(limits) || reduction == 0)
        return OverLimit(w, h, FullLimit(limits));
    PictureResult result;
    Picture& p = result.picture;
    p.fullWidth = static_cast<int>(w);
    p.fullHeight = static_cast<int>(h);
    // Output sides round up, so a partial block at the edge still gives a pixel: a width of 8001
    // with a reduction of 4 gives (8001 + 3) / 4 = 2001.
    p.width = static_cast<int>((w + reduction - 1) / reduction);
    p.height = static_cast<int>((h + reduction - 1) / reduction);
    // With a reduction of 1 the scaler stays off and libwebp decodes at full size into the same
    // buffer.
    if (reduction > 1) {
        config.options.use_scaling = 1;
        config.options.scaled_width = p.width;
        config.options.scaled_height = p.height;
    }
    try {
        p.rgba.resize(std::size_t(p.width) * std::size_t(p.height) * 4);
    } catch (const std::bad_alloc&) {
        return PictureFailure(PictureError::OutOfMemory);
    }
    config.output.colorspace = MODE_RGBA;
    // libwebp writes into p.rgba instead of allocating its own output, so the result owns the
    // pixels. The stride and size passed here describe exactly the vector resized above.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = p.rgba.data();
    config.output.u.RGBA.stride = p.width * 4;
    config.output.u.RGBA.size = p.rgba.size();
    status = WebPDecode(data, size, &config);
    // Called whether the decode succeeded or not, to release what libwebp holds for the output.
    // The pixels in p.rgba stay with the vector.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return WebpFailure(status);
    return result;
}

} // namespace platform::decoders
