// ANM reader: Deluxe Paint "LPF " animations of content type "ANIM". Each call decodes the
// next frame record, a run/skip/dump delta, over the picture the previous call returned.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/bytereader.h"
#include "core/colour.h"
#include "core/libdata.h"
#include "core/mallocbuffer.h"
#include "core/mem.h"
#include "core/pixelwriter.h"
#include "core/shortcopy.h"
#include "image/anm.h"
#include "image/fileio.h"
#include "image/limits.h"
#include "image/probe.h"
#include "image/source.h"
#include "image/zimage.h"

namespace {

using imageio::kAnmHeaderSize;
constexpr std::size_t kPaletteSize = 1024; // 256 entries of blue, green, red, unused
constexpr std::size_t kPageCount = 256;
constexpr std::size_t kPageEntrySize = 6;
constexpr std::int64_t kFirstPageOffset = 2816; // header, palette and page table
constexpr std::int64_t kPageSize = 65536;
constexpr std::size_t kPageHeaderSize = 8; // a copy of the table entry and 2 reserved bytes
// A page's size table has to fit inside its 64 KiB page.
constexpr std::int32_t kMaxRecordsPerPage = (kPageSize - kPageHeaderSize) / 2;
// The working buffer holds the current page's header and size table and, read from a file,
// one record after them: it grows to what the page needs, at most 8 + 2 * 32764 + 65535 bytes
// (a record's size is a 16-bit number).
constexpr std::size_t kNoPage = kPageCount;
constexpr std::uint8_t kRecordHeader[4] = {0x42, 0x00, 0x01, 0x00};

struct ANMPAGE {
    std::int16_t firstRecord;
    std::int16_t recordCount;
    // The file stores the bytes used in the page here, which the reader does not need; it
    // counts the records decoded from the current page instead, 0 when the page is entered.
    std::uint16_t recordsDecoded;
};

// One file at a time: the header record (shared with the probe), the page table and the
// page that holds the next record.
std::uint8_t AnmHeaderBytes[kAnmHeaderSize];
ANMPAGE AnmPages[kPageCount];
std::size_t AnmCurrentPage = kNoPage;

void ParsePageTable(const std::uint8_t* table) {
    imageio::ByteReader in(table, kPageCount * kPageEntrySize);
    for (ANMPAGE& page : AnmPages) {
        page.firstRecord = in.S16();
        page.recordCount = in.S16();
        page.recordsDecoded = in.U16();
    }
}

// The first page, counting from entry 0, whose first record is the given one.
std::size_t FindPage(std::int64_t record) {
    for (std::size_t i = 0; i < kPageCount; ++i)
        if (AnmPages[i].firstRecord == record) return i;
    return kNoPage;
}

// Copies n data bytes, as many as the record still holds; false when the picture cut them.
bool Dump(imageio::ByteReader& in, imageio::PixelWriter& out, std::size_t n) {
    const bool inside = out.Copy(in.Rest().data, std::min(n, in.Left()));
    in.Skip(n);
    return inside;
}

// The short operations (a dump or skip of up to 127 bytes, a fill of up to 255) while the
// record holds the longest of them and the picture has room for it: one check per operation
// instead of one per byte read. Stops before anything else, leaving it to the checked loop.
void DecodeShortOperations(imageio::ByteReader& in, imageio::PixelWriter& out) {
    constexpr std::size_t kLongestShortOperation = 3 + 0x7F; // code, and a dump's data
    constexpr std::size_t kLargestShortWrite = 0xFF;
    // A fill is a code, a byte count and a value; a dump a code and up to 0x7F bytes; a skip
    // moves up to 0x7F pixels.
    static_assert(kLongestShortOperation >= 1 + 0x7F && kLongestShortOperation >= 3,
                  "a whole short operation");
    static_assert(kLargestShortWrite >= UINT8_MAX && kLargestShortWrite >= 0x7F,
                  "a short operation's reach");
    const imageio::ByteReader::Window data = in.Rest();
    const imageio::PixelWriter::Room room = out.Window();
    const std::uint8_t* const inStart = data.data;
    const std::uint8_t* const inLimit = inStart + data.size;
    std::uint8_t* const outStart = room.data;
    std::uint8_t* const outLimit = outStart + room.size;
    const std::uint8_t* p = inStart;
    std::uint8_t* o = outStart;
    while (static_cast<std::size_t>(inLimit - p) >= kLongestShortOperation &&
           static_cast<std::size_t>(outLimit - o) >= kLargestShortWrite) {
        const std::uint8_t b = p[0];
        if (b == 0x00) {
            imageio::FillShort(o, p[2], p[1]);
            o += p[1];
            p += 3;
        } else if (b < 0x80) {
            imageio::CopyShort(o, p + 1, b);
            o += b;
            p += 1 + b;
        } else if (b > 0x80) {
            o += b - 0x80u;
            p += 1;
        } else {
            break;
        }
    }
    in.Skip(static_cast<std::size_t>(p - inStart));
    out.Skip(static_cast<std::size_t>(o - outStart));
}

// Plays a record's run/skip/dump stream over the picture. Every operation is cut at the
// picture's end and at the record's end; a record that ends without its stop code has
// changed what it reached. Says which of the two, if either, happened.
LoadWarning DecodeRecord(imageio::ByteReader in, imageio::PixelWriter out) {
    bool inside = true;
    for (;;) {
        DecodeShortOperations(in, out);
        const std::uint8_t b = in.U8();
        if (in.Overrun()) break;
        if (b == 0x00) {
            const std::uint8_t count = in.U8();
            const std::uint8_t value = in.U8();
            if (in.Overrun()) break;
            inside &= out.Fill(value, count);
        } else if (b < 0x80) {
            inside &= Dump(in, out, b);
        } else if (b > 0x80) {
            inside &= out.Skip(b - 0x80u);
        } else {
            const std::uint16_t w = in.U16();
            if (in.Overrun()) break;
            if (w == 0) // the stop code
                return inside ? LoadWarning::None : LoadWarning::ClippedAtEdge;
            if (w <= 0x8000) {
                inside &= out.Skip(w & 0x7FFFu);
            } else if (w < 0xC000) {
                inside &= Dump(in, out, w & 0x7FFFu);
            } else {
                const std::uint8_t value = in.U8();
                if (in.Overrun()) break;
                inside &= out.Fill(value, w & 0x3FFFu);
            }
        }
    }
    return inside ? LoadWarning::NoStopCode : LoadWarning::ClippedAtEdge;
}

} // namespace

