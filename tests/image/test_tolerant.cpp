// Tolerant reading: every new kind of PCX, TGA and FLIC against FFmpeg on files written at test
// time by ImageMagick and netpbm (or built here where no tool writes the kind), the exact
// reader's answers unchanged beside it, and every corpus file frame by frame.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/pixels.h"
#include "image/zimage.h"
#include "support/fixtures.h"
#include "support/flic_builder.h"

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::EncodeTga;
using testing_support::EncodeTgaRunLength;
using testing_support::Put16;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::TgaLayout;
using testing_support::WriteFile;

namespace {

struct Frame {
    Bytes pixels;
    Bytes palette;
};

struct Loaded {
    std::vector<Frame> frames;
    int width = 0, height = 0, bpp = 0;
    const char* reason = nullptr;
    LoadError error = LoadError::None;
};

std::size_t BytesPerPixel(int bpp) {
    return static_cast<std::size_t>((bpp + 7) / 8);
}

// Every frame the loader gives, up to a bound that no real file reaches.
Loaded LoadAll(const std::string& name, bool tolerant) {
    Loaded l;
    ZIMAGE image;
    std::uint8_t* pixels = image.Load(name.c_str(), nullptr, LoadOptions{tolerant}, nullptr);
    l.error = image.Report().error;
    if (!pixels) return l;
    l.width = image.width;
    l.height = image.height;
    l.bpp = image.bpp;
    l.reason = image.Report().toleratedReason;
    const std::size_t size =
        static_cast<std::size_t>(image.width) * image.height * BytesPerPixel(image.bpp);
    for (std::uint8_t* p = pixels; p && l.frames.size() < 2000;) {
        l.frames.push_back({Bytes(p, p + size), Bytes(image.palette, image.palette + 768)});
        if (!image.fp) break;
        p = image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels);
    }
    std::free(pixels);
    return l;
}

// A picture as red, green, blue, alpha bytes, as the library shows it.
Bytes ToRgba(const Frame& f, int bpp) {
    const std::size_t count = f.pixels.size() / BytesPerPixel(bpp);
    Bytes out(count * 4);
    EXPECT_TRUE(imageio::PixelsToRgb(f.pixels.data(), count, bpp, f.palette.data(), 4,
                                     imageio::AlphaRule::AsStored, out.data()))
        << bpp << " bits per pixel";
    return out;
}

Bytes DropAlpha(const Bytes& rgba) {
    Bytes rgb;
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return rgb;
}

bool HaveFfmpeg() {
    return testing_support::HaveProgram("ffmpeg");
}

// FFmpeg's first frame of a file in the given raw pixel format; empty when it fails.
Bytes Ffmpeg(const fs::path& file, const char* pixelFormat) {
    int status = 0;
    Bytes out = testing_support::Capture(
        "ffmpeg -nostdin -v error -i " + testing_support::Quote(file) +
            " -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " - 2>/dev/null",
        &status);
    if (status != 0) out.clear();
    return out;
}

