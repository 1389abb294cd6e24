// Load warnings: a picture returned not fully decoded says so, from the tolerant readers as from
// the exact ones, and every reader clears the last call's error and warning when it starts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/mallocbuffer.h"
#include "image/zimage.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using tgawriter::kRightToLeft;
using tgawriter::kTopToBottom;

struct Read {
    LoadReport report;
    Bytes pixels;
    int width = 0, height = 0, bpp = 0;
};

Read LoadBytes(const Bytes& file, std::int32_t type, bool tolerant) {
    ZIMAGE image;
    Read r;
    MallocBytes pixels(image.LoadFromMemory(file.data(), file.size(), type, nullptr,
                                            LoadOptions{tolerant}, &r.report));
    if (!pixels) return r;
    r.width = image.width;
    r.height = image.height;
    r.bpp = image.bpp;
    const std::size_t size = static_cast<std::size_t>(image.width) *
                             static_cast<std::size_t>(image.height) *
                             static_cast<std::size_t>((image.bpp + 7) / 8);
    r.pixels.assign(pixels.get(), pixels.get() + size);
    return r;
}

// A picture of flat rows (each one run), values 1 and up.
Picture FlatRows(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y)
        p.pixels.insert(p.pixels.end(), static_cast<std::size_t>(width),
                        static_cast<std::uint8_t>(y * 7 + 1));
    for (std::size_t i = 0; i < p.palette.size(); ++i)
        p.palette[i] = static_cast<std::uint8_t>(i * 5);
    return p;
}

// Every pixel different from its neighbours, none zero, none a PCX code byte.
Picture Distinct(int width, int height) {
    Picture p = FlatRows(width, height);
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<std::uint8_t>(1 + i % 0xBF);
    return p;
}

Bytes Pcx(const Picture& p, PcxOptions o, int version = 5) {
    o.version = static_cast<std::uint8_t>(version);
    return EncodePcx(p, o);
}

PcxOptions Cut(std::size_t bytes, PcxOptions o = {}) {
    o.bodyCut = bytes;
    return o;
}

PcxOptions RunOver(int pixels, PcxOptions o = {}) {
    o.lastRunOver = pixels;
    return o;
}

// 24-bit stored pixels: rows of one colour, or every pixel its own.
Bytes Stored24(int width, int height, bool flat) {
    Bytes b;
    for (int i = 0; i < width * height; ++i) {
        const int v = flat ? i / width : i;
        b.insert(b.end(), {static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v * 3 + 2),
                           static_cast<std::uint8_t>(v * 5 + 3)});
    }
    return b;
}

// The same run-length body, without a colour map (the exact reader's) and carrying one (only
// the tolerant reader's, which passes the map over).
Bytes Tga24(const Bytes& stored, unsigned over, bool carryMap) {
    TgaLayout l = tgawriter::Layout(10, 24, 4, 3);
    if (carryMap) {
        l.mapDepth = 24;
        l.map = Bytes(9, 0x40);
    }
    return EncodeTga(l, EncodeTgaRunLength(stored, 3, over));
}

// A file the exact reader takes and returns with a warning, and one only the tolerant reader
// takes with the same body: the tolerant reader warns the same, over the same pixels.
struct PairCase {
    const char* name;
    std::int32_t type;
    Bytes exact, tolerant;
    LoadWarning warning;
};

