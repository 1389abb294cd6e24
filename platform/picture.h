// Picture decoding for the portrait maker: the bytes of a PNG, JPEG, GIF or BMP file in, RGBA
// pixels out, with limits checked before anything is allocated.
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
    // Largest picture accepted, in pixels at full size, and largest working memory in bytes.
    std::uint64_t maxPixels = 50'000'000;
    std::uint64_t maxBytes = 256u << 20;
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
enum class PictureKind { None, Png, Jpeg, Gif, Bmp };
PictureKind SniffPicture(const std::uint8_t* data, std::size_t size);

// The width and height a picture's header claims, read without decoding; false when the header
// cannot be found. Lets a decoder refuse a picture over the limits before it starts.
bool ClaimedSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
                 std::uint64_t& height);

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