std::size_t Differences(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

Bytes MirrorRows(const Bytes& pixels, std::size_t width, std::size_t pixelSize) {
    Bytes out = pixels;
    const std::size_t row = width * pixelSize;
    for (std::size_t y = 0; y * row < pixels.size(); ++y)
        for (std::size_t x = 0; x < width; ++x)
            std::memcpy(out.data() + y * row + x * pixelSize,
                        pixels.data() + y * row + (width - 1 - x) * pixelSize, pixelSize);
    return out;
}

ExactReading Verdict(const std::string& name, const char** reason) {
    ZIMAGE probe;
    return probe.GetExactReading(name.c_str(), reason);
}

// The exact reader's result agrees with what the probe said of it.
void ExpectExactAsJudged(const std::string& name, ExactReading verdict, const Loaded& tolerant) {
    const Loaded exact = LoadAll(name, false);
    switch (verdict) {
    case ExactReading::Takes:
        ASSERT_EQ(exact.frames.size(), tolerant.frames.size());
        for (std::size_t i = 0; i < exact.frames.size(); ++i) {
            EXPECT_EQ(exact.frames[i].pixels, tolerant.frames[i].pixels) << "frame " << i + 1;
            EXPECT_EQ(exact.frames[i].palette, tolerant.frames[i].palette) << "frame " << i + 1;
        }
        break;
    case ExactReading::Refuses:
        EXPECT_TRUE(exact.frames.empty());
        break;
    case ExactReading::Black:
        ASSERT_EQ(exact.frames.size(), 1u);
        EXPECT_EQ(exact.frames[0].pixels, Bytes(exact.frames[0].pixels.size(), 0));
        break;
    case ExactReading::Mirrored:
        ASSERT_EQ(exact.frames.size(), 1u);
        ASSERT_FALSE(tolerant.frames.empty());
        EXPECT_EQ(exact.frames[0].pixels,
                  MirrorRows(tolerant.frames[0].pixels, static_cast<std::size_t>(tolerant.width),
                             BytesPerPixel(tolerant.bpp)));
        break;
    }
}

// --- Source pictures --------------------------------------------------------------------

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kColours[] = {{0, 0, 0},       {255, 255, 255}, {200, 30, 40},  {20, 180, 60},
                            {30, 60, 220},   {250, 220, 10},  {10, 200, 210}, {190, 20, 200},
                            {120, 120, 120}, {90, 50, 10},    {255, 128, 0},  {60, 60, 160}};

// A w x h picture: with colours > 0, a pattern of that many of kColours; with colours 0, a
// smooth 24-bit picture; with colours -1, a grey picture of many levels.
Bytes SourceRgb(int w, int h, int colours) {
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (colours > 0) {
                const Rgb c = kColours[static_cast<std::size_t>((x / 3 + y * 5 + x * y) % colours)];
                rgb.insert(rgb.end(), {c.r, c.g, c.b});
            } else if (colours == 0) {
                rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 7 + y),
                                       static_cast<std::uint8_t>(y * 11 + 3 * x),
                                       static_cast<std::uint8_t>((x ^ y) * 5)});
            } else {
                const auto v = static_cast<std::uint8_t>(x * 9 + y * 5);
                rgb.insert(rgb.end(), {v, v, v});
            }
        }
    return rgb;
}

void WritePpm(const fs::path& path, int w, int h, const Bytes& rgb) {
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    WriteFile(path, file);
}

// --- Files written by ImageMagick and netpbm ---------------------------------------------

struct ToolCase {
    const char* name;
    const char* command; // {in} a PPM, {out} the file
    const char* extension;
    int colours; // of the source, as SourceRgb
    // The kind the tool is expected to write: PCX bits and planes, or TGA type and depth.
    std::uint8_t first, second;
    bool rightToLeft; // the file's descriptor is then patched to say right to left
};

void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.command;
}

class TolerantToolFiles : public testing::TestWithParam<ToolCase> {};

