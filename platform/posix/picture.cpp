// Picture decoding on Linux: libpng, libjpeg-turbo and giflib, each bounded by the caller's
// limits before it allocates the picture; BMP goes to picture_bmp.cpp.
#include "platform/picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

namespace platform {

PictureResult DecodeBmp(const std::uint8_t* data, std::size_t size, const PictureLimits& limits);

namespace {

PictureResult Failure(PictureError error, std::string text = {}) {
    PictureResult result;
    result.error = error;
    result.text = text.empty() ? PictureErrorText(error) : std::move(text);
    return result;
}

// Checks a claimed size against the limits before anything of that size is allocated.
bool Fits(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    return w > 0 && h > 0 && w <= (1u << 20) && h <= (1u << 20) && w * h <= limits.maxPixels &&
           w * h * 4 <= limits.maxBytes;
}

PictureResult OverLimit(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    if (w == 0 || h == 0) return Failure(PictureError::Malformed, "the picture has no pixels");
    return Failure(PictureError::OverLimit, std::to_string(w) + " x " + std::to_string(h) +
                                                " pixels is above the limit of " +
                                                std::to_string(limits.maxPixels) + " pixels");
}

// ---- PNG ----

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool truncated = false;
    char message[160] = {};
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > in->size - in->at) {
        in->truncated = true;
        png_error(png, "the picture data ends early");
    }
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

void PngError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->message, sizeof in->message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Kept apart from DecodePng so that no object with a destructor lives in the frame that
// setjmp marks.
PictureError ReadPng(png_structp png, png_infop info, PngInput& in, const PictureLimits& limits,
                     Picture& picture, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)))
        return in.truncated ? PictureError::Truncated : PictureError::Malformed;
    png_set_read_fn(png, &in, PngRead);
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!Fits(w, h, limits)) {
        picture.fullWidth = static_cast<int>(std::min<png_uint_32>(w, 1u << 30));
        picture.fullHeight = static_cast<int>(std::min<png_uint_32>(h, 1u << 30));
        return PictureError::OverLimit;
    }
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{w} * 4) return PictureError::Unsupported;
    picture.width = picture.fullWidth = static_cast<int>(w);
    picture.height = picture.fullHeight = static_cast<int>(h);
    picture.rgba.resize(std::size_t{w} * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = picture.rgba.data() + std::size_t{y} * w * 4;
    png_read_image(png, rows.data());
    return PictureError::None;
}

PictureResult DecodePng(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    PngInput in{data, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, PngError, PngWarning);
    if (!png) return Failure(PictureError::OutOfMemory);
    png_infop info = png_create_info_struct(png);
    PictureResult result;
    std::vector<png_bytep> rows;
    PictureError error = PictureError::OutOfMemory;
    try {
        if (info) error = ReadPng(png, info, in, limits, result.picture, rows);
    } catch (const std::bad_alloc&) {
        error = PictureError::OutOfMemory;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (error == PictureError::OverLimit)
        return OverLimit(result.picture.fullWidth, result.picture.fullHeight, limits);
    if (error == PictureError::Malformed && in.message[0])
        return Failure(error, std::string("damaged PNG: ") + in.message);
    if (error != PictureError::None) return Failure(error);
    return result;
}

// ---- JPEG ----

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void JpegFatal(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    // A warning for data that ends early would otherwise give a half-grey picture.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegErrors*>(cinfo->err)->truncated = true;
}

unsigned ChooseReduction(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    const std::uint64_t shorter = std::min(w, h);
    for (unsigned d = 8; d > 1; d /= 2)
        if (d <= limits.maxReduction && (shorter + d - 1) / d >= limits.minShorterSide) return d;
    return 1;
}

PictureError ReadJpeg(jpeg_decompress_struct& cinfo, JpegErrors& errors, const std::uint8_t* data,
                      std::size_t size, const PictureLimits& limits, Picture& picture) {
    if (setjmp(errors.jump))
        return errors.truncated ? PictureError::Truncated : PictureError::Malformed;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(limits.maxBytes, 1u << 30));
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    picture.fullWidth = static_cast<int>(cinfo.image_width);
    picture.fullHeight = static_cast<int>(cinfo.image_height);
    if (!Fits(cinfo.image_width, cinfo.image_height, limits)) return PictureError::OverLimit;
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
        return PictureError::Unsupported;
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = ChooseReduction(cinfo.image_width, cinfo.image_height, limits);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const std::size_t w = cinfo.output_width, h = cinfo.output_height;
    picture.width = static_cast<int>(w);
    picture.height = static_cast<int>(h);
    picture.rgba.resize(w * h * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.rgba.data() + std::size_t{cinfo.output_scanline} * w * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (errors.truncated) return PictureError::Truncated;
    }
    if (errors.truncated) return PictureError::Truncated;
    jpeg_finish_decompress(&cinfo);
    return errors.truncated ? PictureError::Truncated : PictureError::None;
}

