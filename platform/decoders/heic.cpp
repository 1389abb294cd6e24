// HEIC through libheif, its HEVC data through libde265 by a decoder of our own that refuses what
// libde265 only warns of: the primary picture, reduced after decoding.
#include "platform/decoders/decoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

namespace platform::decoders {

namespace {

// ---- HEVC, strictly ----

// libheif's own libde265 decoder fills what libde265 could not decode and says nothing of it, so
// a damaged HEIC became a picture of smears. This one hands libheif the same planes and fails on
// any warning libde265 gives of the stream.

// The messages handed to libheif outlive the decoder: libde265's own static texts.
struct HevcDecoder {
    de265_decoder_context* context = nullptr;
};

constexpr heif_error kHevcOk = {heif_error_Ok, heif_suberror_Unspecified, "Success"};

const char* HevcName() {
    return "libde265, refusing damage";
}

int HevcSupports(heif_compression_format format) {
    // Above libheif's own decoders, which rank 100.
    return format == heif_compression_HEVC ? 200 : 0;
}

heif_error HevcNew(void** out) {
    auto* decoder = new (std::nothrow) HevcDecoder;
    if (!decoder) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    decoder->context = de265_new_decoder();
    if (!decoder->context) {
        delete decoder;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    }
    *out = decoder;
    return kHevcOk;
}

void HevcFree(void* raw) {
    auto* decoder = static_cast<HevcDecoder*>(raw);
    de265_free_decoder(decoder->context);
    delete decoder;
}

// The NAL units of an item's data, each behind a 4-byte length.
heif_error HevcPush(void* raw, const void* bytes, std::size_t size) {
    auto* decoder = static_cast<HevcDecoder*>(raw);
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t at = 0; at < size;) {
        if (size - at < 4) return {heif_error_Invalid_input, heif_suberror_End_of_data, ""};
        const std::uint32_t length = std::uint32_t{data[at]} << 24 |
                                     std::uint32_t{data[at + 1]} << 16 |
                                     std::uint32_t{data[at + 2]} << 8 | data[at + 3];
        at += 4;
        if (length > size - at) return {heif_error_Invalid_input, heif_suberror_End_of_data, ""};
        de265_push_NAL(decoder->context, data + at, static_cast<int>(length), 0, nullptr);
        at += length;
    }
    return kHevcOk;
}

// Warnings that say nothing about the data.
bool HarmlessWarning(de265_error warning) {
    return warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING ||
           warning == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM;
}

heif_error HevcPicture(const de265_image* picture, heif_image** out) {
    const bool mono = de265_get_chroma_format(picture) == de265_chroma_mono;
    heif_error error =
        heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                          mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                          static_cast<heif_chroma>(de265_get_chroma_format(picture)), out);
    if (error.code != heif_error_Ok) return error;
    static constexpr heif_channel kChannels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bits = de265_get_bits_per_pixel(picture, 0);
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int w = de265_get_image_width(picture, c), h = de265_get_image_height(picture, c);
        if (de265_get_bits_per_pixel(picture, c) != bits || w <= 0 || h <= 0) {
            return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                    "planes of different depths or of no size"};
        }
        error = heif_image_add_plane(*out, kChannels[c], w, h, bits);
        if (error.code != heif_error_Ok) return error;
        int from = 0, to = 0;
        const std::uint8_t* src = de265_get_image_plane(picture, c, &from);
        std::uint8_t* dst = heif_image_get_plane(*out, kChannels[c], &to);
        const std::size_t rowBytes = std::size_t(w) * ((bits + 7) / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + std::size_t(y) * to, src + std::size_t(y) * from, rowBytes);
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (nclx) {
        heif_nclx_color_profile_set_color_primaries(
            nclx, static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture)));
        heif_nclx_color_profile_set_transfer_characteristics(
            nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture)));
        heif_nclx_color_profile_set_matrix_coefficients(
            nclx, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture)));
        nclx->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(picture));
        heif_image_set_nclx_color_profile(*out, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    return kHevcOk;
}