// The exact reader refuses the file or returns it black or mirrored, as its probe says; the
// tolerant reader gives the source picture, and the picture FFmpeg decodes from the same bytes.
TEST_P(TolerantToolFiles, DecodeAsFfmpegAndAsTheSource) {
    SKIP_UNLESS_POSIX_TOOLS("ImageMagick, netpbm and ffmpeg");
    const ToolCase& c = GetParam();
    std::string line = c.command;
    const std::string program = line.substr(0, line.find(' '));
    if (!testing_support::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: nothing to compare with";
    ScratchDir dir;
    constexpr int kW = 37, kH = 23;
    const Bytes source = SourceRgb(kW, kH, c.colours);
    WritePpm("source.ppm", kW, kH, source);
    const std::string name = std::string("tool.") + c.extension;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", "source.ppm"},
                                     std::pair<std::string, std::string>{"{out}", name}})
        line.replace(line.find(key), key.size(), value);
    ASSERT_EQ(testing_support::Run(line + " 2>/dev/null"), 0) << line;

    Bytes file = ReadFile(name);
    ASSERT_GE(file.size(), 128u);
    const bool pcx = std::string(c.extension) == "pcx";
    EXPECT_EQ(pcx ? file[3] : file[2], c.first) << "the tool wrote another kind";
    EXPECT_EQ(pcx ? file[65] : file[16], c.second) << "the tool wrote another kind";
    if (c.rightToLeft) {
        file[17] |= 0x10;
        WriteFile(name, file);
    }

    const char* reason = nullptr;
    const ExactReading verdict = Verdict(name, &reason);
    EXPECT_NE(verdict, ExactReading::Takes);
    ASSERT_NE(reason, nullptr);
    const Loaded ours = LoadAll(name, true);
    ASSERT_EQ(ours.frames.size(), 1u) << LoadErrorText(ours.error);
    EXPECT_STREQ(ours.reason, reason);
    EXPECT_EQ(ours.width, kW);
    EXPECT_EQ(ours.height, kH);
    ExpectExactAsJudged(name, verdict, ours);

    const Bytes rgb = DropAlpha(ToRgba(ours.frames[0], ours.bpp));
    // ImageMagick writes TGA rows top first under a header that says bottom first; the
    // picture is then the source upside down, which FFmpeg shows too.
    const bool upsideDown = !pcx && program == "/usr/bin/convert";
    Bytes expected;
    for (int row = 0; row < kH; ++row) {
        const int y = upsideDown ? kH - 1 - row : row;
        expected.insert(expected.end(), source.begin() + y * kW * 3,
                        source.begin() + (y + 1) * kW * 3);
    }
    if (c.rightToLeft) expected = MirrorRows(expected, kW, 3);
    EXPECT_EQ(Differences(rgb, expected), 0u) << "differs from the source";
    const Bytes reference = Ffmpeg(dir.Path() / name, "rgb24");
    ASSERT_FALSE(reference.empty()) << "FFmpeg cannot decode it";
    EXPECT_EQ(Differences(rgb, reference), 0u) << "differs from FFmpeg";
}

constexpr ToolCase kToolCases[] = {
    {"NetpbmMonochromePcx", "ppmtopcx {in} > {out}", "pcx", 2, 1, 1, false},
    {"NetpbmCgaPcx", "ppmtopcx -packed {in} > {out}", "pcx", 4, 2, 1, false},
    {"NetpbmPacked16Pcx", "ppmtopcx -packed {in} > {out}", "pcx", 12, 4, 1, false},
    {"NetpbmEgaPlanesPcx", "ppmtopcx {in} > {out}", "pcx", 12, 1, 4, false},
    {"NetpbmEgaThreePlanesPcx", "ppmtopcx -planes 3 {in} > {out}", "pcx", 8, 1, 3, false},
    {"Netpbm24BitPcx", "ppmtopcx -24bit {in} > {out}", "pcx", 0, 8, 3, false},
    {"ImageMagick24BitPcx", "/usr/bin/convert {in} {out}", "pcx", 0, 8, 3, false},
    {"ImageMagickMappedTga", "/usr/bin/convert {in} -type Palette {out}", "tga", 12, 1, 8, false},
    {"ImageMagickMappedRunLengthTga", "/usr/bin/convert {in} -type Palette -compress RLE {out}",
     "tga", 12, 9, 8, false},
    {"ImageMagickGreyTga", "/usr/bin/convert {in} -type Grayscale {out}", "tga", -1, 3, 8, false},
    {"ImageMagickGreyRunLengthTga", "/usr/bin/convert {in} -type Grayscale -compress RLE {out}",
     "tga", -1, 11, 8, false},
    {"NetpbmMappedTga", "ppmtotga -cmap -norle {in} > {out}", "tga", 12, 1, 8, false},
    {"NetpbmMappedRunLengthTga", "ppmtotga -cmap {in} > {out}", "tga", 12, 9, 8, false},
    {"NetpbmGreyTga", "ppmtotga -mono -norle {in} > {out}", "tga", -1, 3, 8, false},
    {"NetpbmGreyRunLengthTga", "ppmtotga -mono {in} > {out}", "tga", -1, 11, 8, false},
    {"NetpbmMappedRightToLeftTga", "ppmtotga -cmap {in} > {out}", "tga", 12, 9, 8, true},
    {"NetpbmGreyRightToLeftTga", "ppmtotga -mono -norle {in} > {out}", "tga", -1, 3, 8, true},
    {"NetpbmTrueColourRightToLeftTga", "ppmtotga -rgb -norle {in} > {out}", "tga", 0, 2, 24, true},
    {"NetpbmTrueColourRunLengthRightToLeftTga", "ppmtotga -rgb {in} > {out}", "tga", 0, 10, 24,
     true},
};

