// What the bytes of a photo (PNG, JPEG, GIF, BMP, WebP, HEIC) say before any decoder sees them:
// its kind, the size its header claims, damage the header shows, a JPEG's EXIF orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture.h"

namespace imageio {

using platform::PictureError;
using platform::PictureKind;

// The kind of a picture file from its first bytes.
PictureKind SniffPicture(const std::uint8_t* data, std::size_t size);
// The library's type (IMG_PCX or IMG_TGA) for a picture that is no photo: by the extension of the
// file's own name, as ZIMAGE::LoadFile takes it, or else a PCX by its first byte; IMG_NONE when
// neither says. TGA has no signature to go by.
std::int32_t SniffLibraryPicture(const char* name, const std::uint8_t* data, std::size_t size);
const char* PictureKindName(PictureKind kind); // "PNG", "JPEG", ...

// The width and height a picture's header claims, read without decoding; false when the header
// cannot be found, and for HEIC, whose boxes the system's library reads (platform::HeicSize).
bool ClaimedSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
                 std::uint64_t& height);

// Why a picture's header cannot be right or claims more pixels than its data can hold, or null:
// a BMP of negative width or whose rows reach past the end of the file, PNG image data too short
// to inflate to its rows. Read before decoding, so that a few bytes never make a decoder
// allocate and fill a large picture. error, when given, gets Malformed or Truncated.
const char* ClaimedDataMissing(const std::uint8_t* data, std::size_t size,
                               PictureError* error = nullptr);

// One walk over a JPEG's segments and scans.
struct JpegLayout {
    bool sized = false; // a frame header came before the first scan
    std::uint64_t width = 0, height = 0;
    int orientation = 1;    // EXIF orientation, 1 to 8; 1 when there is none or it cannot be read
    bool endsEarly = false; // the data stops before the end-of-image marker
};
JpegLayout WalkJpeg(const std::uint8_t* data, std::size_t size);

// EXIF orientation (1 to 8) stored in a JPEG's APP1 segment; 1 when there is none or it
// cannot be read.
int JpegOrientation(const std::uint8_t* data, std::size_t size);

// Turns width x height RGBA pixels as stored into the upright picture for an EXIF orientation;
// width and height are swapped for orientations 5 to 8.
void ApplyOrientation(int orientation, std::vector<std::uint8_t>& rgba, int& width, int& height);

// Everything above, read once, for a decoder to check the bytes against before it starts.
platform::PictureFacts ReadPictureFacts(const std::uint8_t* data, std::size_t size);

} // namespace imageio
