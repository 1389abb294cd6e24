// JPEG through libjpeg-turbo: reduced in the DCT as the caller chose, damage that libjpeg only
// warns of refused, a bound on the scans a file may make it decode, and the coefficients of a
// large progressive picture kept compactly so that its reduced decode fits the memory bound.
#include "platform/decoders/decoders.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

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

// ---- Coefficients kept compactly ----

// A progressive (or any multi-scan) JPEG is decoded from a buffer of every DCT coefficient of the
// full picture, 2 bytes a coefficient whatever the scale: 6 bytes a pixel for 4:4:4, so a 48 MP
// photo needs 288 MB before anything is reduced. Decoded reduced, the inverse DCT reads only some
// coefficients of each block (1 of 64 at an eighth), so a block is stored as which of its 64
// coefficients are non-zero (the refinement scans go by that) and the non-zero values of those
// it reads, a row of blocks at a time. libjpeg's memory manager is asked for these arrays
// through its public hooks; they are served from here instead, within a byte budget.

struct CompactArray {
    JDIMENSION blocksPerRow = 0, rows = 0, maxAccess = 0;
    std::array<std::uint8_t, DCTSIZE2> kept{}; // natural-order indices the inverse DCT reads
    int keptCount = 0;
    std::uint8_t** rowData = nullptr; // per row of blocks, null while it is all zeros
    std::uint32_t* rowBytes = nullptr;
    JBLOCKROW window = nullptr; // maxAccess rows of whole blocks, handed to libjpeg
    JBLOCKARRAY rowPointers = nullptr;
    JDIMENSION windowStart = 0, windowRows = 0;
    bool dirty = false;
};

struct CompactCoefficients {
    // One array per component at most.
    std::array<CompactArray, MAX_COMPONENTS> arrays;
    int count = 0;
    std::uint64_t budget = 0; // bytes the arrays may take
    std::uint64_t used = 0;
    std::uint8_t* scratch = nullptr; // one row's blocks at their largest
    void (*realize)(j_common_ptr) = nullptr;

    CompactCoefficients() = default;
    CompactCoefficients(const CompactCoefficients&) = delete;
    CompactCoefficients& operator=(const CompactCoefficients&) = delete;
    ~CompactCoefficients() {
        for (int i = 0; i < count; ++i) {
            CompactArray& a = arrays[i];
            if (a.rowData)
                for (JDIMENSION r = 0; r < a.rows; ++r)
                    std::free(a.rowData[r]);
            std::free(a.rowData);
            std::free(a.rowBytes);
            std::free(a.window);
            std::free(a.rowPointers);
        }
        std::free(scratch);
    }
};

// The coefficients an inverse DCT of size x size points reads: libjpeg's 4 x 4 skips row and
// column 4, its 2 x 2 rows and columns 2, 4 and 6, its 1 x 1 all but the DC.
void Keep(CompactArray& a, int size) {
    const auto used = [size](int k) {
        return k == 0 || size >= DCTSIZE || (size == 4 && k != 4) || (size == 2 && k % 2 == 1);
    };
    a.keptCount = 0;
    for (int row = 0; row < DCTSIZE; ++row)
        for (int column = 0; column < DCTSIZE; ++column)
            if (used(row) && used(column))
                a.kept[a.keptCount++] = static_cast<std::uint8_t>(row * DCTSIZE + column);
}

std::size_t LargestBlock(const CompactArray& a) {
    return 8 + 2 * static_cast<std::size_t>(a.keptCount);
}

// Any non-zero value: what a refinement scan adds to a coefficient the output never reads.
constexpr JCOEF kUnreadNonZero = 1 << 14;

CompactCoefficients& CompactOf(j_common_ptr cinfo) {
    return *static_cast<CompactCoefficients*>(cinfo->client_data);
}

[[noreturn]] void CompactOverBudget(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(errors->message, sizeof errors->message, "coefficients above the limit");
    JpegStop(cinfo, PictureError::OverLimit);
}