INSTANTIATE_TEST_SUITE_P(Tools, TolerantToolFiles, testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Kinds no tool here writes, built byte by byte ------------------------------------------

// Colour maps of every entry size, at an offset into the palette, raw and run-length, upright
// and right to left: RGB as FFmpeg decodes them (a 32-bit map's alpha is not kept).
TEST(TolerantTga, ColourMapsOfEveryDepthAsFfmpeg) {
    SKIP_UNLESS_POSIX_TOOLS("ffmpeg");
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: nothing to compare with";
    ScratchDir dir;
    constexpr std::uint16_t kW = 7, kH = 5, kFirst = 3, kEntries = 20;
    Bytes indices;
    for (int i = 0; i < kW * kH; ++i)
        indices.push_back(static_cast<std::uint8_t>(kFirst + (i * 7 / 3) % kEntries));
    for (std::uint8_t mapDepth : {15, 16, 24, 32})
        for (std::uint8_t type : {1, 9})
            for (std::uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
                SCOPED_TRACE(testing::Message() << "map " << int(mapDepth) << " type " << int(type)
                                                << " descriptor " << int(descriptor));
                const std::size_t entry = (mapDepth + 7u) / 8u;
                Bytes map;
                for (std::size_t i = 0; i < kEntries * entry; ++i)
                    map.push_back(static_cast<std::uint8_t>(i * 37 + 11));
                TgaLayout l = tgawriter::Layout(type, 8, kW, kH, descriptor);
                l.mapFirst = kFirst;
                l.mapDepth = mapDepth;
                l.map = map;
                WriteFile("mapped.tga",
                          EncodeTga(l, type == 9 ? EncodeTgaRunLength(indices, 1) : indices));
                const char* reason = nullptr;
                const ExactReading verdict = Verdict("mapped.tga", &reason);
                EXPECT_EQ(verdict, ExactReading::Black);
                const Loaded ours = LoadAll("mapped.tga", true);
                ASSERT_EQ(ours.frames.size(), 1u) << LoadErrorText(ours.error);
                EXPECT_EQ(ours.bpp, 8);
                EXPECT_STREQ(ours.reason, reason);
                ExpectExactAsJudged("mapped.tga", verdict, ours);
                const Bytes reference = Ffmpeg(dir.Path() / "mapped.tga", "rgb24");
                ASSERT_FALSE(reference.empty());
                EXPECT_EQ(Differences(DropAlpha(ToRgba(ours.frames[0], 8)), reference), 0u);
            }
}

// 16-bit grey comes back as grey and alpha. FFmpeg (and netpbm and ImageMagick) read these
// files as 15-bit colour, which is not what their writers meant (level first, then alpha), so
// FFmpeg serves as the reference for the stored words only: their low 15 bits must match.
TEST(TolerantTga, SixteenBitGreyIsLevelAndAlpha) {
    SKIP_UNLESS_POSIX_TOOLS("ffmpeg");
    ScratchDir dir;
    constexpr std::uint16_t kW = 9, kH = 4;
    Bytes stored;
    for (int i = 0; i < kW * kH; ++i)
        stored.insert(stored.end(), {static_cast<std::uint8_t>(i < 12 ? 200 : i * 7),
                                     static_cast<std::uint8_t>(i % 5 == 0 ? 0 : 255 - i)});
    for (std::uint8_t type : {3, 11})
        for (std::uint8_t descriptor : {0x00, 0x20}) {
            SCOPED_TRACE(testing::Message()
                         << "type " << int(type) << " descriptor " << int(descriptor));
            WriteFile("grey.tga", EncodeTga(tgawriter::Layout(type, 16, kW, kH, descriptor),
                                            type == 11 ? EncodeTgaRunLength(stored, 2) : stored));
            const char* reason = nullptr;
            EXPECT_EQ(Verdict("grey.tga", &reason), ExactReading::Black);
            const Loaded ours = LoadAll("grey.tga", true);
            ASSERT_EQ(ours.frames.size(), 1u) << LoadErrorText(ours.error);
            EXPECT_EQ(ours.bpp, 32);
            EXPECT_STREQ(ours.reason, reason);
            Bytes expected;
            for (int row = 0; row < kH; ++row) {
                const int y = descriptor & 0x20 ? row : kH - 1 - row;
                for (int x = 0; x < kW; ++x) {
                    const std::uint8_t level = stored[2 * (y * kW + x)];
                    expected.insert(expected.end(),
                                    {level, level, level, stored[2 * (y * kW + x) + 1]});
                }
            }
            EXPECT_EQ(ours.frames[0].pixels, expected);
            if (!HaveFfmpeg()) continue;
            const Bytes words = Ffmpeg(dir.Path() / "grey.tga", "rgb555le");
            ASSERT_EQ(words.size(), std::size_t{kW} * kH * 2);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < std::size_t{kW} * kH; ++i)
                differing +=
                    ((ours.frames[0].pixels[4 * i] | (ours.frames[0].pixels[4 * i + 3] << 8)) &
                     0x7FFF) != ((words[2 * i] | (words[2 * i + 1] << 8)) & 0x7FFF);
            EXPECT_EQ(differing, 0u);
        }
}

