// FLI/FLC: flic animations, one frame per call, each decoded over the picture the previous
// call returned.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/flc.h"

#include "core/bytereader.h"
#include "core/mallocbuffer.h"
#include "core/mem.h"
#include "core/shortcopy.h"
#include "image/fileio.h"
#include "image/flic.h"
#include "image/limits.h"
#include "image/probe.h"
#include "image/source.h"
#include "image/tolerance.h"
#include "image/zimage.h"
#include "platform/files.h"

namespace {

using imageio::kFlicHeaderSize;
constexpr std::size_t kChunkHeaderSize = 16;
constexpr std::size_t kSubChunkHeaderSize = 6;
constexpr std::uint16_t kFrameChunk = 0xF1FA;

enum SubChunkType : std::uint16_t {
    kColor256 = 4,
    kDeltaFLC = 7, // SS2, word oriented
    kColor64 = 11,
    kDeltaFLI = 12, // LC, byte oriented
    kBlack = 13,
    kByteRun = 15,
    kCopy = 16,
};

// First load of an FLI run-length sub-chunk. FLI positions the next sub-chunk after the bytes
// the decoder used, so a damaged size far beyond them must not make every sub-chunk read the
// rest of the file again: the data is loaded in doubling steps as the decoder asks for it.
constexpr std::size_t kFirstByteRunLoad = 4096;

// The file-header record of the last probe or first read, and the chunk-header record, which
// also holds each 6-byte sub-chunk header; both kept as the file holds them.
std::uint8_t FlcHeaderBytes[kFlicHeaderSize];
std::uint8_t FlcChunkBytes[kChunkHeaderSize];

// The picture as the decoders see it: positions run on from row to row, as in the file's
// model, and may pass the last row in a damaged file; every write is clipped here, once per
// run. It also keeps BLACK chunks cheap: after the first in a frame, a BLACK chunk only undoes
// what was drawn since the one before, so a frame of many BLACK chunks costs no more than the
// data it holds.
class Canvas {
  public:
    Canvas(std::uint8_t* pixels, std::uint64_t size) : pixels_(pixels), size_(size) {}

    std::uint64_t Size() const { return size_; }
    // True once a write was cut at the picture's end, or a decoder said one was.
    bool Clipped() const { return clipped_; }
    void NoteClipped() { clipped_ = true; }

    // The pixels from at, and in room how many bytes from there lie inside the picture, for
    // loops that write many packets with one check each against room; null when at is outside
    // or a BLACK chunk is noting what is drawn.
    std::uint8_t* Window(std::uint64_t at, std::uint64_t& room) {
        if (black_ || at > size_) return nullptr;
        room = size_ - at;
        return pixels_ + at;
    }

    void Fill(std::uint64_t at, std::uint8_t value, std::uint64_t n) {
        if (const std::uint32_t k = Fit(at, n)) imageio::FillShort(pixels_ + at, value, k);
    }
    // n copies of a two-byte pattern, first byte first.
    void Fill16(std::uint64_t at, std::uint8_t first, std::uint8_t second, std::uint64_t n) {
        const std::uint32_t k = Fit(at, 2 * n);
        if (!k) return;
        MemFill16(pixels_ + at, static_cast<std::uint16_t>(first | (second << 8)), k);
        if (k & 1) pixels_[at + k - 1] = first;
    }
    void Copy(std::uint64_t at, const std::uint8_t* source, std::uint64_t n) {
        if (const std::uint32_t k = Fit(at, n)) imageio::CopyShort(pixels_ + at, source, k);
    }
    void Put(std::uint64_t at, std::uint8_t value) {
        if (Fit(at, 1)) pixels_[at] = value;
    }
    // The whole picture, to be filled by the caller (FLI_COPY).
    std::uint8_t* Whole() {
        Fit(0, size_);
        return pixels_;
    }

