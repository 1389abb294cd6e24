// The TGA reader: files built here at every depth and origin, damaged and truncated files,
// pictures written by ImageMagick and netpbm, and the corpus, against FFmpeg's decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "image/zimage.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::EncodeTga;
using testing_support::EncodeTgaRunLength;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::TgaLayout;
using testing_support::WriteFile;
using tgawriter::kRightToLeft;
using tgawriter::kTopToBottom;
using tgawriter::Layout;

// Pixels with long runs between stretches of noise, so that both packet kinds occur.
Bytes PatchyPixels(std::size_t count, std::size_t pixelSize, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < count * pixelSize) {
        const std::size_t length = 1 + rng() % 200;
        const bool run = rng() % 2;
        Bytes pixel(pixelSize);
        for (std::size_t i = 0; i < length; ++i) {
            if (i == 0 || !run)
                for (auto& v : pixel)
                    v = static_cast<std::uint8_t>(rng());
            out.insert(out.end(), pixel.begin(), pixel.end());
        }
    }
    out.resize(count * pixelSize);
    return out;
}

Bytes ReverseRows(const Bytes& pixels, std::size_t rowBytes) {
    Bytes out;
    for (std::size_t row = pixels.size() / rowBytes; row-- > 0;)
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
                   pixels.begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes));
    return out;
}

Bytes MirrorRows(const Bytes& pixels, std::size_t width, std::size_t pixelSize) {
    Bytes out(pixels.size());
    const std::size_t rowBytes = width * pixelSize;
    for (std::size_t at = 0; at < pixels.size(); at += pixelSize) {
        const std::size_t row = at / rowBytes, x = at % rowBytes / pixelSize;
        std::memcpy(&out[row * rowBytes + (width - 1 - x) * pixelSize], &pixels[at], pixelSize);
    }
    return out;
}

std::size_t PixelSize(int bits) {
    return static_cast<std::size_t>((bits + 7) / 8);
}

// What Load returned, copied out; nullopt for a null result.
std::optional<Bytes> LoadPicture(ZIMAGE& image, const std::string& name,
                                 const LoadOptions& options = {}) {
    std::uint8_t* pixels = image.Load(name.c_str(), nullptr, options, nullptr);
    if (!pixels) return std::nullopt;
    const std::size_t size = static_cast<std::size_t>(image.width) *
                             static_cast<std::size_t>(image.height) * PixelSize(image.bpp);
    Bytes out(pixels, pixels + size);
    std::free(pixels);
    return out;
}

bool HaveFfmpeg() {
    return testing_support::HaveProgram("ffmpeg");
}

// FFmpeg's targa decoder's raw frame in the layout the loader returns for these bits.
std::optional<Bytes> FfmpegDecode(const fs::path& file, int bits) {
    const char* format = bits == 15   ? "rgb555le"
                         : bits == 24 ? "bgr24"
                         : bits == 32 ? "bgra"
                                      : nullptr;
    if (!format) return std::nullopt;
    int status = 0;
    Bytes out =
        testing_support::Capture("ffmpeg -nostdin -v error -i " + testing_support::Quote(file) +
                                     " -f rawvideo -pix_fmt " + format + " - 2>/dev/null",
                                 &status);
    if (status != 0) return std::nullopt;
    return out;
}

// Equal as pictures of these bits; bit 15 of a 15-bit pixel carries no colour.
::testing::AssertionResult SamePicture(const Bytes& ours, const Bytes& reference, int bits) {
    if (ours.size() != reference.size())
        return ::testing::AssertionFailure()
               << "sizes " << ours.size() << " and " << reference.size();
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::uint8_t mask = bits == 15 && i % 2 == 1 ? 0x7F : 0xFF;
        if ((ours[i] & mask) != (reference[i] & mask))
            return ::testing::AssertionFailure()
                   << "first difference at byte " << i << ": " << int{ours[i]} << " against "
                   << int{reference[i]};
    }
    return ::testing::AssertionSuccess();
}

// --- The header probe -------------------------------------------------------------------

TEST(TgaProbe, ReportsSizeAndDepthWithSixteenBitsAsFifteen) {
    ScratchDir dir;
    const struct {
        std::uint8_t depth;
        int reported;
    } depths[] = {{15, 15}, {16, 15}, {24, 24}, {32, 32}};
    for (const auto& d : depths) {
        TgaLayout l;
        l.depth = d.depth;
        l.width = 3;
        l.height = 2;
        WriteFile("probe.tga", EncodeTga(l, Bytes(3 * 2 * PixelSize(d.depth), 0x11)));
        ZIMAGE image;
        IMAGEINFO info;
        info.reserved = 0xBEEF;
        image.GetImageInfo("probe.tga", &info);
        EXPECT_EQ(info.type, IMG_TGA);
        EXPECT_EQ(info.width, 3);
        EXPECT_EQ(info.height, 2);
        EXPECT_EQ(info.bpp, d.reported) << "depth " << int{d.depth};
        EXPECT_EQ(info.frames, 1);
        EXPECT_EQ(info.still, 1);
        EXPECT_EQ(info.reserved, 0xBEEF);
        ASSERT_TRUE(LoadPicture(image, "probe.tga"));
        EXPECT_EQ(image.bpp, d.reported);
        EXPECT_EQ(image.frame, 1u);
    }
}