// Right-to-left rows at every depth the header can state, up to 32 bytes a pixel: each row
// comes back from its right end, whatever the pixel size (under ASan, a pixel larger than the
// mirror's scratch space shows as a stack overflow).
TEST(TolerantTga, RightToLeftAtEveryDepth) {
    ScratchDir dir;
    constexpr std::uint16_t kW = 5, kH = 3;
    for (unsigned depth = 1; depth <= 255; ++depth)
        for (std::uint8_t descriptor : {0x10, 0x30}) {
            SCOPED_TRACE(testing::Message()
                         << "depth " << depth << " descriptor " << int(descriptor));
            const std::size_t pixelSize = (depth + 7) / 8;
            Bytes stored(std::size_t{kW} * kH * pixelSize);
            for (std::size_t i = 0; i < stored.size(); ++i)
                stored[i] = static_cast<std::uint8_t>(i * 13 + depth);
            WriteFile("rtl.tga", EncodeTga(tgawriter::Layout(2, static_cast<std::uint8_t>(depth),
                                                             kW, kH, descriptor),
                                           stored));
            const Loaded ours = LoadAll("rtl.tga", true);
            ASSERT_EQ(ours.frames.size(), 1u) << LoadErrorText(ours.error);
            ASSERT_EQ(BytesPerPixel(ours.bpp), pixelSize);
            Bytes upright = stored;
            if (!(descriptor & 0x20))
                for (std::size_t y = 0; y < kH; ++y)
                    std::copy_n(stored.begin() +
                                    static_cast<std::ptrdiff_t>((kH - 1 - y) * kW * pixelSize),
                                kW * pixelSize,
                                upright.begin() + static_cast<std::ptrdiff_t>(y * kW * pixelSize));
            EXPECT_EQ(ours.frames[0].pixels, MirrorRows(upright, kW, pixelSize));
            ExpectExactAsJudged("rtl.tga", Verdict("rtl.tga", nullptr), ours);
        }
}