TEST(LoadWarnings, TolerantReadersWarnAsTheExactReaderDoes) {
    const Picture flat = FlatRows(8, 6);
    const PairCase cases[] = {
        {"PCX body ends early", IMG_PCX, Pcx(flat, Cut(4)), Pcx(flat, Cut(4), 4),
         LoadWarning::BodyEndedEarly},
        {"PCX run past the picture", IMG_PCX, Pcx(flat, RunOver(5)), Pcx(flat, RunOver(5), 4),
         LoadWarning::ClippedAtEdge},
        {"TGA run packet past the picture", IMG_TGA, Tga24(Stored24(4, 3, true), 9, false),
         Tga24(Stored24(4, 3, true), 9, true), LoadWarning::ClippedAtEdge},
        {"TGA raw packet past the picture", IMG_TGA, Tga24(Stored24(4, 3, false), 9, false),
         Tga24(Stored24(4, 3, false), 9, true), LoadWarning::ClippedAtEdge},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read exact = LoadBytes(c.exact, c.type, false);
        ASSERT_FALSE(exact.pixels.empty()) << LoadErrorText(exact.report.error);
        EXPECT_EQ(exact.report.warning, c.warning) << LoadWarningText(exact.report.warning);
        EXPECT_EQ(exact.report.toleratedReason, nullptr);
        const Read tolerant = LoadBytes(c.tolerant, c.type, true);
        ASSERT_FALSE(tolerant.pixels.empty()) << LoadErrorText(tolerant.report.error);
        EXPECT_NE(tolerant.report.toleratedReason, nullptr);
        EXPECT_EQ(tolerant.report.warning, c.warning) << LoadWarningText(tolerant.report.warning);
        EXPECT_EQ(tolerant.report.error, LoadError::None);
        EXPECT_EQ(tolerant.width, exact.width);
        EXPECT_EQ(tolerant.height, exact.height);
        EXPECT_EQ(tolerant.bpp, exact.bpp);
        EXPECT_EQ(tolerant.pixels, exact.pixels);
    }
}

// True when damaged equals good up to some pixel and is zero from there on, and differs.
bool GoodThenBlack(const Bytes& damaged, const Bytes& good) {
    if (damaged.size() != good.size()) return false;
    std::size_t i = 0;
    while (i < good.size() && damaged[i] == good[i])
        ++i;
    if (i == good.size()) return false;
    for (; i < damaged.size(); ++i)
        if (damaged[i] != 0) return false;
    return true;
}

// Kinds only the tolerant reader takes: whole, no warning; damaged, the warning, and a picture
// that is the whole one cut at the picture's edge (every pixel as in the whole file) or the
// whole one black from where the data ended.
struct KindCase {
    const char* name;
    std::int32_t type;
    Bytes whole, damaged;
    LoadWarning warning;
};