// --- Whole files of every depth, origin and type ----------------------------------------

struct OwnFile {
    std::uint8_t type;
    std::uint8_t depth;
    std::uint8_t descriptor;
    std::uint16_t width, height;
};

std::string OwnFileName(const ::testing::TestParamInfo<OwnFile>& info) {
    const OwnFile& f = info.param;
    return std::string(f.type == 2 ? "Raw" : "RunLength") + std::to_string(f.depth) +
           (f.descriptor & kTopToBottom ? "TopFirst" : "BottomFirst") + std::to_string(f.width) +
           "x" + std::to_string(f.height);
}

void PrintTo(const OwnFile& f, std::ostream* os) {
    *os << "type " << int{f.type} << ", depth " << int{f.depth} << ", descriptor "
        << int{f.descriptor} << ", " << f.width << "x" << f.height;
}

class TgaOwnFiles : public ::testing::TestWithParam<OwnFile> {};

// The picture is the stored pixels, rows reversed unless the descriptor says top first; and
// FFmpeg decodes the same file to the same picture.
TEST_P(TgaOwnFiles, DecodeToTheStoredRowsInTopToBottomOrder) {
    const OwnFile& f = GetParam();
    ScratchDir dir;
    const std::size_t pixelSize = PixelSize(f.depth);
    const Bytes stored =
        PatchyPixels(std::size_t{f.width} * f.height, pixelSize, f.width * 7u + f.depth);
    TgaLayout l;
    l.type = f.type;
    l.depth = f.depth;
    l.descriptor = f.descriptor;
    l.width = f.width;
    l.height = f.height;
    WriteFile("own.tga",
              EncodeTga(l, f.type == 2 ? stored : EncodeTgaRunLength(stored, pixelSize)));

    ZIMAGE image;
    const auto ours = LoadPicture(image, "own.tga");
    ASSERT_TRUE(ours);
    EXPECT_EQ(image.width, f.width);
    EXPECT_EQ(image.height, f.height);
    const Bytes expected = f.descriptor & kTopToBottom
                               ? stored
                               : ReverseRows(stored, std::size_t{f.width} * pixelSize);
    EXPECT_EQ(*ours, expected);

    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the comparison with FFmpeg is skipped";
    const auto reference = FfmpegDecode(dir.Path() / "own.tga", image.bpp);
    ASSERT_TRUE(reference) << "FFmpeg cannot decode the file";
    EXPECT_TRUE(SamePicture(*ours, *reference, image.bpp));
}

std::vector<OwnFile> OwnFiles() {
    std::vector<OwnFile> files;
    const struct { std::uint16_t width, height; } sizes[] = {{5, 3}, {4, 4}, {1, 1}, {130, 3}};
    for (std::uint8_t type : {2, 10})
        for (std::uint8_t depth : {15, 16, 24, 32})
            for (std::uint8_t descriptor : {std::uint8_t{0}, kTopToBottom})
                for (const auto& s : sizes)
                    files.push_back({type, depth, descriptor, s.width, s.height});
    return files;
}

INSTANTIATE_TEST_SUITE_P(DepthsAndOrigins, TgaOwnFiles, ::testing::ValuesIn(OwnFiles()),
                         OwnFileName);

// --- Worked cases ----------------------------------------------------------------------

TEST(TgaRead, ThreeRowsBottomFirstExchangeTheOuterRows) {
    ScratchDir dir;
    const Bytes stored = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26};
    TgaLayout l;
    l.width = 2;
    l.height = 3;
    l.descriptor = 0;
    WriteFile("three.tga", EncodeTga(l, stored));
    ZIMAGE image;
    const auto ours = LoadPicture(image, "three.tga");
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, (Bytes{21, 22, 23, 24, 25, 26, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6}));
}

TEST(TgaRead, RowsLongerThanTheFlipsScratchAreExchangedWhole) {
    ScratchDir dir;
    for (std::uint16_t width : {1024, 1025, 2100}) {
        const Bytes stored = PatchyPixels(std::size_t{width} * 5, 4, width);
        TgaLayout l = {};
        l.depth = 32;
        l.descriptor = 0;
        l.width = width;
        l.height = 5;
        WriteFile("wide.tga", EncodeTga(l, stored));
        ZIMAGE image;
        const auto ours = LoadPicture(image, "wide.tga");
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, ReverseRows(stored, std::size_t{width} * 4)) << width << " pixels wide";
    }
}

TEST(TgaRead, RunAndRawPacketsAtFourBytes) {
    ScratchDir dir;
    TgaLayout l;
    l.type = 10;
    l.depth = 32;
    l.width = 7;
    l.height = 1;
    const Bytes body = {0x83, 1, 2, 3, 4, 0x02, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    WriteFile("packets.tga", EncodeTga(l, body));
    ZIMAGE image;
    const auto ours = LoadPicture(image, "packets.tga");
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, (Bytes{1, 2, 3,  4,  1,  2,  3,  4,  1,  2,  3,  4,  1,  2,
                            3, 4, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}));
}

