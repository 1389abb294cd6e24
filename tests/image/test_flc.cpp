// FLI/FLC reader: small flics built in code for each sub-chunk kind and each damaged-file
// limit, and every corpus flic frame by frame against FFmpeg's flic decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image/flc.h"
#include "image/zimage.h"
#include "support/fixtures.h"
#include "support/flic_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Append16;
using testing_support::Append32;
using testing_support::Bytes;
using testing_support::Cat;
using namespace flicbuilder;

void Set(Bytes& b, std::size_t at, int width, std::uint64_t v) {
    for (int i = 0; i < width; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get(const Bytes& b, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}
// Writes a new file rather than rewriting one in place, which some file systems flush.
void WriteNew(const fs::path& path, const Bytes& bytes) {
    std::error_code ec;
    fs::remove(path, ec);
    testing_support::WriteFile(path, bytes);
}

Bytes Noise(std::size_t n, std::uint32_t seed, int levels = 256) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(levels));
    return b;
}

Bytes Words(std::initializer_list<unsigned> words) {
    Bytes b;
    for (unsigned w : words)
        Append16(b, w);
    return b;
}

// ---- Decoding a whole file ------------------------------------------------------------

struct Frame {
    Bytes pixels;
    Bytes palette;
    std::uint32_t paletteChanged;
};

struct Decoded {
    std::vector<Frame> frames;       // the first of them, as many as asked for
    std::size_t count = 0;           // pictures returned
    LoadError end = LoadError::None; // why the last call gave no picture
    int width = 0;
    int height = 0;
    std::uint8_t isFLC = 0;
    std::uint32_t headerFrames = 0;
};

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// Load, then further reader calls until one gives no picture. maxCalls bounds a reader that
// would make no progress: it is a failure, not a limit the reader relies on.
Decoded DecodeFile(const fs::path& path, std::size_t maxCalls,
                   const Bytes& initialPalette = Bytes(768, 0), std::size_t keepFrames = SIZE_MAX) {
    Decoded d;
    ZIMAGE image;
    std::copy(initialPalette.begin(), initialPalette.end(), image.palette);
    std::unique_ptr<std::uint8_t, FreeDeleter> pixels(
        image.Load(path.string().c_str(), nullptr, {}, nullptr));
    if (!pixels) {
        d.end = image.Report().error;
        EXPECT_NE(d.end, LoadError::None);
        EXPECT_EQ(image.fp, nullptr);
        EXPECT_TRUE(image.buffer.empty());
        return d;
    }
    EXPECT_EQ(image.Report().error, LoadError::None);
    EXPECT_EQ(image.bpp, 8);
    d.width = image.width;
    d.height = image.height;
    d.isFLC = image.isFLC;
    d.headerFrames = image.frames;
    const std::size_t size =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    auto take = [&] {
        if (++d.count > keepFrames) return;
        d.frames.push_back({Bytes(pixels.get(), pixels.get() + size),
                            Bytes(image.palette, image.palette + 768), image.paletteChanged});
    };
    take();
    for (std::size_t call = 0;; ++call) {
        if (call == maxCalls) {
            ADD_FAILURE() << path << ": still giving frames after " << maxCalls << " calls";
            break;
        }
        std::uint8_t* next = image.ReadFLC(pixels.get());
        if (!next) {
            d.end = image.Report().error;
            EXPECT_NE(d.end, LoadError::None);
            // Once ended, it stays ended.
            EXPECT_EQ(image.ReadFLC(pixels.get()), nullptr);
            break;
        }
        EXPECT_EQ(next, pixels.get());
        EXPECT_EQ(image.Report().error, LoadError::None);
        EXPECT_EQ(image.frame, d.count + 1);
        take();
    }
    image.Reset();
    EXPECT_EQ(image.fp, nullptr);
    return d;
}

Decoded DecodeBytes(const Bytes& bytes, const char* name = "anim.fli",
                    const Bytes& initialPalette = Bytes(768, 0)) {
    testing_support::ScratchDir dir;
    testing_support::WriteFile(dir.Path() / name, bytes);
    return DecodeFile(dir.Path() / name, bytes.size() / 6 + 4, initialPalette);
}

Bytes Palette768(std::uint32_t seed) {
    return Noise(768, seed);
}

// A frame chunk that draws a whole picture with BRUN, with a full palette before it.
Chunk FirstFrame(const Bytes& picture, int w, int h, const Bytes& palette,
                 std::uint16_t paletteType = COLOR_256) {
    return {kFrameType,
            {{paletteType, PaletteData({{0, 0, palette}})}, {BRUN, ByteRunData(picture, w, h)}}};
}

// ---- The probe and the refusals -------------------------------------------------------

TEST(FlcProbe, ReportsTheHeaderAsItStands) {
    testing_support::ScratchDir dir;
    Flic f;
    f.magic = 0x1234;
    f.width = 300;
    f.height = 7;
    f.depth = 16;
    f.flags = 0;
    f.frames = 5;
    testing_support::WriteFile("probe.flc", Build(f).bytes);
    ZIMAGE image;
    IMAGEINFO info;
    info.still = 77;
    info.reserved = 9;
    image.GetImageInfo("probe.flc", &info);
    EXPECT_EQ(info.type, IMG_FLC);
    EXPECT_EQ(info.width, 300);
    EXPECT_EQ(info.height, 7);
    EXPECT_EQ(info.bpp, 16);
    EXPECT_EQ(info.frames, 5);
    EXPECT_EQ(info.still, 77);
    EXPECT_EQ(info.reserved, 9);
}

TEST(FlcRefusal, HeadersTheReaderDoesNotTake) {
    struct Case {
        const char* name;
        std::uint16_t depth, flags, width, height;
        LoadError error;
    } cases[] = {
        {"depth 16", 16, 3, 8, 4, LoadError::Unsupported},
        {"depth 0", 0, 3, 8, 4, LoadError::Unsupported},
        {"flags 0", 8, 0, 8, 4, LoadError::Unsupported},
        {"flags 1", 8, 1, 8, 4, LoadError::Unsupported},
        {"width 0", 8, 3, 0, 4, LoadError::Malformed},
        {"height 0", 8, 3, 8, 0, LoadError::Malformed},
        {"pixels over the limit", 8, 3, 20000, 20000, LoadError::OverLimit},
    };
    const Bytes previous = Palette768(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flic f;
        f.width = c.width;
        f.height = c.height;
        f.depth = c.depth;
        f.flags = c.flags;
        f.chunks = {FirstFrame(Bytes(32, 1), 8, 4, Palette768(2)), {}};
        const Decoded d = DecodeBytes(Build(f).bytes, "anim.fli", previous);
        EXPECT_TRUE(d.frames.empty());
        EXPECT_EQ(d.end, c.error);
    }
    // A file shorter than its header.
    const Decoded d = DecodeBytes(Bytes(100, 0));
    EXPECT_TRUE(d.frames.empty());
    EXPECT_EQ(d.end, LoadError::Truncated);
}