heif_error HevcDecode(void* raw, heif_image** out) {
    auto* decoder = static_cast<HevcDecoder*>(raw);
    *out = nullptr;
    de265_flush_data(decoder->context);
    heif_error result = {heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                         "no picture in the HEVC data"};
    int more = 1;
    while (more) {
        more = 0;
        const de265_error error = de265_decode(decoder->context, &more);
        if (error != DE265_OK) {
            if (*out) heif_image_release(*out);
            *out = nullptr;
            return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                    de265_get_error_text(error)};
        }
        if (const de265_image* picture = de265_get_next_picture(decoder->context)) {
            if (*out) heif_image_release(*out);
            *out = nullptr;
            result = HevcPicture(picture, out);
            de265_release_next_picture(decoder->context);
            if (result.code != heif_error_Ok) break;
        }
    }
    for (de265_error warning; (warning = de265_get_warning(decoder->context)) != DE265_OK;) {
        if (HarmlessWarning(warning)) continue;
        result = {heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                  de265_get_error_text(warning)};
    }
    if (result.code != heif_error_Ok && *out) {
        heif_image_release(*out);
        *out = nullptr;
    }
    return result;
}

void HevcStrict(void*, int) {}

const heif_decoder_plugin kStrictHevc = {
    3,        HevcName, nullptr,    nullptr,    HevcSupports,     HevcNew,
    HevcFree, HevcPush, HevcDecode, HevcStrict, "pomaro-libde265"};

// ---- HEIF ----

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
        if (error.subcode == heif_suberror_Security_limit_exceeded)
            return PictureFailure(PictureError::OverLimit,
                                  "the HEIC is larger than its reader allows");
        return PictureFailure(PictureError::OutOfMemory);
    default:
        return PictureFailure(PictureError::Malformed, text);
    }
}

// The primary picture of a HEIF file, its boxes read; the bytes are borrowed.
heif_error OpenHeif(const std::uint8_t* data, std::size_t size, HeifContext& context,
                    HeifHandle& handle) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        de265_init();
        heif_register_decoder_plugin(&kStrictHevc);
    });
    context.reset(heif_context_alloc());
    if (!context) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    // Sides up to the decoders' own bound are read, so that a picture above the pixel limit is
    // refused as such (libheif's default refuses 60000 x 60000 as out of memory).
    heif_context_set_maximum_image_size_limit(context.get(), 1 << 20);
    // A phone's HEIC is a grid of small tiles, which libheif decodes on as many threads.
    heif_context_set_max_decoding_threads(
        context.get(), static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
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
    // libheif decodes the whole picture into planes of red, green and blue (and alpha), which are
    // reduced here. At its peak it holds under 5 bytes a pixel for a picture coded whole (a
    // 48-megapixel photo took 220 MB here: the decoder's own planes, their copy and the RGB
    // planes; 9 when libheif also interleaved them), less for one coded in tiles.
    const unsigned reduction = ReductionFor(w, h, limits);
    constexpr std::uint64_t kHeifPeakBytesPerPixel = 5;
    const std::uint64_t wholeLimit = std::min(
        FullLimit(limits), limits.maxBytes / kHeifPeakBytesPerPixel / 1'000'000 * 1'000'000);
    if (w == 0 || h == 0 || w * h > wholeLimit || reduction == 0)
        return OverLimit(w, h, wholeLimit);
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options) return PictureFailure(PictureError::OutOfMemory);
    options->strict_decoding = 1;
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    error = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_444,
                              options.get());
    std::unique_ptr<heif_image, HeifImageFree> image(decoded);
    if (error.code != heif_error_Ok) return HeifFailure(error);
    static constexpr heif_channel kChannels[] = {heif_channel_R, heif_channel_G, heif_channel_B,
                                                 heif_channel_Alpha};
    const int dw = heif_image_get_width(image.get(), heif_channel_R);
    const int dh = heif_image_get_height(image.get(), heif_channel_R);
    if (dw <= 0 || dh <= 0 || std::uint64_t(dw) * std::uint64_t(dh) > w * h)
        return PictureFailure(PictureError::Malformed, "damaged HEIC");
    PixelChannels planes;
    for (int c = 0; c < (alpha ? 4 : 3); ++c) {
        int stride = 0;
        planes.sample[c] = heif_image_get_plane_readonly(image.get(), kChannels[c], &stride);
        planes.stride[c] = static_cast<std::size_t>(std::max(stride, 0));
        if (!planes.sample[c] || stride < dw ||
            heif_image_get_width(image.get(), kChannels[c]) != dw ||
            heif_image_get_height(image.get(), kChannels[c]) != dh ||
            heif_image_get_bits_per_pixel_range(image.get(), kChannels[c]) != 8)
            return PictureFailure(PictureError::Malformed, "damaged HEIC");
    }
    PictureResult result;
    Picture& p = result.picture;
    try {
        BoxReduce(planes, dw, dh, reduction, p);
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