imageio::AnmHeader imageio::ReadAnmHeader(ByteReader& in) {
    AnmHeader h;
    for (std::uint8_t& c : h.id)
        c = in.U8();
    in.Skip(16 - 4);
    for (std::uint8_t& c : h.contentType)
        c = in.U8();
    h.width = in.S16();
    h.height = in.S16();
    in.Skip(64 - 24);
    h.frameCount = in.S16();
    in.Skip(68 - 66);
    h.frameRate = in.U16();
    in.Skip(kAnmHeaderSize - 70);
    return h;
}

bool imageio::AnmHeader::Recognised() const {
    return std::memcmp(id, "LPF ", 4) == 0 && std::memcmp(contentType, "ANIM", 4) == 0;
}

void imageio::ProbeANM(const std::uint8_t* head, IMAGEINFO* info) {
    std::memcpy(AnmHeaderBytes, head, kAnmHeaderSize);
    const AnmHeader h = ReadAnmHeader(AnmHeaderBytes, kAnmHeaderSize);
    info->bpp = 8;
    info->width = h.width;
    info->height = h.height;
    info->frames = static_cast<std::int16_t>(h.frameCount - 1);
}

void ZIMAGE::GetANMInfo(const char* name, IMAGEINFO* info) const {
    imageio::ProbeFile(name, info, imageio::ProbeANM);
}