TEST(FlcRefusal, PaletteOfTheLastPictureSurvives) {
    testing_support::ScratchDir dir;
    Flic good;
    const Bytes palette = Palette768(3);
    good.chunks = {FirstFrame(Bytes(32, 1), 8, 4, palette)};
    Flic bad = good;
    bad.flags = 0;
    bad.chunks = {FirstFrame(Bytes(32, 1), 8, 4, Palette768(4))};
    testing_support::WriteFile("good.flc", Build(good).bytes);
    testing_support::WriteFile("bad.flc", Build(bad).bytes);
    ZIMAGE image;
    std::unique_ptr<std::uint8_t, FreeDeleter> first(image.Load("good.flc", nullptr, {}, nullptr));
    ASSERT_TRUE(first);
    EXPECT_EQ(image.Load("bad.flc", nullptr, {}, nullptr), nullptr);
    EXPECT_EQ(image.Report().error, LoadError::Unsupported);
    EXPECT_EQ(Bytes(image.palette, image.palette + 768), palette);
    EXPECT_EQ(image.fp, nullptr);
}

// ---- Sub-chunks -----------------------------------------------------------------------

// Palette chunks keep their values as stored, in FLI and FLC alike, and count as a palette
// change only after the first frame.
TEST(FlcPalette, StoredUnchangedAndChangesCountedAfterTheFirstFrame) {
    struct Case {
        std::uint16_t magic, type;
    } cases[] = {{kFLI, COLOR_256}, {kFLI, COLOR_64}, {kFLC, COLOR_256}, {kFLC, COLOR_64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.magic << " type " << std::dec << c.type);
        Bytes palette = Palette768(5);
        palette[0] = 63;
        palette[1] = 200;
        const Bytes picture = Noise(32, 6);
        Flic f;
        f.magic = c.magic;
        f.chunks = {FirstFrame(picture, 8, 4, palette, c.type),
                    {kFrameType, {{LC, Words({0, 0})}}},
                    {kFrameType, {{c.type, PaletteData({{3, 2, {1, 2, 3, 4, 5, 6}}})}}}};
        const Decoded d = DecodeBytes(Build(f).bytes, c.magic == kFLC ? "anim.flc" : "anim.fli");
        ASSERT_EQ(d.frames.size(), 3u);
        EXPECT_EQ(d.isFLC, c.magic == kFLC);
        EXPECT_EQ(d.end, LoadError::NoMoreFrames);
        EXPECT_EQ(d.frames[0].pixels, picture);
        EXPECT_EQ(d.frames[0].palette, palette);
        EXPECT_EQ(d.frames[0].paletteChanged, 0u);
        EXPECT_EQ(d.frames[1].paletteChanged, 0u);
        Bytes changed = palette;
        std::copy_n(Bytes{1, 2, 3, 4, 5, 6}.begin(), 6, changed.begin() + 9);
        EXPECT_EQ(d.frames[2].palette, changed);
        EXPECT_EQ(d.frames[2].paletteChanged, 1u);
        EXPECT_EQ(d.frames[2].pixels, picture);
    }
}

TEST(FlcPalette, CountZeroWritesAllColoursFromTheDestinationWithoutItsSkip) {
    const Bytes all = Palette768(7);
    Flic f;
    f.chunks = {{kFrameType, {{COLOR_256, PaletteData({{0, 0, all}})}}},
                {kFrameType, {{COLOR_256, PaletteData({{0, 1, {9, 8, 7}}, {40, 0, all}})}}}};
    const Bytes start = Palette768(8);
    const Decoded d = DecodeBytes(Build(f).bytes, "anim.fli", start);
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0].palette, all);
    // Entry 0 from the first packet; the second packet starts at entry 1 (its skip of 40 is
    // not applied) and its last colour would be entry 256, which does not exist.
    Bytes expected = Cat({{9, 8, 7}, Bytes(all.begin(), all.begin() + 765)});
    EXPECT_EQ(d.frames[1].palette, expected);
}

TEST(FlcPalette, PacketsStopAtTheLastEntryAndTheDataEnd) {
    const Bytes first = Palette768(9);
    const Bytes colours = Noise(30, 10);
    Flic f;
    f.chunks = {
        {kFrameType, {{COLOR_64, PaletteData({{0, 0, first}})}}},
        // Ten colours from entry 250: six fit. The next packet has nowhere to go.
        {kFrameType, {{COLOR_64, PaletteData({{250, 10, colours}, {0, 1, {1, 1, 1}}})}}},
        // A packet whose colours are not all in the chunk.
        {kFrameType, {{COLOR_64, Cat({Words({2}), {0, 1, 5, 5, 5}, {0, 4}})}}},
    };
    const Decoded d = DecodeBytes(Build(f).bytes);
    ASSERT_EQ(d.frames.size(), 3u);
    Bytes expected = first;
    std::copy_n(colours.begin(), 18, expected.begin() + 750);
    EXPECT_EQ(d.frames[1].palette, expected);
    std::copy_n(Bytes{5, 5, 5}.begin(), 3, expected.begin());
    EXPECT_EQ(d.frames[2].palette, expected);
}

// A palette chunk larger than the working buffer (twice the picture) is read whole.
TEST(FlcPalette, ChunkLargerThanTheWorkingBuffer) {
    const Bytes all = Palette768(11);
    Flic f;
    f.width = 2;
    f.height = 2;
    f.chunks = {
        {kFrameType, {{FLI_COPY, {1, 2, 3, 4}}, {COLOR_256, PaletteData({{0, 0, all}})}}},
        {kFrameType, {{LC, Cat({Words({1, 1}), {1, 0, static_cast<std::uint8_t>(-2), 7}})}}}};
    const Decoded d = DecodeBytes(Build(f).bytes);
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0].palette, all);
    EXPECT_EQ(d.frames[0].pixels, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(d.frames[1].pixels, (Bytes{1, 2, 7, 7}));
}

TEST(FlcSubChunks, BlackClearsThePictureEachTime) {
    const Bytes picture = Noise(32, 12);
    Flic f;
    f.chunks = {FirstFrame(picture, 8, 4, Palette768(13)),
                {kFrameType, {{BLACK, {}}}},
                {kFrameType, {{FLI_COPY, Noise(32, 14)}}},
                // Black, a pixel drawn, black again, another pixel: only the last survives.
                {kFrameType,
                 {{BLACK, {}},
                  {LC, Cat({Words({1, 1}), {1, 2, 1, 9}})},
                  {BLACK, {}},
                  {BLACK, {}},
                  {LC, Cat({Words({3, 1}), {1, 7, 1, 5}})}}},
                // A whole picture drawn between two BLACK chunks, by copy and by runs.
                {kFrameType,
                 {{BLACK, {}},
                  {FLI_COPY, Noise(32, 40)},
                  {BLACK, {}},
                  {LC, Cat({Words({0, 1}), {1, 2, 1, 4}})}}},
                {kFrameType, {{BLACK, {}}, {BRUN, ByteRunData(Noise(32, 41), 8, 4)}, {BLACK, {}}}}};
    const Decoded d = DecodeBytes(Build(f).bytes);
    ASSERT_EQ(d.frames.size(), 6u);
    EXPECT_EQ(d.frames[1].pixels, Bytes(32, 0));
    Bytes expected(32, 0);
    expected[3 * 8 + 7] = 5;
    EXPECT_EQ(d.frames[3].pixels, expected);
    expected = Bytes(32, 0);
    expected[2] = 4;
    EXPECT_EQ(d.frames[4].pixels, expected);
    EXPECT_EQ(d.frames[5].pixels, Bytes(32, 0));
}

