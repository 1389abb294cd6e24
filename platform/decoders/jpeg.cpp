// JPEG through libjpeg-turbo: reduced in the DCT as the caller chose, damage that libjpeg only
// warns of refused, and a bound on the scans a file may make it decode.
#include "platform/decoders/decoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>

#include <cstddef>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace platform::decoders {

namespace {

// More scans than any encoder writes: a file that repeats scans makes the decoder go over the
// whole picture once for each.
constexpr int kMaxJpegScans = 64;

struct JpegErrors {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    PictureError error = PictureError::Malformed;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void JpegStop(j_common_ptr cinfo, PictureError error) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    errors->error = error;
    std::longjmp(errors->jump, 1);
}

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
    if (level >= 0) return;
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    switch (cinfo->err->msg_code) {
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
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
        JpegStop(cinfo, PictureError::Malformed);
    }
}

PictureError ReadJpeg(jpeg_decompress_struct& cinfo, JpegErrors& errors, const std::uint8_t* data,
                      std::size_t size, const PictureLimits& limits, Picture& picture) {
    if (setjmp(errors.jump)) return errors.error;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &errors.progress;
    cinfo.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(limits.maxBytes, 1u << 30));
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    picture.fullWidth = static_cast<int>(cinfo.image_width);
    picture.fullHeight = static_cast<int>(cinfo.image_height);
    // The pixel limit is for what is decoded: a large photo is decoded at a reduced scale.
    const std::uint64_t w = cinfo.image_width, h = cinfo.image_height;
    const unsigned reduction = ReductionFor(w, h, limits);
    if (w == 0 || h == 0 || w * h > FullLimit(limits) || reduction == 0)
        return PictureError::OverLimit;
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
        return PictureError::Unsupported;
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = reduction;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const std::size_t ow = cinfo.output_width, oh = cinfo.output_height;
    picture.width = static_cast<int>(ow);
    picture.height = static_cast<int>(oh);
    picture.rgba.resize(ow * oh * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.rgba.data() + std::size_t{cinfo.output_scanline} * ow * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return PictureError::Truncated;
    }
    jpeg_finish_decompress(&cinfo);
    return PictureError::None;
}

} // namespace

PictureResult DecodeJpeg(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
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

} // namespace platform::decoders