    void Black() {
        if (!black_ || everything_) {
            MemFill8(pixels_, 0, static_cast<std::uint32_t>(size_));
        } else {
            for (const auto& [at, n] : drawn_)
                MemFill8(pixels_ + at, 0, n);
        }
        black_ = true;
        everything_ = false;
        drawn_.clear();
        drawnBytes_ = 0;
    }

  private:
    // How many of n bytes from at lie inside the picture (the limits keep that in 32 bits),
    // noted as drawn.
    std::uint32_t Fit(std::uint64_t at, std::uint64_t n) {
        if (at >= size_) {
            clipped_ |= n != 0;
            return 0;
        }
        const auto k = static_cast<std::uint32_t>(std::min(n, size_ - at));
        clipped_ |= k != n;
        if (black_ && !everything_) {
            drawnBytes_ += k;
            if (drawnBytes_ < size_) {
                drawn_.emplace_back(at, k);
            } else {
                everything_ = true;
                drawn_.clear();
            }
        }
        return k;
    }

    std::uint8_t* pixels_;
    std::uint64_t size_;
    bool black_ = false;      // a BLACK chunk has filled the picture in this frame
    bool everything_ = false; // so much was drawn since that filling it all is cheaper
    bool clipped_ = false;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> drawn_;
    std::uint64_t drawnBytes_ = 0;
};

// Palette packets (COLOR_256 and COLOR_64 alike: values are stored as the file holds them).
// Entries past 255 are dropped; a packet whose colours are not all in the data ends the chunk,
// and the result is then false.
bool DecodePalette(imageio::ByteReader in, std::uint8_t* palette) {
    const unsigned packets = in.U16();
    unsigned entry = 0;
    for (unsigned p = 0; p < packets; ++p) {
        const unsigned skip = in.U8();
        unsigned count = in.U8();
        if (in.Overrun()) return false;
        // Count 0 means all 256 colours from where the destination stands; its skip byte is
        // not applied and the destination stays.
        const bool whole = count == 0;
        if (whole)
            count = 256;
        else
            entry += skip;
        const std::uint8_t* colours = in.Take(3 * std::size_t{count});
        if (!colours) return false;
        if (entry < 256) MemCopy(palette + 3 * entry, colours, 3 * std::min(count, 256 - entry));
        if (!whole) entry = std::min(entry + count, 256u);
    }
    return !in.Overrun();
}

// The packets of a delta row (a skip byte, then a signed count of units of kUnit bytes: that
// many units of data, or minus that many copies of one unit) while the data holds the largest
// packet and the picture has room for the largest reach of one, with one check each. Returns
// how many of the row's packets it played; the checked loop plays the rest.
template <std::size_t kUnit>
unsigned PlayPackets(imageio::ByteReader& in, Canvas& picture, std::uint64_t row, unsigned packets,
                     std::uint64_t& column) {
    // A packet is a skip byte, an int8 count and at most 127 units of data; it moves at most a
    // byte's skip and 128 units. Its first block of data is loaded whatever its kind, and a
    // short run rewrites a block of the picture.
    constexpr std::size_t kLargestPacket = 2 + 127 * kUnit;
    constexpr std::uint64_t kLargestReach = 255 + 128 * kUnit;
    static_assert(kLargestPacket >= 2 + std::size_t{INT8_MAX} * kUnit, "a whole copy packet");
    static_assert(kLargestPacket >= 2 + kUnit * imageio::kBlockSize, "a short run's data");
    static_assert(kLargestReach >= UINT8_MAX + std::uint64_t{-INT8_MIN} * kUnit,
                  "a packet's reach");
    static_assert(kLargestReach >= UINT8_MAX + kUnit * imageio::kBlockSize, "a short run's blocks");
    static_assert(imageio::kBlockSize % kUnit == 0, "fill blocks hold whole units");
    std::uint64_t room = 0;
    std::uint8_t* const direct = picture.Window(row, room);
    if (!direct) return 0;
    const imageio::ByteReader::Window window = in.Rest();
    const std::uint8_t* const start = window.data;
    const std::uint8_t* data = start;
    const std::uint8_t* const limit = start + window.size;
    // Word runs are longer: two blocks keep most of them short.
    using Runs = imageio::RunWriter<1, kUnit>;
    Runs runs;
    unsigned p = 0;
    for (; p < packets && static_cast<std::size_t>(limit - data) >= kLargestPacket &&
           column + kLargestReach <= room;
         ++p) {
        column += data[0];
        // Count and kind without a branch: they vary from packet to packet.
        const int count = static_cast<std::int8_t>(data[1]);
        const bool fill = count < 0;
        const auto sign = static_cast<std::size_t>(0) - fill;
        const std::size_t bytes = kUnit * ((static_cast<std::size_t>(count) ^ sign) - sign);
        const imageio::Block pattern = kUnit == 1 ? imageio::Block::Repeat(data[2])
                                                  : imageio::Block::Repeat2(data[2], data[3]);
        runs.Write(direct + column, fill, pattern, data + 2, bytes);
        column += bytes;
        data += 2 + ((kUnit & sign) | (bytes & ~sign));
    }
    runs.Flush();
    in.Skip(static_cast<std::size_t>(data - start));
    return p;
}

// The rest of a delta row's packets, each checked against the data; writes are clipped by the
// picture. False when the data ends inside a packet.
template <std::size_t kUnit>
bool PlayPacketsChecked(imageio::ByteReader& in, Canvas& picture, std::uint64_t row,
                        unsigned packets, std::uint64_t column, unsigned played) {
    for (unsigned p = played; p < packets; ++p) {
        column += in.U8();
        const int count = in.S8();
        if (in.Overrun()) return false;
        if (count < 0) {
            const std::uint8_t* unit = in.Take(kUnit);
            if (!unit) return false;
            const auto n = static_cast<std::uint64_t>(-count);
            if constexpr (kUnit == 1)
                picture.Fill(row + column, unit[0], n);
            else
                picture.Fill16(row + column, unit[0], unit[1], n);
            column += kUnit * n;
        } else {
            const std::size_t bytes = kUnit * static_cast<std::size_t>(count);
            const std::uint8_t* data = in.Take(bytes);
            if (!data) return false;
            picture.Copy(row + column, data, bytes);
            column += bytes;
        }
    }
    return true;
}

// A delta row: as many packets as the fast path can play, the rest checked.
template <std::size_t kUnit>
bool PlayRow(imageio::ByteReader& in, Canvas& picture, std::uint64_t row, unsigned packets) {
    std::uint64_t column = 0;
    const unsigned played = PlayPackets<kUnit>(in, picture, row, packets, column);
    return PlayPacketsChecked<kUnit>(in, picture, row, packets, column, played);
}

// Word-oriented delta (SS2). False when the data ends inside a packet; rows that lie past the
// picture's end are noted as clipped.
bool DecodeWordDelta(imageio::ByteReader in, Canvas& picture, std::uint64_t width) {
    unsigned lines = in.U16();
    std::uint64_t row = 0; // position of the current row's first pixel
    while (lines != 0 && row < picture.Size()) {
        const unsigned word = in.U16();
        if (in.Overrun()) return false;
        switch (word >> 14) {
        case 0: // packet count of this row
            if (!PlayRow<2>(in, picture, row, word)) return false;
            row += width;
            --lines;
            break;
        case 3: // skip rows: the word is minus the count
            row += width * (0x10000u - word);
            break;
        case 2: // the low byte goes to the row's last pixel
            picture.Put(row + width - 1, static_cast<std::uint8_t>(word));
            break;
        default:
            break;
        }
    }
    if (lines != 0) picture.NoteClipped();
    return true;
}

// Byte-oriented delta (LC), with the same result.
bool DecodeByteDelta(imageio::ByteReader in, Canvas& picture, std::uint64_t width) {
    std::uint64_t row = in.U16() * width;
    unsigned lines = in.U16();
    for (; lines > 0 && row < picture.Size(); --lines, row += width) {
        const unsigned packets = in.U8();
        if (in.Overrun()) return false;
        if (!PlayRow<1>(in, picture, row, packets)) return false;
    }
    if (lines > 0) picture.NoteClipped();
    return true;
}

// Whole-picture run-length (BRUN). Rows are not realigned: a run that passes the row's end
// carries on into the next row. Runs are consumed as the data gives them even where writes
// are clipped, so the count of bytes used (which positions an FLI file's next sub-chunk) does
// not depend on the clipping. Ends at the data's end, leaving the cursor overrun.
void DecodeByteRun(imageio::ByteReader& in, Canvas& picture, std::uint64_t width, unsigned height) {
    std::uint64_t at = 0;
    for (unsigned y = 0; y < height; ++y) {
        in.U8(); // the row's packet count is not needed
        std::uint64_t column = 0;
        while (column < width) {
            const int count = in.S8();
            if (in.Overrun()) return;
            if (count >= 0) {
                const std::uint8_t value = in.U8();
                if (in.Overrun()) return;
                picture.Fill(at, value, static_cast<std::uint64_t>(count));
                at += static_cast<std::uint64_t>(count);
                column += static_cast<std::uint64_t>(count);
            } else {
                const std::uint8_t* data = in.Take(static_cast<std::size_t>(-count));
                if (!data) return;
                picture.Copy(at, data, static_cast<std::uint64_t>(-count));
                at += static_cast<std::uint64_t>(-count);
                column += static_cast<std::uint64_t>(-count);
            }
        }
    }
}

// A chunk's or a sub-chunk's header: where it starts and what it says.
struct ChunkHeader {
    std::int64_t start = 0;
    std::uint32_t size = 0;
    std::uint16_t type = 0;
    unsigned subChunks = 0; // a chunk's count of sub-chunks; a sub-chunk's header has none
    std::int64_t End() const { return start + static_cast<std::int64_t>(size); }
};

// Reads a chunk's (kChunkHeaderSize) or a sub-chunk's (kSubChunkHeaderSize) header where in
// stands, its bytes into record; false when the input ends first.
bool ReadChunkHeader(imageio::Source& in, std::uint8_t* record, std::size_t length,
                     ChunkHeader& header) {
    header.start = in.Tell();
    if (!in.Read(record, length)) return false;
    imageio::ByteReader bytes(record, length);
    header.size = bytes.U32();
    header.type = bytes.U16();
    header.subChunks = length == kChunkHeaderSize ? bytes.U16() : 0;
    return true;
}

// The one walk over a flic's chunks, for the frame reader and for the palette check alike:
// from where in stands to the next frame chunk, whose header it leaves in frame with in just
// past that header. Every other chunk is passed by a seek to its end; a size below a header's
// length would stall the walk or move it backwards, so each step moves forward and the walk
// ends.
LoadError FindFrameChunk(imageio::Source& in, std::uint8_t* record, ChunkHeader& frame) {
    for (;;) {
        if (in.Left() <= 0) return LoadError::NoMoreFrames;
        if (!ReadChunkHeader(in, record, kChunkHeaderSize, frame)) return LoadError::Truncated;
        if (frame.type == kFrameChunk) return LoadError::None;
        if (frame.size < kChunkHeaderSize) return LoadError::Malformed;
        if (!in.Skip(static_cast<std::int64_t>(frame.size) - kChunkHeaderSize))
            return LoadError::Truncated;
    }
}

// Everything one frame's decoding works on: the object's input, working buffer and palette,
// and the caller's picture.
struct FrameDecoder {
    imageio::Source& in;
    std::vector<std::uint8_t>& work;
    std::uint8_t* palette;
    Canvas picture;
    std::uint64_t width;
    unsigned height;
    bool isFLC;
    bool laterFrame; // a palette chunk here counts as a palette change
    bool paletteChanged = false;
    LoadWarning warning = LoadWarning::None;
    std::int64_t frameChunkEnd = 0;
    bool pastFrame = false; // a sub-chunk reached past the end of its frame chunk

