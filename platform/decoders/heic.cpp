// HEIC through libheif (and libde265): the primary picture, reduced after decoding.
#include "platform/decoders/decoders.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include <libheif/heif.h>

namespace platform::decoders {

namespace {

struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleFree>;

PictureResult HeifFailure(const heif_error& error) {
    std::string text = std::string("damaged HEIC: ") + (error.message ? error.message : "");
    switch (error.code) {
    case heif_error_Invalid_input:
        if (error.subcode == heif_suberror_End_of_data)
            return PictureFailure(PictureError::Truncated);
        return PictureFailure(PictureError::Malformed, text);
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return PictureFailure(PictureError::Unsupported,
                              std::string("a kind of HEIC this program does not read: ") +
                                  (error.message ? error.message : ""));
    case heif_error_Memory_allocation_error:
        return PictureFailure(PictureError::OutOfMemory);
    default:
        return PictureFailure(PictureError::Malformed, text);
    }
}

// The primary picture of a HEIF file, its boxes read; the bytes are borrowed.
heif_error OpenHeif(const std::uint8_t* data, std::size_t size, HeifContext& context,
                    HeifHandle& handle) {
    context.reset(heif_context_alloc());
    if (!context) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    heif_error error =
        heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    if (error.code != heif_error_Ok) return error;
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    handle.reset(primary);
    return error;
}

} // namespace

PictureResult DecodeHeic(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    HeifContext context;
    HeifHandle handle;
    heif_error error = OpenHeif(data, size, context, handle);
    if (error.code != heif_error_Ok) return HeifFailure(error);
    // The size after the file's turn and mirror, which libheif applies.
    const int iw = heif_image_handle_get_width(handle.get());
    const int ih = heif_image_handle_get_height(handle.get());
    const std::uint64_t w = static_cast<std::uint64_t>(std::max(iw, 0));
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(ih, 0));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const unsigned channels = alpha ? 4 : 3;
    // libheif decodes the whole picture, then the interleaved pixels are reduced. At its peak it
    // holds about 9 bytes a pixel (a 48-megapixel photo took 435 MB here): tiles being decoded,
    // the colour planes and the RGB pixels.
    const unsigned reduction = ReductionFor(w, h, limits);
    constexpr std::uint64_t kHeifPeakBytesPerPixel = 9;
    const std::uint64_t wholeLimit = std::min(
        FullLimit(limits), limits.maxBytes / kHeifPeakBytesPerPixel / 1'000'000 * 1'000'000);
    if (w == 0 || h == 0 || w * h > wholeLimit || reduction == 0)
        return OverLimit(w, h, wholeLimit);
    heif_image* decoded = nullptr;
    error = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              nullptr);
    std::unique_ptr<heif_image, HeifImageFree> image(decoded);
    if (error.code != heif_error_Ok) return HeifFailure(error);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int dw = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int dh = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || dw <= 0 || dh <= 0 || std::uint64_t(dw) * std::uint64_t(dh) > w * h ||
        stride < dw * static_cast<int>(channels))
        return PictureFailure(PictureError::Malformed, "damaged HEIC");
    PictureResult result;
    Picture& p = result.picture;
    try {
        BoxReduce(plane, static_cast<std::size_t>(stride), static_cast<int>(channels), dw, dh,
                  reduction, p);
    } catch (const std::bad_alloc&) {
        return PictureFailure(PictureError::OutOfMemory);
    }
    p.fullWidth = dw;
    p.fullHeight = dh;
    return result;
}

} // namespace platform::decoders

namespace platform {

bool HeicSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
              std::uint64_t& height) {
    decoders::HeifContext context;
    decoders::HeifHandle handle;
    if (decoders::OpenHeif(data, size, context, handle).code != heif_error_Ok) return false;
    width = static_cast<std::uint64_t>(std::max(heif_image_handle_get_width(handle.get()), 0));
    height = static_cast<std::uint64_t>(std::max(heif_image_handle_get_height(handle.get()), 0));
    return true;
}

} // namespace platform