TEST(TgaRead, PacketsRunAcrossRowEnds) {
    ScratchDir dir;
    TgaLayout l;
    l.type = 10;
    l.depth = 24;
    l.width = 3;
    l.height = 2;
    // Two raw pixels and a run of three that ends in the second row, then one raw pixel.
    const Bytes body = {0x01, 1, 1, 1, 2, 2, 2, 0x82, 3, 3, 3, 0x00, 4, 4, 4};
    WriteFile("across.tga", EncodeTga(l, body));
    ZIMAGE image;
    const auto ours = LoadPicture(image, "across.tga");
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4}));
}

// Random packets of every length, raw and run, decoded one byte at a time: what the packet
// loops must give whatever the mix, row widths and orientation, from memory and from a file
// (read in pieces), including the last packet cut at the picture's end.
struct ModelPicture {
    Bytes pixels;
    bool clipped = false;
};

ModelPicture DecodeByBytes(const Bytes& body, std::size_t pixelSize, std::size_t width,
                           std::size_t height, bool bottomFirst) {
    ModelPicture m;
    const std::size_t total = width * height * pixelSize;
    std::size_t at = 0;
    while (m.pixels.size() < total) {
        const std::uint8_t packet = body.at(at++);
        const std::size_t count = (packet & 0x7Fu) + 1;
        const std::size_t start = at;
        for (std::size_t i = 0; i < count * pixelSize; ++i) {
            const std::uint8_t byte = body.at(packet & 0x80 ? start + i % pixelSize : at++);
            if (m.pixels.size() < total)
                m.pixels.push_back(byte);
            else
                m.clipped = true;
        }
        if (packet & 0x80) at += pixelSize;
    }
    if (bottomFirst) m.pixels = ReverseRows(m.pixels, width * pixelSize);
    return m;
}

TEST(TgaRead, RandomPacketsMatchAByteAtATimeModel) {
    ScratchDir dir;
    std::mt19937 rng(30);
    for (int round = 0; round < 120; ++round) {
        const std::uint8_t depth = std::array<std::uint8_t, 3>{16, 24, 32}[round % 3];
        const std::size_t pixelSize = depth / 8;
        // Narrow rows that packets cross, and wide ones that hold many whole packets; some
        // pictures pass a file's read piece.
        const std::size_t width = round % 4 == 0 ? 1 + rng() % 7 : 1 + rng() % 700;
        const std::size_t height = 1 + rng() % (round % 5 == 0 ? 200 : 12);
        const bool topFirst = rng() % 2;
        Bytes body;
        std::size_t pixels = 0;
        while (pixels < width * height) {
            // Mostly whole raw packets, as encoders write noise, between runs and short packets.
            const std::uint32_t pick = rng() % 8;
            const std::size_t count = pick < 4 ? 128 : 1 + rng() % 128;
            const bool run = pick >= 6 || (pick == 5 && count > 64);
            body.push_back(static_cast<std::uint8_t>((run ? 0x80 : 0) | (count - 1)));
            for (std::size_t i = 0; i < (run ? 1 : count) * pixelSize; ++i)
                body.push_back(static_cast<std::uint8_t>(rng()));
            pixels += count;
        }
        TgaLayout l;
        l.type = 10;
        l.depth = depth;
        l.width = static_cast<std::uint16_t>(width);
        l.height = static_cast<std::uint16_t>(height);
        l.descriptor = topFirst ? kTopToBottom : 0;
        const Bytes file = EncodeTga(l, body);
        const ModelPicture expected = DecodeByBytes(body, pixelSize, width, height, !topFirst);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(width) + " x " +
                     std::to_string(height) + " at " + std::to_string(depth) + " bits");

        ZIMAGE fromMemory;
        std::uint8_t* p = fromMemory.LoadFromMemory(file.data(), file.size(), IMG_TGA, nullptr,
                                                    LoadOptions{}, nullptr);
        ASSERT_NE(p, nullptr);
        const Bytes got(p, p + expected.pixels.size());
        std::free(p);
        EXPECT_EQ(got, expected.pixels);
        EXPECT_EQ(fromMemory.Report().warning == LoadWarning::ClippedAtEdge, expected.clipped);

        WriteFile("random.tga", file);
        ZIMAGE fromFile;
        const auto read = LoadPicture(fromFile, "random.tga");
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, expected.pixels);
    }
}

