// Picture decoding for the portrait maker: the bytes of a PNG, JPEG, GIF, BMP, WebP or HEIC file
// in, RGBA pixels out, with limits checked before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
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

struct PictureLimits {
    // Largest picture decoded, in pixels, and largest working memory in bytes.
    std::uint64_t maxPixels = 50'000'000;
    std::uint64_t maxBytes = 256u << 20;
    // Largest picture at full size that a decoder able to reduce while it reads (JPEG's DCT
    // scaling, WebP's scaler, a box reduction of HEIC) may take, keeping what it decodes within
    // maxPixels; other decoders refuse anything above maxPixels.
    std::uint64_t maxFullPixels = 0;
    // A decoder that can reduce while decoding (JPEG's DCT scaling) may shrink the picture by
    // up to maxReduction (1, 2, 4 or 8) as long as its shorter side stays at least
    // minShorterSide pixels.
    unsigned maxReduction = 1;
    unsigned minShorterSide = 0;
};

struct Picture {
    int width = 0; // of the decoded, upright pixels
    int height = 0;
    // The upright picture's size before any reduction while decoding; coordinates given in
    // the full picture are scaled by width / fullWidth.
    int fullWidth = 0;
    int fullHeight = 0;
    std::vector<std::uint8_t> rgba; // width x height x 4, rows top to bottom, straight alpha
};

struct PictureResult {
    Picture picture;
    PictureError error = PictureError::None;
    std::string text; // what is wrong, for a person; empty on success
    bool ok() const { return error == PictureError::None; }
};

// The kind of a picture file from its first bytes; the decoders below read these.
enum class PictureKind { None, Png, Jpeg, Gif, Bmp, Webp, Heic };
PictureKind SniffPicture(const std::uint8_t* data, std::size_t size);
const char* PictureKindName(PictureKind kind); // "PNG", "JPEG", ...

// The width and height a picture's header claims, read without decoding; false when the header
// cannot be found. Lets a decoder refuse a picture over the limits before it starts.
bool ClaimedSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
                 std::uint64_t& height);

// The upright size in a HEIF file's boxes; false where the platform does not read HEIF.
bool HeicSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
              std::uint64_t& height);

// Why a picture's header cannot be right or claims more pixels than its data can hold, or null:
// a BMP of negative width or whose rows reach past the end of the file, PNG image data too short
// to inflate to its rows. Read before decoding, so
// that a few bytes never make a decoder allocate and fill a large picture.
// error, when given, gets Malformed or Truncated.
const char* ClaimedDataMissing(const std::uint8_t* data, std::size_t size,
                               PictureError* error = nullptr);

// What `pomaro-cli info` tells of a photo, from its header without decoding the pixels.
struct PictureInfo {
    PictureKind kind = PictureKind::None;
    std::uint64_t width = 0, height = 0; // upright
    int orientation = 1;                 // the EXIF orientation tag, 1 to 8
};
bool DescribePicture(const std::uint8_t* data, std::size_t size, PictureInfo& info);

// Decodes a picture of one of the kinds above, applying a JPEG's EXIF orientation.
PictureResult DecodePicture(const std::uint8_t* data, std::size_t size,
                            const PictureLimits& limits);

// EXIF orientation (1 to 8) stored in a JPEG's APP1 segment; 1 when there is none or it
// cannot be read. Reads only within data.
int JpegOrientation(const std::uint8_t* data, std::size_t size);

// Turns width x height RGBA pixels as stored into the upright picture for an EXIF orientation;
// width and height are swapped for orientations 5 to 8.
void ApplyOrientation(int orientation, std::vector<std::uint8_t>& rgba, int& width, int& height);

const char* PictureErrorText(PictureError error);

} // namespace platform
