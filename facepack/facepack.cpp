// The make-face job. The pack goes to a temporary file that replaces "PFace.zvg" only when
// it is whole, so a failure never costs the player the pack they had.
#include "facepack/facepack.h"
#include "core/bytereader.h"
#include "core/mallocbuffer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/colour.h"
#include "core/filelength.h"
#include "platform/files.h"
#include "platform/filestream.h"

// Order matters: CheckPortraits and MakeFace both walk this table. The 70-pixel portrait becomes
// the pack's first record and the 35-pixel one its second, and a failing first portrait stops the
// job before the second is looked at.
const PORTRAIT PORTRAITS[2] = {{"pic_h01.pcx", 70}, {"pic_h02.pcx", 35}};

namespace {

// This is the pitch BuildFrame encodes for. The no-key encoder skips pitch minus width between
// rows: 570 for the 70-pixel portrait and 605 for the 35-pixel one.
constexpr std::int32_t kSurfacePitch = 640;
// The value lies outside 0..255, so EncodeSprite takes its no-key path and stores every pixel; no
// index is treated as transparent.
constexpr std::int32_t kNoKey = -3;

void FaceBox(platform::WindowHandle owner, const char* body, const char* caption) {
    platform::ShowMessageBox(owner, body, caption, kFaceBoxStyle, kFaceBoxLanguage);
}

using MallocBuffer = MallocBytes;

// Set only by SetPortraitsCheckedHook; MakeFace calls it only when it is not null.
void (*portraitsCheckedHook)() = nullptr;

// The name under which a file of the job is in the current directory, whatever its case.
std::string InFolder(const char* name) {
    return platform::FindFileNoCase(".", name);
}

} // namespace

// Serialises the fields in declaration order, 4 + 4 × 4 + 12 = 32 bytes, which is the order
// ReadFacePack reads them back.
void WritePackHead(const PACKHEAD& head, std::uint8_t out[kPackHeadSize]) {
    imageio::ByteWriter w(out, kPackHeadSize);
    w.Bytes(head.magic, sizeof head.magic);
    w.U32(static_cast<std::uint32_t>(head.imageCount));
    w.U32(static_cast<std::uint32_t>(head.imageCountCopy));
    w.U32(static_cast<std::uint32_t>(head.frameBytes));
    w.U32(static_cast<std::uint32_t>(head.frameCount));
    w.Bytes(head.reserved, sizeof head.reserved);
}

void WriteImageHead(const IMAGEHEAD& head, std::uint8_t out[kImageHeadSize]) {
    imageio::ByteWriter w(out, kImageHeadSize);
    w.U32(static_cast<std::uint32_t>(head.frameCount));
    w.U32(static_cast<std::uint32_t>(head.reserved0));
    w.U32(static_cast<std::uint32_t>(head.frameBytes));
    w.Bytes(head.reserved1, sizeof head.reserved1);
}

// Entry i comes from the RGB triple at bytes 3i..3i+2; MakeFace then stores each entry low byte
// first.
void MakePalette565(const std::uint8_t palette[768], std::uint16_t table[256]) {
    for (int i = 0; i < 256; ++i)
        table[i] = colour::Rgb565(palette + 3 * i);
}

// Covers the pack and each portrait in PORTRAITS, so leftovers of both the job and the portrait
// maker are swept.
void RemoveStaleJobFiles() {
    platform::RemoveStaleTempFiles(".", kFacePackName);
    for (const PORTRAIT& portrait : PORTRAITS)
        platform::RemoveStaleTempFiles(".", portrait.fileName);
}

void SetPortraitsCheckedHook(void (*hook)()) {
    portraitsCheckedHook = hook;
}

// Each portrait is checked in a fixed order: existence, then PCX at 8 bits, then the size from
// PORTRAITS. The first failure shows its box and ends the walk. The boxes carry the table's
// spelling of the name, not the one found on disk.
bool CheckPortraits(platform::WindowHandle owner, ZIMAGE& image) {
    for (const PORTRAIT& portrait : PORTRAITS) {
        const std::string file = InFolder(portrait.fileName);
        if (FileLength(file) == -1) {
            FaceBox(owner, portrait.fileName, "File Not Found !!!");
            return false;
        }
        IMAGEINFO info;
        image.GetImageInfo(file.c_str(), &info);
        if (info.type != IMG_PCX || info.bpp != 8) {
            FaceBox(owner, portrait.fileName, "File Format error !!!");
            return false;
        }
        if (info.width != portrait.size || info.height != portrait.size) {
            FaceBox(owner, portrait.fileName, "image Size error !!!");
            return false;
        }
    }
    return true;
}

std::uint8_t* LoadPortrait(const char* fileName, ZIMAGE& image) {
    return image.Load(fileName, nullptr);
}