TEST(TgaRead, IdFieldIsPassedOver) {
    ScratchDir dir;
    for (std::uint8_t type : {2, 10}) {
        TgaLayout l;
        l.type = type;
        l.width = 2;
        l.height = 1;
        l.id = {0x81, 9, 9, 9, 9}; // would decode as a packet if it were read
        const Bytes pixels = {1, 2, 3, 4, 5, 6};
        const Bytes file = EncodeTga(l, type == 2 ? pixels : EncodeTgaRunLength(pixels, 3));
        ASSERT_EQ(file[23], type == 2 ? 1 : 0x01);
        WriteFile("id.tga", file);
        ZIMAGE image;
        const auto ours = LoadPicture(image, "id.tga");
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, pixels) << "type " << int{type};
    }
}

// Files whose pixels the reader does not decode come back whole, of the header's size and
// depth, without pixel data: black when the reader allocated the picture.
TEST(TgaRead, KindsWithoutPixelDataComeBackBlack) {
    ScratchDir dir;
    const struct {
        const char* what;
        std::uint8_t type, colorMapType, depth;
    } kinds[] = {{"colour-mapped", 1, 1, 8},
                 {"colour-mapped run-length", 9, 1, 8},
                 {"grey", 3, 0, 8},
                 {"grey run-length", 11, 0, 16},
                 {"true colour with a map", 2, 1, 24},
                 {"run-length at one byte", 10, 0, 8},
                 {"run-length at five bytes", 10, 0, 40},
                 {"unknown type", 7, 0, 24}};
    for (const auto& k : kinds) {
        TgaLayout l;
        l.type = k.type;
        l.colorMapType = k.colorMapType;
        l.depth = k.depth;
        l.width = 6;
        l.height = 5;
        l.descriptor = 0;
        WriteFile("other.tga", EncodeTga(l, Bytes(6 * 5 * PixelSize(k.depth) + 800, 0x5A)));
        ZIMAGE image;
        const auto ours = LoadPicture(image, "other.tga");
        ASSERT_TRUE(ours) << k.what;
        EXPECT_EQ(image.width, 6);
        EXPECT_EQ(image.height, 5);
        EXPECT_EQ(image.bpp, k.depth == 16 ? 15 : k.depth);
        EXPECT_EQ(*ours, Bytes(6 * 5 * PixelSize(k.depth), 0)) << k.what;
        EXPECT_EQ(image.Report().error, LoadError::None);
    }
}

// A side or a depth of 0 is a picture of no bytes: the reader returns it, so the probe of
// exact reading says it takes it, of every kind and either way up.
TEST(TgaRead, PicturesOfNoBytesAreTakenAsTheProbeSays) {
    ScratchDir dir;
    const struct {
        std::uint16_t width, height;
        std::uint8_t depth, type;
    } cases[] = {{0, 5, 24, 2}, {5, 0, 24, 10}, {5, 5, 0, 2}, {0, 0, 8, 1}, {0, 3, 8, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.depth) + ", type " + std::to_string(c.type));
        TgaLayout l = Layout(c.type, c.depth, c.width, c.height, 0);
        WriteFile("none.tga", EncodeTga(l, Bytes(16, 0x5A)));
        ZIMAGE image;
        const char* reason = "unset";
        EXPECT_EQ(image.GetExactReading("none.tga", &reason), ExactReading::Takes);
        EXPECT_EQ(reason, nullptr);
        const auto ours = LoadPicture(image, "none.tga");
        ASSERT_TRUE(ours) << LoadErrorText(image.lastError);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(ours->empty());
    }
}

// A grey picture carrying an empty colour map has nothing to pass over: tolerant reading takes
// it as grey.
TEST(TgaRead, AGreyPictureWithAnEmptyColourMapIsReadTolerantlyAsGrey) {
    ScratchDir dir;
    for (const std::uint8_t type : {3, 11}) {
        TgaLayout l = Layout(type, 8, 2, 1);
        l.colorMapType = 1;
        const Bytes levels{0x10, 0xF0};
        WriteFile("grey.tga", EncodeTga(l, type == 3 ? levels : EncodeTgaRunLength(levels, 1)));
        ZIMAGE image;
        const char* reason = nullptr;
        EXPECT_EQ(image.GetExactReading("grey.tga", &reason), ExactReading::Black);
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, "grey TGA: read as 8-bit grey levels");
        const auto ours = LoadPicture(image, "grey.tga", LoadOptions{true});
        ASSERT_TRUE(ours) << LoadErrorText(image.Report().error);
        EXPECT_EQ(*ours, levels);
    }
}

// Resident bytes of this process, or -1 where /proc does not tell them.
long long ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long long pages = 0, resident = -1;
    if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * 4096;
}