// One block from in, which it moves past.
void Expand(const CompactArray& c, const std::uint8_t*& in, JCOEF* block, bool writable) {
    std::uint64_t mask = 0;
    std::memcpy(&mask, in, 8);
    in += 8;
    std::memset(block, 0, sizeof(JBLOCK));
    if (writable)
        for (std::uint64_t m = mask; m; m &= m - 1)
            block[__builtin_ctzll(m)] = kUnreadNonZero;
    for (int i = 0; i < c.keptCount; ++i)
        if (mask >> c.kept[i] & 1) {
            JCOEF v;
            std::memcpy(&v, in, 2);
            in += 2;
            block[c.kept[i]] = v;
        }
}

std::uint8_t* Compact(const CompactArray& c, const JCOEF* block, std::uint8_t* out) {
    std::uint64_t mask = 0;
    for (int k = 0; k < DCTSIZE2; ++k)
        mask |= std::uint64_t{block[k] != 0} << k;
    std::memcpy(out, &mask, 8);
    out += 8;
    for (int i = 0; i < c.keptCount; ++i)
        if (block[c.kept[i]] != 0) {
            std::memcpy(out, &block[c.kept[i]], 2);
            out += 2;
        }
    return out;
}

jvirt_barray_ptr CompactRequest(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow,
                                JDIMENSION rows, JDIMENSION maxAccess) {
    CompactCoefficients& c = CompactOf(cinfo);
    if (c.count >= reinterpret_cast<j_decompress_ptr>(cinfo)->num_components ||
        c.count == MAX_COMPONENTS || blocksPerRow == 0 || rows == 0 || maxAccess == 0)
        JpegStop(cinfo, PictureError::Malformed);
    // One array per component, in their order; each read at its own scale (4:2:0's colour
    // at twice the scale of its brightness).
    const jpeg_component_info& component =
        reinterpret_cast<j_decompress_ptr>(cinfo)->comp_info[c.count];
    CompactArray& a = c.arrays[c.count++];
    Keep(a, component.DCT_scaled_size);
    a.blocksPerRow = blocksPerRow;
    a.rows = rows;
    a.maxAccess = std::min(maxAccess, rows);
    return reinterpret_cast<jvirt_barray_ptr>(&a);
}

void CompactRealize(j_common_ptr cinfo) {
    CompactCoefficients& c = CompactOf(cinfo);
    c.realize(cinfo); // any arrays of samples
    std::size_t widest = 0;
    for (int i = 0; i < c.count; ++i) {
        const CompactArray& a = c.arrays[i];
        widest = std::max(widest, a.blocksPerRow * LargestBlock(a));
        c.used += std::uint64_t{a.maxAccess} * a.blocksPerRow * sizeof(JBLOCK) +
                  std::uint64_t{a.rows} * (sizeof(std::uint8_t*) + sizeof(std::uint32_t));
    }
    if (c.used > c.budget) CompactOverBudget(cinfo);
    c.scratch = static_cast<std::uint8_t*>(std::malloc(widest));
    if (!c.scratch) JpegStop(cinfo, PictureError::OutOfMemory);
    for (int i = 0; i < c.count; ++i) {
        CompactArray& a = c.arrays[i];
        a.rowData = static_cast<std::uint8_t**>(std::calloc(a.rows, sizeof(std::uint8_t*)));
        a.rowBytes = static_cast<std::uint32_t*>(std::calloc(a.rows, sizeof(std::uint32_t)));
        a.window = static_cast<JBLOCKROW>(
            std::malloc(std::size_t{a.maxAccess} * a.blocksPerRow * sizeof(JBLOCK)));
        a.rowPointers = static_cast<JBLOCKARRAY>(std::malloc(a.maxAccess * sizeof(JBLOCKROW)));
        if (!a.rowData || !a.rowBytes || !a.window || !a.rowPointers)
            JpegStop(cinfo, PictureError::OutOfMemory);
        for (JDIMENSION r = 0; r < a.maxAccess; ++r)
            a.rowPointers[r] = a.window + std::size_t{r} * a.blocksPerRow;
    }
}