// BLACK and FLI_COPY take no notice of their size: the next sub-chunk follows the header,
// respectively the width x height bytes, at any width.
TEST(FlcSubChunks, BlackAndCopyIgnoreTheirSize) {
    const Bytes picture = Noise(15, 15);
    const Bytes palette = Palette768(16);
    Flic f;
    f.width = 5;
    f.height = 3;
    f.chunks = {
        {kFrameType,
         {{BLACK, {}, {}, 0},
          {FLI_COPY, picture, {}, 0},
          {COLOR_256, PaletteData({{0, 0, palette}})}}},
        {kFrameType, {{BLACK, {}, {}, 0xFFFFFFFF}, {LC, Cat({Words({2, 1}), {1, 4, 1, 3}})}}}};
    const Decoded d = DecodeBytes(Build(f).bytes);
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0].pixels, picture);
    EXPECT_EQ(d.frames[0].palette, palette);
    Bytes expected(15, 0);
    expected[2 * 5 + 4] = 3;
    EXPECT_EQ(d.frames[1].pixels, expected);
}

TEST(FlcSubChunks, CopyPastTheFileEndIsRefused) {
    Flic f;
    f.chunks = {FirstFrame(Bytes(32, 1), 8, 4, Palette768(17)),
                {kFrameType, {{FLI_COPY, Bytes(31, 2)}}}};
    const Decoded d = DecodeBytes(Build(f).bytes);
    EXPECT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.end, LoadError::Truncated);
}

// A BRUN sub-chunk whose size counts more than its data: an FLI file goes on right after the
// bytes the decoder used, an FLC file after the whole sub-chunk.
TEST(FlcByteRun, SubChunkLongerThanItsData) {
    struct Case {
        const char* name;
        std::uint16_t magic;
        int width, height;
        std::size_t extra; // bytes the size counts beyond the data
    } cases[] = {
        {"FLI, one byte", kFLI, 8, 4, 1},
        {"FLC, one byte", kFLC, 8, 4, 1},
        {"FLI, data beyond the first load", kFLI, 100, 100, 5000},
        {"FLC, data beyond the first load", kFLC, 100, 100, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t pixels =
            static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        const Bytes picture = Noise(pixels, 18, 40);
        const Bytes palette = Palette768(19);
        const Bytes run = ByteRunData(picture, c.width, c.height);
        const Bytes paletteData = PaletteData({{0, 0, palette}});
        const Bytes delta = Cat({Words({1, 1}), {1, 3, static_cast<std::uint8_t>(-2), 77}});
        Flic f;
        f.magic = c.magic;
        f.width = static_cast<std::uint16_t>(c.width);
        f.height = static_cast<std::uint16_t>(c.height);
        Chunk first{kFrameType, {}};
        if (c.magic == kFLC) {
            // The extra bytes are there, inside the sub-chunk.
            first.subs = {{BRUN, run, Bytes(c.extra, 0xEE)}, {COLOR_256, paletteData}};
        } else {
            // The size reaches over the next sub-chunk, which follows the used data.
            first.subs = {{BRUN, run, {}, static_cast<long long>(6 + run.size() + c.extra)},
                          {COLOR_256, paletteData}};
        }
        f.chunks = {first, {kFrameType, {{LC, delta}}}};
        if (c.magic == kFLI && c.extra > 1) // room for the size to lie inside the file
            f.chunks.push_back({0x1234, {}, Bytes(c.extra, 0)});
        const Decoded d = DecodeBytes(Build(f).bytes, c.magic == kFLC ? "anim.flc" : "anim.fli");
        ASSERT_EQ(d.frames.size(), 2u);
        EXPECT_EQ(d.end, LoadError::NoMoreFrames);
        EXPECT_EQ(d.frames[0].pixels, picture);
        EXPECT_EQ(d.frames[0].palette, palette);
        Bytes expected = picture;
        std::fill_n(expected.begin() + c.width + 3, 2, 77);
        EXPECT_EQ(d.frames[1].pixels, expected);
    }
}

// In FLI, only the bytes the decoder uses need to be in the file: a last run-length chunk whose
// size reaches one byte past the end still gives its frame (as a real FLI does when its frame
// is cut after it); in FLC the chunk is read whole, so there it is refused: its size reaches
// past its frame chunk, which the file holds whole.
TEST(FlcByteRun, SizePastTheFileEnd) {
    for (const std::uint16_t magic : {kFLI, kFLC}) {
        SCOPED_TRACE(magic == kFLC ? "FLC" : "FLI");
        const Bytes picture = Noise(32, 42);
        const Bytes run = ByteRunData(picture, 8, 4);
        Flic f;
        f.magic = magic;
        f.frames = 2;
        f.chunks = {{kFrameType, {{BRUN, run, {}, static_cast<long long>(6 + run.size() + 1)}}}};
        const Decoded d = DecodeBytes(Build(f).bytes, magic == kFLC ? "anim.flc" : "anim.fli");
        if (magic == kFLC) {
            EXPECT_EQ(d.count, 0u);
            EXPECT_EQ(d.end, LoadError::Malformed);
        } else {
            ASSERT_EQ(d.count, 1u);
            EXPECT_EQ(d.frames[0].pixels, picture);
            EXPECT_EQ(d.end, LoadError::NoMoreFrames);
        }
    }
}

// Rows are not realigned: a run past the row's end carries on into the next row.
TEST(FlcByteRun, RunsCarryOnIntoTheNextRow) {
    Flic f;
    f.width = 4;
    f.height = 2;
    f.chunks = {{kFrameType, {{BRUN, {1, 6, 7, 1, 2, 9}}}}};
    f.frames = 2;
    const Decoded d = DecodeBytes(Build(f).bytes);
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].pixels, (Bytes{7, 7, 7, 7, 7, 7, 9, 9}));
}