// A 24-byte file claiming 8192 x 8192 at 32 bits, stored bottom first, with no pixel data:
// the black picture the reader allocates is handed back untouched (a flip of all zeros would
// fault in all of its 256 MiB).
TEST(TgaRead, ClaimedPictureWithoutPixelDataIsNotTouched) {
    if (ResidentBytes() < 0) GTEST_SKIP() << "no /proc/self/statm: resident memory unknown";
    // Valgrind's allocator fills every block it hands out, so resident memory tells nothing there
    // (its preload library names it); the other builds run this check.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "vgpreload"))
        GTEST_SKIP() << "under Valgrind, whose allocator touches every page it hands out";
    ScratchDir dir;
    for (std::uint8_t type : {0, 1, 3}) {
        TgaLayout l;
        l.type = type;
        l.depth = 32;
        l.width = 8192;
        l.height = 8192;
        l.descriptor = 0;
        WriteFile("claims.tga", EncodeTga(l, Bytes(6, 0)));
        ZIMAGE image;
        const long long before = ResidentBytes();
        std::uint8_t* pixels = image.Load("claims.tga", nullptr, {}, nullptr);
        const long long grown = ResidentBytes() - before;
        ASSERT_NE(pixels, nullptr) << LoadErrorText(image.Report().error);
        EXPECT_EQ(image.width, 8192);
        EXPECT_EQ(pixels[0] | pixels[std::size_t{8192} * 8192 * 4 - 1], 0);
        std::free(pixels);
        EXPECT_LT(grown, 64ll << 20) << "type " << int{type};
    }
}

TEST(TgaRead, KindsWithoutPixelDataKeepTheCallersPictureInRowOrder) {
    ScratchDir dir;
    TgaLayout l;
    l.type = 1;
    l.colorMapType = 1;
    l.depth = 8;
    l.width = 2;
    l.height = 3;
    const Bytes before = {1, 2, 3, 4, 5, 6};
    for (std::uint8_t descriptor : {kTopToBottom, std::uint8_t{0}}) {
        l.descriptor = descriptor;
        WriteFile("mapped.tga", EncodeTga(l, Bytes(64, 0x5A)));
        Bytes picture = before;
        ZIMAGE image;
        EXPECT_EQ(image.Load("mapped.tga", picture.data(), {}, nullptr), picture.data());
        EXPECT_EQ(picture, descriptor ? before : (Bytes{5, 6, 3, 4, 1, 2}));
    }
}

// --- Damaged and truncated files --------------------------------------------------------

struct Damaged {
    const char* name;
    Bytes file;
    LoadError error; // None: the file is read, clipped
    Bytes picture;   // the picture when it is read
    LoadWarning warning = LoadWarning::None;
};

Bytes Cut(Bytes b, std::size_t drop) {
    b.resize(b.size() - drop);
    return b;
}

std::vector<Damaged> DamagedFiles() {
    const Bytes four = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const TgaLayout raw22 = Layout(2, 24, 2, 2), rle22 = Layout(10, 24, 2, 2);
    const Bytes runs = {0x81, 7, 7, 7, 0x00, 8, 8, 8, 0x80, 9, 9, 9}; // 2 + 1 + 1 pixels
    // 256 pixels at 3 bytes need two run packets of 4 bytes at least.
    const TgaLayout rle256 = Layout(10, 24, 16, 16);
    Bytes rawPacket128 = {0x7F};
    for (int i = 0; i < 128; ++i)
        rawPacket128.insert(rawPacket128.end(), {5, 6, static_cast<std::uint8_t>(i)});
    TgaLayout longId = raw22;
    longId.id.assign(200, 0);
    Bytes longIdFile = EncodeTga(longId, four);
    longIdFile.resize(18 + 100);

    return {
        {"Empty", {}, LoadError::Truncated, {}},
        {"ShorterThanHeader", Cut(EncodeTga(raw22, {}), 1), LoadError::Truncated, {}},
        {"HeaderOnly", EncodeTga(raw22, {}), LoadError::Truncated, {}},
        {"RawOneByteShort", Cut(EncodeTga(raw22, four), 1), LoadError::Truncated, {}},
        {"IdFieldPastTheEnd", longIdFile, LoadError::Truncated, {}},
        {"RunLengthTooShortForAnyPacketing",
         EncodeTga(rle256, {0xFF, 1, 2, 3, 0xFF, 1, 2}),
         LoadError::Truncated,
         {}},
        {"RunLengthCutAfterAPacketByte", Cut(EncodeTga(rle22, runs), 3), LoadError::Truncated, {}},
        {"RunLengthCutInsideARunPixel", Cut(EncodeTga(rle22, runs), 1), LoadError::Truncated, {}},
        {"RunLengthCutInsideARawPacket",
         EncodeTga(rle22, {0x80, 1, 1, 1, 0x02, 2, 2, 2, 3, 3, 3, 4, 4}),
         LoadError::Truncated,
         {}},
        {"RunOverrunsThePicture",
         EncodeTga(rle22, {0x81, 7, 7, 7, 0xFF, 9, 8, 7}),
         LoadError::None,
         {7, 7, 7, 7, 7, 7, 9, 8, 7, 9, 8, 7},
         LoadWarning::ClippedAtEdge},
        {"RawPacketOverrunsThePictureAndTheData",
         EncodeTga(rle22, {0x7F, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}),
         LoadError::None,
         {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4},
         LoadWarning::ClippedAtEdge},
        {"RawPacketOverrunsThePicture",
         EncodeTga(rle22, rawPacket128),
         LoadError::None,
         {5, 6, 0, 5, 6, 1, 5, 6, 2, 5, 6, 3},
         LoadWarning::ClippedAtEdge},
        {"ShortestPossibleRunLengthBody", EncodeTga(rle256, {0xFF, 1, 2, 3, 0xFF, 1, 2, 3}),
         LoadError::None,
         [] {
             Bytes b;
             for (int i = 0; i < 256; ++i)
                 b.insert(b.end(), {1, 2, 3});
             return b;
         }()},
        // Sizes or a depth of 0 give a picture of no bytes.
        {"ZeroWidth", EncodeTga(Layout(2, 24, 0, 2), four), LoadError::None, {}},
        {"ZeroHeight", EncodeTga(Layout(10, 24, 2, 0), runs), LoadError::None, {}},
        {"ZeroDepth", EncodeTga(Layout(2, 0, 2, 2), four), LoadError::None, {}},
        {"WideRawPictureWithATinyBody",
         EncodeTga(Layout(2, 24, 32768, 1), four),
         LoadError::Truncated,
         {}},
        {"MorePixelsThanTheLimit",
         EncodeTga(Layout(10, 32, 8193, 8193), runs),
         LoadError::OverLimit,
         {}},
        {"HugeRunLengthPictureWithATinyBody",
         EncodeTga(Layout(10, 32, 8000, 8000), runs),
         LoadError::Truncated,
         {}},
        {"HugeRawPictureWithATinyBody",
         EncodeTga(Layout(2, 32, 8000, 8000), four),
         LoadError::Truncated,
         {}},
    };
}