    std::int64_t Left() const { return in.Left(); }
    void Warn(LoadWarning w) {
        if (warning == LoadWarning::None) warning = w;
    }

    LoadError FindFrame(unsigned& subChunks, std::int64_t& frameEnd);
    LoadError DecodeSubChunks(unsigned subChunks);
    LoadError DecodeByteRunChunk(std::size_t dataSize);
};

// Passes over every chunk before the next frame chunk.
LoadError FrameDecoder::FindFrame(unsigned& subChunks, std::int64_t& frameEnd) {
    ChunkHeader frame;
    const LoadError error = FindFrameChunk(in, FlcChunkBytes, frame);
    if (error != LoadError::None) return error;
    subChunks = frame.subChunks;
    // A frame chunk's size only marks where padding after its sub-chunks ends.
    frameEnd = frame.End();
    frameChunkEnd = frameEnd;
    return LoadError::None;
}

LoadError FrameDecoder::DecodeSubChunks(unsigned subChunks) {
    for (unsigned i = 0; i < subChunks; ++i) {
        ChunkHeader header;
        const std::int64_t at = in.Tell();
        if (!ReadChunkHeader(in, FlcChunkBytes, kSubChunkHeaderSize, header)) {
            pastFrame |= at + static_cast<std::int64_t>(kSubChunkHeaderSize) > frameChunkEnd;
            return LoadError::Truncated;
        }
        const std::uint32_t size = header.size;
        const std::uint16_t chunkType = header.type;

        // BLACK and FLI_COPY take no notice of their size.
        if (chunkType == kBlack) {
            picture.Black();
            continue;
        }
        if (chunkType == kCopy) {
            if (!in.Read(picture.Whole(), static_cast<std::size_t>(picture.Size())))
                return LoadError::Truncated;
            continue;
        }

        if (size < kSubChunkHeaderSize) return LoadError::Malformed;
        pastFrame |= header.End() > frameChunkEnd;
        const std::int64_t dataSize = static_cast<std::int64_t>(size) - kSubChunkHeaderSize;
        const auto n = static_cast<std::size_t>(dataSize);
        if (chunkType == kByteRun) {
            if (const LoadError e = DecodeByteRunChunk(n); e != LoadError::None) return e;
            continue;
        }
        if (dataSize > Left()) return LoadError::Truncated;
        if (chunkType != kColor256 && chunkType != kColor64 && chunkType != kDeltaFLC &&
            chunkType != kDeltaFLI) {
            // Postage stamps and chunks this reader does not know.
            in.Skip(dataSize);
            continue;
        }
        const std::uint8_t* data = in.Take(n, work);
        if (!data) return LoadError::Truncated;
        switch (chunkType) {
        case kColor256:
        case kColor64:
            if (laterFrame) paletteChanged = true;
            if (!DecodePalette(imageio::ByteReader(data, n), palette)) Warn(LoadWarning::PacketCut);
            break;
        case kDeltaFLC:
            if (!DecodeWordDelta(imageio::ByteReader(data, n), picture, width))
                Warn(LoadWarning::PacketCut);
            break;
        default:
            if (!DecodeByteDelta(imageio::ByteReader(data, n), picture, width))
                Warn(LoadWarning::PacketCut);
            break;
        }
    }
    return LoadError::None;
}

// FLC goes on after the whole sub-chunk; FLI after the bytes the decoder used, so there only
// those bytes need to be in the file.
LoadError FrameDecoder::DecodeByteRunChunk(std::size_t dataSize) {
    if (isFLC) {
        if (static_cast<std::int64_t>(dataSize) > Left()) return LoadError::Truncated;
        const std::uint8_t* data = in.Take(dataSize, work);
        if (!data) return LoadError::Truncated;
        imageio::ByteReader run(data, dataSize);
        DecodeByteRun(run, picture, width, height);
        if (run.Overrun()) Warn(LoadWarning::BodyEndedEarly);
        return LoadError::None;
    }
    const std::int64_t dataStart = in.Tell();
    const std::size_t available =
        std::min(dataSize, static_cast<std::size_t>(std::max<std::int64_t>(Left(), 0)));
    // From memory everything is at hand; from a file the data is read as the decoder needs it.
    std::size_t loaded = in.InMemory() ? available : std::min(available, kFirstByteRunLoad);
    const std::uint8_t* data = in.Take(loaded, work);
    if (!data) return LoadError::Truncated;
    for (;;) {
        imageio::ByteReader run(data, loaded);
        DecodeByteRun(run, picture, width, height);
        if (!run.Overrun() || loaded == available) {
            if (run.Overrun() && available < dataSize) return LoadError::Truncated;
            if (run.Overrun()) Warn(LoadWarning::BodyEndedEarly);
            // Decoding again over more data rewrites the same pixels, so only the last
            // pass counts.
            const std::size_t used = run.Position();
            return in.Seek(dataStart + static_cast<std::int64_t>(used)) ? LoadError::None
                                                                        : LoadError::Truncated;
        }
        const std::size_t more = std::min(available, 2 * loaded);
        if (!in.Take(more - loaded, work, loaded)) return LoadError::Truncated;
        data = work.data();
        loaded = more;
    }
}

} // namespace