TEST(LoadWarnings, TolerantOnlyKindsWarnOfDamage) {
    PcxOptions mono;
    mono.bitsPerPixel = 1;
    mono.bytesPerLine = 2;
    mono.paletteBlock = false;
    PcxOptions planes3;
    planes3.planes = 3;
    planes3.paletteBlock = false;
    PcxOptions stored;
    stored.encoding = 0;
    stored.paletteBlock = false;
    PcxOptions noBlock;
    noBlock.paletteBlock = false;
    Picture monoPicture = FlatRows(16, 8);
    std::fill(monoPicture.pixels.begin(), monoPicture.pixels.end(), 0x5A);

    TgaLayout mapped = tgawriter::Layout(9, 8, 5, 4);
    mapped.mapDepth = 24;
    for (int i = 0; i < 8 * 3; ++i)
        mapped.map.push_back(static_cast<std::uint8_t>(i * 11 + 1));
    Bytes indices;
    for (int i = 0; i < 5 * 4; ++i)
        indices.push_back(static_cast<std::uint8_t>(1 + i / 5));
    Bytes levels;
    for (int i = 0; i < 5 * 4; ++i)
        levels.push_back(static_cast<std::uint8_t>(i * 9 + 1));
    Bytes greyAlpha;
    for (int i = 0; i < 5 * 4; ++i)
        greyAlpha.insert(greyAlpha.end(), {static_cast<std::uint8_t>(40 + i / 5), 200});
    const TgaLayout grey8 = tgawriter::Layout(11, 8, 5, 4);
    const TgaLayout grey16 = tgawriter::Layout(11, 16, 5, 4);
    const TgaLayout rightToLeft = tgawriter::Layout(10, 24, 4, 3, kTopToBottom | kRightToLeft);

    const KindCase cases[] = {
        {"mono PCX, body cut", IMG_PCX, Pcx(monoPicture, mono), Pcx(monoPicture, Cut(6, mono)),
         LoadWarning::BodyEndedEarly},
        // A whole scanline of three planes cut: the last row black in every channel.
        {"24-bit PCX, body cut", IMG_PCX, Pcx(Distinct(5, 4), planes3),
         Pcx(Distinct(5, 4), Cut(15, planes3)), LoadWarning::BodyEndedEarly},
        {"24-bit PCX, run past the picture", IMG_PCX, Pcx(FlatRows(5, 4), planes3),
         Pcx(FlatRows(5, 4), RunOver(4, planes3)), LoadWarning::ClippedAtEdge},
        {"uncompressed PCX, body cut", IMG_PCX, Pcx(Distinct(6, 4), stored),
         Pcx(Distinct(6, 4), Cut(5, stored)), LoadWarning::BodyEndedEarly},
        {"PCX without its palette block, run past the picture", IMG_PCX,
         Pcx(FlatRows(6, 4), noBlock), Pcx(FlatRows(6, 4), RunOver(2, noBlock)),
         LoadWarning::ClippedAtEdge},
        {"colour-mapped TGA, run past the picture", IMG_TGA,
         EncodeTga(mapped, EncodeTgaRunLength(indices, 1)),
         EncodeTga(mapped, EncodeTgaRunLength(indices, 1, 20)), LoadWarning::ClippedAtEdge},
        {"grey TGA, raw packet past the picture", IMG_TGA,
         EncodeTga(grey8, EncodeTgaRunLength(levels, 1)),
         EncodeTga(grey8, EncodeTgaRunLength(levels, 1, 30)), LoadWarning::ClippedAtEdge},
        {"grey TGA with alpha, run past the picture", IMG_TGA,
         EncodeTga(grey16, EncodeTgaRunLength(greyAlpha, 2)),
         EncodeTga(grey16, EncodeTgaRunLength(greyAlpha, 2, 3)), LoadWarning::ClippedAtEdge},
        {"right-to-left TGA, raw packet past the picture", IMG_TGA,
         EncodeTga(rightToLeft, EncodeTgaRunLength(Stored24(4, 3, false), 3)),
         EncodeTga(rightToLeft, EncodeTgaRunLength(Stored24(4, 3, false), 3, 5)),
         LoadWarning::ClippedAtEdge},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read whole = LoadBytes(c.whole, c.type, true);
        ASSERT_FALSE(whole.pixels.empty()) << LoadErrorText(whole.report.error);
        EXPECT_NE(whole.report.toleratedReason, nullptr);
        EXPECT_EQ(whole.report.warning, LoadWarning::None) << LoadWarningText(whole.report.warning);
        const Read damaged = LoadBytes(c.damaged, c.type, true);
        ASSERT_FALSE(damaged.pixels.empty()) << LoadErrorText(damaged.report.error);
        EXPECT_STREQ(damaged.report.toleratedReason, whole.report.toleratedReason);
        EXPECT_EQ(damaged.report.warning, c.warning) << LoadWarningText(damaged.report.warning);
        if (c.warning == LoadWarning::ClippedAtEdge)
            EXPECT_EQ(damaged.pixels, whole.pixels);
        else
            EXPECT_TRUE(GoodThenBlack(damaged.pixels, whole.pixels));
    }
}

fs::path Hostile(const char* file) {
    return fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile" / file;
}

// FLIC flags other than 3 make a file only the tolerant reader takes.
Bytes Unfinished(Bytes flic) {
    Put16(flic, 14, 0);
    return flic;
}

// For one reader: a file it returns with a warning, one it refuses, one it reads cleanly.
struct ReaderCase {
    const char* name;
    const char* extension;
    bool tolerant;
    Bytes warned, refused, clean;
};