void PrintTo(const Damaged& d, std::ostream* os) {
    *os << d.name;
}

class TgaDamaged : public ::testing::TestWithParam<Damaged> {};

TEST_P(TgaDamaged, IsRefusedOrClippedInsideItsBuffers) {
    const Damaged& d = GetParam();
    ScratchDir dir;
    WriteFile("damaged.tga", d.file);

    ZIMAGE image;
    const auto ours = LoadPicture(image, "damaged.tga");
    EXPECT_EQ(image.Report().error, d.error) << LoadErrorText(image.Report().error);
    if (d.error != LoadError::None) {
        EXPECT_FALSE(ours);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.bpp, 0);
        EXPECT_EQ(image.fp, nullptr);
        EXPECT_TRUE(image.buffer.empty());
        return;
    }
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, d.picture);
    EXPECT_EQ(image.Report().warning, d.warning) << LoadWarningText(image.Report().warning);

    // In a caller's larger buffer nothing past the picture changes.
    Bytes buffer(d.picture.size() + 64, 0xCC);
    ASSERT_EQ(image.Load("damaged.tga", buffer.data(), {}, nullptr), buffer.data());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(d.picture.size())),
              d.picture);
    EXPECT_EQ(Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(d.picture.size()), buffer.end()),
              Bytes(64, 0xCC));
}