std::uint8_t* ZIMAGE::ReadANM(std::uint8_t* pixels) try {
    lastError = LoadError::None;
    lastWarning = LoadWarning::None;
    // A later record only changes the previous picture: without it there is none to return.
    if (frame > 0 && !pixels) return Fail(LoadError::NoPicture);
    if (!AttachInput()) return Fail(LoadError::CannotOpen);

    if (frame == 0) {
        std::memset(AnmHeaderBytes, 0, sizeof AnmHeaderBytes);
        const auto got = static_cast<std::size_t>(
            std::min<std::int64_t>(input_->Left(), static_cast<std::int64_t>(kAnmHeaderSize)));
        input_->Read(AnmHeaderBytes, got);
        const imageio::AnmHeader h = imageio::ReadAnmHeader(AnmHeaderBytes, kAnmHeaderSize);
        if (!h.Recognised()) return Fail(LoadError::Unsupported);
        if (got != kAnmHeaderSize) return Fail(LoadError::Truncated);
        if (h.width <= 0 || h.height <= 0) return Fail(LoadError::Malformed);
        if (!imagelimits::PictureFits(h.width, h.height)) return Fail(LoadError::OverLimit);

        std::uint8_t filePalette[kPaletteSize];
        std::uint8_t table[kPageCount * kPageEntrySize];
        if (!input_->Read(filePalette, sizeof filePalette) || !input_->Read(table, sizeof table))
            return Fail(LoadError::Truncated);
        ParsePageTable(table);
        AnmCurrentPage = FindPage(0);
        if (AnmCurrentPage == kNoPage) return Fail(LoadError::Malformed);
        AnmPages[AnmCurrentPage].recordsDecoded = 0;

        // Entries of blue, green, red and a byte that carries no colour.
        for (std::size_t i = 0; i < 256; ++i)
            colour::BgrToRgb(filePalette + 4 * i, palette + 3 * i);
        width = h.width;
        height = h.height;
        bpp = 8;
        frames = h.frameCount > 0 ? static_cast<std::uint32_t>(h.frameCount - 1) : 0;
    }

    // After the file's last record no page begins at the next record number.
    if (AnmCurrentPage == kNoPage) return Fail(LoadError::NoMoreFrames);
    ANMPAGE& page = AnmPages[AnmCurrentPage];
    if (page.recordCount <= 0 || page.recordCount > kMaxRecordsPerPage ||
        page.recordsDecoded >= page.recordCount || !imagelimits::PictureFits(width, height))
        return Fail(LoadError::Malformed);

    // The page's header and size table stay in the working buffer while its records are read.
    const std::size_t tableSize = kPageHeaderSize + 2 * static_cast<std::size_t>(page.recordCount);
    if (page.recordsDecoded == 0) {
        if (buffer.size() < tableSize) buffer.resize(tableSize);
        if (!input_->Seek(kFirstPageOffset +
                          static_cast<std::int64_t>(AnmCurrentPage) * kPageSize) ||
            !input_->Read(buffer.data(), tableSize))
            return Fail(LoadError::Truncated);
    } else if (buffer.size() < tableSize) {
        return Fail(LoadError::Malformed);
    }
    imageio::ByteReader sizes(buffer.data() + kPageHeaderSize, tableSize - kPageHeaderSize);
    sizes.Skip(2 * static_cast<std::size_t>(page.recordsDecoded));
    const std::size_t recordSize = sizes.U16();

    // Records follow each other in the page: each read leaves the input at the next one.
    const std::uint8_t* record = nullptr;
    if (recordSize > 0) {
        record = input_->Take(recordSize, buffer, tableSize);
        if (!record) return Fail(LoadError::Truncated);
        if (recordSize < sizeof kRecordHeader ||
            std::memcmp(record, kRecordHeader, sizeof kRecordHeader) != 0) {
            LibMessage(nullptr, "illegal ANM Frames");
            return Fail(LoadError::Malformed);
        }
    }

    const std::size_t pictureSize =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    MallocBytes allocated;
    if (!pixels) {
        // Pixels the first record skips are 0.
        allocated.reset(static_cast<std::uint8_t*>(AllocatePicture(pictureSize, true)));
        if (!allocated) return Fail(LoadError::OutOfMemory);
        pixels = allocated.get();
    }
    // A record of size 0 leaves the picture as it is.
    if (recordSize > 0)
        Warn(DecodeRecord(
            imageio::ByteReader(record + sizeof kRecordHeader, recordSize - sizeof kRecordHeader),
            imageio::PixelWriter(pixels, pictureSize)));

    ++page.recordsDecoded;
    ++frame;
    if (page.recordsDecoded >= page.recordCount) {
        AnmCurrentPage = FindPage(frame);
        if (AnmCurrentPage != kNoPage) AnmPages[AnmCurrentPage].recordsDecoded = 0;
    }
    allocated.release();
    return pixels;
} catch (const std::bad_alloc&) {
    return Fail(LoadError::OutOfMemory);
}