// Tolerant reading shows a body cut short as far as it goes, the rest black, in TGA as in PCX:
// the rows the body reached are the whole file's, then come rows of 0 (the row in progress
// whole up to where the data stopped). The exact readers refuse what they refused.
TEST(LoadWarnings, TolerantReadersShowACutBodyAsFarAsItGoes) {
    const Picture distinct = Distinct(9, 8);
    // Run-length bodies of one run packet a row; a packet cut short is not shown.
    const Bytes grey = FlatRows(9, 8).pixels;
    const auto cut = [](const Bytes& file, std::size_t bytes) {
        return Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(bytes));
    };
    TgaLayout greyMapped = tgawriter::Layout(11, 8, 9, 8);
    greyMapped.colorMapType = 1; // an empty colour map
    const struct {
        const char* name;
        std::int32_t type;
        Bytes whole;
        std::size_t cutBytes;
        bool topFirst; // the body's rows run from the top
        bool exactRefuses;
    } cases[] = {
        {"PCX", IMG_PCX, Pcx(distinct, {}, 4), 0, true, true},
        {"TGA run-length, bottom row first", IMG_TGA,
         EncodeTga(tgawriter::Layout(10, 24, 9, 8, 0), EncodeTgaRunLength(Stored24(9, 8, true), 3)),
         10, false, true},
        {"TGA run-length, top row first", IMG_TGA,
         EncodeTga(tgawriter::Layout(10, 24, 9, 8), EncodeTgaRunLength(Stored24(9, 8, true), 3)),
         13, true, true},
        {"TGA raw, bottom row first", IMG_TGA,
         EncodeTga(tgawriter::Layout(2, 24, 9, 8, 0), Stored24(9, 8, false)), 50, false, true},
        {"TGA grey run-length with an empty colour map", IMG_TGA,
         EncodeTga(greyMapped, EncodeTgaRunLength(grey, 1)), 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read whole = LoadBytes(c.whole, c.type, true);
        ASSERT_FALSE(whole.pixels.empty()) << LoadErrorText(whole.report.error);
        EXPECT_EQ(whole.report.warning, LoadWarning::None);
        // The PCX's palette block stays; its body loses bytes in front of it.
        Bytes damaged = c.whole;
        if (c.type == IMG_PCX)
            damaged = Pcx(distinct, Cut(30), 4);
        else
            damaged = cut(c.whole, c.cutBytes);
        if (c.exactRefuses) {
            EXPECT_TRUE(LoadBytes(damaged, c.type, false).pixels.empty());
        }
        const Read part = LoadBytes(damaged, c.type, true);
        ASSERT_FALSE(part.pixels.empty()) << LoadErrorText(part.report.error);
        EXPECT_EQ(part.report.warning, LoadWarning::BodyEndedEarly);
        ASSERT_EQ(part.pixels.size(), whole.pixels.size());
        const std::size_t rowBytes = whole.pixels.size() / static_cast<std::size_t>(whole.height);
        // In the order the body holds the rows: whole rows, one row cut, then zeros.
        int wholeRows = 0, zeroRows = 0;
        bool zerosSeen = false;
        for (int i = 0; i < whole.height; ++i) {
            const int row = c.topFirst ? i : whole.height - 1 - i;
            const auto at = part.pixels.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
            const auto expected =
                whole.pixels.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
            std::size_t same = 0;
            while (same < rowBytes && at[static_cast<std::ptrdiff_t>(same)] ==
                                          expected[static_cast<std::ptrdiff_t>(same)])
                ++same;
            const bool restZero = std::all_of(at + static_cast<std::ptrdiff_t>(same),
                                              at + static_cast<std::ptrdiff_t>(rowBytes),
                                              [](std::uint8_t b) { return b == 0; });
            EXPECT_TRUE(restZero) << "row " << row;
            if (same == rowBytes) {
                EXPECT_FALSE(zerosSeen) << "row " << row << " whole after a cut row";
                ++wholeRows;
            } else {
                zerosSeen = true;
                zeroRows += same == 0;
            }
        }
        EXPECT_GT(wholeRows, 0);
        EXPECT_GT(zeroRows, 0);
    }
}