INSTANTIATE_TEST_SUITE_P(Files, TgaDamaged, ::testing::ValuesIn(DamagedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// What the format allows comes back: a long thin picture within the pixel limit, and the kinds
// that carry no decoded pixels (grey, type 0, sizes or depth 0), whatever their body holds.
TEST(ReadTGA, ReturnsEveryPictureTheFormatAllowsWithinThePixelLimit) {
    ScratchDir dir;
    const Bytes wide = PatchyPixels(40000, 3, 5);
    TgaLayout grey = Layout(3, 8, 1, 1);
    grey.descriptor = 0x20;
    const struct {
        const char* name;
        Bytes file;
        int width, height, bpp;
        Bytes picture; // empty: not decoded, comes back black
    } cases[] = {
        {"raw 40000 x 1",
         EncodeTga(
             [] {
                 TgaLayout l = Layout(2, 24, 40000, 1);
                 l.descriptor = 0x20;
                 return l;
             }(),
             wide),
         40000, 1, 24, wide},
        {"grey 1 x 1", EncodeTga(grey, {0x77}), 1, 1, 8, {}},
        {"type 0, no data", EncodeTga(Layout(0, 24, 4, 4), {}), 4, 4, 24, {}},
        {"width 0", EncodeTga(Layout(2, 24, 0, 4), {}), 0, 4, 24, {}},
        {"height 0", EncodeTga(Layout(10, 24, 4, 0), {}), 4, 0, 24, {}},
        {"depth 0", EncodeTga(Layout(2, 0, 4, 4), {}), 4, 4, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("case.tga", c.file);
        ZIMAGE image;
        const auto picture = LoadPicture(image, "case.tga");
        ASSERT_TRUE(picture) << LoadErrorText(image.Report().error);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bpp, c.bpp);
        EXPECT_EQ(*picture, c.picture.empty() ? Bytes(picture->size(), 0) : c.picture);
    }
}

// Refusals that come from the header or the file's size leave a caller's picture untouched.
TEST(TgaRefused, BeforeAnyPixelIsWritten) {
    ScratchDir dir;
    WriteFile("short.tga", EncodeTga(Layout(10, 24, 16, 16), {0xFF, 1, 2, 3, 0xFF, 1, 2}));
    Bytes buffer(16 * 16 * 3, 0xCC);
    ZIMAGE image;
    EXPECT_EQ(image.Load("short.tga", buffer.data(), {}, nullptr), nullptr);
    EXPECT_EQ(buffer, Bytes(buffer.size(), 0xCC));
}

// Every prefix of a good run-length file, and the file with each byte damaged in turn, stays
// inside its buffers (the checks that matter run under AddressSanitizer); every proper prefix
// that cuts into the packets is refused.
TEST(TgaRefused, EveryPrefixAndEveryByteFlipStaysInside) {
    ScratchDir dir;
    const std::size_t pixelSize = 3;
    const Bytes stored = PatchyPixels(9 * 7, pixelSize, 3);
    TgaLayout l = Layout(10, 24, 9, 7);
    l.id = {1, 2, 3};
    const Bytes good = EncodeTga(l, EncodeTgaRunLength(stored, pixelSize));
    for (std::size_t size = 0; size < good.size(); ++size) {
        WriteFile("prefix.tga",
                  Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        ZIMAGE image;
        EXPECT_FALSE(LoadPicture(image, "prefix.tga")) << "prefix of " << size << " bytes";
    }
    std::mt19937 rng(9);
    for (std::size_t at = 0; at < good.size(); ++at) {
        Bytes bad = good;
        bad[at] = static_cast<std::uint8_t>(bad[at] ^ (1 + rng() % 255));
        WriteFile("flipped.tga", bad);
        ZIMAGE image;
        // A picture that comes back has the size the damaged header gives, whatever byte was hit.
        if (LoadPicture(image, "flipped.tga")) {
            EXPECT_EQ(image.width, bad[12] | (bad[13] << 8)) << "byte " << at;
            EXPECT_EQ(image.height, bad[14] | (bad[15] << 8)) << "byte " << at;
            EXPECT_EQ(image.bpp, bad[16] == 16 ? 15 : bad[16]) << "byte " << at;
        }
    }
}

// --- Pictures written by independent tools ----------------------------------------------

// A w x h RGBA picture, top row first, as a PAM file that both tools read.
struct SourcePicture {
    int width, height;
    Bytes rgba;
};

SourcePicture MakeSource(int width, int height) {
    SourcePicture p{width, height, {}};
    const Bytes noise = PatchyPixels(static_cast<std::size_t>(width) * height, 4, 41);
    p.rgba = noise;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
        p.rgba[i + 3] = static_cast<std::uint8_t>(p.rgba[i + 3] | 0x80);
    return p;
}

void WritePam(const fs::path& path, const SourcePicture& p, bool alpha) {
    const std::string head = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " +
                             std::to_string(p.height) + "\nDEPTH " + (alpha ? "4" : "3") +
                             "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") +
                             "\nENDHDR\n";
    Bytes file(head.begin(), head.end());
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
        file.insert(file.end(), p.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                    p.rgba.begin() + static_cast<std::ptrdiff_t>(i + (alpha ? 4 : 3)));
    WriteFile(path, file);
}

// The source picture in the loader's layout: blue, green, red[, alpha], top row first.
Bytes SourceAsLoaded(const SourcePicture& p, bool alpha) {
    Bytes out;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        out.insert(out.end(), {p.rgba[i + 2], p.rgba[i + 1], p.rgba[i]});
        if (alpha) out.push_back(p.rgba[i + 3]);
    }
    return out;
}

struct ToolFile {
    const char* name;
    const char* command; // {in} and {out} are replaced
    int depth;           // as the header should say
    bool alpha;          // the source has an alpha channel
    int sourceOrder;     // 1: the picture as drawn; -1: upside down; 0: not compared (quantised)
};

void PrintTo(const ToolFile& t, std::ostream* os) {
    *os << t.command;
}

class TgaIndependentWriters : public ::testing::TestWithParam<ToolFile> {};

// FFmpeg is the reference. Where the tool stored the source's 8-bit channels unchanged, the
// picture is also checked against the source: upright, or upside down for ImageMagick files
// whose header says bottom first while their rows are top first.
TEST_P(TgaIndependentWriters, DecodeAsFfmpegDoes) {
    const ToolFile& t = GetParam();
    const std::string command = t.command;
    const std::string program = command.substr(0, command.find(' '));
    if (!testing_support::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: nothing to compare with";
    ScratchDir dir;
    const SourcePicture source = MakeSource(37, 23);
    WritePam(dir.Path() / "source.pam", source, t.alpha);
    std::string line = command;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", "source.pam"},
                                     std::pair<std::string, std::string>{"{out}", "tool.tga"}})
        line.replace(line.find(key), key.size(), value);
    ASSERT_EQ(testing_support::Run(line + " 2>/dev/null"), 0) << line;

    const Bytes file = ReadFile(dir.Path() / "tool.tga");
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(file[16], t.depth) << "the tool wrote another depth";
    ZIMAGE image;
    const auto ours = LoadPicture(image, "tool.tga");
    ASSERT_TRUE(ours) << LoadErrorText(image.Report().error);
    EXPECT_EQ(image.width, source.width);
    EXPECT_EQ(image.height, source.height);
    const auto reference = FfmpegDecode(dir.Path() / "tool.tga", image.bpp);
    ASSERT_TRUE(reference);
    EXPECT_TRUE(SamePicture(*ours, *reference, image.bpp));
    if (t.sourceOrder != 0) {
        const Bytes upright = SourceAsLoaded(source, t.alpha);
        EXPECT_EQ(*ours, t.sourceOrder > 0
                             ? upright
                             : ReverseRows(upright, source.width * PixelSize(t.depth)));
    }
}