imageio::FlicHeader imageio::ReadFlicHeader(ByteReader& in) {
    FlicHeader h;
    h.fileSize = in.U32();
    h.magic = in.U16();
    h.frames = in.U16();
    h.width = in.U16();
    h.height = in.U16();
    h.depth = in.U16();
    h.flags = in.U16();
    h.speed = in.U32();
    in.Skip(kFlicHeaderSize - 20);
    return h;
}

void imageio::ProbeFLC(const std::uint8_t* head, IMAGEINFO* info) {
    std::memcpy(FlcHeaderBytes, head, kFlicHeaderSize);
    const FlicHeader h = ReadFlicHeader(FlcHeaderBytes, kFlicHeaderSize);
    info->width = static_cast<std::int16_t>(h.width);
    info->height = static_cast<std::int16_t>(h.height);
    info->bpp = static_cast<std::int16_t>(h.depth);
    info->frames = static_cast<std::int16_t>(h.frames);
}

void ZIMAGE::GetFLCInfo(const char* name, IMAGEINFO* info) const {
    imageio::ProbeFile(name, info, imageio::ProbeFLC);
}

std::uint8_t* ZIMAGE::ReadFLC(std::uint8_t* pixels) try {
    lastError = LoadError::None;
    lastWarning = LoadWarning::None;
    // A later frame only changes the previous one: without it there is no picture to return.
    if (frame > 0 && !pixels) return Fail(LoadError::NoPicture);
    if (!AttachInput()) return Fail(frame ? LoadError::NoMoreFrames : LoadError::CannotOpen);
    const std::int64_t fileEnd = input_->Size();

    if (frame == 0) {
        if (!input_->Read(FlcHeaderBytes, kFlicHeaderSize)) return Fail(LoadError::Truncated);
        const imageio::FlicHeader h = imageio::ReadFlicHeader(FlcHeaderBytes, kFlicHeaderSize);
        // Tolerant reading takes unfinished files (flags not 3) and depth 0 as 8.
        if (const imageio::Tolerance judged = imageio::JudgeFLC(h);
            judged.exact != ExactReading::Takes) {
            if (!tolerant || !judged.reason) return Fail(LoadError::Unsupported);
            toleratedReason = judged.reason;
            exactRefusal_ = judged.refusal;
        }
        if (h.width == 0 || h.height == 0) return Fail(LoadError::Malformed);
        if (!imagelimits::PictureFits(h.width, h.height)) return Fail(LoadError::OverLimit);
        isFLC = h.IsFLC();
        width = h.width;
        height = h.height;
        bpp = 8;
        frames = h.frames;
    }
    const std::size_t pictureSize =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    MallocBytes allocated;
    if (!pixels) {
        // Cleared, so that a first frame that does not cover the picture shows black rather
        // than whatever the heap held.
        allocated.reset(static_cast<std::uint8_t*>(AllocatePicture(pictureSize, true)));
        if (!allocated) return Fail(LoadError::OutOfMemory);
        pixels = allocated.get();
    }

    FrameDecoder decoder{*input_,
                         buffer,
                         palette,
                         Canvas(pixels, pictureSize),
                         static_cast<std::uint64_t>(width),
                         static_cast<unsigned>(height) & 0xFFFF,
                         isFLC != 0,
                         frame > 0};
    unsigned subChunks = 0;
    std::int64_t frameEnd = 0;
    LoadError error = decoder.FindFrame(subChunks, frameEnd);
    if (error == LoadError::None) {
        ++frame;
        error = decoder.DecodeSubChunks(subChunks);
    }
    // Bytes the frame chunk holds after its last sub-chunk (an FLI run-length chunk's pad
    // byte, which the decoder does not use) are not the next chunk's header.
    if (error == LoadError::None && input_->Tell() < frameEnd &&
        !input_->Seek(std::min(frameEnd, fileEnd)))
        error = LoadError::Truncated;
    // Data missing inside a frame chunk that the file holds whole is a sub-chunk's wrong size,
    // not a file cut short.
    if (error == LoadError::Truncated && decoder.pastFrame && frameEnd <= fileEnd)
        error = LoadError::Malformed;
    if (decoder.paletteChanged) paletteChanged = 1;
    if (error != LoadError::None) {
        // The animation ends here: a further call finds the end of the input.
        input_->SeekEnd();
        return Fail(error);
    }
    if (decoder.picture.Clipped()) Warn(LoadWarning::ClippedAtEdge);
    Warn(decoder.warning);
    allocated.release();
    return pixels;
} catch (const std::bad_alloc&) {
    input_->SeekEnd();
    return Fail(LoadError::OutOfMemory);
}

