// TGA: true-colour pictures, uncompressed (type 2) or run-length encoded (type 10), returned
// as stored (blue, green, red[, alpha] or 15-bit words) with rows top to bottom.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/bytereader.h"
#include "core/mallocbuffer.h"
#include "core/mem.h"
#include "core/pixelwriter.h"
#include "core/shortcopy.h"
#include "image/fileio.h"
#include "image/limits.h"
#include "image/probe.h"
#include "image/source.h"
#include "image/tga.h"
#include "image/tolerance.h"
#include "image/zimage.h"

namespace {

using imageio::kTgaHeaderSize;
constexpr std::uint8_t kTypeTrueColor = 2;
constexpr std::uint8_t kTypeTrueColorRunLength = 10;
constexpr std::uint8_t kTopToBottom = 0x20; // descriptor bit 5
constexpr std::uint64_t kPacketPixels = imageio::kTgaPacketPixels;
// Largest picture in bytes: the pixel limit at four bytes a pixel.
constexpr std::uint64_t kMaxPictureBytes = imagelimits::kMaxPixels * 4;

// The header record of the last probe or read, kept as the file holds it.
std::uint8_t TgaHeaderBytes[kTgaHeaderSize];

std::int32_t ReportedBits(std::uint8_t depth) {
    return depth == 16 ? 15 : depth;
}

// A file is read a piece at a time: a read call for many rows or packets, and no copy of the
// whole body in memory.
constexpr std::size_t kPieceSize = 64 * 1024;

// Decodes bodySize bytes of packets from the input: in place from memory, in pieces from a
// file, the bytes of a packet cut by a piece's end carried over to the next.
bool DecodeRunLengthBody(imageio::Source& input, std::size_t bodySize,
                         std::vector<std::uint8_t>& scratch, imageio::RowWriter& out,
                         std::size_t pixelSize) {
    if (input.InMemory()) {
        const std::uint8_t* body = input.Take(bodySize, scratch);
        if (!body) return false;
        imageio::ByteReader in(body, bodySize);
        return imageio::DecodeTgaPackets(in, out, pixelSize, 0) && out.Full();
    }
    const std::size_t largestPacket = 1 + kPacketPixels * pixelSize;
    if (scratch.size() < kPieceSize + largestPacket) scratch.resize(kPieceSize + largestPacket);
    std::size_t have = 0;
    std::size_t remaining = bodySize;
    for (;;) {
        const std::size_t n = std::min(remaining, scratch.size() - have);
        if (!input.Read(scratch.data() + have, n)) return false;
        have += n;
        remaining -= n;
        imageio::ByteReader in(scratch.data(), have);
        if (!imageio::DecodeTgaPackets(in, out, pixelSize, remaining ? largestPacket : 0))
            return false;
        if (out.Full()) return true;
        if (!remaining) return false;
        have = in.Left();
        std::memmove(scratch.data(), in.Rest().data, have);
    }
}

// Stored rows, last row first, each into its place: one copy instead of a read and a flip.
bool ReadRowsBottomUp(imageio::Source& input, std::vector<std::uint8_t>& scratch,
                      std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows) {
    const std::size_t perPiece =
        input.InMemory() ? rows : std::max<std::size_t>(1, kPieceSize / rowBytes);
    for (std::size_t done = 0; done < rows;) {
        const std::size_t n = std::min(perPiece, rows - done);
        const std::uint8_t* piece = input.Take(n * rowBytes, scratch);
        if (!piece) return false;
        for (std::size_t i = 0; i < n; ++i)
            imageio::CopyShort(pixels + (rows - 1 - done - i) * rowBytes, piece + i * rowBytes,
                               rowBytes);
        done += n;
    }
    return true;
}

// Bottom-to-top rows into top-to-bottom order; a middle row stays. Rows are exchanged
// through a scratch piece on the stack, so no row is too long and nothing is allocated.
void FlipRows(std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows) {
    std::uint8_t scratch[4096];
    for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* upper = pixels + top * rowBytes;
        std::uint8_t* lower = pixels + bottom * rowBytes;
        for (std::size_t done = 0; done < rowBytes; done += sizeof scratch) {
            const auto n = static_cast<std::uint32_t>(std::min(sizeof scratch, rowBytes - done));
            MemCopy(scratch, upper + done, n);
            MemCopy(upper + done, lower + done, n);
            MemCopy(lower + done, scratch, n);
        }
    }
}

