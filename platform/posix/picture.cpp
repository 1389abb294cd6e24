// Picture decoding on Linux: libpng, libjpeg-turbo, giflib, libwebp and libheif, each bounded by
// the caller's limits before it allocates the picture; BMP goes to picture_bmp.cpp.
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
#include <libheif/heif.h>
#include <webp/decode.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

namespace platform {

// Defined in picture_bmp.cpp. It alone of the decoders also receives the facts gathered before
// decoding.
PictureResult DecodeBmp(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                        const PictureFacts& facts);

namespace {

// Checks a claimed size against the limits before anything of that size is allocated.
bool Fits(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    // Each side is capped at 2^20, so w * h * 4 stays below 2^42 and cannot overflow 64 bits. For
    // example, 4000 x 3000 is 12,000,000 pixels and 48,000,000 bytes; both must be within the
    // limits.
    return w > 0 && h > 0 && w <= (1u << 20) && h <= (1u << 20) && w * h <= limits.maxPixels &&
           w * h * 4 <= limits.maxBytes;
}

// A zero side is reported as Malformed, not as over the limit.
PictureResult OverLimit(std::uint64_t w, std::uint64_t h, std::uint64_t limit) {
    if (w == 0 || h == 0)
        return PictureFailure(PictureError::Malformed, "the picture has no pixels");
    return PictureFailure(PictureError::OverLimit, std::to_string(w) + " x " + std::to_string(h) +
                                                       " pixels is above the limit of " +
                                                       std::to_string(limit) + " pixels");
}

PictureResult OverLimit(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    return OverLimit(w, h, limits.maxPixels);
}

// The largest picture at full size for a decoder that reduces while it reads.
std::uint64_t FullLimit(const PictureLimits& limits) {
    // A decoder that reduces while it reads may take a full picture up to the larger of the two
    // limits, because what it keeps is reduced.
    return std::max(limits.maxPixels, limits.maxFullPixels);
}

// The reduction (1, 2, 4 or 8) a decoder that can reduce applies: as far as the limits allow while
// the shorter side keeps minShorterSide pixels, then further while the reduced picture is still
// above the pixel or byte limit. 0 when even 1/8 is too large.
unsigned ChooseReduction(std::uint64_t w, std::uint64_t h, const PictureLimits& limits) {
    // The first loop picks the largest k, so even a picture inside the limits is reduced when its
    // shorter side allows it. Example: 6000 x 4000 with maxReduction 8 and minShorterSide 1000
    // gives k=8 -> 500 (too short) and k=4 -> 1000, so d=4 and the result is 1500 x 1000. If that
    // still fails Fits, d goes to 8; past 8 the result is 0.
    const std::uint64_t shorter = std::min(w, h);
    unsigned d = 1;
    for (unsigned k = 8; k > 1; k /= 2)
        if (k <= limits.maxReduction && (shorter + k - 1) / k >= limits.minShorterSide) {
            d = k;
            break;
        }
    while (d <= 8 && !Fits((w + d - 1) / d, (h + d - 1) / d, limits))
        d *= 2;
    return d <= 8 ? d : 0;
}

// Averages d x d blocks of an interleaved RGB or RGBA picture into RGBA; blocks at the right and
// bottom edges average the pixels they have.
void BoxReduce(const std::uint8_t* src, std::size_t stride, int channels, int w, int h, unsigned d,
               Picture& out) {
    // Output sides are rounded up. For example, w=10 with d=4 gives ow=3, and the last column
    // block holds only columns 8 and 9, so its count is 2 times the rows in the block.
    const int ow = static_cast<int>((w + d - 1) / d), oh = static_cast<int>((h + d - 1) / d);
    out.width = ow;
    out.height = oh;
    out.rgba.assign(std::size_t(ow) * oh * 4, 0);
    // Running sums for one output row of blocks, four channels each, cleared before each output
    // row. At most 8 x 8 x 255 per sum, far inside 32 bits.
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
                // An RGB source counts as fully opaque.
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

// ---- PNG ----

// Bytes of the file libpng may read once the last row is inflated: the end of the deflate
// stream, its checksum and chunk framing take a few dozen. More is image data past the rows,
// which libpng would otherwise inflate to its end, however many gigabytes of zeros it holds.
constexpr std::size_t kPngSurplus = 64 << 10;

// The reader state libpng reaches through both its io pointer and its error pointer. The row
// counters let PngRead stop a stream that goes on after the last row.
struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool truncated = false;
    // libpng's error text, copied by PngError and used by DecodePng in the damaged-PNG message; it
    // is cut at 159 characters.
    char message[160] = {};
    std::uint64_t rowsToInflate = 0; // rows that carry data, over all passes
    std::uint64_t rowsInflated = 0;
    std::size_t rowsEndAt = 0; // where the input was when the last row had been inflated
};

// at never passes size, so size - at cannot wrap. png_error does not return: it ends in PngError's
// longjmp.
void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > in->size - in->at) {
        in->truncated = true;
        png_error(png, "the picture data ends early");
    }
    // Checked only once every row has been inflated. rowsToInflate is 0 until ReadPng sets it
    // after the header, so reading the header is never limited.
    if (in->rowsToInflate && in->rowsInflated == in->rowsToInflate &&
        in->at + count - in->rowsEndAt > kPngSurplus)
        png_error(png, "too much image data after the last row");
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

void PngError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    // Copied before the longjmp, because control does not come back here.
    std::snprintf(in->message, sizeof in->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped: libpng goes on after them.
void PngWarning(png_structp, png_const_charp) {}

// Called for each row that carried data, once it is inflated: tells when the rows are complete.
void PngRowInflated(png_structp png, png_row_infop, png_bytep) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // Records where the input stood when the count of rows reached the total, so PngRead can
    // measure what is read after that point.
    if (++in->rowsInflated == in->rowsToInflate) in->rowsEndAt = in->at;
}

// For an interlaced picture, the rows of the seven Adam7 passes are summed. A pass with no columns
// in this width adds no rows even if it has rows in this height.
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
    // Row pointers into picture.rgba, so png_read_image writes straight into the result.
    std::vector<png_bytep> rows;
    // One RGBA row, w * 4 bytes, reused for each row of the reduced read.
    std::vector<std::uint8_t> line;
    std::vector<std::uint32_t> sums;
    std::uint64_t limit = 0; // the limit a picture over it is named with
};

