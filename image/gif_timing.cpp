// The GIF block walker: copies a GIF block by block, fixing each frame's delay and the loop.
#include "image/gif_timing.h"

#include <cstring>

#include "core/bytereader.h"

namespace imageio {
namespace {

// GIF89a block bytes: 0x21 starts an extension, 0x2C an image descriptor and 0x3B the trailer.
// After 0x21, the label 0xF9 marks a graphic control extension and 0xFF an application extension.
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kApplicationLabel = 0xFF;
constexpr char kLoopApplication[] = "NETSCAPE2.0";
// The literal's terminating zero is not counted, so this is 11, the size byte an application
// block's first sub-block must have to be compared with the name.
constexpr std::size_t kLoopApplicationSize = sizeof kLoopApplication - 1;

// The cursor over the input, remembering where the last piece asked for began: a failure is
// reported where the whole pieces end.
struct Input {
    ByteReader bytes;
    // Take sets this before every piece. Once the cursor has overrun, Reached reports the offset
    // where the failed piece began rather than a position past the input.
    std::size_t at = 0;
    const std::uint8_t* Take(std::size_t n) {
        at = bytes.Position();
        return bytes.Take(n);
    }
    std::size_t Reached() const { return bytes.Overrun() ? at : bytes.Position(); }
};

// The top bit of a packed field says a colour table follows. Its low three bits n give 2^(n+1)
// entries of three bytes: n = 7 gives 3 * 256 = 768 bytes, and a clear top bit gives 0.
std::size_t ColourTableBytes(std::uint8_t packed) {
    return (packed & 0x80) ? 3u * (std::size_t{2} << (packed & 7)) : 0;
}

void Append(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) {
    out.insert(out.end(), p, p + n);
}

// Copies data sub-blocks up to and including the zero-length terminator; the offsets in out of
// each sub-block's data go to starts when asked. False when the input ends first.
bool CopySubBlocks(Input& in, std::vector<std::uint8_t>& out,
                   std::vector<std::size_t>* starts = nullptr) {
    for (;;) {
        const std::uint8_t* size = in.Take(1);
        if (!size) return false;
        // The size byte is copied before the zero test, so the terminator reaches out as well.
        out.push_back(*size);
        if (*size == 0) return true;
        const std::uint8_t* data = in.Take(*size);
        if (!data) return false;
        // The offset is taken after the size byte is pushed, so starts[i] - 1 is that sub-block's
        // size byte in out.
        if (starts) starts->push_back(out.size());
        Append(out, data, *size);
    }
}

} // namespace

bool SetGifTiming(const std::vector<std::uint8_t>& gif, const std::vector<std::uint16_t>& delays,
                  std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    // 19 bytes cover an inserted loop block, and 8 per delay cover a graphic control extension
    // inserted before each image.
    out.reserve(gif.size() + 19 + 8 * delays.size());
    Input in{ByteReader(gif.data(), gif.size())};
    const auto fail = [&](const std::string& why) {
        error = why + " (at byte " + std::to_string(in.Reached()) + ")";
        // Clearing out means a failed walk never leaves a partial GIF for the caller.
        out.clear();
        return false;
    };

    const std::uint8_t* header = in.Take(6);
    if (!header || std::memcmp(header, "GIF8", 4) != 0 || (header[4] != '7' && header[4] != '9') ||
        header[5] != 'a')
        return fail("not a GIF");
    // An 87a input is still written as 89a, the version whose extensions this walk copies and
    // inserts.
    Append(out, reinterpret_cast<const std::uint8_t*>("GIF89a"), 6);
    const std::uint8_t* screen = in.Take(7);
    if (!screen) return fail("the screen descriptor is cut short");
    Append(out, screen, 7);
    // screen[4] is the logical screen descriptor's packed field.
    const std::size_t globalTable = ColourTableBytes(screen[4]);
    const std::uint8_t* table = in.Take(globalTable);
    if (!table) return fail("the global colour table is cut short");
    Append(out, table, globalTable);
    // A loop block is inserted here if none is found. Inserting it only after the walk keeps every
    // offset stored during the walk valid.
    const std::size_t loopAt = out.size();

    bool haveLoop = false;
    std::size_t images = 0;
    // Where the delay of a Graphic Control Extension met since the last image lies in out.
    std::size_t pendingDelay = 0;
    bool havePending = false;
    for (;;) {
        const std::uint8_t* introducer = in.Take(1);
        if (!introducer) return fail("the GIF ends without its trailer");
        if (*introducer == kTrailer) {
            out.push_back(kTrailer);
            break;
        }
        if (*introducer == kExtensionIntroducer) {
            const std::uint8_t* label = in.Take(1);
            if (!label) return fail("an extension is cut short");
            out.push_back(kExtensionIntroducer);
            out.push_back(*label);
            const std::size_t firstBlock = out.size();
            std::vector<std::size_t> starts;
            if (!CopySubBlocks(in, out, &starts)) return fail("an extension is cut short");
            if (*label == kGraphicControlLabel) {
                // The block's four bytes are packed flags, delay low, delay high and transparent
                // index. With the size byte at firstBlock, the delay starts at firstBlock + 2.
                if (out[firstBlock] != 4) return fail("a graphic control extension is not 4 bytes");
                // Of two before one image, a decoder uses the last.
                pendingDelay = firstBlock + 2;
                havePending = true;
            } else if (*label == kApplicationLabel && out[firstBlock] == kLoopApplicationSize &&
                       std::memcmp(&out[firstBlock + 1], kLoopApplication, kLoopApplicationSize) ==
                           0) {
                // The loop count is the 16-bit word after the sub-block id 1.
                if (starts.size() >= 2 && out[starts[1] - 1] == 3 && out[starts[1]] == 1) {
                    // The second sub-block must have size 3 and id 1. Both count bytes are zeroed,
                    // so a finite count becomes forever. A NETSCAPE block of any other shape is
                    // copied unchanged, leaving haveLoop false, so a new block is still inserted.
                    out[starts[1] + 1] = 0;
                    out[starts[1] + 2] = 0;
                    haveLoop = true;
                }
            }
            continue;
        }
        // Any byte other than the three introducers between blocks ends the walk.
        if (*introducer != kImageSeparator) return fail("an unknown block");
        // This is checked before indexing, so delays is never read past its end.
        if (images >= delays.size()) return fail("more images than delays");
        const std::uint16_t delay = delays[images++];
        if (havePending) {
            // Little-endian, as in the file: a delay of 300 gives 0x2C then 0x01.
            out[pendingDelay] = static_cast<std::uint8_t>(delay);
            out[pendingDelay + 1] = static_cast<std::uint8_t>(delay >> 8);
            havePending = false;
        } else {
            // Size 4, packed 0 (no disposal, no transparency), the delay, transparent index 0,
            // then the terminator: 8 bytes.
            const std::uint8_t control[] = {kExtensionIntroducer,
                                            kGraphicControlLabel,
                                            4,
                                            0,
                                            static_cast<std::uint8_t>(delay),
                                            static_cast<std::uint8_t>(delay >> 8),
                                            0,
                                            0};
            Append(out, control, sizeof control);
        }
        out.push_back(kImageSeparator);
        const std::uint8_t* descriptor = in.Take(9);
        if (!descriptor) return fail("an image descriptor is cut short");
        Append(out, descriptor, 9);
        const std::size_t localTable = ColourTableBytes(descriptor[8]);
        // The LZW minimum code size byte follows the local table directly, so both are taken as
        // one piece.
        const std::uint8_t* local = in.Take(localTable + 1); // and the LZW code size
        if (!local) return fail("an image is cut short");
        Append(out, local, localTable + 1);
        if (!CopySubBlocks(in, out)) return fail("an image is cut short");
    }
    // This catches fewer images than delays; more images than delays fail inside the loop.
    if (images != delays.size())
        return fail(std::to_string(images) + " images for " + std::to_string(delays.size()) +
                    " delays");
    if (!haveLoop) {
        // Introducer, label, size 11, the name, a size-3 sub-block with id 1 and count 0
        // (forever), then the terminator: 19 bytes.
        const std::uint8_t loop[] = {kExtensionIntroducer,
                                     kApplicationLabel,
                                     11,
                                     'N',
                                     'E',
                                     'T',
                                     'S',
                                     'C',
                                     'A',
                                     'P',
                                     'E',
                                     '2',
                                     '.',
                                     '0',
                                     3,
                                     1,
                                     0,
                                     0,
                                     0};
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(loopAt), loop, loop + sizeof loop);
    }
    error.clear();
    return true;
}

} // namespace imageio