// src.output is left null so that EncodeSprite allocates the stream itself. The MallocBuffer below
// takes it over and frees it when BuildFrame returns, after both writes into the streams.
bool BuildFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                IMAGEHEAD& head, FaceRecordStreams& streams) {
    SPRITESRC src;
    src.pixels = pixels; // the encoder only reads them, so no private copy is needed
    src.output = nullptr;
    src.pitch = kSurfacePitch;
    src.imageWidth = width;
    src.imageHeight = height;
    src.width = width;
    src.height = height;
    src.key = kNoKey;
    FRAMEHEAD frameHead;
    if (!EncodeSprite(src, frameHead)) return false;
    const MallocBuffer stream(src.output);

    // frameBytes grows by this frame's stream plus its 16-byte head, so the value written next is
    // the frame's end offset within the record's frame block. With the 0 that MakeFace writes
    // first, offsets ends up with frameCount + 1 entries, the begin and end of every frame. For a
    // 70 x 70 portrait in no-key mode the stream is 70 runs of 4 + 70 bytes, 5180 in all, so the
    // offsets are 0 and 5196.
    head.frameBytes += src.outputSize + static_cast<std::int32_t>(kFrameHeadSize);
    head.frameCount += 1;
    streams.offsets.WriteU32(static_cast<std::uint32_t>(head.frameBytes));
    std::uint8_t headBytes[kFrameHeadSize];
    WriteFrameHead(frameHead, headBytes);
    streams.frames.Write(headBytes, sizeof headBytes);
    streams.frames.Write(src.output, static_cast<std::size_t>(src.outputSize));
    return true;
}

// The order is checks, hook, stale temporaries, then the pack. Every early return happens before
// Commit, so the earlier pack stays in place.
bool MakeFace(platform::WindowHandle owner, ZIMAGE& image) {
    if (!CheckPortraits(owner, image)) return false;
    if (portraitsCheckedHook) portraitsCheckedHook();

    RemoveStaleJobFiles();
    // An earlier pack spelt in another case is replaced under its own name, and any other
    // spelling goes once the pack is in place, so that one pack remains for a reader that
    // ignores case.
    const std::string packName = InFolder(kFacePackName);
    platform::TFileStream pack(packName);
    PACKHEAD packHead;
    // The head is first written with zero counts only to reserve its 32 bytes. The counts are
    // known only after the loop, when the head is rewritten at offset 0.
    std::memcpy(packHead.magic, "@ZVG", 4);
    std::uint8_t headBytes[kPackHeadSize];
    WritePackHead(packHead, headBytes);
    pack.WriteBuffer(headBytes, sizeof headBytes);

    for (const PORTRAIT& portrait : PORTRAITS) {
        // The portrait is loaded by the name found on disk. pixels owns the buffer, so every early
        // return below frees it.
        const MallocBuffer pixels(LoadPortrait(InFolder(portrait.fileName).c_str(), image));
        // The picture loaded is what goes into the pack, so it is what gets checked: the reader
        // may refuse what the probe passed (planes, version, palette, a damaged body), and the
        // file may have been replaced since the checks.
        if (!pixels || image.bpp != 8) {
            FaceBox(owner, portrait.fileName, "File Format error !!!");
            return false;
        }
        const std::int32_t size = portrait.size;
        if (image.width != size || image.height != size) {
            FaceBox(owner, portrait.fileName, "image Size error !!!");
            return false;
        }
        // Each record gets fresh streams and a fresh head, so its offsets and frame counts start
        // from zero.
        FaceRecordStreams streams;
        IMAGEHEAD imageHead;
        std::uint16_t palette565[256];
        MakePalette565(image.palette, palette565);
        // This is the first frame's begin offset, 0; BuildFrame appends each frame's end offset.
        streams.offsets.WriteU32(static_cast<std::uint32_t>(imageHead.frameBytes));
        if (!BuildFrame(pixels.get(), size, size, imageHead, streams)) {
            FaceBox(owner, portrait.fileName, "File Format error !!!");
            return false;
        }

        std::uint8_t imageBytes[kImageHeadSize];
        WriteImageHead(imageHead, imageBytes);
        // The palette goes out as 512 bytes, each RGB565 entry low byte first.
        std::uint8_t paletteBytes[512];
        for (int i = 0; i < 256; ++i) {
            paletteBytes[2 * i] = static_cast<std::uint8_t>(palette565[i]);
            paletteBytes[2 * i + 1] = static_cast<std::uint8_t>(palette565[i] >> 8);
        }
        // A record is its tag, the 28-byte head, frameCount + 1 offsets, the 512-byte palette and
        // the frame block, the order ReadFacePack parses. For the 70-pixel portrait that is 4 + 28
        // + 8 + 512 + 5196 = 5748 bytes and for the 35-pixel one 1933, so with the 32-byte head
        // the pack is 7713 bytes.
        pack.WriteBuffer("@ZVM", 4);
        pack.WriteBuffer(imageBytes, sizeof imageBytes);
        pack.CopyFrom(streams.offsets);
        pack.WriteBuffer(paletteBytes, sizeof paletteBytes);
        pack.CopyFrom(streams.frames);

        // The pack totals sum the records' frame counts and frame block sizes; for this job
        // imageCount ends at 2.
        packHead.imageCount += 1;
        packHead.frameBytes += imageHead.frameBytes;
        packHead.frameCount += imageHead.frameCount;
    }
    packHead.imageCountCopy = packHead.imageCount;
    WritePackHead(packHead, headBytes);
    // Seeking back overwrites the placeholder head, written before the loop, with the real counts.
    pack.SeekFromStart(0);
    pack.WriteBuffer(headBytes, sizeof headBytes);
    // The pack is put in place before the player is told it is complete.
    pack.Commit();
    // Other spellings are deleted only once Commit has returned, so if the pack cannot be put in
    // place they are still there.
    for (const std::string& other : platform::FindFilesNoCase(".", kFacePackName))
        if (other != packName && platform::FileExists(other)) platform::DeleteFile(other);
    FaceBox(owner, kFacePackName, "Make Face Completed !!!");
    return true;
}