// Averages d x d blocks of RGBA rows read one at a time: a picture above the pixel limit is
// never whole in memory.
void ReadPngReduced(png_structp png, png_uint_32 w, png_uint_32 h, unsigned d, Picture& picture,
                    PngWork& work) {
    // ReadPng has already checked that each transformed row is w * 4 bytes. A row's pixel x adds
    // to block x / d, and a block is written out after its last row.
    const std::size_t ow = (w + d - 1) / d, oh = (h + d - 1) / d;
    picture.width = static_cast<int>(ow);
    picture.height = static_cast<int>(oh);
    picture.rgba.resize(ow * oh * 4);
    work.line.resize(std::size_t{w} * 4);
    work.sums.assign(ow * 4, 0);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, work.line.data(), nullptr);
        for (std::size_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                work.sums[x / d * 4 + c] += work.line[x * 4 + c];
        // Writes out a block row after every d-th input row and after the last row, which may
        // close a shorter block.
        if ((y + 1) % d != 0 && y + 1 != h) continue;
        // The number of input rows in this block. For example, h=10 with d=4 writes out at y=9,
        // with down = 9 % 4 + 1 = 2.
        const std::uint32_t down = y % d + 1;
        std::uint8_t* out = picture.rgba.data() + std::size_t{y / d} * ow * 4;
        for (std::size_t ox = 0; ox < ow; ++ox) {
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::min<std::size_t>(d, w - ox * d)) * down;
            for (int c = 0; c < 4; ++c)
                out[ox * 4 + c] =
                    static_cast<std::uint8_t>((work.sums[ox * 4 + c] + count / 2) / count);
        }
        // Cleared so the next block row starts from zero.
        std::fill(work.sums.begin(), work.sums.end(), 0u);
    }
}