// n bytes (at least 16) as 16-byte blocks, the last one ending at the run's end and
// overlapping the one before: no library call for the few hundred bytes of a raw packet.
inline void CopyBlocks(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    std::uint8_t block[16];
    std::size_t at = 0;
    for (; at + 32 <= n; at += 32) {
        std::uint8_t second[16];
        std::memcpy(block, in + at, 16);
        std::memcpy(second, in + at + 16, 16);
        std::memcpy(out + at, block, 16);
        std::memcpy(out + at + 16, second, 16);
    }
    if (at + 16 <= n) {
        std::memcpy(block, in + at, 16);
        std::memcpy(out + at, block, 16);
    }
    std::memcpy(block, in + n - 16, 16);
    std::memcpy(out + n - 16, block, 16);
}

// The packets that lie wholly inside the current row while the input holds the largest
// packet: one check per packet against the row's room and the input's, instead of the
// writer's per-row bookkeeping. Stops at a packet that passes the row's end, at the picture's
// end or near the input's end, leaving those to the checked loop.
template <std::size_t kPixelSize>
void DecodeRowPackets(imageio::ByteReader& in, imageio::RowWriter& out) {
    constexpr std::size_t kLargestPacket = 1 + kPacketPixels * kPixelSize;
    const imageio::ByteReader::Window data = in.Rest();
    const std::uint8_t* const inStart = data.data;
    const std::uint8_t* const inLimit = inStart + data.size;
    const std::uint8_t* p = inStart;
    while (!out.Full() && static_cast<std::size_t>(inLimit - p) >= kLargestPacket) {
        const imageio::PixelWriter::Room row = out.RowWindow();
        std::uint8_t* o = row.data;
        std::uint8_t* const rowEnd = o + row.size;
        while (static_cast<std::size_t>(inLimit - p) >= kLargestPacket) {
            const std::uint8_t packet = p[0];
            const std::size_t bytes = ((packet & 0x7Fu) + 1) * kPixelSize;
            if (bytes > static_cast<std::size_t>(rowEnd - o)) break;
            if (packet & 0x80) {
                imageio::FillPixels<kPixelSize>(o, p + 1, bytes / kPixelSize);
                p += 1 + kPixelSize;
            } else {
                if (bytes >= 16)
                    CopyBlocks(o, p + 1, bytes);
                else
                    imageio::CopyShort(o, p + 1, bytes);
                p += 1 + bytes;
            }
            o += bytes;
        }
        const auto wrote = static_cast<std::size_t>(o - row.data);
        out.Wrote(wrote);
        // A packet that passes the row's end: the checked loop takes it.
        if (wrote < row.size) break;
    }
    in.Skip(static_cast<std::size_t>(p - inStart));
}

// Packets of kPixelSize-byte pixels; see DecodeTgaPackets.
template <std::size_t kPixelSize>
bool DecodePackets(imageio::ByteReader& in, imageio::RowWriter& out, std::size_t margin) {
    constexpr std::size_t kLargestPacket = 1 + kPacketPixels * kPixelSize;
    while (!out.Full() && in.Left() >= margin) {
        if (in.Left() >= kLargestPacket) {
            DecodeRowPackets<kPixelSize>(in, out);
            if (out.Full() || in.Left() < margin) break;
        }
        const std::uint8_t packet = in.U8();
        if (in.Overrun()) return false;
        const std::size_t count = (packet & 0x7Fu) + 1;
        if (packet & 0x80) {
            const std::uint8_t* pixel = in.Take(kPixelSize);
            if (!pixel) return false;
            out.Repeat<kPixelSize>(pixel, count);
        } else {
            // Only the part of a raw packet that fits the picture has to be there.
            const std::size_t bytes = std::min(count * kPixelSize, out.Left());
            const std::uint8_t* run = in.Take(bytes);
            if (!run) return false;
            out.Copy(run, bytes);
            if (bytes < count * kPixelSize) out.NoteClipped();
        }
    }
    return true;
}

} // namespace