// 8-bit PCX that the exact reader refuses: old versions, no palette block, stored without
// compression, a body that ends early. The picture of a good version-5 file is the reference.
TEST(TolerantPcx, EightBitVariantsTheExactReaderRefuses) {
    ScratchDir dir;
    constexpr int kW = 126, kH = 40;
    testing_support::Picture picture;
    picture.width = kW;
    picture.height = kH;
    // Flat rows (two runs each) so that a cut body covers whole rows.
    for (int y = 0; y < kH; ++y)
        picture.pixels.insert(picture.pixels.end(), kW, static_cast<std::uint8_t>(y * 5 + 1));
    for (int i = 0; i < 768; ++i)
        picture.palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 13);
    const Bytes good = testing_support::EncodePcx(picture);
    const Bytes block(good.end() - 769, good.end());
    const Bytes body(good.begin() + 128, good.end() - 769);
    ASSERT_EQ(body.size(), 4u * kH);

    Bytes grey(768);
    for (int i = 0; i < 768; ++i)
        grey[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 3);
    const struct Case {
        const char* name;
        Bytes file;
        int rows; // rows decoded; the rest are black
        bool greyPalette;
    } cases[] = {
        {"version 0",
         [&] {
             Bytes f = good;
             f[1] = 0;
             return f;
         }(),
         kH, false},
        {"version 3",
         [&] {
             Bytes f = good;
             f[1] = 3;
             return f;
         }(),
         kH, false},
        {"version 4",
         [&] {
             Bytes f = good;
             f[1] = 4;
             return f;
         }(),
         kH, false},
        {"no palette block", Bytes(good.begin(), good.end() - 769), kH, true},
        {"uncompressed",
         [&] {
             Bytes f = good;
             f.resize(128);
             f[2] = 0;
             f.insert(f.end(), picture.pixels.begin(), picture.pixels.end());
             f.insert(f.end(), block.begin(), block.end());
             return f;
         }(),
         kH, false},
        {"body ends after 25 rows",
         [&] {
             Bytes f = good;
             f.resize(128 + 4 * 25);
             f.insert(f.end(), block.begin(), block.end());
             return f;
         }(),
         25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("variant.pcx", c.file);
        const char* reason = nullptr;
        EXPECT_EQ(Verdict("variant.pcx", &reason), ExactReading::Refuses);
        EXPECT_NE(reason, nullptr);
        const Loaded exact = LoadAll("variant.pcx", false);
        EXPECT_TRUE(exact.frames.empty());
        const Loaded ours = LoadAll("variant.pcx", true);
        ASSERT_EQ(ours.frames.size(), 1u) << LoadErrorText(ours.error);
        EXPECT_STREQ(ours.reason, reason);
        EXPECT_EQ(ours.bpp, 8);
        Bytes expected = picture.pixels;
        std::fill(expected.begin() + c.rows * kW, expected.end(), 0);
        EXPECT_EQ(ours.frames[0].pixels, expected);
        EXPECT_EQ(ours.frames[0].palette, c.greyPalette ? grey : picture.palette);
    }
    // The good file itself is the exact reader's, tolerant or not.
    WriteFile("variant.pcx", good);
    const char* reason = "";
    EXPECT_EQ(Verdict("variant.pcx", &reason), ExactReading::Takes);
    EXPECT_EQ(reason, nullptr);
    const Loaded ours = LoadAll("variant.pcx", true);
    ASSERT_EQ(ours.frames.size(), 1u);
    EXPECT_EQ(ours.reason, nullptr);
    EXPECT_EQ(ours.frames[0].pixels, picture.pixels);
}

// A small FLC: a palette and a picture, then a second picture; FLI_COPY keeps it simple.
Bytes MakeFlic(std::uint16_t depth, std::uint16_t flags) {
    using namespace flicbuilder;
    Flic f;
    f.magic = kFLC;
    f.depth = depth;
    f.flags = flags;
    Bytes colours;
    for (int i = 0; i < 768; ++i)
        colours.push_back(static_cast<std::uint8_t>(i * 7));
    Bytes first, second;
    for (int i = 0; i < f.width * f.height; ++i) {
        first.push_back(static_cast<std::uint8_t>(i * 3));
        second.push_back(static_cast<std::uint8_t>(255 - i));
    }
    f.chunks = {{kFrameType, {{COLOR_256, PaletteData({{0, 0, colours}})}, {FLI_COPY, first}}},
                {kFrameType, {{FLI_COPY, second}}}};
    return Build(f).bytes;
}

// Unfinished files (flags not 3) and depth 0 are read as the finished 8-bit file, which FFmpeg
// decodes to the same frames; other depths stay refused.
// Bits and planes that no PCX writer makes, among them pairs whose sum of planes x 16 and bits
// equals a kind that is read (1 plane of 40 bits against 3 planes of 8): refused, not decoded
// as that kind.
TEST(TolerantPcx, UnknownBitsAndPlanesAreRefused) {
    testing_support::Picture picture;
    picture.width = picture.height = 8;
    picture.pixels.assign(64, 0xFF);
    const struct {
        std::uint8_t bits, planes;
    } kinds[] = {{40, 1}, {56, 0}, {24, 0}, {17, 0}, {18, 0}, {20, 0}, {8, 2}, {2, 2}, {16, 1}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(std::to_string(k.bits) + " bits in " + std::to_string(k.planes) + " planes");
        testing_support::PcxOptions options;
        options.bitsPerPixel = k.bits;
        options.planes = k.planes;
        Bytes file = testing_support::EncodePcx(picture, options);
        file.resize(file.size() + 4096, 0xFF); // a body long enough for any claim
        ZIMAGE image;
        LoadOptions tolerant;
        tolerant.tolerant = true;
        LoadReport report;
        std::uint8_t* pixels =
            image.LoadFromMemory(file.data(), file.size(), IMG_PCX, nullptr, tolerant, &report);
        EXPECT_EQ(pixels, nullptr);
        std::free(pixels);
        EXPECT_EQ(report.toleratedReason, nullptr);
    }
}

