// PNG through libpng: limits set before the rows are allocated, the rows reduced as they are
// inflated where the caller chose a reduction, and no inflating of data past the last row.
#include "platform/decoders/decoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <png.h>

namespace platform::decoders {

namespace {

// Bytes of the file libpng may read once the last row is inflated: the end of the deflate
// stream, its checksum and chunk framing take a few dozen. More is image data past the rows,
// which libpng would otherwise inflate to its end, however many gigabytes of zeros it holds.
constexpr std::size_t kPngSurplus = 64 << 10;

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool truncated = false;
    char message[160] = {};
    std::uint64_t rowsToInflate = 0; // rows that carry data, over all passes
    std::uint64_t rowsInflated = 0;
    std::size_t rowsEndAt = 0; // where the input was when the last row had been inflated
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > in->size - in->at) {
        in->truncated = true;
        png_error(png, "the picture data ends early");
    }
    if (in->rowsToInflate && in->rowsInflated == in->rowsToInflate &&
        in->at + count - in->rowsEndAt > kPngSurplus)
        png_error(png, "too much image data after the last row");
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

void PngError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->message, sizeof in->message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Called for each row that carried data, once it is inflated: tells when the rows are complete.
void PngRowInflated(png_structp png, png_row_infop, png_bytep) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (++in->rowsInflated == in->rowsToInflate) in->rowsEndAt = in->at;
}

std::uint64_t RowsWithData(png_uint_32 w, png_uint_32 h, bool interlaced) {
    if (!interlaced) return h;
    std::uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (PNG_PASS_COLS(w, pass) > 0) rows += PNG_PASS_ROWS(h, pass);
    return rows;
}

// Kept apart from DecodePng so that no object with a destructor lives in the frame that
// setjmp marks.
// Buffers that outlive a longjmp out of ReadPng.
struct PngWork {
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> line;
    std::vector<std::uint32_t> sums;
    std::uint64_t limit = 0; // the limit a picture over it is named with
};

// Adds each run of d pixels of one row (of Channels bytes a pixel) into its block's sums.
template <int Channels>
void AddRow(const std::uint8_t* p, std::size_t w, unsigned d, std::uint32_t* sums) {
    for (std::size_t x = 0; x < w; x += d, sums += 4) {
        const std::size_t n = std::min<std::size_t>(d, w - x);
        std::uint32_t r = 0, g = 0, b = 0, a = 0;
        for (std::size_t k = 0; k < n; ++k, p += Channels) {
            r += p[0];
            g += p[1];
            b += p[2];
            if constexpr (Channels == 4) a += p[3];
        }
        sums[0] += r;
        sums[1] += g;
        sums[2] += b;
        sums[3] += Channels == 4 ? a : 255 * static_cast<std::uint32_t>(n);
    }
}

// Averages d x d blocks of RGB or RGBA rows read one at a time into RGBA: the picture is never
// whole in memory.
void ReadPngReduced(png_structp png, png_uint_32 w, png_uint_32 h, unsigned d, int channels,
                    Picture& picture, PngWork& work) {
    const std::size_t ow = (w + d - 1) / d, oh = (h + d - 1) / d;
    picture.width = static_cast<int>(ow);
    picture.height = static_cast<int>(oh);
    picture.rgba.resize(ow * oh * 4);
    work.line.resize(std::size_t{w} * static_cast<std::size_t>(channels));
    work.sums.assign(ow * 4, 0);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, work.line.data(), nullptr);
        if (channels == 4)
            AddRow<4>(work.line.data(), w, d, work.sums.data());
        else
            AddRow<3>(work.line.data(), w, d, work.sums.data());
        if ((y + 1) % d != 0 && y + 1 != h) continue;
        const std::uint32_t down = y % d + 1;
        std::uint8_t* out = picture.rgba.data() + std::size_t{y / d} * ow * 4;
        for (std::size_t ox = 0; ox < ow; ++ox) {
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::min<std::size_t>(d, w - ox * d)) * down;
            for (int c = 0; c < 4; ++c)
                out[ox * 4 + c] =
                    static_cast<std::uint8_t>((work.sums[ox * 4 + c] + count / 2) / count);
        }
        std::fill(work.sums.begin(), work.sums.end(), 0u);
    }
}

// Kept apart from DecodePng so that no object with a destructor lives in the frame that
// setjmp marks.
PictureError ReadPng(png_structp png, png_infop info, PngInput& in, const PictureLimits& limits,
                     Picture& picture, PngWork& work) {
    if (setjmp(png_jmpbuf(png)))
        return in.truncated ? PictureError::Truncated : PictureError::Malformed;
    png_set_read_fn(png, &in, PngRead);
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_set_chunk_malloc_max(png, 8u << 20);
#ifdef PNG_IGNORE_ADLER32
    // Every chunk's CRC is checked, image data included: zlib's own checksum over the same
    // bytes adds nothing but its time (a twentieth of a photo's decode).
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    picture.fullWidth = static_cast<int>(std::min<png_uint_32>(w, 1u << 30));
    picture.fullHeight = static_cast<int>(std::min<png_uint_32>(h, 1u << 30));
    // Rows in stored order are reduced as they come, as far as the caller chose; interlaced rows
    // come in passes over the whole picture, which has to be whole first.
    unsigned reduction = 1;
    if (interlaced) {
        if (!PictureFits(w, h, limits)) return PictureError::OverLimit;
    } else {
        work.limit = FullLimit(limits);
        if (std::uint64_t{w} * h > work.limit) return PictureError::OverLimit;
        reduction = ReductionFor(w, h, limits);
        if (reduction == 0) return PictureError::OverLimit;
    }
    // A reduced picture without alpha is read as RGB: no filler byte to add and sum.
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                       png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int channels = alpha || reduction == 1 ? 4 : 3;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (channels == 4) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_set_read_user_transform_fn(png, PngRowInflated);
    in.rowsToInflate = RowsWithData(w, h, interlaced);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{w} * static_cast<std::size_t>(channels))
        return PictureError::Unsupported;
    if (reduction > 1) {
        ReadPngReduced(png, w, h, reduction, channels, picture, work);
        return PictureError::None;
    }
    picture.width = static_cast<int>(w);
    picture.height = static_cast<int>(h);
    picture.rgba.resize(std::size_t{w} * h * 4);
    work.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        work.rows[y] = picture.rgba.data() + std::size_t{y} * w * 4;
    png_read_image(png, work.rows.data());
    return PictureError::None;
}

} // namespace

PictureResult DecodePng(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    PngInput in{data, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, PngError, PngWarning);
    if (!png) return PictureFailure(PictureError::OutOfMemory);
    png_infop info = png_create_info_struct(png);
    PictureResult result;
    PngWork work;
    work.limit = limits.maxPixels;
    PictureError error = PictureError::OutOfMemory;
    try {
        if (info) error = ReadPng(png, info, in, limits, result.picture, work);
    } catch (const std::bad_alloc&) {
        error = PictureError::OutOfMemory;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (error == PictureError::OverLimit)
        return OverLimit(static_cast<std::uint64_t>(result.picture.fullWidth),
                         static_cast<std::uint64_t>(result.picture.fullHeight), work.limit);
    if (error == PictureError::Malformed && in.message[0])
        return PictureFailure(error, std::string("damaged PNG: ") + in.message);
    if (error == PictureError::Truncated) return PictureFailure(error);
    if (error != PictureError::None) return PictureFailure(error);
    return result;
}

} // namespace platform::decoders
