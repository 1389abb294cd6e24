// ANM reader: every run/skip/dump operation at its boundaries, page walking, the refusals,
// damaged and cut files, and the corpus frame by frame against FFmpeg's anm decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/zimage.h"
#include "support/anm_builder.h"
#include "support/fixtures.h"

namespace {

using testing_support::BoxRecorder;
using testing_support::Bytes;
using testing_support::Cat;
using testing_support::Put16;
using testing_support::Put32;
using testing_support::ScratchDir;
using namespace anmbuilder;

constexpr const char* kName = "test.anm";

unsigned Get16(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

Bytes Repeat(std::size_t n, std::uint8_t v) {
    return Bytes(n, v);
}
Bytes Sequence(std::size_t n, std::uint8_t first) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// Skips k pixels and writes value there: the record that marks picture k.
Bytes MarkRecord(std::size_t k, std::uint8_t value) {
    Bytes stream;
    if (k > 0) stream.push_back(static_cast<std::uint8_t>(0x80 + k));
    stream.insert(stream.end(), {0x01, value});
    return Record(stream);
}

bool IsIllegalFramesBox(const platform::MessageBoxRequest& box) {
    return box.body == "illegal ANM Frames\r\n" && box.caption == "Zerin Game Lib" &&
           box.owner == nullptr && box.languageId == 0 &&
           box.style == (platform::MB_SYSTEMMODAL | platform::MB_ICONINFORMATION);
}

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Picture = std::unique_ptr<std::uint8_t, FreeDeleter>;

// What one walk through a file gave: a copy of each picture and why it ended.
struct Walk {
    std::vector<Bytes> pictures;
    LoadError end = LoadError::None;
    std::size_t boxes = 0;
    bool closed = false; // the loader closed the file: the header counts one frame
};

// Calls the reader until it gives no picture, starting from a picture the first call gave.
// A sound reader ends within the records a page table can reach; the cap turns a loop into
// a failure.
Walk WalkOn(ZIMAGE& image, Picture picture, const BoxRecorder& boxes) {
    Walk walk;
    for (int calls = 0; picture && calls < 70000; ++calls) {
        walk.pictures.emplace_back(picture.get(),
                                   picture.get() + static_cast<std::size_t>(image.width) *
                                                       static_cast<std::size_t>(image.height));
        if (!image.fp) {
            walk.closed = true;
            break;
        }
        std::uint8_t* next = image.ReadANM(picture.get());
        if (!next) break;
        EXPECT_EQ(next, picture.get());
    }
    walk.end = image.Report().error;
    walk.boxes = boxes.Boxes().size();
    return walk;
}

// Through ZIMAGE::Load, which closes a file whose header counts one frame.
Walk WalkFile(ZIMAGE& image, const char* name) {
    BoxRecorder boxes;
    Picture picture(image.Load(name, nullptr, {}, nullptr));
    return WalkOn(image, std::move(picture), boxes);
}

// Straight through the reader on an open stream, every record whatever the header counts.
Walk WalkStream(ZIMAGE& image, std::FILE* stream) {
    BoxRecorder boxes;
    image.Reset();
    image.type = IMG_ANM;
    image.fp = stream;
    Picture picture(stream ? image.ReadANM(nullptr) : nullptr);
    return WalkOn(image, std::move(picture), boxes);
}

Walk WalkReader(ZIMAGE& image, const std::filesystem::path& path) {
    return WalkStream(image, std::fopen(path.string().c_str(), "rb"));
}

// Damaged copies are read from memory: thousands of them would be slow through files.
Walk WalkBytes(ZIMAGE& image, const Bytes& file) {
#ifdef _WIN32
    // No memory streams there: a temporary file that goes when it is closed.
    std::FILE* stream = std::tmpfile();
    if (stream && !file.empty()) std::fwrite(file.data(), 1, file.size(), stream);
    if (stream) std::rewind(stream);
#else
    static std::uint8_t nothing;
    std::FILE* stream = ::fmemopen(file.empty() ? &nothing : const_cast<std::uint8_t*>(file.data()),
                                   file.size(), "r");
#endif
    Walk walk = WalkStream(image, stream);
    image.Reset(); // the stream must not outlive the bytes
    return walk;
}

class AnmReader : public ::testing::Test {
  protected:
    void Write(const Bytes& file) { testing_support::WriteFile(dir_.Path() / kName, file); }
    void Write(const AnmFile& anm) { Write(BuildAnm(anm)); }

    ScratchDir dir_;
    ZIMAGE image_;
    BoxRecorder boxes_;
};

// ---------------------------------------------------------------------------------------
// Run/skip/dump operations at their boundaries.

struct Span {
    std::size_t at;
    Bytes bytes;
};

struct StreamCase {
    const char* name;
    std::int16_t width, height;
    Bytes record;
    std::vector<Span> expected; // over a picture of 0xAA
};

constexpr std::uint8_t kBackground = 0xAA;

// A first record that ends at once and leaves bytes after its stop code in the working
// buffer: a stream read past its record's end would copy these 0x3C.
Bytes FillerRecord() {
    return Cat({Record({}), Repeat(300, 0x3C)});
}

const std::vector<StreamCase>& StreamCases() {
    static const std::vector<StreamCase> cases = {
        // Operations, with the table's boundaries, on a 256 x 160 picture.
        {"RunOfZeroConsumesItsValue",
         256,
         160,
         Record({0x00, 0x00, 0x55, 0x01, 0x77}),
         {{0, {0x77}}}},
        {"RunOf255", 256, 160, Record({0x00, 0xFF, 0x33}), {{0, Repeat(255, 0x33)}}},
        {"DumpOf1", 256, 160, Record({0x01, 0x11}), {{0, {0x11}}}},
        {"DumpOf127", 256, 160, Record(Cat({{0x7F}, Sequence(127, 1)})), {{0, Sequence(127, 1)}}},
        {"SkipOf1", 256, 160, Record({0x81, 0x01, 0x22}), {{1, {0x22}}}},
        {"SkipOf127", 256, 160, Record({0xFF, 0x01, 0x22}), {{127, {0x22}}}},
        {"LongZeroStops",
         256,
         160,
         RawRecord({0x01, 0x11, 0x80, 0x00, 0x00, 0x01, 0x22}),
         {{0, {0x11}}}},
        {"LongSkipOf1", 256, 160, Record({0x80, 0x01, 0x00, 0x01, 0x22}), {{1, {0x22}}}},
        {"LongSkipOf4000", 256, 160, Record({0x80, 0x00, 0x40, 0x01, 0x22}), {{0x4000, {0x22}}}},
        {"LongSkipOf7FFF", 256, 160, Record({0x80, 0xFF, 0x7F, 0x01, 0x22}), {{0x7FFF, {0x22}}}},
        {"Long8000SkipsNothingAndGoesOn",
         256,
         160,
         Record({0x80, 0x00, 0x80, 0x01, 0x22}),
         {{0, {0x22}}}},
        {"LongDumpOf1", 256, 160, Record({0x80, 0x01, 0x80, 0x44}), {{0, {0x44}}}},
        {"LongDumpOf3FFF",
         256,
         160,
         Record(Cat({{0x80, 0xFF, 0xBF}, Sequence(0x3FFF, 7)})),
         {{0, Sequence(0x3FFF, 7)}}},
        {"LongC000WritesNothingAndConsumesItsValue",
         256,
         160,
         Record({0x80, 0x00, 0xC0, 0x55, 0x01, 0x22}),
         {{0, {0x22}}}},
        {"LongRunOf1", 256, 160, Record({0x80, 0x01, 0xC0, 0x66}), {{0, {0x66}}}},
        {"LongRunOf3FFF", 256, 160, Record({0x80, 0xFF, 0xFF, 0x66}), {{0, Repeat(0x3FFF, 0x66)}}},
        {"OperationsFollowOneAnother",
         256,
         160,
         Record({0x01, 0x11, 0x82, 0x00, 0x02, 0x33, 0x80, 0x03, 0x00, 0x02, 0x44,
                 0x45, 0x80, 0x02, 0xC0, 0x46, 0x80, 0x02, 0x80, 0x47, 0x48}),
         {{0, {0x11}}, {3, {0x33, 0x33}}, {8, {0x44, 0x45, 0x46, 0x46, 0x47, 0x48}}}},
        // Cut at the picture's end (4 x 2 pixels).
        {"RunCutAtPictureEnd", 4, 2, Record({0x86, 0x00, 0x05, 0x99}), {{6, {0x99, 0x99}}}},
        {"DumpCutAtPictureEnd", 4, 2, Record({0x86, 0x04, 1, 2, 3, 4}), {{6, {1, 2}}}},
        {"SkipPastPictureEnd", 4, 2, Record({0xFF, 0x00, 0x05, 0x99, 0x01, 0x98}), {}},
        {"LongSkipPastPictureEnd", 4, 2, Record({0x80, 0xFF, 0x7F, 0x80, 0x05, 0xC0, 0x99}), {}},
        {"LongRunCutAtPictureEnd", 4, 2, Record({0x80, 0x10, 0xC0, 0x99}), {{0, Repeat(8, 0x99)}}},
        {"LongDumpCutAtPictureEnd",
         4,
         2,
         Record(Cat({{0x80, 0x0A, 0x80}, Sequence(10, 1)})),
         {{0, Sequence(8, 1)}}},
        // Cut at the record's end (8 x 4 pixels): no stop code, the last operation short.
        {"HeaderOnly", 8, 4, RawRecord({}), {}},
        {"NoStopCode", 8, 4, RawRecord({0x01, 0x11, 0x81, 0x01, 0x22}), {{0, {0x11}}, {2, {0x22}}}},
        {"RunWithoutCount", 8, 4, RawRecord({0x00}), {}},
        {"RunWithoutValue", 8, 4, RawRecord({0x81, 0x00, 0x05}), {}},
        {"DumpCutAtRecordEnd", 8, 4, RawRecord({0x05, 1, 2}), {{0, {1, 2}}}},
        {"LongWordCut", 8, 4, RawRecord({0x01, 0x11, 0x80, 0x05}), {{0, {0x11}}}},
        {"LongRunWithoutValue", 8, 4, RawRecord({0x80, 0x05, 0xC0}), {}},
        {"LongDumpCutAtRecordEnd", 8, 4, RawRecord({0x80, 0x05, 0x80, 1, 2}), {{0, {1, 2}}}},
    };
    return cases;
}

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class AnmStream : public AnmReader, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(AnmStream, DecodesOverThePreviousPicture) {
    const StreamCase& c = GetParam();
    AnmFile anm;
    anm.width = c.width;
    anm.height = c.height;
    anm.frameCount = 3;
    anm.pages = {{0, {FillerRecord(), c.record}}};
    Write(anm);

    const std::size_t size = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    Bytes expected(size, kBackground);
    for (const Span& s : c.expected)
        std::copy(s.bytes.begin(), s.bytes.end(), expected.begin() + static_cast<long>(s.at));

    // The caller's picture, exactly its size: the reader keeps what it held where it skips.
    Bytes picture(size, kBackground);
    ASSERT_EQ(image_.Load(kName, picture.data(), {}, nullptr), picture.data());
    EXPECT_EQ(picture, Bytes(size, kBackground));
    ASSERT_EQ(image_.ReadANM(picture.data()), picture.data());
    EXPECT_EQ(picture, expected);
    EXPECT_EQ(image_.frame, 2u);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, AnmStream, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Header, palette and probe.

TEST_F(AnmReader, ProbeAndLoaderReportTheHeader) {
    AnmFile anm;
    anm.width = 12;
    anm.height = 5;
    anm.frameCount = 5; // four frames and the closing delta
    anm.pages = {{0, {MarkRecord(0, 1), MarkRecord(1, 2)}}};
    Write(anm);

    IMAGEINFO info;
    info.still = 7;
    image_.GetImageInfo(kName, &info);
    EXPECT_EQ(info.type, IMG_ANM);
    EXPECT_EQ(info.width, 12);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.bpp, 8);
    EXPECT_EQ(info.frames, 4);
    EXPECT_EQ(info.still, 7);

    Picture picture(image_.Load(kName, nullptr, {}, nullptr));
    ASSERT_TRUE(picture);
    EXPECT_EQ(image_.width, 12);
    EXPECT_EQ(image_.height, 5);
    EXPECT_EQ(image_.bpp, 8);
    EXPECT_EQ(image_.frames, 4u);
    EXPECT_EQ(image_.frame, 1u);
    EXPECT_NE(image_.fp, nullptr) << "an animation of several frames stays open";
}

TEST_F(AnmReader, FrameCountsBelowTwo) {
    // The probe reports the header as it is; the loader counts no frames below zero and
    // closes a file of one frame after the first.
    const struct {
        std::int32_t frameCount;
        std::int16_t probeFrames;
        std::uint32_t loaderFrames;
    } cases[] = {{1, 0, 0}, {0, -1, 0}, {0xFFFF, -2, 0}, {0x8000, 0x7FFF, 0}, {0x10003, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameCount);
        AnmFile anm;
        anm.frameCount = c.frameCount;
        anm.pages = {{0, {MarkRecord(0, 1), MarkRecord(1, 2)}}};
        Write(anm);
        IMAGEINFO info;
        image_.GetImageInfo(kName, &info);
        EXPECT_EQ(info.frames, c.probeFrames);
        Picture picture(image_.Load(kName, nullptr, {}, nullptr));
        ASSERT_TRUE(picture);
        EXPECT_EQ(image_.frames, c.loaderFrames);
        EXPECT_EQ(image_.fp != nullptr, c.loaderFrames > 1);
    }
}

TEST_F(AnmReader, PaletteIsConvertedFromBlueGreenRed) {
    AnmFile anm;
    for (std::size_t i = 0; i < 1024; ++i)
        anm.palette[i] = static_cast<std::uint8_t>(i * 7 + 3);
    anm.palette[4] = 10; // entry 1: blue, green, red, unused
    anm.palette[5] = 20;
    anm.palette[6] = 30;
    anm.palette[7] = 0;
    anm.pages = {{0, {MarkRecord(0, 1), MarkRecord(1, 2)}}};
    Write(anm);
    Picture picture(image_.Load(kName, nullptr, {}, nullptr));
    ASSERT_TRUE(picture);
    EXPECT_EQ(image_.palette[3], 30);
    EXPECT_EQ(image_.palette[4], 20);
    EXPECT_EQ(image_.palette[5], 10);
    for (std::size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(image_.palette[3 * i], anm.palette[4 * i + 2]) << i;
        ASSERT_EQ(image_.palette[3 * i + 1], anm.palette[4 * i + 1]) << i;
        ASSERT_EQ(image_.palette[3 * i + 2], anm.palette[4 * i]) << i;
    }
}

TEST_F(AnmReader, PictureItAllocatesStartsCleared) {
    AnmFile anm;
    anm.width = 64;
    anm.height = 64;
    // Skips everything but the last pixel.
    anm.pages = {{0, {Record({0x80, 0xFF, 0x0F, 0x01, 0x5A}), MarkRecord(0, 1)}}};
    Write(anm);
    Picture picture(image_.Load(kName, nullptr, {}, nullptr));
    ASSERT_TRUE(picture);
    Bytes expected(64 * 64, 0);
    expected.back() = 0x5A;
    EXPECT_EQ(Bytes(picture.get(), picture.get() + 64 * 64), expected);
}

TEST_F(AnmReader, RefusesOtherIdentifiers) {
    const struct {
        std::size_t at;
        const char* text;
    } cases[] = {{0, "LPF!"}, {0, "lpf "}, {0, "RIFF"}, {16, "ANIX"}, {16, "PAGE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AnmFile anm;
        anm.width = 9;
        anm.height = 3;
        anm.pages = {{0, {MarkRecord(0, 1), MarkRecord(1, 2)}}};
        Bytes file = BuildAnm(anm);
        std::memcpy(&file[c.at], c.text, 4);
        Write(file);
        EXPECT_EQ(image_.Load(kName, nullptr, {}, nullptr), nullptr);
        EXPECT_EQ(image_.Report().error, LoadError::Unsupported);
        EXPECT_EQ(image_.fp, nullptr);
        EXPECT_TRUE(image_.buffer.empty());
        IMAGEINFO info;
        image_.GetImageInfo(kName, &info);
        EXPECT_EQ(info.width, 9);
        EXPECT_EQ(info.height, 3);
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(AnmReader, RefusesSizesOutsideTheLimits) {
    const struct {
        std::int16_t width, height;
        LoadError error;
    } cases[] = {{0, 4, LoadError::Malformed},         {8, 0, LoadError::Malformed},
                 {-1, 4, LoadError::Malformed},        {8, -32768, LoadError::Malformed},
                 {32767, 32767, LoadError::OverLimit}, {16384, 4097, LoadError::OverLimit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        AnmFile anm;
        anm.width = c.width;
        anm.height = c.height;
        anm.pages = {{0, {MarkRecord(0, 1), MarkRecord(1, 2)}}};
        Write(anm);
        EXPECT_EQ(image_.Load(kName, nullptr, {}, nullptr), nullptr);
        EXPECT_EQ(image_.Report().error, c.error);
        EXPECT_TRUE(image_.buffer.empty());
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// ---------------------------------------------------------------------------------------
// Pages and records.

TEST_F(AnmReader, WalksPagesByTheirFirstRecordAndSeeksToEach) {
    // Table order 0-1, 4, 2-3: the third page is entered by seeking forward past the second,
    // the second by seeking back. The padding between pages holds bytes that are no record.
    AnmFile anm;
    anm.pages = {{0, {MarkRecord(0, 0x10), MarkRecord(1, 0x11)}},
                 {4, {MarkRecord(4, 0x14)}},
                 {2, {MarkRecord(2, 0x12), MarkRecord(3, 0x13)}}};
    Write(anm);
    const Walk walk = WalkFile(image_, kName);
    ASSERT_EQ(walk.pictures.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        Bytes expected(32, 0);
        for (std::size_t i = 0; i <= k; ++i)
            expected[i] = static_cast<std::uint8_t>(0x10 + i);
        EXPECT_EQ(walk.pictures[k], expected) << "record " << k;
    }
    EXPECT_EQ(walk.end, LoadError::NoMoreFrames);
    EXPECT_EQ(walk.boxes, 0u);
}

TEST_F(AnmReader, FirstPageIsTheOneThatHoldsRecordZero) {
    AnmFile anm;
    anm.pages = {{2, {MarkRecord(2, 0x12), MarkRecord(3, 0x13)}},
                 {0, {MarkRecord(0, 0x10), MarkRecord(1, 0x11)}}};
    Write(anm);
    const Walk walk = WalkFile(image_, kName);
    ASSERT_EQ(walk.pictures.size(), 4u);
    EXPECT_EQ(walk.pictures[0], Cat({{0x10}, Repeat(31, 0)}));
    EXPECT_EQ(walk.pictures[3], Cat({{0x10, 0x11, 0x12, 0x13}, Repeat(28, 0)}));
    EXPECT_EQ(walk.end, LoadError::NoMoreFrames);
}

TEST_F(AnmReader, AfterTheLastRecordThereIsNoMoreFrame) {
    AnmFile anm;
    anm.pages = {{0, {MarkRecord(0, 0x10), MarkRecord(1, 0x11), MarkRecord(2, 0x12)}}};
    Write(anm);
    Picture picture(image_.Load(kName, nullptr, {}, nullptr));
    ASSERT_TRUE(picture);
    ASSERT_EQ(image_.ReadANM(picture.get()), picture.get());
    ASSERT_EQ(image_.ReadANM(picture.get()), picture.get());
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(image_.ReadANM(picture.get()), nullptr);
        EXPECT_EQ(image_.Report().error, LoadError::NoMoreFrames);
        EXPECT_EQ(image_.frame, 3u);
    }
    EXPECT_EQ(Bytes(picture.get(), picture.get() + 32), Cat({{0x10, 0x11, 0x12}, Repeat(29, 0)}));
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(AnmReader, RecordOfSizeZeroChangesNothingAndCounts) {
    // Empty records first, in the middle, at a page's end and on a page of their own.
    AnmFile anm;
    anm.pages = {{0, {Bytes{}, MarkRecord(1, 0x11), Bytes{}, Bytes{}}},
                 {4, {Bytes{}}},
                 {5, {MarkRecord(5, 0x15)}}};
    Write(anm);
    const Walk walk = WalkFile(image_, kName);
    ASSERT_EQ(walk.pictures.size(), 6u);
    const Bytes zero(32, 0);
    Bytes one = zero;
    one[1] = 0x11;
    Bytes two = one;
    two[5] = 0x15;
    const std::vector<Bytes> expected = {zero, one, one, one, one, two};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(walk.pictures[k], expected[k]) << k;
    EXPECT_EQ(walk.end, LoadError::NoMoreFrames);
    EXPECT_EQ(image_.frame, 6u);
}

TEST_F(AnmReader, DamagedRecordHeaderIsReportedAndNotCounted) {
    const Bytes headers[] = {{0x42, 0x01, 0x01, 0x00},
                             {0x43, 0x00, 0x01, 0x00},
                             {0x42, 0x00, 0x00, 0x00},
                             {0x42, 0x00, 0x01, 0x01},
                             {0x42},
                             {0x42, 0x00},
                             {0x42, 0x00, 0x01}};
    for (const Bytes& header : headers) {
        SCOPED_TRACE(::testing::PrintToString(header));
        const Bytes damaged =
            Cat({header, header.size() == 4 ? Bytes{0x01, 0x77, 0x80, 0, 0} : Bytes{}});
        for (std::size_t position : {0u, 1u}) {
            SCOPED_TRACE(position);
            AnmFile anm;
            anm.pages = {{0, {MarkRecord(0, 0x10), MarkRecord(1, 0x11), MarkRecord(2, 0x12)}}};
            anm.pages[0].records[position] = damaged;
            Write(anm);
            BoxRecorder boxes;
            Picture picture(image_.Load(kName, nullptr, {}, nullptr));
            if (position == 0) {
                EXPECT_FALSE(picture);
                EXPECT_EQ(image_.frame, 0u);
                EXPECT_EQ(image_.fp, nullptr);
            } else {
                ASSERT_TRUE(picture);
                const Bytes before(picture.get(), picture.get() + 32);
                EXPECT_EQ(image_.ReadANM(picture.get()), nullptr);
                EXPECT_EQ(image_.frame, 1u);
                EXPECT_EQ(Bytes(picture.get(), picture.get() + 32), before);
            }
            EXPECT_EQ(image_.Report().error, LoadError::Malformed);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_TRUE(IsIllegalFramesBox(boxes.Boxes()[0]));
        }
    }
}

TEST_F(AnmReader, RefusesPageTablesThatCannotBeRight) {
    const auto twoPages = [] {
        AnmFile anm;
        anm.pages = {{0, {MarkRecord(0, 0x10), MarkRecord(1, 0x11)}}, {2, {MarkRecord(2, 0x12)}}};
        return BuildAnm(anm);
    };
    const struct {
        const char* name;
        void (*damage)(Bytes&);
        std::size_t pictures; // decoded before the refusal
        LoadError error;
    } cases[] = {
        {"no page holds record 0",
         [](Bytes& f) {
             for (std::size_t i = 0; i < 256; ++i)
                 Put16(f, TableEntry(i), 7);
         },
         0, LoadError::Malformed},
        {"first page has no records", [](Bytes& f) { Put16(f, TableEntry(0) + 2, 0); }, 0,
         LoadError::Malformed},
        {"first page has a negative count", [](Bytes& f) { Put16(f, TableEntry(0) + 2, 0xFFFF); },
         0, LoadError::Malformed},
        {"size table larger than a page", [](Bytes& f) { Put16(f, TableEntry(0) + 2, 32765); }, 0,
         LoadError::Malformed},
        {"size table past the file's end", [](Bytes& f) { Put16(f, TableEntry(1) + 2, 32764); }, 2,
         LoadError::Truncated},
        {"second page past the file's end", [](Bytes& f) { f.resize(PageStart(1) + 4); }, 2,
         LoadError::Truncated},
        {"record past the file's end", [](Bytes& f) { Put16(f, SizeEntry(1, 0), 0xFFFF); }, 2,
         LoadError::Truncated},
        {"second page has no records", [](Bytes& f) { Put16(f, TableEntry(1) + 2, 0); }, 2,
         LoadError::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = twoPages();
        c.damage(file);
        Write(file);
        const Walk walk = WalkFile(image_, kName);
        EXPECT_EQ(walk.pictures.size(), c.pictures);
        EXPECT_EQ(walk.end, c.error);
        EXPECT_EQ(walk.boxes, 0u);
    }
}

TEST_F(AnmReader, InterleavedFilesStayInsideTheirBuffers) {
    // One file at a time: a second file's first call replaces the page table that the first
    // file's object walks. What the first object then decodes is undefined, but it reads
    // and writes only inside its own buffers and comes to an end.
    AnmFile big;
    big.width = 32;
    big.height = 32;
    big.pages = {{0, {MarkRecord(0, 1), MarkRecord(1, 2), MarkRecord(2, 3), MarkRecord(3, 4)}},
                 {4, {MarkRecord(4, 5), MarkRecord(5, 6)}}};
    Write(big);
    Picture first(image_.Load(kName, nullptr, {}, nullptr));
    ASSERT_TRUE(first);

    AnmFile small;
    small.width = 2;
    small.height = 1;
    std::vector<Bytes> records(40, Record({0x00, 0xFF, 0x07}));
    small.pages = {{0, records}};
    testing_support::WriteFile(dir_.Path() / "other.anm", BuildAnm(small));
    ZIMAGE other;
    Picture second(other.Load("other.anm", nullptr, {}, nullptr));
    ASSERT_TRUE(second);
    ASSERT_TRUE(other.ReadANM(second.get()));

    int calls = 0;
    while (calls < 100 && image_.ReadANM(first.get()))
        ++calls;
    EXPECT_LT(calls, 100);
    EXPECT_NE(image_.Report().error, LoadError::None);
}

TEST_F(AnmReader, SmallPictureTakesLargeRecords) {
    // A working buffer of width x height x 2 bytes could not hold this page: 2 x 2 pixels
    // and a record of 40000 bytes.
    AnmFile anm;
    anm.width = 2;
    anm.height = 2;
    anm.frameCount = 3;
    anm.pages = {
        {0, {Record(Cat({{0x01, 0x61}, Repeat(39990, 0x81), {0x01, 0x62}})), MarkRecord(3, 0x63)}}};
    Write(anm);
    const Walk walk = WalkFile(image_, kName);
    ASSERT_EQ(walk.pictures.size(), 2u);
    EXPECT_EQ(walk.pictures[0], Bytes({0x61, 0, 0, 0}));
    EXPECT_EQ(walk.pictures[1], Bytes({0x61, 0, 0, 0x63}));
}

// ---------------------------------------------------------------------------------------
// Damaged and cut files end cleanly; what they still hold decodes as in the whole file.

// A picture's worth of varied operations.
Bytes BusyRecord(std::uint8_t seed) {
    Bytes s;
    for (int i = 0; i < 6; ++i) {
        s.insert(s.end(),
                 {0x00, static_cast<std::uint8_t>(5 + i), static_cast<std::uint8_t>(seed + i)});
        s.insert(s.end(), {0x83, 0x03, seed, static_cast<std::uint8_t>(seed + 1), 0x40});
        s.insert(s.end(),
                 {0x80, 0x02, 0x00, 0x80, 0x03, 0xC0, static_cast<std::uint8_t>(seed ^ 0x55)});
        s.insert(s.end(), {0x80, 0x02, 0x80, 0x01, 0x02});
    }
    return Record(s);
}

AnmFile BusyFile() {
    AnmFile anm;
    anm.width = 16;
    anm.height = 8;
    anm.pages = {{0, {BusyRecord(1), Bytes{}, BusyRecord(40)}},
                 {3, {BusyRecord(80), BusyRecord(120)}},
                 {5, {BusyRecord(160)}}};
    return anm;
}

// Every picture of the damaged file that came before the damage must match the whole file.
void ExpectCleanEnd(const Walk& walk, const std::vector<Bytes>& whole, bool cut) {
    EXPECT_TRUE(walk.end != LoadError::None || walk.closed);
    if (!cut) return;
    // A cut in bytes after the last record loses nothing.
    if (walk.end == LoadError::NoMoreFrames) {
        EXPECT_EQ(walk.pictures.size(), whole.size());
    } else {
        EXPECT_LT(walk.pictures.size(), whole.size());
    }
    for (std::size_t k = 0; k < walk.pictures.size() && k < whole.size(); ++k)
        ASSERT_EQ(walk.pictures[k], whole[k]) << k;
}

// Sets each 16-bit field to 0, negative, the largest values and past the file's end.
void DamageFields(ZIMAGE& image, const Bytes& file, const std::vector<std::size_t>& fields,
                  const std::vector<Bytes>& whole) {
    const unsigned pastEnd = static_cast<unsigned>(std::min<std::size_t>(file.size() + 1, 0xFFFF));
    for (std::size_t at : fields) {
        for (unsigned value : {0x0000u, 0x0001u, 0x7FFFu, 0x8000u, 0xFFFFu, pastEnd}) {
            SCOPED_TRACE("offset " + std::to_string(at) + " value " + std::to_string(value));
            Bytes damaged = file;
            Put16(damaged, at, value);
            ExpectCleanEnd(WalkBytes(image, damaged), whole, false);
        }
    }
}

std::vector<std::size_t> FieldsOf(const Bytes& file) {
    std::vector<std::size_t> fields = {20, 22, 64, 66};
    for (std::size_t entry : {0u, 1u, 2u, 3u, 255u})
        for (std::size_t field = 0; field < 6; field += 2)
            fields.push_back(TableEntry(entry) + field);
    for (std::size_t page = 0; page < 3; ++page) {
        const std::size_t count = Get16(file, TableEntry(page) + 2);
        if (count > 0x7FFF || PageStart(page) + 8 + 2 * count > file.size()) continue;
        for (std::size_t r = 0; r < std::min<std::size_t>(count, 3); ++r)
            fields.push_back(SizeEntry(page, r));
    }
    return fields;
}

TEST_F(AnmReader, DamagedFieldsEndCleanly) {
    const Bytes file = BuildAnm(BusyFile());
    Write(file);
    const Walk whole = WalkFile(image_, kName);
    ASSERT_EQ(whole.pictures.size(), 6u);
    ASSERT_EQ(whole.end, LoadError::NoMoreFrames);
    DamageFields(image_, file, FieldsOf(file), whole.pictures);
}

TEST_F(AnmReader, CutFilesEndCleanly) {
    const Bytes file = BuildAnm(BusyFile());
    Write(file);
    const Walk whole = WalkFile(image_, kName);
    ASSERT_EQ(whole.pictures.size(), 6u);
    // Every offset of the header, table and first page, then around every page start and
    // through the pages in steps.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < PageStart(0) + 600; ++at)
        cuts.push_back(at);
    for (std::size_t page = 1; page < 3; ++page)
        for (std::size_t at = PageStart(page) - 3;
             at < std::min(file.size(), PageStart(page) + 600); ++at)
            cuts.push_back(at);
    for (std::size_t at = 0; at < file.size(); at += 509)
        cuts.push_back(at);
    for (std::size_t at : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(at));
        ExpectCleanEnd(WalkBytes(image_, Bytes(file.begin(), file.begin() + static_cast<long>(at))),
                       whole.pictures, true);
    }
    // And through the loader, a few.
    for (std::size_t at :
         {std::size_t{100}, PageStart(0) + 20, PageStart(1) + 5, file.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(at));
        Write(Bytes(file.begin(), file.begin() + static_cast<long>(at)));
        ExpectCleanEnd(WalkFile(image_, kName), whole.pictures, true);
    }
}

// ---------------------------------------------------------------------------------------
// Real files.

std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const std::string& name : testing_support::CorpusFiles({"anm"}))
        files.push_back(testing_support::CorpusDir() / name);
    return files;
}

// The record sizes of a file in record order, read from its page table and size tables.
struct RecordLayout {
    std::map<unsigned, unsigned> sizes;     // record number -> size
    std::map<unsigned, std::size_t> starts; // record number -> file offset
    bool lastAloneOnLastPage = false;
};

RecordLayout LayoutOf(const Bytes& file) {
    RecordLayout layout;
    unsigned lastFirst = 0, lastCount = 0;
    for (std::size_t page = 0; page < 256; ++page) {
        const unsigned first = Get16(file, TableEntry(page));
        const unsigned count = Get16(file, TableEntry(page) + 2);
        if (count == 0 || SizeEntry(page, count) > file.size()) continue;
        std::size_t at = SizeEntry(page, count);
        for (unsigned r = 0; r < count; ++r) {
            layout.sizes[first + r] = Get16(file, SizeEntry(page, r));
            layout.starts[first + r] = at;
            at += layout.sizes[first + r];
        }
        if (first >= lastFirst) lastFirst = first, lastCount = count;
    }
    layout.lastAloneOnLastPage = lastCount == 1;
    return layout;
}

// FFmpeg 5.1 takes the long skip word 0x4000 for a skip of 0 instead of 16384 pixels (the
// words around it, 0x3FFF and 0x4001, it skips as given); one real file uses it. Both
// decoders are handed a copy in which such a skip is one pixel longer; the 16384-pixel skip
// itself is a fixture above. Returns how many skips were changed.
std::size_t LengthenSkipsOf4000(Bytes& file, const RecordLayout& layout) {
    std::size_t changed = 0;
    for (const auto& [record, size] : layout.sizes) {
        const std::size_t start = layout.starts.at(record);
        const std::size_t end = std::min(file.size(), start + size);
        for (std::size_t at = start + 4; at < end;) {
            const std::uint8_t op = file[at++];
            if (op == 0x00) {
                at += 2;
            } else if (op < 0x80) {
                at += op;
            } else if (op == 0x80 && at + 2 <= end) {
                const unsigned word = Get16(file, at);
                if (word == 0) break;
                if (word == 0x4000) {
                    Put16(file, at, 0x4001);
                    ++changed;
                }
                at += 2;
                if (word > 0x8000 && word < 0xC000) at += word & 0x7FFF;
                if (word >= 0xC000) at += 1;
            } else if (op == 0x80) {
                break;
            }
        }
    }
    return changed;
}

// Every frame FFmpeg's anm decoder gives, for each file into out/<index>.raw: width x height
// indices, then 1024 palette bytes (blue, green, red, alpha). One run for all files: starting
// FFmpeg costs more than decoding them.
bool RunFfmpeg(const std::vector<std::filesystem::path>& files, const std::filesystem::path& out) {
    std::string inputs, outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        inputs += " -i '" + files[i].string() + "'";
        outputs += " -map " + std::to_string(i) +
                   " -fps_mode passthrough -f rawvideo -pix_fmt pal8 -y '" +
                   (out / (std::to_string(i) + ".raw")).string() + "'";
    }
    return testing_support::Run("ffmpeg -nostdin -v error" + inputs + outputs) == 0;
}

TEST(AnmCorpus, EveryFrameMatchesFfmpeg) {
    const auto originals = CorpusFiles();
    if (originals.empty()) GTEST_SKIP() << "no corpus beside the checkout (../shared/corpus/anm)";
    if (!testing_support::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    std::size_t records = 0, compared = 0, empty = 0, closingOnly = 0, lengthened = 0;
    std::vector<std::filesystem::path> files;
    std::vector<RecordLayout> layouts;
    for (const auto& original : originals) {
        Bytes file = testing_support::ReadFile(original);
        layouts.push_back(LayoutOf(file));
        files.push_back(original);
        if (const std::size_t n = LengthenSkipsOf4000(file, layouts.back())) {
            lengthened += n;
            files.back() = dir.Path() / original.filename();
            testing_support::WriteFile(files.back(), file);
        }
    }
    ASSERT_TRUE(RunFfmpeg(files, dir.Path()));

    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        const RecordLayout& layout = layouts[f];
        ZIMAGE image;
        // Straight through the reader: a file of two records counts one frame, and Load
        // closes it after the first.
        const Walk walk = WalkReader(image, files[f]);
        EXPECT_EQ(walk.end, LoadError::NoMoreFrames);
        EXPECT_EQ(walk.boxes, 0u);
        ASSERT_EQ(walk.pictures.size(), layout.sizes.size());
        const Bytes file = testing_support::ReadFile(files[f]);
        ASSERT_EQ(walk.pictures.size(), Get16(file, 8)) << "records the header counts";

        // FFmpeg gives no frame for an empty record, nor for the closing delta when it is
        // alone on the last page.
        std::vector<std::size_t> shown;
        for (const auto& [record, size] : layout.sizes) {
            if (size == 0) {
                ++empty;
                if (record > 0) {
                    EXPECT_EQ(walk.pictures[record], walk.pictures[record - 1])
                        << "empty record " << record;
                }
                continue;
            }
            if (record + 1 == layout.sizes.size() && layout.lastAloneOnLastPage) {
                ++closingOnly;
                continue;
            }
            shown.push_back(record);
        }
        const std::size_t frameSize =
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        const Bytes reference =
            testing_support::ReadFile(dir.Path() / (std::to_string(f) + ".raw"));
        ASSERT_EQ(reference.size(), shown.size() * (frameSize + 1024)) << "frames FFmpeg gave";
        for (std::size_t j = 0; j < shown.size(); ++j) {
            const std::uint8_t* frame = reference.data() + j * (frameSize + 1024);
            ASSERT_TRUE(std::equal(frame, frame + frameSize, walk.pictures[shown[j]].begin()))
                << "record " << shown[j] << ", FFmpeg frame " << j;
            const std::uint8_t* bgra = frame + frameSize;
            for (std::size_t i = 0; i < 256; ++i) {
                ASSERT_EQ(image.palette[3 * i], bgra[4 * i + 2]) << "palette entry " << i;
                ASSERT_EQ(image.palette[3 * i + 1], bgra[4 * i + 1]) << "palette entry " << i;
                ASSERT_EQ(image.palette[3 * i + 2], bgra[4 * i]) << "palette entry " << i;
            }
        }
        // The closing delta brings back the first picture; where FFmpeg does not show it,
        // this is what checks it.
        if (walk.pictures.size() > 1) {
            EXPECT_EQ(walk.pictures.back(), walk.pictures.front());
        }
        records += walk.pictures.size();
        compared += shown.size();
    }
    std::printf(
        "ANM corpus: %zu files, %zu records decoded, %zu frames compared with FFmpeg, %zu empty "
        "records, %zu closing deltas alone on their page, %zu skips of 0x4000 lengthened\n",
        files.size(), records, compared, empty, closingOnly, lengthened);
}

TEST(AnmCorpus, DamagedAndCutRealFilesEndCleanly) {
    const auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus beside the checkout (../shared/corpus/anm)";
    for (const char* name : {"relentless_CINEMATK.ANM", "relentless_SHADOW_STAND.ANM"}) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(files.begin(), files.end(),
                                     [&](const auto& p) { return p.filename() == name; });
        ASSERT_NE(it, files.end());
        const Bytes file = testing_support::ReadFile(*it);
        ZIMAGE image;
        const Walk whole = WalkReader(image, *it);
        ASSERT_EQ(whole.end, LoadError::NoMoreFrames);
        DamageFields(image, file, FieldsOf(file), whole.pictures);
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < file.size(); at += file.size() / 61 + 1)
            cuts.push_back(at);
        for (std::size_t at = PageStart(0) - 2; at < PageStart(0) + 40; ++at)
            cuts.push_back(at);
        cuts.push_back(file.size() - 1);
        for (std::size_t at : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(at));
            ExpectCleanEnd(
                WalkBytes(image, Bytes(file.begin(), file.begin() + static_cast<long>(at))),
                whole.pictures, true);
        }
    }
}

// A later record only changes the picture before it: a call without that picture is refused
// with its reason, and the animation goes on when the picture is passed back.
TEST_F(AnmReader, LaterCallWithoutAPictureIsRefused) {
    AnmFile anm;
    anm.frameCount = 3;
    anm.pages = {{0, {Record({0x00, 4, 9}), Record({0x81, 0x00, 2, 5})}}};
    Write(anm);
    Picture picture(image_.Load(kName, nullptr, {}, nullptr));
    ASSERT_TRUE(picture);
    EXPECT_EQ(image_.ReadANM(nullptr), nullptr);
    EXPECT_EQ(image_.Report().error, LoadError::NoPicture);
    ASSERT_EQ(image_.ReadANM(picture.get()), picture.get());
    EXPECT_EQ(Bytes(picture.get(), picture.get() + 4), Bytes({9, 5, 5, 9}));
}

// A record that comes back damaged says how, and only then.
TEST_F(AnmReader, DamagedButReturnedRecordsCarryAWarning) {
    const struct {
        const char* name;
        Bytes record;
        LoadWarning warning;
    } cases[] = {
        {"whole", Record({0x00, 4, 9}), LoadWarning::None},
        {"no stop code", RawRecord({0x00, 4, 9}), LoadWarning::NoStopCode},
        {"fill past the picture", Record({0x00, 40, 9}), LoadWarning::ClippedAtEdge},
        {"dump past the picture", Record({0x81 + 29, 0x03, 1, 2, 3}), LoadWarning::ClippedAtEdge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnmFile anm;
        anm.pages = {{0, {c.record}}};
        Write(anm);
        Picture picture(image_.Load(kName, nullptr, {}, nullptr));
        ASSERT_TRUE(picture) << LoadErrorText(image_.Report().error);
        EXPECT_EQ(image_.Report().warning, c.warning) << LoadWarningText(image_.Report().warning);
    }
}

// ---------------------------------------------------------------------------------------
// The short-operation fast path against a byte-at-a-time model.

// A record's stream as a byte-at-a-time model plays it over the picture: writes past the
// picture's last pixel are dropped; a dump takes the bytes the record still holds; any other
// operation whose bytes are not all there, and the stop code, end the record.
void ModelRecord(const Bytes& stream, Bytes& picture) {
    std::size_t i = 0, at = 0;
    const auto has = [&](std::size_t n) { return stream.size() - i >= n; };
    const auto put = [&](std::uint8_t v) {
        if (at < picture.size()) picture[at] = v;
        ++at;
    };
    const auto dump = [&](std::size_t n) {
        for (; n > 0 && has(1); --n)
            put(stream[i++]);
    };
    while (has(1)) {
        const std::uint8_t b = stream[i++];
        if (b == 0x00) {
            if (!has(2)) return;
            const std::uint8_t count = stream[i], value = stream[i + 1];
            i += 2;
            for (unsigned k = 0; k < count; ++k)
                put(value);
        } else if (b < 0x80) {
            dump(b);
        } else if (b > 0x80) {
            at += b - 0x80u;
        } else {
            if (!has(2)) return;
            const unsigned w = stream[i] | (stream[i + 1] << 8);
            i += 2;
            if (w == 0) return;
            if (w <= 0x8000) {
                at += w & 0x7FFF;
            } else if (w < 0xC000) {
                dump(w & 0x7FFF);
            } else {
                if (!has(1)) return;
                const std::uint8_t value = stream[i++];
                for (unsigned k = 0; k < (w & 0x3FFF); ++k)
                    put(value);
            }
        }
    }
}

// Operations of every kind and reach, the short ones most often, so that they meet the
// picture's end and the record's end in every position.
Bytes RandomOperations(std::mt19937& rng, std::size_t pictureSize) {
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto longCount = [&] {
        return 1 + below(std::min<std::size_t>(2 * pictureSize, 0x3FFF));
    };
    Bytes s;
    while (s.size() < 3 * pictureSize) {
        switch (below(9)) {
        case 0: // fill
            s.insert(s.end(),
                     {0x00, static_cast<std::uint8_t>(below(2) ? 0xFF - below(4) : below(256)),
                      static_cast<std::uint8_t>(rng())});
            break;
        case 1:
        case 2: { // short dump
            const std::size_t n = below(2) ? 0x7F - below(4) : 1 + below(0x7F);
            s.push_back(static_cast<std::uint8_t>(n));
            for (std::size_t k = 0; k < n; ++k)
                s.push_back(static_cast<std::uint8_t>(rng()));
            break;
        }
        case 3:
        case 4: // short skip
            s.push_back(static_cast<std::uint8_t>(0x81 + below(0x7F)));
            break;
        case 5: { // long skip, 0x8000 included (it moves nothing)
            const std::size_t n = below(8) ? longCount() : 0;
            s.insert(s.end(),
                     {0x80, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
            if (n == 0) s.back() = 0x80;
            break;
        }
        case 6: { // long dump
            const std::size_t n = longCount() & 0x3FFF;
            s.insert(s.end(), {0x80, static_cast<std::uint8_t>(n),
                               static_cast<std::uint8_t>(0x80 | (n >> 8))});
            for (std::size_t k = 0; k < n; ++k)
                s.push_back(static_cast<std::uint8_t>(rng()));
            break;
        }
        case 7: { // long fill
            const std::size_t n = longCount();
            s.insert(s.end(), {0x80, static_cast<std::uint8_t>(n),
                               static_cast<std::uint8_t>(0xC0 | (n >> 8)),
                               static_cast<std::uint8_t>(rng())});
            break;
        }
        default: // a rare stop code
            if (below(6) == 0) s.insert(s.end(), {0x80, 0x00, 0x00});
            break;
        }
    }
    return s;
}

TEST(AnmRecords, RandomOperationsDecodeAsTheByteAtATimeModel) {
    std::mt19937 rng(31);
    for (int round = 0; round < 300; ++round) {
        const auto w = static_cast<std::int16_t>(100 + rng() % 500);
        const auto h = static_cast<std::int16_t>(1 + rng() % 6);
        const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        // The first record dumps noise over the whole picture; the second is the one tested,
        // cut anywhere.
        Bytes noise(size);
        for (auto& v : noise)
            v = static_cast<std::uint8_t>(rng());
        Bytes first;
        for (std::size_t at = 0; at < size; at += 0x7F) {
            const std::size_t n = std::min<std::size_t>(0x7F, size - at);
            first.push_back(static_cast<std::uint8_t>(n));
            first.insert(first.end(), noise.begin() + static_cast<long>(at),
                         noise.begin() + static_cast<long>(at + n));
        }
        Bytes stream = RandomOperations(rng, size);
        stream.resize(rng() % 3 ? rng() % (stream.size() + 1) : stream.size());
        AnmFile anm;
        anm.width = w;
        anm.height = h;
        anm.frameCount = 3;
        anm.pages = {{0, {Record(first), RawRecord(stream)}}};
        const Bytes file = BuildAnm(anm);
        ZIMAGE image;
        Picture picture(
            image.LoadFromMemory(file.data(), file.size(), IMG_ANM, nullptr, {}, nullptr));
        ASSERT_TRUE(picture) << LoadErrorText(image.Report().error);
        ASSERT_EQ(Bytes(picture.get(), picture.get() + size), noise);
        ASSERT_EQ(image.ReadANM(picture.get()), picture.get())
            << LoadErrorText(image.Report().error);
        Bytes model = noise;
        ModelRecord(stream, model);
        ASSERT_EQ(Bytes(picture.get(), picture.get() + size), model)
            << "round " << round << ", " << w << "x" << h << ", stream " << stream.size();
    }
}

} // namespace