// Kept apart from DecodePng so that no object with a destructor lives in the frame that
// setjmp marks.
PictureError ReadPng(png_structp png, png_infop info, PngInput& in, const PictureLimits& limits,
                     Picture& picture, PngWork& work) {
    // png_error lands here through PngError. A read past the end of the data is told apart from
    // other damage by in.truncated.
    if (setjmp(png_jmpbuf(png)))
        return in.truncated ? PictureError::Truncated : PictureError::Malformed;
    png_set_read_fn(png, &in, PngRead);
    // The same side cap as Fits, so libpng rejects larger headers itself.
    png_set_user_limits(png, 1u << 20, 1u << 20);
    // Limits how much libpng allocates for any single ancillary chunk.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Clamped so the sizes fit in an int. DecodePng uses them to name the size when the picture is
    // over the limit, even though no pixels were read.
    picture.fullWidth = static_cast<int>(std::min<png_uint_32>(w, 1u << 30));
    picture.fullHeight = static_cast<int>(std::min<png_uint_32>(h, 1u << 30));
    // Above the limit, rows in stored order are reduced as they come; interlaced rows come in
    // passes over the whole picture, which would have to be whole first.
    unsigned reduction = 1;
    if (!Fits(w, h, limits)) {
        // DecodePng uses work.limit as the limit named in the message.
        work.limit = interlaced ? limits.maxPixels : FullLimit(limits);
        if (std::uint64_t{w} * h > work.limit) return PictureError::OverLimit;
        reduction = ChooseReduction(w, h, limits);
        if (reduction == 0) return PictureError::OverLimit;
    }
    // Together these transforms make every PNG 8-bit RGBA: palette, grey and low bit depths are
    // expanded, 16-bit samples are scaled down, grey becomes RGB, and an opaque alpha is added
    // where none is stored.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Makes libpng call PngRowInflated after each row it inflates, for the surplus check in
    // PngRead.
    png_set_read_user_transform_fn(png, PngRowInflated);
    in.rowsToInflate = RowsWithData(w, h, interlaced);
    png_read_update_info(png, info);
    // Any other row size means the transforms did not yield four bytes per pixel.
    if (png_get_rowbytes(png, info) != std::size_t{w} * 4) return PictureError::Unsupported;
    if (reduction > 1) {
        ReadPngReduced(png, w, h, reduction, picture, work);
        return PictureError::None;
    }
    picture.width = static_cast<int>(w);
    picture.height = static_cast<int>(h);
    picture.rgba.resize(std::size_t{w} * h * 4);
    work.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        work.rows[y] = picture.rgba.data() + std::size_t{y} * w * 4;
    // png_read_image runs every pass itself, including the passes of an interlaced picture.
    png_read_image(png, work.rows.data());
    return PictureError::None;
}

PictureResult DecodePng(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    PngInput in{data, size};
    // &in is the error pointer, so PngError can store the message where DecodePng reads it.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, PngError, PngWarning);
    if (!png) return PictureFailure(PictureError::OutOfMemory);
    png_infop info = png_create_info_struct(png);
    PictureResult result;
    PngWork work;
    work.limit = limits.maxPixels;
    // Stays OutOfMemory when the info struct could not be created and ReadPng never runs.
    PictureError error = PictureError::OutOfMemory;
    // A std::bad_alloc from the vectors in ReadPng is reported as OutOfMemory rather than
    // escaping.
    try {
        if (info) error = ReadPng(png, info, in, limits, result.picture, work);
    } catch (const std::bad_alloc&) {
        error = PictureError::OutOfMemory;
    }
    // Frees libpng's structures on every path, including after a longjmp.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    // Names the size read from the header together with the limit that ReadPng applied.
    if (error == PictureError::OverLimit)
        return OverLimit(static_cast<std::uint64_t>(result.picture.fullWidth),
                         static_cast<std::uint64_t>(result.picture.fullHeight), work.limit);
    if (error == PictureError::Malformed && in.message[0])
        return PictureFailure(error, std::string("damaged PNG: ") + in.message);
    if (error == PictureError::Truncated) return PictureFailure(error);
    if (error != PictureError::None) return PictureFailure(error);
    return result;
}

// ---- JPEG ----

// More scans than any encoder writes: a file that repeats scans makes the decoder go over the
// whole picture once for each.
constexpr int kMaxJpegScans = 64;

// manager must stay the first member: the handlers cast cinfo->err, which points at manager, back
// to the whole JpegErrors.
struct JpegErrors {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    // The kind of failure reported when ReadJpeg's setjmp returns. It is set by JpegStop before
    // each jump.
    PictureError error = PictureError::Malformed;
    char message[JMSG_LENGTH_MAX] = {};
};

// Jumps to the setjmp in ReadJpeg; libjpeg's state is then cleaned up by jpeg_destroy_decompress
// in DecodeJpeg.
[[noreturn]] void JpegStop(j_common_ptr cinfo, PictureError error) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    errors->error = error;
    std::longjmp(errors->jump, 1);
}

// Replaces libjpeg's error_exit, which must not return; the message is kept for DecodeJpeg's text.
void JpegFatal(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    // The coefficients of a progressive picture did not fit the memory limit.
    JpegStop(cinfo, cinfo->err->msg_code == JERR_NO_BACKING_STORE ? PictureError::OverLimit
                                                                  : PictureError::Malformed);
}