// Each reader, called on a new file (as an old caller does: fp set, then the reader), starts
// from a clean report: a warning does not outlive its picture, nor an error its call.
TEST(LoadWarnings, EveryReaderClearsTheLastReport) {
    ScratchDir dir;
    const Picture flat = FlatRows(8, 6);
    const Bytes pcx = Pcx(flat, {});
    const Bytes pcxHeader(pcx.begin(), pcx.begin() + 100);
    TgaLayout mapped = tgawriter::Layout(9, 8, 5, 4);
    mapped.mapDepth = 24;
    mapped.map = Bytes(8 * 3, 0x33);
    Bytes indices;
    for (int i = 0; i < 5 * 4; ++i)
        indices.push_back(static_cast<std::uint8_t>(i / 5));
    const Bytes mappedBody = EncodeTgaRunLength(indices, 1);
    const Bytes tga = Tga24(Stored24(4, 3, true), 0, false);
    const Bytes brun = ReadFile(Hostile("fli/brun-runs-over.fli"));
    const Bytes flc = ReadFile(Hostile("valid/three-frames.flc"));
    const Bytes flcCut = ReadFile(Hostile("flc/header-cut.flc"));
    const Bytes anmWarned = ReadFile(Hostile("anm/no-stop-code.anm"));
    const Bytes anmCut = ReadFile(Hostile("anm/cut-in-table.anm"));
    const Bytes anm = ReadFile(Hostile("valid/two-pages.anm"));

    const ReaderCase cases[] = {
        {"PCX", "pcx", false, Pcx(flat, Cut(4)), pcxHeader, pcx},
        {"PCX tolerant", "pcx", true, Pcx(flat, Cut(4), 4), pcxHeader, Pcx(flat, {}, 4)},
        {"TGA", "tga", false, Tga24(Stored24(4, 3, true), 9, false),
         Bytes(tga.begin(), tga.end() - 2), tga},
        {"TGA tolerant", "tga", true, EncodeTga(mapped, EncodeTgaRunLength(indices, 1, 9)),
         EncodeTga(mapped, Bytes{}), EncodeTga(mapped, mappedBody)},
        {"FLI", "fli", false, brun, flcCut, flc},
        {"FLI tolerant", "fli", true, Unfinished(brun), flcCut, Unfinished(flc)},
        {"ANM", "anm", false, anmWarned, anmCut, anm},
        {"ANM tolerant", "anm", true, anmWarned, anmCut, anm},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string warned = std::string("warned.") + c.extension;
        const std::string refused = std::string("refused.") + c.extension;
        const std::string clean = std::string("clean.") + c.extension;
        WriteFile(warned, c.warned);
        WriteFile(refused, c.refused);
        WriteFile(clean, c.clean);
        ZIMAGE image;
        image.tolerant = c.tolerant;
        // The file's first picture from the reader itself, without the loader's own reset.
        const auto read = [&](const std::string& name) {
            image.Reset();
            image.fp = std::fopen(name.c_str(), "rb");
            EXPECT_NE(image.fp, nullptr);
            std::uint8_t* pixels = nullptr;
            switch (c.extension[0]) {
            case 'p':
                pixels = image.ReadPCX(nullptr);
                break;
            case 't':
                pixels = image.ReadTGA(nullptr);
                break;
            case 'f':
                pixels = image.ReadFLC(nullptr);
                break;
            default:
                pixels = image.ReadANM(nullptr);
                break;
            }
            const bool returned = pixels != nullptr;
            std::free(pixels);
            return returned;
        };
        ASSERT_TRUE(read(warned)) << LoadErrorText(image.Report().error);
        ASSERT_NE(image.Report().warning, LoadWarning::None);
        EXPECT_EQ(image.Report().toleratedReason != nullptr, c.tolerant && c.extension[0] != 'a');
        ASSERT_TRUE(read(clean)) << LoadErrorText(image.Report().error);
        EXPECT_EQ(image.Report().warning, LoadWarning::None)
            << LoadWarningText(image.Report().warning);
        EXPECT_EQ(image.Report().error, LoadError::None);
        ASSERT_TRUE(read(warned));
        ASSERT_FALSE(read(refused));
        EXPECT_NE(image.Report().error, LoadError::None);
        EXPECT_EQ(image.Report().warning, LoadWarning::None)
            << LoadWarningText(image.Report().warning);
        ASSERT_TRUE(read(clean)) << LoadErrorText(image.Report().error);
        EXPECT_EQ(image.Report().error, LoadError::None) << LoadErrorText(image.Report().error);
        EXPECT_EQ(image.Report().warning, LoadWarning::None);
        // The loaders give the same report, also through the call that returns it.
        LoadReport report;
        MallocBytes loaded(
            image.LoadFile(warned.c_str(), nullptr, LoadOptions{c.tolerant}, &report));
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(report.warning, LoadWarning::None);
        loaded.reset(image.LoadFile(clean.c_str(), nullptr, LoadOptions{c.tolerant}, &report));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(report.warning, LoadWarning::None);
        EXPECT_EQ(report.error, LoadError::None);
        EXPECT_EQ(image.Report().warning, LoadWarning::None);
    }
}

} // namespace
