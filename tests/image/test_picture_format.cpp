// The format layer's reading of photo headers: a JPEG's segments walked once for its size, EXIF
// orientation and whether it ends early, and the size each kind's header claims.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An APP1 segment holding EXIF whose first directory has one orientation entry.
Bytes Exif(bool bigEndian, std::uint8_t orientation) {
    const Bytes tiff = bigEndian
                           ? Bytes{'M', 'M', 0, 42, 0, 0, 0,           8, 0, 1, 0x01, 0x12, 0,
                                   3,   0,   0, 0,  1, 0, orientation, 0, 0, 0, 0,    0,    0}
                           : Bytes{'I', 'I', 42, 0, 8, 0,           0, 0, 1, 0, 0x12, 0x01, 3,
                                   0,   1,   0,  0, 0, orientation, 0, 0, 0, 0, 0,    0,    0};
    const std::size_t length = 2 + 6 + tiff.size();
    return Cat(
        {{0xFF, 0xE1, 0, static_cast<std::uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0}, tiff});
}

// The structure of a 37 x 23 baseline JPEG (its entropy data is not a picture): EXIF, frame
// header, a scan whose data holds a stuffed 0xFF and a restart marker, the end marker.
const Bytes kSoi = {0xFF, 0xD8};
const Bytes kSof = {0xFF, 0xC0, 0, 11, 8, 0, 23, 0, 37, 1, 1, 0x11, 0};
const Bytes kScan = {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56};
const Bytes kEoi = {0xFF, 0xD9};

TEST(PictureFormat, AJpegIsWalkedOnceForSizeOrientationAndItsEnd) {
    const struct {
        const char* name;
        Bytes bytes;
        bool sized;
        int orientation;
        bool endsEarly;
    } cases[] = {
        {"big-endian EXIF", Cat({kSoi, Exif(true, 6), kSof, kScan, kEoi}), true, 6, false},
        {"little-endian EXIF", Cat({kSoi, Exif(false, 8), kSof, kScan, kEoi}), true, 8, false},
        {"no EXIF, fill bytes", Cat({kSoi, {0xFF, 0xFF}, kSof, kScan, kEoi}), true, 1, false},
        {"orientation out of range", Cat({kSoi, Exif(true, 9), kSof, kScan, kEoi}), true, 1, false},
        {"EXIF after the scan is not read", Cat({kSoi, kSof, kScan, Exif(true, 6), kEoi}), true, 1,
         false},
        {"no end marker", Cat({kSoi, Exif(true, 3), kSof, kScan}), true, 3, true},
        {"not a marker where one must be", Cat({kSoi, kSof, {0x00, 0x01}, kEoi}), true, 1, false},
        {"a segment longer than the file", Cat({kSoi, {0xFF, 0xE0, 0x40, 0}}), false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const imageio::JpegLayout layout = imageio::WalkJpeg(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(layout.sized, c.sized);
        if (c.sized) {
            EXPECT_EQ(layout.width, 37u);
            EXPECT_EQ(layout.height, 23u);
        }
        EXPECT_EQ(layout.orientation, c.orientation);
        EXPECT_EQ(layout.endsEarly, c.endsEarly);
        EXPECT_EQ(imageio::JpegOrientation(c.bytes.data(), c.bytes.size()), c.orientation);
    }
}

// Every cut of a whole JPEG ends early, and reading it stays within the bytes given (ASan and
// the cut copy tell).
TEST(PictureFormat, EveryCutOfAJpegEndsEarly) {
    const Bytes whole = Cat({kSoi, Exif(true, 6), kSof, kScan, kEoi});
    for (std::size_t keep = 3; keep < whole.size(); ++keep) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_TRUE(imageio::WalkJpeg(cut.data(), cut.size()).endsEarly) << keep;
    }
}

TEST(PictureFormat, TheSizeEachHeaderClaims) {
    const struct {
        const char* name;
        Bytes bytes;
        bool sized;
        std::uint64_t width, height;
    } cases[] = {
        {"PNG",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
          'I',  'H', 'D', 'R', 0,    0,    0x01, 0x02, 0, 0, 0, 0x03},
         true,
         258,
         3},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 0x02, 0x01, 0x03, 0}, true, 258, 3},
        {"BMP, rows top first",
         Cat({{'B', 'M'}, Bytes(12, 0), {40, 0, 0, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}}), true,
         5, 3},
        {"BMP, OS/2 header",
         Cat({{'B', 'M'}, Bytes(12, 0), {12, 0, 0, 0, 5, 0, 3, 0, 1, 0, 24, 0}}), true, 5, 3},
        {"WebP, extended",
         Cat({{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'},
              Bytes(8, 0),
              {0x01, 0x01, 0, 2, 0, 0}}),
         true, 258, 3},
        {"WebP, lossless",
         Cat({{'R', 'I', 'F', 'F', 0, 0, 0, 0,    'W',  'E',  'B', 'P', 'V',
               'P', '8', 'L', 0,   0, 0, 0, 0x2F, 0x04, 0x80, 0,   0},
              Bytes(5, 0)}),
         true, 5, 3},
        {"JPEG", Cat({kSoi, {0xFF}, kSof, kScan, kEoi}), true, 37, 23},
        {"PNG cut in its header", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, false, 0, 0},
        {"HEIC: the system's to read",
         {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'},
         false,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t w = 0, h = 0;
        EXPECT_EQ(imageio::ClaimedSize(c.bytes.data(), c.bytes.size(), w, h), c.sized);
        if (!c.sized) continue;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

} // namespace
