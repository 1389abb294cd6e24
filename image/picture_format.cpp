// Photo headers read on the one cursor: the kind, the claimed size, damage a header shows, and a
// JPEG's segments walked once for its frame size, EXIF orientation and whether it ends early.
#include "image/picture_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/bytereader.h"
#include "image/pcx.h"
#include "image/zimage.h"
#include "platform/photo_kinds.h"

namespace imageio {

// Each check tests the size before it compares, so a file shorter than a signature falls through
// to None. The BMP check also asks for the 14-byte file header, and the WebP check asks for the
// form type at offset 8. Checks run in order, and the first match wins.
PictureKind SniffPicture(const std::uint8_t* data, std::size_t size) {
    auto starts = [&](const char* magic, std::size_t n) {
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return PictureKind::Png;
    if (starts("\xFF\xD8\xFF", 3)) return PictureKind::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return PictureKind::Gif;
    if (starts("BM", 2) && size >= 14) return PictureKind::Bmp;
    if (starts("RIFF", 4) && size >= 12 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return PictureKind::Webp;
    // An ISO media file whose major brand is one of HEIF's still-image brands.
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0) {
        // Only the major brand at offset 8 is compared; compatible brands listed later in the ftyp
        // box are not read.
        static const char* const kBrands[] = {"heic", "heix", "heim", "heis",
                                              "hevc", "hevx", "mif1", "msf1"};
        for (const char* brand : kBrands)
            if (std::memcmp(data + 8, brand, 4) == 0) return PictureKind::Heic;
    }
    return PictureKind::None;
}

// An extension naming PCX or TGA decides at once. Any other name, or none, falls through to the
// first-byte test, and empty data gives IMG_NONE.
std::int32_t SniffLibraryPicture(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::int32_t byName = ImageTypeOfPath(name);
    if (byName == IMG_PCX || byName == IMG_TGA) return byName;
    return size > 0 && data[0] == kPcxManufacturer ? IMG_PCX : IMG_NONE;
}

// The kind's row in the platform's table supplies the name; a kind with no row reads as "NONE".
const char* PictureKindName(PictureKind kind) {
    const platform::PhotoKind* row = platform::PhotoKindOf(kind);
    return row ? row->name : "NONE";
}

namespace {

constexpr std::uint8_t kStartOfScan = 0xDA, kEndOfImage = 0xD9, kApp1 = 0xE1;

// A frame header: SOF0 to SOF15 but DHT, JPG and DAC.
bool StartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The orientation tag of the first directory of the TIFF structure inside an EXIF segment; 1
// when there is none or it cannot be read.
int OrientationFromExif(ByteReader exif) {
    // Offsets inside the TIFF structure count from its start, just after these six bytes. This is
    // why tiff is kept as the base that the directory offset is taken from.
    const std::uint8_t* id = exif.Take(6);
    if (!id || std::memcmp(id, "Exif\0\0", 6) != 0) return 1;
    const ByteReader tiff(exif.Here(), exif.Left());
    ByteReader in = tiff;
    const std::uint8_t* order = in.Take(4);
    if (!order) return 1;
    bool big = false;
    // The first two bytes give the byte order, big for "MM" and little for "II", and the magic
    // number follows in that order. Any other start means no orientation.
    if (std::memcmp(order, "MM\0*", 4) == 0)
        big = true;
    else if (std::memcmp(order, "II*\0", 4) != 0)
        return 1;
    auto u16 = [big](ByteReader& r) -> unsigned { return big ? r.U16BE() : r.U16(); };
    auto u32 = [big](ByteReader& r) -> std::uint32_t { return big ? r.U32BE() : r.U32(); };
    const std::uint32_t ifdAt = u32(in);
    if (in.Overrun()) return 1;
    // The offset comes from the header, not from the cursor. A bad offset shows as an overrun,
    // which the loop and its checks turn into 1.
    ByteReader ifd = tiff.From(ifdAt);
    const unsigned entries = u16(ifd);
    // Each entry is 12 bytes: tag, type, count, then a 4-byte value field. A single SHORT sits in
    // the field's first two bytes in either byte order, hence the 16-bit read and the skip of 2.
    // Only the first orientation tag is used; a wrong type or count gives 1 with no further
    // search.
    for (unsigned i = 0; i < entries && !ifd.Overrun(); ++i) {
        constexpr unsigned kOrientationTag = 0x0112, kShort = 3;
        const unsigned tag = u16(ifd), type = u16(ifd);
        const std::uint32_t count = u32(ifd);
        const unsigned value = u16(ifd);
        ifd.Skip(2);
        if (ifd.Overrun()) return 1;
        if (tag != kOrientationTag) continue;
        if (type != kShort || count != 1) return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

} // namespace

// Without the start-of-image marker the default layout comes back: unsized, orientation 1, and not
// marked as ending early. A stray non-marker byte or a length under 2 also returns without
// endsEarly (damage). Running out of bytes anywhere breaks to the end, where endsEarly is set.
JpegLayout WalkJpeg(const std::uint8_t* data, std::size_t size) {
    JpegLayout layout;
    ByteReader in(data, size);
    if (in.U16BE() != 0xFFD8) return layout;
    // The size and orientation are read from whole segments before the first scan; a damaged
    // frame header ends the search for the size, a restart marker among the headers both.
    bool inHeaders = true, lookForSize = true, exifRead = false;
    while (!in.AtEnd()) {
        if (in.U8() != 0xFF) return layout;       // not a marker: damaged, not short
        // Any number of 0xFF fill bytes may come before the marker code.
        while (!in.AtEnd() && *in.Here() == 0xFF) // fill bytes
            in.Skip(1);
        if (in.AtEnd()) break;
        const std::uint8_t marker = in.U8();
        if (marker == kEndOfImage) return layout;
        // TEM and RST0 to RST7 carry no length. Meeting one closes the header phase, so no later
        // frame or APP1 counts.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            inHeaders = false;
            continue;
        }
        // The length counts its own two bytes. A length of 16 with 10 bytes left asks for 14, more
        // than remain, so the walk breaks as data that ends early.
        if (in.Left() < 2) break;
        const std::size_t length = in.U16BE();
        if (length < 2) return layout;
        if (length - 2 > in.Left()) break;
        const ByteReader segment(in.Here(), length - 2);
        in.Skip(length - 2);
        // After the scan header, the cursor steps one byte at a time through the entropy data.
        // Pairs FF 00 (stuffed), FF FF (fill) and FF D0 to FF D7 (restarts) are passed over. The
        // loop stops on the FF of any other marker, which the outer loop then reads. Fewer than
        // two bytes left means no end-of-image marker can follow.
        if (marker == kStartOfScan) {
            inHeaders = false;
            // The scan's entropy data ends at the next marker that is not a stuffed byte or a
            // restart marker.
            for (;;) {
                const ByteReader::Window rest = in.Rest();
                if (rest.size < 2) {
                    layout.endsEarly = true;
                    return layout;
                }
                const std::uint8_t next = rest.data[1];
                if (rest.data[0] == 0xFF && next != 0 && next != 0xFF &&
                    (next < 0xD0 || next > 0xD7))
                    break;
                in.Skip(1);
            }
            continue;
        }
        // Only segments before the first scan or restart marker are searched for the size and
        // orientation.
        if (!inHeaders) continue;
        // Only the first frame header is tried, even a damaged one. A length under 7 (its own 2,
        // precision 1, height 2, width 2) leaves sized false for good. Height is stored before
        // width.
        if (lookForSize && StartOfFrame(marker)) {
            lookForSize = false;
            if (length >= 7) {
                ByteReader frame = segment;
                frame.Skip(1); // sample precision
                layout.height = frame.U16BE();
                layout.width = frame.U16BE();
                layout.sized = true;
            }
        }
        // OrientationFromExif returns 1 for any segment without the Exif header, so a non-EXIF
        // APP1 sets nothing and a later one can still be read. An EXIF segment stops the search
        // even when it holds orientation 1. A length of 8 or more makes the four bytes compared
        // readable.
        if (marker == kApp1 && !exifRead) {
            const int orientation = OrientationFromExif(segment);
            const bool exif = length >= 8 && std::memcmp(segment.Here(), "Exif", 4) == 0;
            if (orientation != 1 || exif) {
                layout.orientation = orientation;
                exifRead = true;
            }
        }
    }
    layout.endsEarly = true;
    return layout;
}

// This walks the whole JPEG just for the orientation; data that is not a JPEG gives 1.
int JpegOrientation(const std::uint8_t* data, std::size_t size) {
    return WalkJpeg(data, size).orientation;
}

// Sizes come from fixed offsets per kind. For PNG these are the IHDR fields at 16 and 20,
// big-endian; for GIF, the logical screen fields at 6 and 8, little-endian; for BMP, the fields
// after the 14-byte file header and the 4-byte header size.
bool ClaimedSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width,
                 std::uint64_t& height) {
    ByteReader in(data, size);
    switch (SniffPicture(data, size)) {
    case PictureKind::Png:
        if (size < 24) return false;
        in.Skip(16);
        width = in.U32BE();
        height = in.U32BE();
        return true;
    case PictureKind::Gif:
        if (size < 10) return false;
        in.Skip(6);
        width = in.U16();
        height = in.U16();
        return true;
    case PictureKind::Bmp: {
        if (size < 26) return false;
        in.Skip(14);
        if (in.U32() == 12) { // the old OS/2 header: 16-bit sides
            width = in.U16();
            height = in.U16();
            return true;
        }
        // A negative height marks rows stored top first; a negative width is damage, claimed
        // here as the size it would be.
        auto side = [](std::uint32_t v) {
            const auto s = static_cast<std::int32_t>(v);
            return s < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{s})
                         : std::uint64_t(s);
        };
        width = side(in.U32());
        height = side(in.U32());
        return true;
    }
    case PictureKind::Webp: {
        // The first chunk after "RIFF size WEBP": extended (canvas size), lossy or lossless.
        if (size < 30) return false;
        in.Skip(12);
        const std::uint8_t* chunk = in.Take(4);
        auto u24 = [&in] {
            const std::uint32_t low = in.U16();
            return low | std::uint32_t{in.U8()} << 16;
        };
        // Here 8 bytes skip the chunk size and the flags word. The 24-bit fields hold each side
        // minus one, read low 16 bits first; a stored 1919 means 1920.
        if (std::memcmp(chunk, "VP8X", 4) == 0) {
            in.Skip(8);
            width = std::uint64_t{u24()} + 1;
            height = std::uint64_t{u24()} + 1;
            return true;
        }
        // The 7 bytes skipped are the chunk size and the frame tag. The three fixed bytes must
        // follow, and each 16-bit side keeps its low 14 bits.
        if (std::memcmp(chunk, "VP8 ", 4) == 0) {
            in.Skip(7);
            const std::uint8_t* start = in.Take(3);
            if (start[0] != 0x9D || start[1] != 0x01 || start[2] != 0x2A) return false;
            width = in.U16() & 0x3FFF;
            height = in.U16() & 0x3FFF;
            return true;
        }
        // After the chunk size and signature byte, one 32-bit word packs width minus one in bits 0
        // to 13 and height minus one in bits 14 to 27.
        if (std::memcmp(chunk, "VP8L", 4) == 0) {
            in.Skip(4);
            if (in.U8() != 0x2F) return false;
            const std::uint32_t bits = in.U32();
            width = (bits & 0x3FFF) + 1;
            height = (bits >> 14 & 0x3FFF) + 1;
            return true;
        }
        return false;
    }
    case PictureKind::Jpeg: {
        const JpegLayout layout = WalkJpeg(data, size);
        if (!layout.sized) return false;
        width = layout.width;
        height = layout.height;
        return true;
    }
    case PictureKind::Heic:
    case PictureKind::None:
        break;
    }
    return false;
}

// error is preset to Truncated; only a negative BMP width changes it, to Malformed. Kinds other
// than BMP and PNG, and any case the checks cannot judge, return null.
const char* ClaimedDataMissing(const std::uint8_t* data, std::size_t size, PictureError* error) {
    if (error) *error = PictureError::Truncated;
    ByteReader in(data, size);
    switch (SniffPicture(data, size)) {
    case PictureKind::Bmp: {
        if (size < 30) return "the BMP header ends early";
        in.Skip(10);
        const std::uint64_t pixelsAt = in.U32(), header = in.U32();
        std::int64_t w = 0, h = 0;
        std::uint64_t bits = 0, compression = 0;
        if (header == 12) {
            w = in.U16();
            h = in.U16();
            in.Skip(2); // planes
            bits = in.U16();
        } else {
            // The 40-byte and later headers need 34 bytes to reach the compression field; the
            // 12-byte header's fields end before 30.
            if (size < 34) return "the BMP header ends early";
            w = static_cast<std::int32_t>(in.U32());
            h = static_cast<std::int32_t>(in.U32());
            in.Skip(2); // planes
            bits = in.U16();
            compression = in.U32();
        }
        if (w < 0) {
            if (error) *error = PictureError::Malformed;
            return "the BMP's width is negative";
        }
        if (h < 0) h = -h; // rows stored top first
        // Rows of whole 4-byte words for the uncompressed kinds (plain and bit fields); the last
        // row may lack its padding.
        const bool rows = compression == 0 || compression == 3 || compression == 6;
        // This test runs before the compression check, so it covers compressed BMPs too. It also
        // keeps size - pixelsAt from wrapping.
        if (pixelsAt > size) return "the BMP's pixel data lies past the end of the file";
        if (!rows || w == 0 || h == 0 || bits == 0 || bits > 32) return nullptr;
        // Every row but the last takes its whole padded stride; the last needs only its pixel
        // bytes. With width 3 at 24 bits: rowBits 72, stride 12, and 2 rows need 12 + 9 = 21
        // bytes.
        const std::uint64_t rowBits = static_cast<std::uint64_t>(w) * bits;
        const std::uint64_t stride = (rowBits + 31) / 32 * 4;
        const std::uint64_t needed = stride * static_cast<std::uint64_t>(h - 1) + (rowBits + 7) / 8;
        if (needed > size - pixelsAt) return "the BMP's pixel data ends before its rows do";
        return nullptr;
    }
    case PictureKind::Png: {
        // 33 bytes hold the signature, the IHDR length, type and 13 data bytes, and its checksum.
        if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) return nullptr;
        in.Skip(16);
        const std::uint64_t w = in.U32BE(), h = in.U32BE(), depth = in.U8(), colour = in.U8();
        // Channels by PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA. Types
        // 1, 5 and 7 or more give 0, and no judgement is made.
        static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
        const int channels = colour < 7 ? kChannels[colour] : 0;
        if (w == 0 || h == 0 || channels == 0 || w > (1u << 30) || h > (1u << 30)) return nullptr;
        // The image data present, whatever the chunks claim.
        std::uint64_t compressed = 0;
        auto letter = [](std::uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
        // The walk starts just after the signature, at IHDR. Only the IDAT bytes actually present
        // are counted.
        ByteReader chunks = in.From(8);
        while (chunks.Left() >= 8) {
            const std::uint64_t length = chunks.U32BE();
            const std::uint8_t* type = chunks.Take(4);
            // A chunk that cannot be one is damage, which libpng names.
            for (int k = 0; k < 4; ++k)
                if (!letter(type[k]) || length > 0x7FFFFFFF) return nullptr;
            if (std::memcmp(type, "IEND", 4) == 0) break;
            const std::uint64_t present = std::min<std::uint64_t>(length, chunks.Left());
            if (std::memcmp(type, "IDAT", 4) == 0) compressed += present;
            // A chunk cut short, or one without room for its checksum, ends the count at what was
            // found.
            if (present < length || chunks.Left() - present < 4) break;
            chunks.Skip(static_cast<std::size_t>(length) + 4); // and its checksum
        }
        // Deflate makes at most 1032 bytes of each byte it reads.
        const std::uint64_t pixelBytes = (w * h * channels * depth + 7) / 8;
        // For 1000 x 1000 RGBA at depth 8, pixelBytes is 4,000,000. Fewer than 3875 IDAT bytes,
        // since 3874 × 1032 + 1024 = 3,998,992, then draw the message.
        if (compressed * 1032 + 1024 < pixelBytes)
            return "the PNG's image data is too short for its rows";
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// rgba must hold width × height × 4 bytes. For each output pixel (u, v), the stored pixel (x, y)
// is found by the orientation's mapping. For orientation 6 with a stored 4 × 2, the output is 2 ×
// 4, and its top-left pixel is the stored bottom-left (x 0, y 1).
void ApplyOrientation(int orientation, std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (orientation < 2 || orientation > 8) return;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const bool swap = orientation >= 5;
    const std::size_t outW = swap ? h : w, outH = swap ? w : h;
    std::vector<std::uint8_t> out(rgba.size());
    for (std::size_t v = 0; v < outH; ++v) {
        for (std::size_t u = 0; u < outW; ++u) {
            std::size_t x = u, y = v;
            switch (orientation) {
            case 2:
                x = w - 1 - u;
                break; // mirrored
            case 3:
                x = w - 1 - u;
                y = h - 1 - v;
                break; // upside down
            case 4:
                y = h - 1 - v;
                break; // mirrored upside down
            case 5:
                x = v;
                y = u;
                break; // transposed
            case 6:
                x = v;
                y = h - 1 - u;
                break; // stored turned left
            case 7:
                x = w - 1 - v;
                y = h - 1 - u;
                break; // transverse
            case 8:
                x = w - 1 - v;
                y = u;
                break; // stored turned right
            }
            std::memcpy(&out[(v * outW + u) * 4], &rgba[(y * w + x) * 4], 4);
        }
    }
    rgba = std::move(out);
    width = static_cast<int>(outW);
    height = static_cast<int>(outH);
}

// A JPEG is walked once for all its facts; the other kinds take their size from ClaimedSize.
// damage stays Truncated unless a negative BMP width made it Malformed, whether or not missing is
// null.
platform::PictureFacts ReadPictureFacts(const std::uint8_t* data, std::size_t size) {
    platform::PictureFacts facts;
    facts.kind = SniffPicture(data, size);
    if (facts.kind == PictureKind::Jpeg) {
        const JpegLayout layout = WalkJpeg(data, size);
        facts.sized = layout.sized;
        facts.width = layout.width;
        facts.height = layout.height;
        facts.orientation = layout.orientation;
        facts.endsEarly = layout.endsEarly;
    } else {
        facts.sized = ClaimedSize(data, size, facts.width, facts.height);
    }
    facts.missing = ClaimedDataMissing(data, size, &facts.damage);
    return facts;
}

} // namespace imageio
