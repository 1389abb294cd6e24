// Picture decoding with the picture libraries for the portrait maker: the bytes of a PNG, JPEG,
// GIF, BMP, WebP or HEIC file in, RGBA pixels out, with limits checked before anything is
// allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class PictureError {
    None,
    Empty,       // no bytes at all
    Unknown,     // not a kind of picture this decoder reads
    Truncated,   // the data ends early
    Malformed,   // a field or a structure that cannot be right
    Unsupported, // a valid file of a variant the decoder does not read
    OverLimit,   // larger than the pixel or byte limit
    OutOfMemory,
};

// How far a decoder that can reduce while it reads shrinks a picture of width x height
// full-size pixels: 1, 2, 4 or 8, or 0 when no reduction brings it within the limits. The caller's
// choice (the portrait maker's policy); the decoders only carry it out.
using ReductionChoice = std::function<unsigned(std::uint64_t width, std::uint64_t height)>;

struct PictureLimits {
    // Largest picture decoded, in pixels, and largest working memory in bytes.
    std::uint64_t maxPixels = 50'000'000;
    std::uint64_t maxBytes = 256u << 20;
    // Largest file.
    std::uint64_t maxFileBytes = 256u << 20;
    // Largest picture at full size that a decoder able to reduce while it reads (JPEG's DCT
    // scaling, WebP's scaler, a box reduction of PNG rows and of HEIC planes) may take, keeping
    // what it decodes within maxPixels; other decoders refuse anything above maxPixels.
    std::uint64_t maxFullPixels = 0;
    // Empty: decode at full size.
    ReductionChoice reduction;
};

// Whether a picture of width x height pixels may be decoded whole within the limits: sides of at
// most 2^20, maxPixels and 4 bytes a pixel within maxBytes.
bool PictureFits(std::uint64_t width, std::uint64_t height, const PictureLimits& limits);

struct Picture {
    int width = 0; // of the decoded, upright pixels
    int height = 0;
    // The upright picture's size before any reduction while decoding; coordinates given in
    // the full picture are scaled by width / fullWidth.
    int fullWidth = 0;
    int fullHeight = 0;
    std::vector<std::uint8_t> rgba; // width x height x 4, rows top to bottom, straight alpha
    // The EXIF orientation (1 to 8) a codec reported and left for the caller to apply.
    int orientation = 1;
};

struct PictureResult {
    Picture picture;
    PictureError error = PictureError::None;
    std::string text; // what is wrong, for a person; empty on success
    bool ok() const { return error == PictureError::None; }
};

// The kinds of picture the system's decoders read.
enum class PictureKind { None, Png, Jpeg, Gif, Bmp, Webp, Heic };

// What the picture's bytes say before decoding, read by the format layer
// (imageio::ReadPictureFacts): the decoders check the bytes against it before they start, so
// that a few bytes never make them allocate and fill a large picture.
struct PictureFacts {
    PictureKind kind = PictureKind::None;
    bool sized = false; // the header's claimed size was found (never for HEIC)
    std::uint64_t width = 0, height = 0;
    // Why the header cannot be right or claims more than its data holds, or null; damage is
    // then Malformed or Truncated.
    const char* missing = nullptr;
    PictureError damage = PictureError::None;
    int orientation = 1;    // a JPEG's EXIF orientation, 1 to 8
    bool endsEarly = false; // a JPEG whose data stops before its end-of-image marker
};

// The upright size in a HEIF file's boxes, as libheif reads them; false where it cannot (or the
// build has no libheif).
bool HeicSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
              std::uint64_t& height);

// Decodes a picture of one of the kinds above with the picture libraries, the same on both
// builds: the pixels as stored, but for the orientation a codec applies or reports itself
// (HEIC's). A JPEG's EXIF orientation is in facts, for the caller to apply.
PictureResult DecodePicture(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                            const PictureFacts& facts);

const char* PictureErrorText(PictureError error);

// A failed result: error, with text or else PictureErrorText's words for it.
PictureResult PictureFailure(PictureError error, std::string text = {});

} // namespace platform