bool imageio::DecodeTgaPackets(ByteReader& in, RowWriter& out, std::size_t pixelSize,
                               std::size_t margin) {
    switch (pixelSize) {
    case 1:
        return DecodePackets<1>(in, out, margin);
    case 2:
        return DecodePackets<2>(in, out, margin);
    case 3:
        return DecodePackets<3>(in, out, margin);
    case 4:
        return DecodePackets<4>(in, out, margin);
    default:
        return false;
    }
}

imageio::TgaHeader imageio::ReadTgaHeader(ByteReader& in) {
    TgaHeader h;
    // The whole record at hand, as it always is but in a cut file: one check for its fields.
    if (const std::uint8_t* b = in.Left() >= kTgaHeaderSize ? in.Take(kTgaHeaderSize) : nullptr) {
        const auto u16 = [b](std::size_t at) {
            return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
        };
        static_assert(kTgaHeaderSize == 18, "the fields below fill the record");
        h.idLength = b[0];
        h.colorMapType = b[1];
        h.imageType = b[2];
        h.mapFirst = u16(3);
        h.mapLength = u16(5);
        h.mapDepth = b[7];
        h.xOrigin = u16(8);
        h.yOrigin = u16(10);
        h.width = u16(12);
        h.height = u16(14);
        h.depth = b[16];
        h.descriptor = b[17];
        return h;
    }
    h.idLength = in.U8();
    h.colorMapType = in.U8();
    h.imageType = in.U8();
    h.mapFirst = in.U16();
    h.mapLength = in.U16();
    h.mapDepth = in.U8();
    h.xOrigin = in.U16();
    h.yOrigin = in.U16();
    h.width = in.U16();
    h.height = in.U16();
    h.depth = in.U8();
    h.descriptor = in.U8();
    return h;
}

void imageio::ProbeTGA(const std::uint8_t* head, IMAGEINFO* info) {
    std::memcpy(TgaHeaderBytes, head, kTgaHeaderSize);
    const TgaHeader h = ReadTgaHeader(TgaHeaderBytes, kTgaHeaderSize);
    info->width = static_cast<std::int16_t>(h.width);
    info->height = static_cast<std::int16_t>(h.height);
    info->bpp = static_cast<std::int16_t>(ReportedBits(h.depth));
    info->frames = 1;
    info->still = 1;
}

void ZIMAGE::GetTGAInfo(const char* name, IMAGEINFO* info) const {
    imageio::ProbeFile(name, info, imageio::ProbeTGA);
}