namespace {

// Walks the chunk headers of the flic in in; see FlcPaletteHas64Levels.
bool PaletteHas64Levels(imageio::Source& in) {
    bool saw64 = false, saw256 = false;
    // Chunk headers only, each reached by a seek: a file padded to gigabytes costs no more
    // than its headers. A frame is passed whole, by its size, which must then be at least its
    // header's, so that every step moves forward. The records are local: the reader's stay as
    // its last frame left them.
    std::uint8_t bytes[kChunkHeaderSize];
    ChunkHeader frame;
    if (!in.Seek(kFlicHeaderSize)) return false;
    while (FindFrameChunk(in, bytes, frame) == LoadError::None && frame.size >= kChunkHeaderSize) {
        std::int64_t sub = in.Tell();
        for (unsigned i = 0; i < frame.subChunks; ++i) {
            ChunkHeader header;
            if (!in.Seek(sub) || !ReadChunkHeader(in, bytes, kSubChunkHeaderSize, header)) break;
            saw64 |= header.type == kColor64;
            saw256 |= header.type == kColor256;
            if (header.size < kSubChunkHeaderSize) break;
            sub += header.size;
        }
        if (!in.Seek(frame.End())) break;
    }
    return saw64 && !saw256;
}

} // namespace

bool FlcPaletteHas64Levels(const char* name) {
    std::FILE* file = name ? platform::OpenRegularFile(name) : nullptr;
    if (!file) return false;
    imageio::Source in;
    const bool levels64 = in.AttachFile(file) && PaletteHas64Levels(in);
    std::fclose(file);
    return levels64;
}

bool FlcPaletteHas64Levels(const std::uint8_t* data, std::size_t size) {
    if (!data) return false;
    imageio::Source in;
    in.AttachMemory(data, size);
    return PaletteHas64Levels(in);
}