TEST(TolerantFlc, FlagsAndDepthZero) {
    ScratchDir dir;
    WriteFile("finished.flc", MakeFlic(8, 3));
    const Loaded finished = LoadAll("finished.flc", false);
    ASSERT_EQ(finished.frames.size(), 2u);
    const struct {
        std::uint16_t depth, flags;
        bool read;
    } cases[] = {{8, 0, true},   {8, 1, true},   {0, 3, true},  {0, 0, true},
                 {16, 3, false}, {16, 0, false}, {24, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " flags " << c.flags);
        WriteFile("case.flc", MakeFlic(c.depth, c.flags));
        const char* reason = nullptr;
        EXPECT_EQ(Verdict("case.flc", &reason), ExactReading::Refuses);
        EXPECT_EQ(reason != nullptr, c.read);
        EXPECT_TRUE(LoadAll("case.flc", false).frames.empty());
        const Loaded ours = LoadAll("case.flc", true);
        if (!c.read) {
            EXPECT_TRUE(ours.frames.empty());
            EXPECT_EQ(ours.error, LoadError::Unsupported);
            continue;
        }
        EXPECT_STREQ(ours.reason, reason);
        ASSERT_EQ(ours.frames.size(), finished.frames.size());
        for (std::size_t i = 0; i < ours.frames.size(); ++i) {
            EXPECT_EQ(ours.frames[i].pixels, finished.frames[i].pixels);
            EXPECT_EQ(ours.frames[i].palette, finished.frames[i].palette);
        }
        if (testing_support::kWindowsBuild || !HaveFfmpeg()) continue;
        const Bytes reference = testing_support::FfmpegPal8(dir.Path() / "case.flc");
        ASSERT_EQ(reference.size(), 2u * (32 + 1024));
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(Bytes(reference.begin() + static_cast<std::ptrdiff_t>(i * 1056),
                            reference.begin() + static_cast<std::ptrdiff_t>(i * 1056 + 32)),
                      ours.frames[i].pixels);
    }
}

// --- The corpus -----------------------------------------------------------------------------

// Every kind the library reads.
std::vector<std::string> CorpusFiles() {
    return testing_support::CorpusFiles({"pcx", "tga", "fli", "flc", "anm"});
}

std::string KindOf(const std::string& sub, const Bytes& b) {
    char text[96] = "";
    if (sub == "pcx")
        std::snprintf(text, sizeof text, "PCX v%d, %d bit x %d plane%s%s", b[1], b[3], b[65],
                      b[65] == 1 ? "" : "s", b[2] == 1 ? "" : ", uncompressed");
    else if (sub == "tga")
        std::snprintf(text, sizeof text, "TGA type %d, %d bit%s%s", b[2], b[16],
                      b[1] ? ", colour map" : "", b[17] & 0x10 ? ", right to left" : "");
    else if (sub == "anm")
        std::snprintf(text, sizeof text, "ANM");
    else
        std::snprintf(text, sizeof text, "%s, depth %d, flags %d", b[4] == 0x12 ? "FLC" : "FLI",
                      b[12] | (b[13] << 8), b[14] | (b[15] << 8));
    return text;
}

class TolerantCorpus : public testing::TestWithParam<std::string> {};