// The window's rows back into the store, each at its new size.
void CompactWriteBack(j_common_ptr cinfo, CompactCoefficients& c, CompactArray& a) {
    for (JDIMENSION r = 0; r < a.windowRows; ++r) {
        std::uint8_t* end = c.scratch;
        for (JDIMENSION b = 0; b < a.blocksPerRow; ++b)
            end = Compact(a, a.window[std::size_t{r} * a.blocksPerRow + b], end);
        const auto bytes = static_cast<std::uint32_t>(end - c.scratch);
        const JDIMENSION row = a.windowStart + r;
        c.used = c.used - a.rowBytes[row] + bytes;
        if (c.used > c.budget) CompactOverBudget(cinfo);
        if (bytes != a.rowBytes[row]) {
            void* moved = std::realloc(a.rowData[row], bytes);
            if (!moved) JpegStop(cinfo, PictureError::OutOfMemory);
            a.rowData[row] = static_cast<std::uint8_t*>(moved);
            a.rowBytes[row] = bytes;
        }
        std::memcpy(a.rowData[row], c.scratch, bytes);
    }
    a.dirty = false;
}

JBLOCKARRAY CompactAccess(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION start,
                          JDIMENSION rows, boolean writable) {
    CompactCoefficients& c = CompactOf(cinfo);
    CompactArray& a = *reinterpret_cast<CompactArray*>(handle);
    if (rows > a.maxAccess || start > a.rows || rows > a.rows - start || !a.rowData)
        JpegStop(cinfo, PictureError::Malformed);
    if (a.dirty) CompactWriteBack(cinfo, c, a);
    for (JDIMENSION r = 0; r < rows; ++r) {
        JBLOCKROW blocks = a.window + std::size_t{r} * a.blocksPerRow;
        const std::uint8_t* in = a.rowData[start + r];
        if (!in) {
            std::memset(blocks, 0, std::size_t{a.blocksPerRow} * sizeof(JBLOCK));
            continue;
        }
        for (JDIMENSION b = 0; b < a.blocksPerRow; ++b)
            Expand(a, in, blocks[b], writable);
    }
    a.windowStart = start;
    a.windowRows = rows;
    a.dirty = writable;
    return a.rowPointers;
}

// Bytes of libjpeg's own coefficient buffer for the picture, whole.
std::uint64_t WholeCoefficientBytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const std::uint64_t across = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor *
                                     static_cast<std::uint64_t>(c.h_samp_factor);
        const std::uint64_t down = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor *
                                   static_cast<std::uint64_t>(c.v_samp_factor);
        bytes += across * down * sizeof(JBLOCK);
    }
    return bytes;
}

PictureError ReadJpeg(jpeg_decompress_struct& cinfo, JpegErrors& errors, const std::uint8_t* data,
                      std::size_t size, const PictureLimits& limits, Picture& picture,
                      CompactCoefficients& compact) {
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
    // A multi-scan picture whose whole coefficients would not fit keeps only what its reduced
    // decode reads. Block smoothing, which reads more, only ever applies to a picture whose
    // scans stop early, which is refused anyway.
    const std::uint64_t outputBytes =
        (w + reduction - 1) / reduction * ((h + reduction - 1) / reduction) * 4;
    if (jpeg_has_multiple_scans(&cinfo) && reduction > 1 && outputBytes < limits.maxBytes &&
        WholeCoefficientBytes(cinfo) > limits.maxBytes - outputBytes) {
        compact.budget = limits.maxBytes - outputBytes;
        compact.realize = cinfo.mem->realize_virt_arrays;
        cinfo.client_data = &compact;
        cinfo.mem->request_virt_barray = CompactRequest;
        cinfo.mem->realize_virt_arrays = CompactRealize;
        cinfo.mem->access_virt_barray = CompactAccess;
        cinfo.do_block_smoothing = FALSE;
    }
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
    CompactCoefficients compact;
    try {
        error = ReadJpeg(cinfo, errors, data, size, limits, result.picture, compact);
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