constexpr ToolFile kToolFiles[] = {
    {"ImageMagick24Raw", "/usr/bin/convert {in} -compress None {out}", 24, false, -1},
    {"ImageMagick24RunLength", "/usr/bin/convert {in} -compress RLE {out}", 24, false, -1},
    {"ImageMagick24RawTopLeft", "/usr/bin/convert {in} -orient TopLeft -compress None {out}", 24,
     false, 1},
    {"ImageMagick24RunLengthTopLeft", "/usr/bin/convert {in} -orient TopLeft -compress RLE {out}",
     24, false, 1},
    {"ImageMagick32Raw", "/usr/bin/convert {in} -compress None {out}", 32, true, -1},
    {"ImageMagick32RunLength", "/usr/bin/convert {in} -compress RLE {out}", 32, true, -1},
    {"ImageMagick32RawTopLeft", "/usr/bin/convert {in} -orient TopLeft -compress None {out}", 32,
     true, 1},
    {"ImageMagick32RunLengthTopLeft", "/usr/bin/convert {in} -orient TopLeft -compress RLE {out}",
     32, true, 1},
    {"ImageMagick16Raw", "/usr/bin/convert {in} -depth 5 -compress None {out}", 16, false, 0},
    {"ImageMagick16RunLength", "/usr/bin/convert {in} -depth 5 -compress RLE {out}", 16, false, 0},
    {"ImageMagick16RawTopLeft",
     "/usr/bin/convert {in} -depth 5 -orient TopLeft -compress None {out}", 16, false, 0},
    {"ImageMagick16RunLengthTopLeft",
     "/usr/bin/convert {in} -depth 5 -orient TopLeft -compress RLE {out}", 16, false, 0},
    {"NetpbmRunLength", "ppmtotga -rgb {in} > {out}", 24, false, 1},
    {"NetpbmRaw", "ppmtotga -rgb -norle {in} > {out}", 24, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Tools, TgaIndependentWriters, ::testing::ValuesIn(kToolFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The corpus -----------------------------------------------------------------------

// Every true-colour file decodes as FFmpeg decodes it (mirrored where the descriptor says
// right to left: the reader keeps each row's pixels in stored order); every other kind comes
// back black at its header's size.
TEST(TgaCorpus, EveryFileAgainstFfmpeg) {
    const fs::path corpus = testing_support::CorpusDir();
    if (corpus.empty() || !fs::is_directory(corpus / "tga"))
        GTEST_SKIP() << "the sample corpus (../shared/corpus/tga) is absent";
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: nothing to compare with";
    // The loader takes the text after the first dot of the name as the extension, so each
    // file is read under a plain name in a scratch folder.
    ScratchDir dir;
    int compared = 0, black = 0;
    for (const auto& entry : fs::directory_iterator(corpus / "tga")) {
        const fs::path path = entry.path();
        std::string extension = path.extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (extension != ".TGA") continue;
        SCOPED_TRACE(path.filename().string());
        const Bytes file = ReadFile(path);
        ASSERT_GE(file.size(), 18u);
        const std::uint8_t colorMapType = file[1], type = file[2], descriptor = file[17];

        WriteFile("sample.tga", file);
        ZIMAGE image;
        const auto ours = LoadPicture(image, "sample.tga");
        if (!ours) {
            ADD_FAILURE() << LoadErrorText(image.Report().error);
            continue;
        }
        IMAGEINFO info;
        image.GetImageInfo("sample.tga", &info);
        EXPECT_EQ(info.width, image.width);
        EXPECT_EQ(info.height, image.height);
        EXPECT_EQ(info.bpp, image.bpp);

        if (colorMapType != 0 || (type != 2 && type != 10)) {
            EXPECT_EQ(*ours, Bytes(ours->size(), 0));
            ++black;
            continue;
        }
        auto reference = FfmpegDecode(path, image.bpp);
        if (!reference) {
            ADD_FAILURE() << "FFmpeg cannot decode it";
            continue;
        }
        if (descriptor & kRightToLeft)
            *reference =
                MirrorRows(*reference, static_cast<std::size_t>(image.width), PixelSize(image.bpp));
        EXPECT_TRUE(SamePicture(*ours, *reference, image.bpp));
        ++compared;
    }
    std::printf(
        "TGA corpus: %d true-colour files compared with FFmpeg, %d other kinds returned black\n",
        compared, black);
    EXPECT_GT(compared, 0);
}

} // namespace