// Every corpus file reads tolerantly. Files the exact reader takes come back exactly as it gives
// them (its own corpus tests hold those to FFmpeg frame by frame); the others are compared with
// FFmpeg here: PCX and TGA directly, FLI/FLC through a copy whose header says 8 bits and flags 3
// (the FLIC corpus test holds that copy to FFmpeg frame by frame).
TEST_P(TolerantCorpus, ReadsAsItsPeersDo) {
    const fs::path original = testing_support::CorpusDir() / GetParam();
    const std::string sub = GetParam().substr(0, 3);
    const Bytes bytes = ReadFile(original);
    ASSERT_GE(bytes.size(), sub == "tga" ? 18u : 128u);
    ScratchDir dir;
    const std::string name = "sample" + original.extension().string();
    WriteFile(name, bytes);

    const char* reason = nullptr;
    const ExactReading verdict = Verdict(name, &reason);
    const Loaded ours = LoadAll(name, true);
    ASSERT_FALSE(ours.frames.empty()) << LoadErrorText(ours.error);
    EXPECT_STREQ(ours.reason, reason);
    EXPECT_EQ(verdict == ExactReading::Takes, reason == nullptr);
    ExpectExactAsJudged(name, verdict, ours);

    std::string reference = "FFmpeg, through the exact reader's corpus test";
    if (verdict != ExactReading::Takes && (sub == "pcx" || sub == "tga")) {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: nothing to compare with";
        const Frame& frame = ours.frames[0];
        const bool greyAlpha = sub == "tga" && (bytes[2] & 7) == 3 && bytes[16] == 16;
        if (greyAlpha) {
            // See SixteenBitGreyIsLevelAndAlpha: FFmpeg's words, read as level and alpha.
            const Bytes words = Ffmpeg(original, "rgb555le");
            ASSERT_EQ(words.size(), frame.pixels.size() / 2);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < words.size() / 2; ++i)
                differing += ((frame.pixels[4 * i] | (frame.pixels[4 * i + 3] << 8)) & 0x7FFF) !=
                             ((words[2 * i] | (words[2 * i + 1] << 8)) & 0x7FFF);
            EXPECT_EQ(differing, 0u);
            reference = "FFmpeg's 16-bit words read as level and alpha (FFmpeg, ImageMagick and "
                        "netpbm show 15-bit colour)";
        } else {
            const Bytes rgba = ToRgba(frame, ours.bpp);
            const Bytes ffmpeg = Ffmpeg(original, "rgba");
            ASSERT_FALSE(ffmpeg.empty()) << "FFmpeg cannot decode it";
            EXPECT_EQ(Differences(ours.bpp == 32 ? rgba : DropAlpha(rgba),
                                  ours.bpp == 32 ? ffmpeg : DropAlpha(ffmpeg)),
                      0u);
            reference = "FFmpeg";
        }
    } else if (verdict != ExactReading::Takes) {
        Bytes patched = bytes;
        Put16(patched, 12, 8);
        Put16(patched, 14, 3);
        const std::string copy = "patched" + original.extension().string();
        WriteFile(copy, patched);
        const Loaded finished = LoadAll(copy, false);
        ASSERT_EQ(ours.frames.size(), finished.frames.size());
        for (std::size_t i = 0; i < ours.frames.size(); ++i) {
            EXPECT_EQ(ours.frames[i].pixels, finished.frames[i].pixels) << "frame " << i + 1;
            EXPECT_EQ(ours.frames[i].palette, finished.frames[i].palette) << "frame " << i + 1;
        }
        reference = "FFmpeg, through a copy with depth 8 and flags 3";
    }
    // One row of the corpus table.
    std::printf("corpus-table | %s | %s | %s | %s, %zu frame%s | %s |\n", GetParam().c_str(),
                KindOf(sub, bytes).c_str(), ExactReadingText(verdict),
                reason ? "tolerant only" : "same as exact", ours.frames.size(),
                ours.frames.size() == 1 ? "" : "s", reference.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, TolerantCorpus, testing::ValuesIn(CorpusFiles()),
                         testing_support::FileTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TolerantCorpus);

TEST(TolerantCorpusFiles, Present) {
    if (testing_support::CorpusDir().empty())
        GTEST_SKIP() << "the sample corpus (../shared/corpus) is absent; the fixtures above "
                        "cover each kind";
    EXPECT_EQ(CorpusFiles().size(), 102u);
}

} // namespace