// libjpeg goes on after these warnings and fills what it could not decode with grey: damage,
// which the portrait maker refuses rather than make a face of the guess.
void JpegMessage(j_common_ptr cinfo, int level) {
    // Non-negative levels are trace and information messages; only warnings, which are negative,
    // are looked at.
    if (level >= 0) return;
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    switch (cinfo->err->msg_code) {
    // The data ends early, or a marker turns up inside the compressed data: both are reported as
    // Truncated. JpegStop does not return, so no case falls into the next one.
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
        JpegStop(cinfo, PictureError::Truncated);
    case JWRN_HUFF_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        cinfo->err->format_message(cinfo, errors->message);
        JpegStop(cinfo, PictureError::Malformed);
    default:
        break; // extraneous bytes before a marker and the like: the picture is whole
    }
}

void JpegProgress(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // Counts the scans read so far; the check runs whenever libjpeg reports progress.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
        JpegStop(cinfo, PictureError::Malformed);
    }
}

PictureError ReadJpeg(jpeg_decompress_struct& cinfo, JpegErrors& errors, const std::uint8_t* data,
                      std::size_t size, const PictureLimits& limits, Picture& picture) {
    // Every libjpeg error comes back here with the kind JpegStop recorded.
    if (setjmp(errors.jump)) return errors.error;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &errors.progress;
    // Capped at 2^30 so the value fits in a long. A progressive picture whose coefficients need
    // more than this fails with JERR_NO_BACKING_STORE, which JpegFatal reports as OverLimit.
    cinfo.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(limits.maxBytes, 1u << 30));
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    picture.fullWidth = static_cast<int>(cinfo.image_width);
    picture.fullHeight = static_cast<int>(cinfo.image_height);
    // The pixel limit is for what is decoded: a large photo is decoded at a reduced scale.
    const std::uint64_t w = cinfo.image_width, h = cinfo.image_height;
    const unsigned reduction = ChooseReduction(w, h, limits);
    // Even though libjpeg reduces while it decodes, a picture with more pixels than FullLimit is
    // refused.
    if (w == 0 || h == 0 || w * h > FullLimit(limits) || reduction == 0)
        return PictureError::OverLimit;
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
        return PictureError::Unsupported;
    // A libjpeg-turbo output format that writes four bytes a pixel, with alpha set to 255.
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.scale_num = 1;
    // libjpeg scales by 1/reduction inside its inverse DCT, so the full picture is never held in
    // memory.
    cinfo.scale_denom = reduction;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const std::size_t ow = cinfo.output_width, oh = cinfo.output_height;
    picture.width = static_cast<int>(ow);
    picture.height = static_cast<int>(oh);
    picture.rgba.resize(ow * oh * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.rgba.data() + std::size_t{cinfo.output_scanline} * ow * 4;
        // A call that yields no row is taken as the data ending early.
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return PictureError::Truncated;
    }
    jpeg_finish_decompress(&cinfo);
    return PictureError::None;
}

PictureResult DecodeJpeg(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    // cinfo is zeroed, and err is set before jpeg_create_decompress, which ReadJpeg calls.
    jpeg_decompress_struct cinfo{};
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFatal;
    errors.manager.emit_message = JpegMessage;
    errors.progress = {};
    errors.progress.progress_monitor = JpegProgress;
    PictureResult result;
    PictureError error;
    try {
        error = ReadJpeg(cinfo, errors, data, size, limits, result.picture);
    } catch (const std::bad_alloc&) {
        error = PictureError::OutOfMemory;
    }
    jpeg_destroy_decompress(&cinfo);
    const Picture& full = result.picture;
    // A message is present only when JpegFatal reported a lack of memory. The size check in
    // ReadJpeg returns OverLimit with the message still empty, and is named by its pixels below.
    if (error == PictureError::OverLimit && errors.message[0])
        return PictureFailure(error, "a progressive JPEG this large needs more than " +
                                         std::to_string(limits.maxBytes >> 20) + " MB to decode");
    if (error == PictureError::OverLimit)
        return OverLimit(static_cast<std::uint64_t>(full.fullWidth),
                         static_cast<std::uint64_t>(full.fullHeight), FullLimit(limits));
    if (error == PictureError::Malformed && errors.message[0])
        return PictureFailure(error, std::string("damaged JPEG: ") + errors.message);
    if (error != PictureError::None) return PictureFailure(error);
    return result;
}

// ---- WebP ----