std::uint8_t* ZIMAGE::ReadTGA(std::uint8_t* pixels) try {
    lastError = LoadError::None;
    lastWarning = LoadWarning::None;
    // The whole file is the picture, wherever the input stands.
    if (!AttachInput() || !input_->Seek(0)) return Fail(LoadError::CannotOpen);
    const std::int64_t fileSize = input_->Size();
    // Parsed where it lies in memory (or in the working buffer), and kept as the record.
    const std::uint8_t* head = input_->Take(kTgaHeaderSize, buffer);
    if (!head) return Fail(LoadError::Truncated);
    const imageio::TgaHeader h = imageio::ReadTgaHeader(head, kTgaHeaderSize);
    std::memcpy(TgaHeaderBytes, head, kTgaHeaderSize);
    // Tolerant reading costs a judgement of the header already read on the files that the
    // exact reader takes; the others go to the tolerant decoder, which reads from the start.
    if (tolerant && imageio::JudgeTGA(h).reason) {
        bool handled = false;
        input_->Seek(0);
        std::uint8_t* result = ReadTGATolerant(pixels, handled);
        if (handled) return result;
        if (!input_->Seek(kTgaHeaderSize)) return Fail(LoadError::Truncated);
    }

    // A width, height or depth of 0 gives a picture of no bytes: returned, with nothing read.
    const std::size_t pixelSize = h.PixelSize();
    const std::uint64_t pixelCount = std::uint64_t{h.width} * h.height;
    const std::uint64_t pictureSize = pixelCount * pixelSize;
    if (pixelCount > imagelimits::kMaxPixels || pictureSize > kMaxPictureBytes)
        return Fail(LoadError::OverLimit);

    // The ID field is passed over; a colour map is never read.
    const std::int64_t dataStart = static_cast<std::int64_t>(kTgaHeaderSize) + h.idLength;
    const std::int64_t dataSize = fileSize - dataStart;
    const bool decodes = pictureSize > 0 && imageio::TgaExactDecodes(h);
    const bool raw = decodes && h.imageType == kTypeTrueColor;
    const bool runLength = decodes && h.imageType == kTypeTrueColorRunLength;

    // Tolerant reading reads a body cut short as far as it goes, as it does a PCX body.
    const auto cut = [this, given = pixels] {
        if (!tolerant) return Fail(LoadError::Truncated);
        bool handled = false;
        return ReadTGATolerant(given, handled, true);
    };
    if (raw && dataSize < static_cast<std::int64_t>(pictureSize)) return cut();
    // The smallest body run-length data needs for the picture: one run packet (1 + B bytes) per
    // 128 pixels. Kinds that are not decoded are held to the pixel limit only.
    const std::uint64_t packets = (pixelCount + kPacketPixels - 1) / kPacketPixels;
    if (runLength && dataSize < static_cast<std::int64_t>(packets * (1 + pixelSize))) return cut();
    if ((raw || runLength) && !input_->Seek(dataStart)) return Fail(LoadError::Truncated);
    // The largest body the picture can use: a one-pixel raw packet for every pixel.
    const auto bodySize = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(dataSize, 0)),
                                pixelCount * (1 + pixelSize)));

    MallocBytes allocated;
    if (!pixels) {
        // A picture without pixel data comes back black rather than undefined; one of no bytes
        // still comes back as a buffer.
        const std::size_t bytes = static_cast<std::size_t>(std::max<std::uint64_t>(pictureSize, 1));
        allocated.reset(static_cast<std::uint8_t*>(AllocatePicture(bytes, !raw && !runLength)));
        if (!allocated) return Fail(LoadError::OutOfMemory);
        pixels = allocated.get();
    }
    const bool bottomFirst = !(h.descriptor & kTopToBottom);
    const std::size_t rowBytes = std::size_t{h.width} * pixelSize;
    bool complete = true;
    if (raw && bottomFirst) {
        complete = ReadRowsBottomUp(*input_, buffer, pixels, rowBytes, h.height);
    } else if (raw) {
        complete = input_->Read(pixels, pictureSize);
    } else if (runLength) {
        // Rows go straight to their places, as the raw rows do.
        imageio::RowWriter out(pixels, rowBytes, h.height, bottomFirst);
        complete = DecodeRunLengthBody(*input_, bodySize, buffer, out, pixelSize);
        if (out.Clipped()) Warn(LoadWarning::ClippedAtEdge);
    }
    if (!complete) return cut();
    // Kinds that are not decoded: the picture handed in, in top-down order like the others. One
    // allocated here is all zeros, which no flip changes.
    if (bottomFirst && !raw && !runLength && pictureSize > 0 && !allocated)
        FlipRows(pixels, rowBytes, h.height);

    width = h.width;
    height = h.height;
    bpp = ReportedBits(h.depth);
    allocated.release();
    return pixels;
} catch (const std::bad_alloc&) {
    return Fail(LoadError::OutOfMemory);
}
