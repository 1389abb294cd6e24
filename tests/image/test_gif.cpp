// The animated GIF writer and the block walker: the blocks written (read back here by a small
// reader of the test's own), and the frames and delays FFmpeg decodes from them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "image/gif_timing.h"
#include "image/gif_writer.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Cat;
using testing_support::FfmpegRgba;

// ---- The test's own GIF block reader -----------------------------------------------------

struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    // hasControl is set when a graphic control extension whose first sub-block holds exactly 4
    // bytes came before this image. controlPacked is that sub-block's first byte, and delay is its
    // next two bytes, low byte first.
    bool hasControl = false;
    std::uint8_t controlPacked = 0;
    std::uint16_t delay = 0;
    // The local colour table's raw bytes. It stays empty when the descriptor's top flag bit is
    // clear.
    Bytes localTable;
};

struct GifLayout {
    bool complete = false; // every block read up to the trailer
    // The six signature bytes as text, such as "GIF89a".
    std::string version;
    int width = 0, height = 0;
    // 3 << (n + 1) bytes for size bits n, so n = 0 gives 6 bytes (two colours) and n = 7 gives 768
    // bytes (256 colours).
    std::size_t globalTableBytes = 0;
    // loopBlocks counts every NETSCAPE2.0 block so a test can demand exactly one. loopCount keeps
    // the last block's count and stays -1 when none was seen.
    int loopBlocks = 0;
    int loopCount = -1;
    std::vector<GifImage> images;
};