PictureResult WebpFailure(VP8StatusCode status) {
    // Only running out of data, memory and support are told apart; every other status is reported
    // as damage.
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

PictureResult DecodeWebp(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return PictureFailure(PictureError::Unsupported);
    // Reads only the header: size, alpha and animation.
    VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
    if (status != VP8_STATUS_OK) return WebpFailure(status);
    if (config.input.has_animation)
        return PictureFailure(PictureError::Unsupported,
                              "an animated WebP, which this program does not read");
    const std::uint64_t w = static_cast<std::uint64_t>(config.input.width);
    const std::uint64_t h = static_cast<std::uint64_t>(config.input.height);
    // libwebp's scaler averages while it decodes, a row at a time.
    const unsigned reduction = ChooseReduction(w, h, limits);
    if (w == 0 || h == 0 || w * h > FullLimit(limits) || reduction == 0)
        return OverLimit(w, h, FullLimit(limits));
    PictureResult result;
    Picture& p = result.picture;
    p.fullWidth = static_cast<int>(w);
    p.fullHeight = static_cast<int>(h);
    // Rounded up, the same as ChooseReduction. For example, 4001 pixels at reduction 2 give 2001.
    p.width = static_cast<int>((w + reduction - 1) / reduction);
    p.height = static_cast<int>((h + reduction - 1) / reduction);
    // libwebp's scaler is asked for exactly the size that p.rgba is allocated for.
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
    // libwebp writes into p.rgba itself. With external memory, WebPFreeDecBuffer leaves that
    // buffer alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = p.rgba.data();
    config.output.u.RGBA.stride = p.width * 4;
    config.output.u.RGBA.size = p.rgba.size();
    status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return WebpFailure(status);
    return result;
}

// ---- HEIC ----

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

// A lack of data is reported as Truncated without any text; any other invalid input keeps
// libheif's message.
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
    // The data is read without being copied, so it must stay valid until context is freed.
    context.reset(heif_context_alloc());
    // A failed allocation is turned into a heif_error, so the caller handles it like any other
    // libheif error.
    if (!context) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    heif_error error =
        heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    if (error.code != heif_error_Ok) return error;
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    // The handle is taken even when the call fails, so whatever libheif returned is released with
    // the context.
    handle.reset(primary);
    return error;
}

PictureResult DecodeHeic(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    HeifContext context;
    HeifHandle handle;
    heif_error error = OpenHeif(data, size, context, handle);
    if (error.code != heif_error_Ok) return HeifFailure(error);
    // The size after the file's turn and mirror, which libheif applies.
    const int iw = heif_image_handle_get_width(handle.get());
    const int ih = heif_image_handle_get_height(handle.get());
    // A negative size becomes 0, which the check below reports as having no pixels.
    const std::uint64_t w = static_cast<std::uint64_t>(std::max(iw, 0));
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(ih, 0));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const unsigned channels = alpha ? 4 : 3;
    // libheif decodes the whole picture, then the interleaved pixels are reduced. At its peak it
    // holds about 9 bytes a pixel (a 48-megapixel photo took 435 MB here): tiles being decoded,
    // the colour planes and the RGB pixels.
    const unsigned reduction = ChooseReduction(w, h, limits);
    constexpr std::uint64_t kHeifPeakBytesPerPixel = 9;
    // maxBytes divided by 9 bytes a pixel, rounded down to whole millions. For example,
    // 536,870,912 bytes / 9 = 59,652,323, giving 59,000,000 pixels.
    const std::uint64_t wholeLimit = std::min(
        FullLimit(limits), limits.maxBytes / kHeifPeakBytesPerPixel / 1'000'000 * 1'000'000);
    if (w == 0 || h == 0 || w * h > wholeLimit || reduction == 0)
        return OverLimit(w, h, wholeLimit);
    heif_image* decoded = nullptr;
    // Decodes the whole picture at full size, interleaved RGB or RGBA; any reduction comes
    // afterwards in BoxReduce.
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
    // The decoded plane must be no larger than the handle claimed, and each stride must hold a
    // full row of pixels.
    if (!plane || dw <= 0 || dh <= 0 || std::uint64_t(dw) * std::uint64_t(dh) > w * h ||
        stride < dw * static_cast<int>(channels))
        return PictureFailure(PictureError::Malformed, "damaged HEIC");
    PictureResult result;
    Picture& p = result.picture;
    try {
        // With a reduction of 1, this only copies the pixels into RGBA.
        BoxReduce(plane, static_cast<std::size_t>(stride), static_cast<int>(channels), dw, dh,
                  reduction, p);
    } catch (const std::bad_alloc&) {
        return PictureFailure(PictureError::OutOfMemory);
    }
    // The full size is taken from what was decoded, not from the handle.
    p.fullWidth = dw;
    p.fullHeight = dh;
    return result;
}