TEST(FlcByteRun, StopsAtThePictureAndTheDataEnd) {
    Flic f;
    f.width = 4;
    f.height = 2;
    f.chunks = {
        // Runs far past the picture's end.
        {kFrameType, {{BRUN, {1, 100, 5, 1, 120, 6}}}},
        // Data that ends in the middle of the first row; the palette chunk after it is read.
        {kFrameType, {{BRUN, {1, 2, 3}}, {COLOR_256, PaletteData({{0, 1, {4, 5, 6}}})}}},
    };
    const Decoded d = DecodeBytes(Build(f).bytes);
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0].pixels, Bytes(8, 5));
    EXPECT_EQ(d.frames[1].pixels, (Bytes{3, 3, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(Bytes(d.frames[1].palette.begin(), d.frames[1].palette.begin() + 3),
              (Bytes{4, 5, 6}));
}

TEST(FlcDelta, WordDeltaSkipsRowsAndSetsLastPixels) {
    const int w = 6, h = 5;
    Bytes picture(static_cast<std::size_t>(w * h));
    std::iota(picture.begin(), picture.end(), 100);
    const auto m = [](int v) { return static_cast<std::uint8_t>(v); };
    const Bytes delta = Cat({Words({2,           // lines
                                    0xFFFE,      // skip two rows
                                    0x8005,      // row 2's last pixel is 5
                                    0x4000,      // ignored
                                    2}),         // row 2: two packets
                             {1, 1, 0x11, 0x12}, // skip 1, copy one word
                             {0, m(-1), 0x21, 0x22},
                             Words({1}), // row 3: one packet
                             {0, 1, 0x31, 0x32},
                             Words({0x8009})}); // after the last line: not read
    Flic f;
    f.magic = kFLC;
    f.width = w;
    f.height = h;
    f.chunks = {{kFrameType, {{FLI_COPY, picture}}}, {kFrameType, {{SS2, delta}}}};
    const Decoded d = DecodeBytes(Build(f).bytes, "anim.flc");
    ASSERT_EQ(d.frames.size(), 2u);
    Bytes expected = picture;
    const std::size_t r2 = 2 * w, r3 = 3 * w;
    expected[r2 + 1] = 0x11;
    expected[r2 + 2] = 0x12;
    expected[r2 + 3] = 0x21;
    expected[r2 + 4] = 0x22;
    expected[r2 + 5] = 5;
    expected[r3 + 0] = 0x31;
    expected[r3 + 1] = 0x32;
    EXPECT_EQ(d.frames[1].pixels, expected);
}

TEST(FlcDelta, WordDeltaStopsAtThePictureAndTheData) {
    const int w = 5, h = 3;
    const auto m = [](int v) { return static_cast<std::uint8_t>(v); };
    const Bytes base = Noise(static_cast<std::size_t>(w * h), 20);
    struct Case {
        const char* name;
        Bytes delta;
        std::vector<std::pair<std::size_t, std::uint8_t>> changes;
    } cases[] = {
        // A fill of three words from the last row's column 2 writes the three pixels left,
        // the odd last one with the pattern's first byte.
        {"fill past the end",
         Cat({Words({3, 0xFFFE, 1}), {2, m(-3), 0xA1, 0xA2}}),
         {{12, 0xA1}, {13, 0xA2}, {14, 0xA1}}},
        {"copy past the end", Cat({Words({3, 0xFFFE, 1}), {4, 2, 1, 2, 3, 4}}), {{14, 1}}},
        {"rows skipped past the end", Cat({Words({5, 0xFFF0, 0x8007, 1}), {0, 1, 1, 2}}), {}},
        {"last pixel of the last row", Cat({Words({1, 0xFFFE, 0x8007})}), {{14, 7}}},
        {"copy longer than the data", Cat({Words({1, 1}), {0, 5, 1, 2}}), {}},
        {"line count larger than the data", Cat({Words({300, 1}), {0, 1, 8, 9}}), {{0, 8}, {1, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flic f;
        f.magic = kFLC;
        f.width = w;
        f.height = h;
        f.chunks = {{kFrameType, {{FLI_COPY, base}}}, {kFrameType, {{SS2, c.delta}}}};
        const Decoded d = DecodeBytes(Build(f).bytes, "anim.flc");
        ASSERT_EQ(d.frames.size(), 2u);
        Bytes expected = base;
        for (const auto& [at, v] : c.changes)
            expected[at] = v;
        EXPECT_EQ(d.frames[1].pixels, expected);
    }
}

TEST(FlcDelta, ByteDeltaFromItsFirstRowAndStoppingAtTheEdges) {
    const int w = 6, h = 4;
    const auto m = [](int v) { return static_cast<std::uint8_t>(v); };
    const Bytes base = Noise(static_cast<std::size_t>(w * h), 21);
    struct Case {
        const char* name;
        Bytes delta;
        std::vector<std::pair<std::size_t, std::uint8_t>> changes;
    } cases[] = {
        {"two rows from row 1",
         Cat({Words({1, 2}), {2, 1, 1, 3, 1, m(-2), 9, 0}}),
         {{6 + 1, 3}, {6 + 3, 9}, {6 + 4, 9}}},
        {"first row past the picture", Cat({Words({4, 1}), {1, 0, 3, 1, 2, 3}}), {}},
        {"copy run past the end",
         Cat({Words({3, 1}), {1, 4, 5, 1, 2, 3, 4, 5}}),
         {{22, 1}, {23, 2}}},
        {"fill run past the end", Cat({Words({3, 2}), {1, 5, m(-100), 4}}), {{23, 4}}},
        {"lines beyond the picture",
         Cat({Words({2, 500}), {1, 0, 1, 8, 1, 0, 1, 7, 1, 0, 1, 6}}),
         {{12, 8}, {18, 7}}},
        {"data ends in a run", Cat({Words({0, 1}), {1, 0, 4, 1, 2}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flic f;
        f.width = w;
        f.height = h;
        f.chunks = {{kFrameType, {{FLI_COPY, base}}}, {kFrameType, {{LC, c.delta}}}};
        const Decoded d = DecodeBytes(Build(f).bytes);
        ASSERT_EQ(d.frames.size(), 2u);
        Bytes expected = base;
        for (const auto& [at, v] : c.changes)
            expected[at] = v;
        EXPECT_EQ(d.frames[1].pixels, expected);
    }
}

// A viewer needs to know whether the palette holds 6-bit levels; the reader keeps them as
// stored.
TEST(FlcPalette, SixBitLevelsAreKnownFromThePaletteChunks) {
    const Chunk black{kFrameType, {{BLACK, {}}}};
    const auto palette = [](std::uint16_t type) {
        return Chunk{kFrameType, {{type, PaletteData({{0, 1, {1, 2, 3}}})}}};
    };
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        bool levels64;
    } cases[] = {
        {"COLOR_64 only", {palette(COLOR_64), black, palette(COLOR_64)}, true},
        {"COLOR_64 after a prefix", {{kPrefixType, {}, Bytes(30, 0)}, palette(COLOR_64)}, true},
        {"COLOR_256 only", {palette(COLOR_256)}, false},
        {"both kinds", {palette(COLOR_64), palette(COLOR_256)}, false},
        {"no palette chunk", {black}, false},
    };
    testing_support::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flic f;
        f.chunks = c.chunks;
        testing_support::WriteFile("anim.fli", Build(f).bytes);
        EXPECT_EQ(FlcPaletteHas64Levels("anim.fli"), c.levels64);
    }
    EXPECT_FALSE(FlcPaletteHas64Levels("missing.fli"));
    // A chunk size of 0 ends the walk rather than stalling it.
    Flic f;
    f.chunks = {palette(COLOR_64)};
    Built built = Build(f);
    Set(built.bytes, 128, 4, 0);
    testing_support::WriteFile("anim.fli", built.bytes);
    EXPECT_FALSE(FlcPaletteHas64Levels("anim.fli"));
}

// ---- Frames and the chunk search ------------------------------------------------------

TEST(FlcFrames, EmptyFramePrefixAndOtherChunksAreFramesOrPassedOver) {
    const Bytes picture = Noise(32, 22);
    const Bytes palette = Palette768(23);
    Flic f;
    f.magic = kFLC;
    f.frames = 3;
    f.chunks = {
        {kPrefixType, {}, Noise(40, 24)},
        FirstFrame(picture, 8, 4, palette),
        {kFrameType, {}},
        {0x00F5, {}, Noise(10, 25)},
        {kFrameType,
         {{PSTAMP, Noise(50, 26)}, {99, Noise(7, 27)}, {LC, Cat({Words({0, 1}), {1, 0, 1, 1}})}}}};
    const Decoded d = DecodeBytes(Build(f).bytes, "anim.flc");
    ASSERT_EQ(d.frames.size(), 3u);
    EXPECT_EQ(d.end, LoadError::NoMoreFrames);
    EXPECT_EQ(d.frames[0].pixels, picture);
    EXPECT_EQ(d.frames[0].palette, palette);
    EXPECT_EQ(d.frames[1].pixels, picture);
    Bytes expected = picture;
    expected[0] = 1;
    EXPECT_EQ(d.frames[2].pixels, expected);
    EXPECT_EQ(d.frames[2].paletteChanged, 0u);
}

// What follows the first frame decides how the second call ends.
TEST(FlcFrames, ChunkSearchEndsCleanly) {
    const auto frameHeader = [](std::uint32_t size, std::uint16_t type, std::uint16_t count) {
        Bytes b;
        Append32(b, size);
        Append16(b, type);
        Append16(b, count);
        b.resize(16, 0);
        return b;
    };
    const auto subHeader = [](std::uint32_t size, std::uint16_t type) {
        Bytes b;
        Append32(b, size);
        Append16(b, type);
        return b;
    };
    struct Case {
        const char* name;
        Bytes tail;
        LoadError error;
    } cases[] = {
        {"end of file", {}, LoadError::NoMoreFrames},
        {"stray bytes", Bytes(5, 0), LoadError::Truncated},
        {"chunk size 0", frameHeader(0, 0x1234, 0), LoadError::Malformed},
        {"chunk size 15", frameHeader(15, 0x1234, 0), LoadError::Malformed},
        {"chunk past the end", frameHeader(17, 0x1234, 0), LoadError::Truncated},
        // Data missing inside a frame chunk the file holds whole is a wrong size in it; data
        // missing where the frame chunk itself runs past the file's end is a file cut short.
        {"sub-chunk header past its frame", Cat({frameHeader(20, kFrameType, 1), Bytes(4, 0)}),
         LoadError::Malformed},
        {"sub-chunk header cut", Cat({frameHeader(22, kFrameType, 1), Bytes(4, 0)}),
         LoadError::Truncated},
        {"sub-chunk size 3", Cat({frameHeader(22, kFrameType, 1), subHeader(3, LC)}),
         LoadError::Malformed},
        {"sub-chunk past its frame",
         Cat({frameHeader(30, kFrameType, 1), subHeader(15, LC), Bytes(8, 0)}),
         LoadError::Malformed},
        {"sub-chunk and frame past the end",
         Cat({frameHeader(31, kFrameType, 1), subHeader(15, LC), Bytes(8, 0)}),
         LoadError::Truncated},
        {"skipped sub-chunk past its frame",
         Cat({frameHeader(22, kFrameType, 1), subHeader(7, 99)}), LoadError::Malformed},
        {"skipped sub-chunk and frame past the end",
         Cat({frameHeader(23, kFrameType, 1), subHeader(7, 99)}), LoadError::Truncated},
        {"more sub-chunks than the frame", Cat({frameHeader(22, kFrameType, 2), subHeader(6, 99)}),
         LoadError::Malformed},
        {"more sub-chunks than the file", Cat({frameHeader(28, kFrameType, 2), subHeader(6, 99)}),
         LoadError::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flic f;
        f.frames = 2;
        f.chunks = {FirstFrame(Bytes(32, 1), 8, 4, Palette768(28))};
        f.tail = c.tail;
        const Decoded d = DecodeBytes(Build(f).bytes);
        EXPECT_EQ(d.frames.size(), 1u);
        EXPECT_EQ(d.end, c.error);
    }
}

// A frame chunk's size is never needed to read it: sizes below its header's are decoded.
TEST(FlcFrames, FrameChunkSizeBelowItsHeaderIsRead) {
    for (const std::uint32_t size : {0u, 1u, 15u}) {
        SCOPED_TRACE(size);
        Flic f;
        f.chunks = {FirstFrame(Bytes(32, 1), 8, 4, Palette768(28)),
                    {kFrameType, {{LC, Cat({Words({0, 1}), {1, 2, 1, 6}})}}}};
        Built b = Build(f);
        Set(b.bytes, b.chunkEnds[0], 4, size);
        const Decoded d = DecodeBytes(b.bytes);
        ASSERT_EQ(d.frames.size(), 2u) << static_cast<int>(d.end);
        EXPECT_EQ(d.frames[1].pixels[2], 6);
        EXPECT_EQ(d.end, LoadError::NoMoreFrames);
    }
}

// A long thin flic is within the pixel limit.
TEST(FlcFrames, LongSideWithinThePixelLimitIsRead) {
    Flic f;
    f.width = 40000;
    f.height = 1;
    const Bytes picture = Noise(40000, 3);
    f.chunks = {{kFrameType, {{FLI_COPY, picture}}}};
    const Decoded d = DecodeBytes(Build(f).bytes);
    ASSERT_EQ(d.frames.size(), 1u) << static_cast<int>(d.end);
    EXPECT_EQ(d.frames[0].pixels, picture);
}

// A later frame only changes the one before: a call without that picture is refused with its
// reason, and the animation goes on when the picture is passed back.
TEST(FlcFrames, LaterCallWithoutAPictureIsRefused) {
    testing_support::ScratchDir dir;
    Flic f;
    f.chunks = {FirstFrame(Noise(32, 29), 8, 4, Palette768(30)),
                {kFrameType, {{LC, Cat({Words({0, 1}), {1, 0, 1, 6}})}}}};
    testing_support::WriteFile("anim.fli", Build(f).bytes);
    ZIMAGE image;
    std::unique_ptr<std::uint8_t, FreeDeleter> first(image.Load("anim.fli", nullptr, {}, nullptr));
    ASSERT_TRUE(first);
    const Bytes before(first.get(), first.get() + 32);
    EXPECT_EQ(image.ReadFLC(nullptr), nullptr);
    EXPECT_EQ(image.Report().error, LoadError::NoPicture);
    EXPECT_EQ(image.frame, 1u);
    ASSERT_EQ(image.ReadFLC(first.get()), first.get());
    Bytes expected = before;
    expected[0] = 6;
    EXPECT_EQ(Bytes(first.get(), first.get() + 32), expected);
}

// ---- Damaged files --------------------------------------------------------------------

// A flic that uses every sub-chunk kind the reader decodes, over several frames.
Flic RichFlic(std::uint16_t magic) {
    const int w = 10, h = 6;
    const auto m = [](int v) { return static_cast<std::uint8_t>(v); };
    const Bytes picture = Noise(static_cast<std::size_t>(w * h), 31, 20);
    const Bytes run = ByteRunData(picture, w, h);
    const SubChunk brun = magic == kFLC
                              ? SubChunk{BRUN, run, {7}}
                              : SubChunk{BRUN, run, {}, static_cast<long long>(run.size() + 7)};
    Flic f;
    f.magic = magic;
    f.width = w;
    f.height = h;
    f.chunks = {
        {kPrefixType, {}, Noise(20, 32)},
        // The run-length data is one byte shorter than its size says: FLI goes on after the
        // data, FLC after a pad byte.
        {kFrameType,
         {{PSTAMP, Noise(12, 33)}, brun, {COLOR_64, PaletteData({{0, 0, Noise(768, 34, 64)}})}}},
        {kFrameType, {{LC, Cat({Words({1, 2}), {2, 1, 3, 1, 2, 3, 2, m(-4), 9, 1, 0, m(-3), 4}})}}},
        {kFrameType,
         {{SS2, Cat({Words({2, 0xFFFF, 0x8003, 1}),
                     {1, m(-2), 5, 6},
                     Words({2}),
                     {0, 1, 7, 8, 2, 1, 9, 10}})},
          {COLOR_256, PaletteData({{5, 3, Noise(9, 35)}})}}},
        {kFrameType, {}},
        {kFrameType, {{BLACK, {}}, {FLI_COPY, Noise(static_cast<std::size_t>(w * h), 36)}}},
        {0x00F5, {}, Noise(9, 37)},
        {kFrameType, {{BRUN, ByteRunData(picture, w, h)}}},
    };
    return f;
}

// Every field set to 0, 1, its largest value and one past the file's end: each file must
// end cleanly, and the frames before the damaged chunk must come out as from the whole file.
void CheckDamagedFields(const Bytes& whole, const std::vector<Field>& fields, const char* name) {
    testing_support::ScratchDir dir;
    WriteNew(name, whole);
    const Decoded intact = DecodeFile(name, whole.size() / 6 + 4);
    ASSERT_FALSE(intact.frames.empty());
    for (const Field& field : fields) {
        const std::uint64_t max = field.width == 4 ? 0xFFFFFFFFull : 0xFFFFull;
        const std::uint64_t pastEnd = std::min<std::uint64_t>(
            max, field.isSize ? whole.size() - field.start + 1 : whole.size() + 1);
        for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{1}, max, pastEnd}) {
            SCOPED_TRACE(testing::Message() << name << ": " << field.name << " = " << value);
            Bytes damaged = whole;
            Set(damaged, field.offset, field.width, value);
            WriteNew(name, damaged);
            const Decoded d = DecodeFile(name, damaged.size() / 6 + 4);
            if (field.offset < 128) continue; // a header field may change every frame
            const std::size_t keep =
                std::min<std::size_t>(field.framesBefore, intact.frames.size());
            ASSERT_GE(d.frames.size(), keep);
            for (std::size_t i = 0; i < keep; ++i) {
                EXPECT_EQ(d.frames[i].pixels, intact.frames[i].pixels) << "frame " << i + 1;
                EXPECT_EQ(d.frames[i].palette, intact.frames[i].palette) << "frame " << i + 1;
            }
        }
    }
}

// A file cut anywhere gives the frames that lie wholly before the cut and then ends: with no
// more frames at a chunk boundary, truncated inside a chunk.
void CheckCuts(const Bytes& whole, const std::vector<std::size_t>& frameEnds, const char* name,
               bool everyByte) {
    testing_support::ScratchDir dir;
    WriteNew(name, whole);
    const Decoded intact = DecodeFile(name, whole.size() / 6 + 4);
    std::set<std::size_t> cuts(frameEnds.begin(), frameEnds.end());
    for (std::size_t end : frameEnds)
        cuts.insert({end - 1, end + 1});
    if (everyByte)
        for (std::size_t at = 0; at < whole.size(); ++at)
            cuts.insert(at);
    for (const std::size_t cut : cuts) {
        if (cut > whole.size()) continue;
        SCOPED_TRACE(testing::Message() << name << " cut at " << cut << " of " << whole.size());
        WriteNew(name, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        const std::size_t wholeFrames = static_cast<std::size_t>(std::count_if(
            frameEnds.begin(), frameEnds.end(), [&](std::size_t e) { return e <= cut; }));
        const std::size_t expected = cut < 128 ? 0 : std::min(wholeFrames, intact.frames.size());
        const Decoded d = DecodeFile(name, cut / 6 + 4, Bytes(768, 0), expected);
        EXPECT_EQ(d.count, expected);
        for (std::size_t i = 0; i < d.frames.size(); ++i)
            EXPECT_EQ(d.frames[i].pixels, intact.frames[i].pixels) << "frame " << i + 1;
        if (expected > 0 && expected < intact.frames.size() && intact.headerFrames > 1) {
            const bool atBoundary =
                cut == 128 || std::find(frameEnds.begin(), frameEnds.end(), cut) != frameEnds.end();
            if (atBoundary) {
                EXPECT_EQ(d.end, LoadError::NoMoreFrames);
            }
        }
    }
}

// The frame chunks' ends, from a walk over the top-level chunks.
std::vector<std::size_t> FrameEnds(const Bytes& b) {
    std::vector<std::size_t> ends;
    for (std::size_t at = 128; at + 16 <= b.size();) {
        const std::uint32_t size = Get(b, at, 4);
        if (size < 16) break;
        if (Get(b, at + 4, 2) == kFrameType) ends.push_back(at + size);
        at += size;
    }
    return ends;
}

TEST(FlcDamaged, EveryFieldOfEveryHeaderAndChunk) {
    for (const std::uint16_t magic : {kFLI, kFLC}) {
        const Built built = Build(RichFlic(magic));
        CheckDamagedFields(built.bytes, built.fields, magic == kFLC ? "rich.flc" : "rich.fli");
    }
}

TEST(FlcDamaged, CutAnywhere) {
    for (const std::uint16_t magic : {kFLI, kFLC}) {
        const Built built = Build(RichFlic(magic));
        CheckCuts(built.bytes, FrameEnds(built.bytes), magic == kFLC ? "rich.flc" : "rich.fli",
                  true);
    }
}

// The same over two small real files (one FLI, one FLC with a prefix chunk and PSTAMP), their
// headers and the chunks of their first and last frames.
TEST(FlcDamaged, RealFiles) {
    const fs::path corpus = testing_support::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present beside the checkout";
    for (const char* file : {"fli/serenity_serenity.fli", "flc/pillow_2422.flc"}) {
        const Bytes whole = testing_support::ReadFile(corpus / file);
        ASSERT_FALSE(whole.empty()) << file;
        // Fields of the walk: every chunk and sub-chunk header.
        std::vector<Field> fields;
        std::size_t framesBefore = 0;
        for (std::size_t at = 128; at + 16 <= whole.size();) {
            const std::uint32_t size = Get(whole, at, 4);
            fields.push_back(
                {at, 4, true, at, framesBefore, "chunk size at " + std::to_string(at)});
            fields.push_back(
                {at + 4, 2, false, 0, framesBefore, "chunk type at " + std::to_string(at)});
            fields.push_back(
                {at + 6, 2, false, 0, framesBefore, "chunk count at " + std::to_string(at)});
            if (Get(whole, at + 4, 2) == kFrameType) {
                std::size_t sub = at + 16;
                for (unsigned i = 0; i < Get(whole, at + 6, 2) && sub + 6 <= whole.size(); ++i) {
                    fields.push_back({sub, 4, true, sub, framesBefore,
                                      "sub-chunk size at " + std::to_string(sub)});
                    fields.push_back({sub + 4, 2, false, 0, framesBefore,
                                      "sub-chunk type at " + std::to_string(sub)});
                    sub += Get(whole, sub, 4);
                }
                ++framesBefore;
            }
            at += size;
        }
        // The first frames and the last two (the ring frame among them) keep the test short.
        const std::vector<std::size_t> ends = FrameEnds(whole);
        ASSERT_GE(ends.size(), 3u);
        std::erase_if(fields, [&](const Field& f) {
            return f.offset >= ends[std::min<std::size_t>(2, ends.size() - 3)] &&
                   f.offset < ends[ends.size() - 3];
        });
        CheckDamagedFields(whole, fields, fs::path(file).filename().string().c_str());
        CheckCuts(whole, FrameEnds(whole), fs::path(file).filename().string().c_str(), false);
    }
}

// ---- The corpus against FFmpeg --------------------------------------------------------

std::vector<std::string> CorpusFlics() {
    return testing_support::CorpusFiles({"fli", "flc"});
}

// FFmpeg's frames of a file: per frame, width x height indices and 1024 palette bytes.
Bytes FfmpegFrames(const fs::path& file, const fs::path& out) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + file.string() +
                                "' -fps_mode passthrough -f rawvideo -pix_fmt pal8 -y '" +
                                out.string() + "'";
    if (testing_support::Run(command) != 0) return {};
    return testing_support::ReadFile(out);
}

struct Walk {
    std::size_t frameChunks = 0;
    bool endsAtFileEnd = false;
    std::set<std::uint16_t> subChunkTypes;
};

Walk WalkFlic(const Bytes& b) {
    Walk w;
    std::size_t at = 128;
    while (at + 16 <= b.size()) {
        const std::uint32_t size = Get(b, at, 4);
        if (size < 16) break;
        if (Get(b, at + 4, 2) == kFrameType) {
            ++w.frameChunks;
            std::size_t sub = at + 16;
            for (unsigned i = 0; i < Get(b, at + 6, 2) && sub + 6 <= b.size(); ++i) {
                w.subChunkTypes.insert(static_cast<std::uint16_t>(Get(b, sub + 4, 2)));
                sub += Get(b, sub, 4);
            }
        }
        at += size;
    }
    w.endsAtFileEnd = at == b.size();
    return w;
}

class FlcCorpus : public testing::TestWithParam<std::string> {};

TEST_P(FlcCorpus, EveryFrameMatchesFfmpeg) {
    if (!testing_support::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path original = testing_support::CorpusDir() / GetParam();
    const Bytes bytes = testing_support::ReadFile(original);
    ASSERT_GE(bytes.size(), 128u);
    const unsigned width = Get(bytes, 8, 2), height = Get(bytes, 10, 2);
    const unsigned depth = Get(bytes, 12, 2), flags = Get(bytes, 14, 2),
                   headerFrames = Get(bytes, 6, 2);
    const Walk walk = WalkFlic(bytes);
    ASSERT_FALSE(walk.subChunkTypes.count(COLOR_64) && walk.subChunkTypes.count(COLOR_256))
        << "a file with both palette kinds needs a per-frame scale";
    // FFmpeg shows COLOR_64 levels as a 6-bit DAC would: the low six bits, widened to
    // 0..255 by repeating their top bits. The reader keeps the values as stored.
    const bool levels64 = walk.subChunkTypes.count(COLOR_64) != 0;
    const auto widen = [levels64](std::uint8_t v) {
        return levels64 ? static_cast<std::uint8_t>(((v & 63) << 2) | ((v & 63) >> 4)) : v;
    };

    testing_support::ScratchDir dir;
    const std::string name = "anim" + original.extension().string();
    if (depth != 8 || flags != 3) {
        // Refused as it is; decoded from a copy that says 8 bits and flags 3.
        testing_support::WriteFile(name, bytes);
        const Decoded refused = DecodeFile(name, 4);
        EXPECT_TRUE(refused.frames.empty());
        EXPECT_EQ(refused.end, LoadError::Unsupported);
        Bytes patched = bytes;
        Set(patched, 12, 2, 8);
        Set(patched, 14, 2, 3);
        testing_support::WriteFile(name, patched);
    } else {
        testing_support::WriteFile(name, bytes);
    }
    const Decoded ours = DecodeFile(name, bytes.size() / 6 + 4);
    ASSERT_FALSE(ours.frames.empty()) << LoadErrorText(ours.end);
    EXPECT_EQ(ours.width, static_cast<int>(width));
    EXPECT_EQ(ours.height, static_cast<int>(height));
    EXPECT_EQ(ours.isFLC, Get(bytes, 4, 2) == kFLC);
    EXPECT_EQ(ours.headerFrames, headerFrames);
    EXPECT_EQ(ours.end, walk.endsAtFileEnd || headerFrames <= 1 ? LoadError::NoMoreFrames
                                                                : LoadError::Truncated);

    Bytes reference = FfmpegFrames(original, dir.Path() / "ffmpeg.raw");
    if (reference.empty()) {
        // FFmpeg drops a last chunk that is short of its size; the whole one from a copy.
        Bytes padded = bytes;
        padded.push_back(0);
        testing_support::WriteFile("padded" + original.extension().string(), padded);
        reference = FfmpegFrames(dir.Path() / ("padded" + original.extension().string()),
                                 dir.Path() / "ffmpeg.raw");
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const std::size_t frameBytes = pixels + 1024;
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(reference.size() % frameBytes, 0u);
    const std::size_t referenceFrames = reference.size() / frameBytes;
    EXPECT_EQ(ours.frames.size(), referenceFrames);

    for (std::size_t i = 0; i < std::min(referenceFrames, ours.frames.size()); ++i) {
        const std::uint8_t* ref = reference.data() + i * frameBytes;
        const Frame& frame = ours.frames[i];
        const auto differing = static_cast<std::size_t>(std::inner_product(
            frame.pixels.begin(), frame.pixels.end(), ref, std::size_t{0}, std::plus<>(),
            [](std::uint8_t a, std::uint8_t b) { return std::size_t{a != b}; }));
        EXPECT_EQ(differing, 0u) << "frame " << i + 1 << ": pixels differ";
        std::size_t paletteDiffers = 0;
        for (std::size_t e = 0; e < 256; ++e)
            for (std::size_t c = 0; c < 3; ++c)
                paletteDiffers += widen(frame.palette[3 * e + c]) != ref[pixels + 4 * e + 2 - c];
        EXPECT_EQ(paletteDiffers, 0u) << "frame " << i + 1 << ": palette differs";
        if (differing || paletteDiffers) break;
    }

    // The ring frame takes the picture back to the first frame.
    if (walk.frameChunks == headerFrames + 1u && headerFrames > 1 &&
        ours.frames.size() == headerFrames + 1u) {
        EXPECT_EQ(ours.frames.back().pixels, ours.frames.front().pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FlcCorpus, testing::ValuesIn(CorpusFlics()),
                         testing_support::FileTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FlcCorpus);

TEST(FlcCorpusFiles, Present) {
    if (testing_support::CorpusDir().empty())
        GTEST_SKIP() << "corpus not present beside the checkout";
    EXPECT_EQ(CorpusFlics().size(), 21u);
}

// A frame that comes back damaged says how, and only then.
TEST(FlcFrames, DamagedButReturnedFramesCarryAWarning) {
    const struct {
        const char* name;
        SubChunk sub;
        LoadWarning warning;
    } cases[] = {
        {"whole LC", {LC, Cat({Words({1, 1}), {1, 2, 2, 6, 7}})}, LoadWarning::None},
        {"LC cut in a packet", {LC, Cat({Words({1, 1}), {1, 2, 3, 6, 7}})}, LoadWarning::PacketCut},
        {"LC past the picture",
         {LC, Cat({Words({3, 1}), {1, 6, 4, 1, 2, 3, 4}})},
         LoadWarning::ClippedAtEdge},
        {"LC rows past the picture",
         {LC, Cat({Words({3, 2}), {0, 0}})},
         LoadWarning::ClippedAtEdge},
        {"SS2 cut in a packet", {SS2, Cat({Words({1, 1}), {0, 2, 6}})}, LoadWarning::PacketCut},
        {"palette cut", {COLOR_256, Cat({Words({1}), {0, 2, 1, 2, 3, 4}})}, LoadWarning::PacketCut},
        {"run-length data ends early", {BRUN, {0, 4, 9}}, LoadWarning::BodyEndedEarly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flic f;
        f.magic = kFLC;
        f.chunks = {{kFrameType, {{FLI_COPY, Noise(32, 4)}, c.sub}}};
        testing_support::ScratchDir dir;
        testing_support::WriteFile("anim.flc", Build(f).bytes);
        ZIMAGE image;
        std::unique_ptr<std::uint8_t, FreeDeleter> picture(
            image.Load("anim.flc", nullptr, {}, nullptr));
        ASSERT_TRUE(picture) << LoadErrorText(image.Report().error);
        EXPECT_EQ(image.Report().warning, c.warning) << LoadWarningText(image.Report().warning);
    }
}

// ---- The delta fast paths against byte-at-a-time models --------------------------------

// The picture as the models see it: positions run on from row to row and writes past the last
// pixel are dropped, one byte at a time.
struct ModelCanvas {
    Bytes& pixels;
    void Put(std::uint64_t at, std::uint8_t v) {
        if (at < pixels.size()) pixels[at] = v;
    }
};

// The data as the models read it: a packet whose bytes are not all there ends the chunk.
struct ModelData {
    const Bytes& d;
    std::size_t at = 0;
    bool Has(std::size_t n) const { return d.size() - at >= n; }
    std::uint8_t Byte() { return d[at++]; }
    unsigned Word() {
        const unsigned v = d[at] | (d[at + 1] << 8);
        at += 2;
        return v;
    }
};

// LC: first row, line count, then per line a packet count and packets of a skip and a signed
// count (that many bytes, or minus that many copies of one byte).
void ModelByteDelta(const Bytes& data, Bytes& pixels, std::uint64_t width) {
    ModelData in{data};
    ModelCanvas out{pixels};
    if (!in.Has(4)) return;
    std::uint64_t row = in.Word() * width;
    for (unsigned lines = in.Word(); lines > 0 && row < pixels.size(); --lines, row += width) {
        if (!in.Has(1)) return;
        const unsigned packets = in.Byte();
        std::uint64_t x = row;
        for (unsigned p = 0; p < packets; ++p) {
            if (!in.Has(2)) return;
            x += in.Byte();
            const int count = static_cast<std::int8_t>(in.Byte());
            const std::size_t n = static_cast<std::size_t>(count < 0 ? -count : count);
            if (!in.Has(count < 0 ? 1 : n)) return;
            const std::uint8_t value = count < 0 ? in.Byte() : 0;
            for (std::size_t k = 0; k < n; ++k)
                out.Put(x++, count < 0 ? value : in.Byte());
        }
    }
}

// SS2: a line count, then words: a packet count (a row of packets of a skip and a signed count
// of byte pairs), minus a count of rows to skip, or a byte for the row's last pixel.
void ModelWordDelta(const Bytes& data, Bytes& pixels, std::uint64_t width) {
    ModelData in{data};
    ModelCanvas out{pixels};
    if (!in.Has(2)) return;
    unsigned lines = in.Word();
    std::uint64_t row = 0;
    while (lines != 0 && row < pixels.size()) {
        if (!in.Has(2)) return;
        const unsigned word = in.Word();
        if (word >> 14 == 3) {
            row += width * (0x10000u - word);
        } else if (word >> 14 == 2) {
            out.Put(row + width - 1, static_cast<std::uint8_t>(word));
        } else if (word >> 14 == 0) {
            std::uint64_t x = row;
            for (unsigned p = 0; p < word; ++p) {
                if (!in.Has(2)) return;
                x += in.Byte();
                const int count = static_cast<std::int8_t>(in.Byte());
                const std::size_t n = static_cast<std::size_t>(count < 0 ? -count : count);
                if (!in.Has(count < 0 ? 2 : 2 * n)) return;
                const std::uint8_t a = count < 0 ? in.Byte() : 0, b = count < 0 ? in.Byte() : 0;
                for (std::size_t k = 0; k < n; ++k) {
                    out.Put(x++, count < 0 ? a : in.Byte());
                    out.Put(x++, count < 0 ? b : in.Byte());
                }
            }
            row += width;
            --lines;
        }
    }
}

// Random packets of every reach: short and long skips, counts up to the int8 limits, so that
// packets meet the picture's end and the data's end in every position.
struct PacketSource {
    std::mt19937 rng;
    unsigned Below(unsigned n) { return static_cast<unsigned>(rng() % n); }
    std::uint8_t Skip() { return static_cast<std::uint8_t>(Below(4) ? Below(6) : Below(256)); }
    int Count() {
        switch (Below(4)) {
        case 0:
            return static_cast<int>(Below(11)) - 5;
        case 1:
            return 120 + static_cast<int>(Below(8));
        case 2:
            return -128 + static_cast<int>(Below(8));
        default:
            return static_cast<int>(Below(256)) - 128;
        }
    }
    void Packet(Bytes& d, std::size_t unit) {
        d.push_back(Skip());
        const int count = Count();
        d.push_back(static_cast<std::uint8_t>(count));
        const std::size_t n = count < 0 ? unit : unit * static_cast<std::size_t>(count);
        for (std::size_t k = 0; k < n; ++k)
            d.push_back(static_cast<std::uint8_t>(rng()));
    }
};

Bytes RandomByteDelta(PacketSource& r, unsigned height) {
    Bytes d;
    Append16(d, r.Below(3));
    Append16(d, height + r.Below(3));
    for (unsigned line = 0; line < height + 2; ++line) {
        const unsigned packets = r.Below(9);
        d.push_back(static_cast<std::uint8_t>(packets));
        for (unsigned p = 0; p < packets; ++p)
            r.Packet(d, 1);
    }
    return d;
}

Bytes RandomWordDelta(PacketSource& r, unsigned height) {
    Bytes d;
    Append16(d, height);
    for (unsigned line = 0; line < height + 2; ++line) {
        switch (r.Below(8)) {
        case 0:
            Append16(d, 0x10000u - 1 - r.Below(2)); // skip one or two rows
            break;
        case 1:
            Append16(d, 0x8000u | r.Below(256)); // the row's last pixel
            break;
        case 2:
            Append16(d, 0x4000u | r.Below(0x4000)); // no meaning: passed over
            break;
        default:
            break;
        }
        const unsigned packets = r.Below(9);
        Append16(d, packets);
        for (unsigned p = 0; p < packets; ++p)
            r.Packet(d, 2);
    }
    return d;
}

// Each delta chunk, cut anywhere, decodes over a noise picture as its model decodes it. The
// pictures are wide enough that the one-check-per-packet path plays the early rows and the
// checked loop the rows near the picture's end.
TEST(FlcDelta, RandomPacketsDecodeAsTheByteAtATimeModel) {
    PacketSource r{std::mt19937(2024)};
    for (int round = 0; round < 300; ++round) {
        const bool word = round % 2 == 0;
        const unsigned w = 120 + r.Below(400), h = 1 + r.Below(6);
        Bytes delta = word ? RandomWordDelta(r, h) : RandomByteDelta(r, h);
        delta.resize(r.Below(3) ? r.Below(static_cast<unsigned>(delta.size()) + 1) : delta.size());
        const Bytes noise = Noise(std::size_t{w} * h, static_cast<std::uint32_t>(round));
        Flic f;
        f.magic = kFLC;
        f.width = static_cast<std::uint16_t>(w);
        f.height = static_cast<std::uint16_t>(h);
        f.chunks = {{kFrameType, {{FLI_COPY, noise}, {word ? SS2 : LC, delta}}}};
        const Decoded d = DecodeBytes(Build(f).bytes, "anim.flc");
        ASSERT_EQ(d.frames.size(), 1u) << "round " << round;
        Bytes model = noise;
        if (word)
            ModelWordDelta(delta, model, w);
        else
            ModelByteDelta(delta, model, w);
        ASSERT_EQ(d.frames[0].pixels, model) << "round " << round << (word ? " SS2 " : " LC ") << w
                                             << "x" << h << ", " << delta.size() << " bytes";
    }
}

} // namespace