// Walks the blocks in file order and fills a GifLayout. It returns early, with complete still
// false, on any cut block or any introducer it does not know, so a test that asserts complete also
// catches a writer that dropped bytes or wrote a block this reader cannot follow. Image data is
// skipped and never decoded.
GifLayout ReadLayout(const Bytes& b) {
    GifLayout g;
    std::size_t at = 0;
    // True when at least n bytes remain from at onward.
    const auto has = [&](std::size_t n) { return b.size() - at >= n; };
    // Reads length-prefixed sub-blocks until a zero length and returns true only when that
    // terminator is found. When blocks is non-null, each sub-block's bytes are kept. For example,
    // 3 'a' 'b' 'c' 0 yields one block "abc" and leaves at just past the 0.
    const auto skipSubBlocks = [&](std::vector<Bytes>* blocks) {
        while (has(1)) {
            const std::size_t n = b[at++];
            if (n == 0) return true;
            if (!has(n)) return false;
            if (blocks) blocks->emplace_back(b.begin() + at, b.begin() + at + n);
            at += n;
        }
        return false;
    };
    // 13 bytes are the 6-byte signature plus the 7-byte logical screen descriptor.
    if (!has(13)) return g;
    g.version.assign(b.begin(), b.begin() + 6);
    g.width = b[6] | (b[7] << 8);
    g.height = b[8] | (b[9] << 8);
    // Flag bit 0x80 of the packed screen byte says a global table follows. Its low three bits give
    // the size by the rule above.
    g.globalTableBytes = (b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0;
    at = 13 + g.globalTableBytes;
    // next gathers a control block's fields until the following image descriptor takes them. A
    // second control before the same image overwrites the first, so the last one counts.
    GifImage next;
    while (has(1)) {
        const std::uint8_t kind = b[at++];
        // 0x3B is the GIF trailer, the only way to reach complete = true.
        if (kind == 0x3B) {
            g.complete = true;
            return g;
        }
        if (kind == 0x21) {
            if (!has(1)) return g;
            const std::uint8_t label = b[at++];
            std::vector<Bytes> blocks;
            if (!skipSubBlocks(&blocks)) return g;
            // Only a control whose first sub-block is 4 bytes long is taken. Others are skipped
            // without a mark.
            if (label == 0xF9 && !blocks.empty() && blocks[0].size() == 4) {
                next.hasControl = true;
                next.controlPacked = blocks[0][0];
                next.delay = static_cast<std::uint16_t>(blocks[0][1] | (blocks[0][2] << 8));
            } else if (label == 0xFF && blocks.size() >= 2 &&
                       blocks[0] == Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'} &&
                       blocks[1].size() == 3 && blocks[1][0] == 1) {
                ++g.loopBlocks;
                // The count is bytes 1 and 2 of the second sub-block, low byte first. The tests
                // expect 0, the Netscape convention for looping forever.
                g.loopCount = blocks[1][1] | (blocks[1][2] << 8);
            }
        } else if (kind == 0x2C) {
            // 9 descriptor bytes after the separator, plus the LZW minimum code size byte that
            // follows.
            if (!has(10)) return g;
            next.left = b[at] | (b[at + 1] << 8);
            next.top = b[at + 2] | (b[at + 3] << 8);
            next.width = b[at + 4] | (b[at + 5] << 8);
            next.height = b[at + 6] | (b[at + 7] << 8);
            const std::uint8_t packed = b[at + 8];
            at += 9;
            const std::size_t table = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
            // The table plus the LZW code size byte, which is stepped over unread. The compressed
            // data's sub-blocks are then skipped.
            if (!has(table + 1)) return g;
            next.localTable.assign(b.begin() + at, b.begin() + at + table);
            at += table + 1;
            if (!skipSubBlocks(nullptr)) return g;
            g.images.push_back(next);
            // Reset so a control block is attached only to the image right after it.
            next = GifImage();
        } else {
            // Any other introducer ends the walk with complete left false.
            return g;
        }
    }
    return g;
}

// ---- FFmpeg's view of a GIF ----------------------------------------------------------------

// Each packet's duration in centiseconds, as FFmpeg's GIF demuxer reads the delays.
std::vector<int> FfprobeDelays(const fs::path& gif) {
    // Parses whitespace-separated integers until the first token that fails. Empty output gives an
    // empty vector, which never equals a nonempty delay list.
    const Bytes text = testing_support::Capture(
        "ffprobe -v error -select_streams v -show_entries packet=duration -of csv=p=0 " +
        testing_support::Quote(gif));
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<int> delays;
    for (int d; in >> d;)
        delays.push_back(d);
    return delays;
}

// Skips the test when the POSIX tools check fails or when ffmpeg or ffprobe is missing. The
// do-while(0) makes the macro act as one statement.
#define SKIP_UNLESS_FFMPEG()                                                                       \
    do {                                                                                           \
        SKIP_UNLESS_POSIX_TOOLS("ffmpeg");                                                         \
        if (!testing_support::HaveProgram("ffmpeg") || !testing_support::HaveProgram("ffprobe"))   \
            GTEST_SKIP() << "ffmpeg is not installed";                                             \
    } while (0)

// ---- Frames to write -------------------------------------------------------------------------

struct Frames {
    // pixels, palettes and delays run in parallel, one entry per frame. View and Rgba index all
    // three with the same i, so they must have equal lengths.
    int width, height;
    std::vector<Bytes> pixels, palettes;
    std::vector<std::uint16_t> delays;

    // The frames hold pointers into pixels and palettes, so this Frames must outlive the returned
    // vector.
    std::vector<platform::GifFrame> View() const {
        std::vector<platform::GifFrame> v;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            v.push_back({pixels[i].data(), palettes[i].data(), delays[i]});
        return v;
    }
    // Every frame as RGBA through its own palette.
    Bytes Rgba() const {
        Bytes out;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (std::uint8_t index : pixels[i]) {
                // Entry index sits at bytes 3 * index to 3 * index + 2 as R, G, B. For example,
                // index 2 reads bytes 6, 7 and 8. Alpha is fixed at 255 for the comparison with
                // FFmpeg's RGBA.
                const std::uint8_t* c = &palettes[i][3u * index];
                out.insert(out.end(), {c[0], c[1], c[2], 255});
            }
        return out;
    }
};

// Every frame uses all 256 indices where it has room, each with a palette of its own.
Frames MakeFrames(int width, int height, std::vector<std::uint16_t> delays) {
    // One frame per delay, so the delay list sets the frame count.
    Frames f{width, height, {}, {}, std::move(delays)};
    for (std::size_t i = 0; i < f.delays.size(); ++i) {
        const auto p =
            testing_support::RandomPicture(width, height, static_cast<std::uint32_t>(i + 7));
        f.pixels.emplace_back(p.pixels.begin(), p.pixels.end());
        Bytes palette(768);
        for (std::size_t k = 0; k < 768; ++k)
            palette[k] = static_cast<std::uint8_t>((k * 37 + i * 101 + (k / 3) * 11) & 0xFF);
        f.palettes.push_back(palette);
    }
    return f;
}

struct WriteCase {
    int width, height;
    std::vector<std::uint16_t> delays;
};
// A 1 x 1 single frame, an odd size with a delay of 300, and a case reaching the largest 16-bit
// delay, 65535.
const WriteCase kWriteCases[] = {
    {1, 1, {2}},
    {7, 3, {2, 7, 300}},
    {64, 40, {10, 65535, 4, 4}},
};

// Reads each written file back with ReadLayout. There must be exactly one loop block with count 0,
// and every image must sit at the origin, span the full screen, and carry a control block with its
// delay and a local table equal to its palette.
TEST(GifWriter, WritesEveryFrameWithItsOwnTableDelayAndTheLoop) {
    testing_support::ScratchDir scratch;
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Frames f = MakeFrames(c.width, c.height, c.delays);
        std::string error;
        // The same file is later read as scratch.Path() / "out.gif", so this relative name lands
        // in the scratch directory.
        ASSERT_TRUE(imageio::WriteAnimatedGif("out.gif", c.width, c.height, f.View(), error))
            << error;
        const GifLayout g = ReadLayout(testing_support::ReadFile("out.gif"));
        ASSERT_TRUE(g.complete);
        EXPECT_EQ(g.version, "GIF89a");
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.loopBlocks, 1);
        EXPECT_EQ(g.loopCount, 0);
        ASSERT_EQ(g.images.size(), c.delays.size());
        for (std::size_t i = 0; i < g.images.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            const GifImage& image = g.images[i];
            EXPECT_EQ(image.left, 0);
            EXPECT_EQ(image.top, 0);
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_TRUE(image.hasControl);
            EXPECT_EQ(image.delay, c.delays[i]);
            // The whole 768-byte palette is compared, so even the 1 x 1 frame must get a full
            // 256-entry local table.
            EXPECT_EQ(image.localTable, f.palettes[i]);
        }
    }
}