// Every read is followed by a check of the reader's overrun flag or a null Take before anything
// read is trusted. Any mismatch gives nullopt, never a partial pack.
std::optional<FacePack> ReadFacePack(const std::uint8_t* data, std::size_t size) {
    imageio::ByteReader in(data, size);
    FacePack pack;
    const std::uint8_t* magic = in.Take(4);
    if (!magic || std::memcmp(magic, "@ZVG", 4) != 0) return std::nullopt;
    std::memcpy(pack.head.magic, magic, 4);
    pack.head.imageCount = static_cast<std::int32_t>(in.U32());
    pack.head.imageCountCopy = static_cast<std::int32_t>(in.U32());
    pack.head.frameBytes = static_cast<std::int32_t>(in.U32());
    pack.head.frameCount = static_cast<std::int32_t>(in.U32());
    // The 12 reserved bytes are skipped, so pack.head.reserved stays zero.
    in.Skip(12);
    // A negative imageCount is refused here. A count larger than the data holds fails later, on a
    // missing tag.
    if (in.Overrun() || pack.head.imageCount < 0) return std::nullopt;
    for (std::int32_t r = 0; r < pack.head.imageCount; ++r) {
        const std::uint8_t* tag = in.Take(4);
        if (!tag || std::memcmp(tag, "@ZVM", 4) != 0) return std::nullopt;
        FacePackRecord record;
        record.head.frameCount = static_cast<std::int32_t>(in.U32());
        record.head.reserved0 = static_cast<std::int32_t>(in.U32());
        record.head.frameBytes = static_cast<std::int32_t>(in.U32());
        in.Skip(16);
        // Each frame needs at least its 4-byte offset and 16-byte head.
        if (in.Overrun() || record.head.frameCount < 0 || record.head.frameBytes < 0 ||
            static_cast<std::uint64_t>(record.head.frameCount) > in.Left() / 20)
            return std::nullopt;
        // The bound just above caps frameCount at the bytes left divided by 20 before this vector
        // is allocated, so a damaged count cannot ask for more than the data could hold. For
        // example, 100 bytes left allow at most 5 frames.
        std::vector<std::uint32_t> offsets(static_cast<std::size_t>(record.head.frameCount) + 1);
        for (std::uint32_t& offset : offsets)
            offset = in.U32();
        for (std::uint16_t& entry : record.palette)
            entry = in.U16();
        // The whole frame block is taken at once, and the offsets below index into it.
        const std::uint8_t* block = in.Take(static_cast<std::size_t>(record.head.frameBytes));
        if (!block) return std::nullopt;
        for (std::int32_t f = 0; f < record.head.frameCount; ++f) {
            const std::uint32_t begin = offsets[static_cast<std::size_t>(f)];
            const std::uint32_t end = offsets[static_cast<std::size_t>(f) + 1];
            // begin ≤ end ≤ frameBytes keeps each frame inside the block. That check comes before
            // end − begin, so the unsigned difference cannot wrap, and at least 16 bytes must
            // remain for the head.
            if (begin > end || end > static_cast<std::uint32_t>(record.head.frameBytes) ||
                end - begin < kFrameHeadSize)
                return std::nullopt;
            FacePackFrame frame;
            // The stream is whatever follows the head, up to the frame's end offset.
            frame.head = ReadFrameHead(block + begin);
            frame.stream.assign(block + begin + kFrameHeadSize, block + end);
            record.frames.push_back(std::move(frame));
        }
        pack.records.push_back(std::move(record));
    }
    return pack;
}