// ---- GIF ----

struct GifInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// At the end of the data it returns fewer bytes than asked. The failure that follows is then
// reported as Truncated by DecodeGif, because at has reached size.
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
        return PictureFailure(PictureError::Malformed,
                              std::string("damaged GIF: ") + GifErrorString(error));
    // If the reader has used all the data, the failure is taken as the data ending early and gets
    // no text; otherwise giflib's error is named.
    auto failed = [&] {
        const bool ended = in.at >= in.size;
        return PictureFailure(ended ? PictureError::Truncated : PictureError::Malformed,
                              ended ? std::string()
                                    : std::string("damaged GIF: ") + GifErrorString(gif->Error));
    };
    // Taken from the last graphics control extension before the image; it stays
    // NO_TRANSPARENT_COLOR when there is none.
    int transparent = NO_TRANSPARENT_COLOR;
    // Only the first image is decoded; the loop always returns once it has read one.
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return failed();
        if (record == TERMINATE_RECORD_TYPE)
            return PictureFailure(PictureError::Malformed, "the GIF holds no picture");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return failed();
            // block[0] is the length of the sub-block, and a graphics control block needs four
            // bytes after it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The remaining sub-blocks are read and dropped so that giflib reaches the next
            // record.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return failed();
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return failed();
        const GifImageDesc& desc = gif->Image;
        // A side of 0 or less reaches OverLimit as 0 and is reported as Malformed.
        if (desc.Width <= 0 || desc.Height <= 0 || !Fits(desc.Width, desc.Height, limits))
            return OverLimit(std::max(desc.Width, 0), std::max(desc.Height, 0), limits);
        // The image's own colour table takes precedence over the screen's global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return PictureFailure(PictureError::Malformed, "the GIF has no colour table");
        const std::size_t w = desc.Width, h = desc.Height;
        std::vector<GifPixelType> indices(w * h);
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every
        // 4th from 2, every 2nd from 1.
        static constexpr std::size_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const std::size_t start = desc.Interlace ? kStart[pass] : 0;
            const std::size_t step = desc.Interlace ? kStep[pass] : 1;
            // Each line goes to its place in display order, so an interlaced picture comes out
            // upright.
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
            // An index beyond the table's colours leaves that pixel's RGB at the 0 that resize
            // set; only its alpha is written.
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

// Reads the boxes and the primary image's size without decoding any pixels. Returns false on any
// error, leaving width and height unchanged.
bool HeicSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
              std::uint64_t& height) {
    HeifContext context;
    HeifHandle handle;
    if (OpenHeif(data, size, context, handle).code != heif_error_Ok) return false;
    width = static_cast<std::uint64_t>(std::max(heif_image_handle_get_width(handle.get()), 0));
    height = static_cast<std::uint64_t>(std::max(heif_image_handle_get_height(handle.get()), 0));
    return true;
}

PictureResult DecodePicture(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                            const PictureFacts& facts) {
    if (size == 0) return PictureFailure(PictureError::Empty);
    // The file's size is checked against maxBytes before any decoder runs.
    if (size > limits.maxBytes)
        return PictureFailure(PictureError::OverLimit, "the file is larger than " +
                                                           std::to_string(limits.maxBytes >> 20) +
                                                           " MB");
    const PictureKind kind = facts.kind;
    // A claim above the limit is named as such before the data is looked at, by the decoders
    // that cannot reduce.
    const std::uint64_t w = facts.width, h = facts.height;
    // GIF and BMP are refused on their claimed size because they cannot reduce. A zero side falls
    // through to the decoder, which reports it.
    if ((kind == PictureKind::Gif || kind == PictureKind::Bmp) && facts.sized &&
        !Fits(w, h, limits) && w > 0 && h > 0)
        return OverLimit(w, h, limits);
    // PNG is measured against FullLimit, because ReadPng can reduce rows as they come in.
    if (kind == PictureKind::Png && facts.sized && w * h > FullLimit(limits))
        return OverLimit(w, h, FullLimit(limits));
    // When the facts already found something missing, its damage is reported before any decoder
    // runs.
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
    // Reached only for PictureKind::None, since every other kind returns from the switch.
    return PictureFailure(PictureError::Unknown);
}

} // namespace platform