TEST(GifWriter, FfmpegDecodesTheFramesAndDelaysWritten) {
    SKIP_UNLESS_FFMPEG();
    testing_support::ScratchDir scratch;
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Frames f = MakeFrames(c.width, c.height, c.delays);
        std::string error;
        ASSERT_TRUE(imageio::WriteAnimatedGif("out.gif", c.width, c.height, f.View(), error))
            << error;
        // All frames' RGBA bytes are concatenated in order and compared as one buffer.
        EXPECT_EQ(FfmpegRgba(scratch.Path() / "out.gif"), f.Rgba());
        EXPECT_EQ(FfprobeDelays(scratch.Path() / "out.gif"),
                  std::vector<int>(c.delays.begin(), c.delays.end()));
    }
}

// After every refusal or failed write, out.gif must still hold its earlier bytes, folder.gif must
// still be a directory, and the scratch directory must hold only those two entries.
TEST(GifWriter, RefusalsAndFailedWritesLeaveTheEarlierFile) {
    testing_support::ScratchDir scratch;
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    testing_support::WriteFile("out.gif", earlier);
    fs::create_directory("folder.gif");
    const Frames f = MakeFrames(4, 4, {5, 5});
    auto noPalette = f.View();
    // Only the second frame loses its palette, so the refusal must also cover a frame after the
    // first.
    noPalette[1].palette = nullptr;
    const struct {
        const char* what;
        const char* path;
        int width, height;
        std::vector<platform::GifFrame> frames;
    } cases[] = {
        {"no width", "out.gif", 0, 4, f.View()},
        {"too wide", "out.gif", 65536, 4, f.View()},
        {"no frames", "out.gif", 4, 4, {}},
        {"a frame without palette", "out.gif", 4, 4, noPalette},
        {"a folder in the way", "folder.gif", 4, 4, f.View()},
        {"no such folder", "missing/out.gif", 4, 4, f.View()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(imageio::WriteAnimatedGif(c.path, c.width, c.height, c.frames, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(testing_support::ReadFile("out.gif"), earlier);
        EXPECT_TRUE(fs::is_directory("folder.gif"));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch.Path()))
            ++entries;
        // The only expected entries are out.gif and folder.gif. A third would be a file left by
        // the failed write.
        EXPECT_EQ(entries, 2u) << "a temporary file was left behind";
    }
}

// ---- The block walker ------------------------------------------------------------------------

Bytes Control(std::uint8_t packed, std::uint16_t delay, std::uint8_t transparent) {
    // Introducer, label, size 4, packed byte, delay low then high, transparent index, and the zero
    // terminator.
    return {0x21,
            0xF9,
            4,
            packed,
            static_cast<std::uint8_t>(delay),
            static_cast<std::uint8_t>(delay >> 8),
            transparent,
            0};
}
Bytes Loop(std::uint16_t count) {
    // An application extension: the 11-byte NETSCAPE2.0 sub-block, then a 3-byte sub-block of 1,
    // count low and count high, then a terminator.
    return {0x21,
            0xFF,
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
            static_cast<std::uint8_t>(count),
            static_cast<std::uint8_t>(count >> 8),
            0};
}
const Bytes kScreen = {1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255}; // and a 2-colour table
// A comment extension with one 3-byte sub-block. The walker must copy it through unchanged.
const Bytes kComment = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
// A 1 x 1 image: LZW code size 2, codes clear, 0, end.
const Bytes kImage = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 2, 2, 0x44, 0x01, 0};
// The same with a local table of 4 colours.
const Bytes kImageWithTable = {0x2C, 0, 0, 0, 0, 1,  0,  1,  0, 0x81, 1,    2,    3, 4,
                               5,    6, 7, 8, 9, 10, 11, 12, 2, 2,    0x44, 0x01, 0};