PictureResult DecodeJpeg(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFatal;
    errors.manager.emit_message = JpegMessage;
    PictureResult result;
    PictureError error;
    try {
        error = ReadJpeg(cinfo, errors, data, size, limits, result.picture);
    } catch (const std::bad_alloc&) {
        error = PictureError::OutOfMemory;
    }
    jpeg_destroy_decompress(&cinfo);
    if (error == PictureError::OverLimit)
        return OverLimit(result.picture.fullWidth, result.picture.fullHeight, limits);
    if (error == PictureError::Malformed && errors.message[0])
        return Failure(error, std::string("damaged JPEG: ") + errors.message);
    if (error != PictureError::None) return Failure(error);
    Picture& p = result.picture;
    const int orientation = JpegOrientation(data, size);
    ApplyOrientation(orientation, p.rgba, p.width, p.height);
    if (orientation >= 5) std::swap(p.fullWidth, p.fullHeight);
    return result;
}

// ---- GIF ----

struct GifInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int count) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), in->size - in->at);
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

PictureResult DecodeGif(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    GifInput in{data, size};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, GifRead, &error));
    if (!gif)
        return Failure(PictureError::Malformed,
                       std::string("damaged GIF: ") + GifErrorString(error));
    auto failed = [&] {
        const bool ended = in.at >= in.size;
        return Failure(ended ? PictureError::Truncated : PictureError::Malformed,
                       ended ? std::string()
                             : std::string("damaged GIF: ") + GifErrorString(gif->Error));
    };
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return failed();
        if (record == TERMINATE_RECORD_TYPE)
            return Failure(PictureError::Malformed, "the GIF holds no picture");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return failed();
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return failed();
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return failed();
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0 || !Fits(desc.Width, desc.Height, limits))
            return OverLimit(std::max(desc.Width, 0), std::max(desc.Height, 0), limits);
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return Failure(PictureError::Malformed, "the GIF has no colour table");
        const std::size_t w = desc.Width, h = desc.Height;
        std::vector<GifPixelType> indices(w * h);
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every
        // 4th from 2, every 2nd from 1.
        static constexpr std::size_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const std::size_t start = desc.Interlace ? kStart[pass] : 0;
            const std::size_t step = desc.Interlace ? kStep[pass] : 1;
            for (std::size_t y = start; y < h; y += step)
                if (DGifGetLine(gif.get(), &indices[y * w], desc.Width) == GIF_ERROR)
                    return failed();
        }
        PictureResult result;
        Picture& p = result.picture;
        p.width = p.fullWidth = desc.Width;
        p.height = p.fullHeight = desc.Height;
        p.rgba.resize(w * h * 4);
        for (std::size_t i = 0; i < w * h; ++i) {
            const int index = indices[i];
            std::uint8_t* out = &p.rgba[i * 4];
            if (index < map->ColorCount) {
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
            }
            out[3] = index == transparent ? 0 : 255;
        }
        return result;
    }
}

} // namespace

PictureResult DecodePicture(const std::uint8_t* data, std::size_t size,
                            const PictureLimits& limits) {
    if (size == 0) return Failure(PictureError::Empty);
    if (size > limits.maxBytes)
        return Failure(PictureError::OverLimit,
                       "the file is larger than " + std::to_string(limits.maxBytes >> 20) + " MB");
    switch (SniffPicture(data, size)) {
    case PictureKind::Png:
        return DecodePng(data, size, limits);
    case PictureKind::Jpeg:
        return DecodeJpeg(data, size, limits);
    case PictureKind::Gif:
        return DecodeGif(data, size, limits);
    case PictureKind::Bmp:
        return DecodeBmp(data, size, limits);
    case PictureKind::None:
        break;
    }
    return Failure(PictureError::Unknown);
}

} // namespace platform