// Every expected output starts with the 89a signature, even when the input is 87a.
const Bytes kGif87 = {'G', 'I', 'F', '8', '7', 'a'};
const Bytes kGif89 = {'G', 'I', 'F', '8', '9', 'a'};
const Bytes kTrailer = {0x3B};

// The expected outputs show the rules. A missing loop block is added as Loop(0) right after the
// screen and its table. An existing loop block becomes Loop(0) where it stands. An image without a
// control gets one with packed and transparent 0. An existing control keeps its packed and
// transparent bytes, and only its delay changes. Of two controls before one image, only the last
// is rewritten.
TEST(GifBlocks, GifGainsWhatItLacksAndKeepsTheRest) {
    const struct {
        const char* what;
        Bytes in;
        std::vector<std::uint16_t> delays;
        Bytes expected;
    } cases[] = {
        {"no loop, one image without control, one with",
         Cat({kGif87, kScreen, kComment, kImage, Control(0x05, 99, 1), kImage, kTrailer}),
         {12, 34},
         Cat({kGif89, kScreen, Loop(0), kComment, Control(0, 12, 0), kImage, Control(0x05, 34, 1),
              kImage, kTrailer})},
        {"a loop block of 5 rounds, local tables",
         Cat({kGif89, kScreen, kImageWithTable, Loop(5), kImage, kTrailer}),
         {3, 0x1234},
         Cat({kGif89, kScreen, Control(0, 3, 0), kImageWithTable, Loop(0), Control(0, 0x1234, 0),
              kImage, kTrailer})},
        {"two controls before one image: the last counts",
         Cat({kGif89, kScreen, Loop(0), Control(0, 1, 0), Control(0x04, 2, 0), kImage, kTrailer}),
         {70},
         Cat({kGif89, kScreen, Loop(0), Control(0, 1, 0), Control(0x04, 70, 0), kImage, kTrailer})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        std::string error;
        ASSERT_TRUE(imageio::SetGifTiming(c.in, c.delays, out, error)) << error;
        EXPECT_EQ(out, c.expected);
    }
}

// Every proper prefix of a good file and every malformed input must fail. On failure, out must be
// left empty and, in the listed cases, error must be set.
TEST(GifBlocks, RefusesWhatItCannotWalk) {
    const Bytes good =
        Cat({kGif87, kScreen, kComment, kImageWithTable, Control(0x05, 99, 1), kImage, kTrailer});
    const std::vector<std::uint16_t> two = {1, 2};
    Bytes out;
    std::string error;
    ASSERT_TRUE(imageio::SetGifTiming(good, two, out, error)) << error;
    // n runs from 0 to size - 1, covering the empty input and the file missing only its trailer
    // byte.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_FALSE(imageio::SetGifTiming(cut, two, out, error)) << n << " bytes";
        EXPECT_TRUE(out.empty());
    }
    Bytes unknown = good;
    // The last byte, the trailer 0x3B, is replaced with a byte that is no block introducer.
    unknown[unknown.size() - 1] = 0x2D;
    // A control block whose first sub-block claims 5 bytes instead of the 4 the walker accepts.
    Bytes wideControl = Cat({kGif89, kScreen, {0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0}, kImage, kTrailer});
    Bytes notGif = good;
    // Byte 3 is the first version digit, so "GIF87a" becomes "GIF97a".
    notGif[3] = '9';
    const struct {
        const char* what;
        // A reference into the locals above, which outlive this array.
        const Bytes& in;
        std::vector<std::uint16_t> delays;
    } cases[] = {
        {"one delay too few", good, {1}},   {"one delay too many", good, {1, 2, 3}},
        {"an unknown block", unknown, two}, {"a control block of 5 bytes", wideControl, {1}},
        {"not a GIF", notGif, two},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(imageio::SetGifTiming(c.in, c.delays, out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.empty());
    }
}

// GIFs of other writers, with and without control blocks and loop blocks: the walker's copy
// decodes to the same pictures, with the delays given and one loop block that loops forever.
TEST(GifBlocks, SetsDelaysAndLoopInGifsOfOtherWriters) {
    // Needs three other image tools besides ffmpeg. If any one is missing, the whole test is
    // skipped.
    SKIP_UNLESS_FFMPEG();
    for (const char* tool : {"convert", "gifbuild", "pamtogif"})
        if (!testing_support::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    testing_support::ScratchDir scratch;
    // Dumps ff-loop.gif as gifbuild text, drops each graphics control section (its header line
    // through its end line) and every netscape loop line, then rebuilds. The result has neither
    // control nor loop blocks. It needs ff-loop.gif, which comes earlier in the writers list.
    const std::string stripControls =
        "gifbuild -d ff-loop.gif | awk '/^graphics control/{skip=1} !skip && !/^netscape "
        "loop/{print} /^end/{skip=0}' | gifbuild > giflib-bare.gif";
    // The inputs come from several writers. ff-loop and ff-once differ only in ffmpeg's -loop
    // option.
    const struct {
        const char* name;
        const char* command;
    } writers[] = {
        {"imagemagick.gif", "convert -delay 30 -size 5x4 xc:red xc:blue gradient: "
                            "imagemagick.gif"},
        {"ff-loop.gif", "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=16x8:rate=5 "
                        "-frames:v 3 -loop 2 ff-loop.gif"},
        {"ff-once.gif", "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=16x8:rate=5 "
                        "-frames:v 3 -loop -1 ff-once.gif"},
        {"giflib-bare.gif", stripControls.c_str()},
        {"netpbm.gif", "pgmramp -lr 9 5 | pamtogif > netpbm.gif"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(testing_support::Run(w.command), 0) << w.command;
        const Bytes in = testing_support::ReadFile(w.name);
        const GifLayout before = ReadLayout(in);
        ASSERT_TRUE(before.complete);
        std::vector<std::uint16_t> delays;
        for (std::size_t i = 0; i < before.images.size(); ++i)
            delays.push_back(static_cast<std::uint16_t>(3 + 2 * i));
        Bytes out;
        std::string error;
        ASSERT_TRUE(imageio::SetGifTiming(in, delays, out, error)) << error;
        testing_support::WriteFile("walked.gif", out);
        const GifLayout after = ReadLayout(out);
        ASSERT_TRUE(after.complete);
        EXPECT_EQ(after.loopBlocks, 1);
        EXPECT_EQ(after.loopCount, 0);
        ASSERT_EQ(after.images.size(), delays.size());
        for (std::size_t i = 0; i < delays.size(); ++i) {
            EXPECT_EQ(after.images[i].delay, delays[i]);
            EXPECT_EQ(after.images[i].localTable, before.images[i].localTable);
            // The packed byte is checked only where a control already existed. Added controls were
            // covered by the byte-exact test above.
            if (before.images[i].hasControl) {
                EXPECT_EQ(after.images[i].controlPacked, before.images[i].controlPacked);
            }
        }
        const Bytes pictures = FfmpegRgba(scratch.Path() / w.name);
        // Decoded from the original file. A nonempty result keeps two empty decodes from passing
        // as equal.
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(FfmpegRgba(scratch.Path() / "walked.gif"), pictures);
        EXPECT_EQ(FfprobeDelays(scratch.Path() / "walked.gif"),
                  std::vector<int>(delays.begin(), delays.end()));
    }
}

} // namespace
