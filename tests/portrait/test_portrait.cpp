// The portrait maker: every kind of picture written by ImageMagick and netpbm at test time and
// compared with their decoding, the EXIF orientations, the linear-light scaler, the RGB565
// palette, the PCX it writes and what WritePortraits leaves in the folder.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/colour.h"
#include "facepack/facepack.h"
#include "image/picture_format.h"
#include "image/zimage.h"
#include "platform/picture.h"
#include "portrait/dithering.h"
#include "portrait/photo.h"
#include "portrait/pipeline.h"
#include "portrait/scaling.h"
#include "support/fixtures.h"
#include "support/imagemagick.h"
#include "support/picture_builders.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace picturebuilder;

namespace {

// ImageMagick's decoding of a file as 8-bit RGBA.
Bytes ReferenceRgba(const fs::path& file) {
    return Capture(Convert(Quote(file) + " -depth 8 rgba:-"));
}

RgbaPicture Decode(const fs::path& file, int cropSide = 0) {
    const Bytes bytes = ReadFile(file);
    std::string error;
    auto picture =
        DecodePortraitSource(bytes.data(), bytes.size(), file.filename().string(), cropSide, error);
    EXPECT_TRUE(picture) << file << ": " << error;
    return picture ? *picture : RgbaPicture{};
}

int MaxDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

struct KindCase {
    const char* name;
    const char* file;
    const char* write; // ImageMagick arguments between the source and the output
    int tolerance;     // largest channel difference from ImageMagick's decoding
};
// Printed by name: GoogleTest's default prints the struct's bytes, padding included, which
// memcheck reports as uninitialised.
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(DecodeKinds, MatchesImageMagick) {
    SKIP_UNLESS_IMAGEMAGICK();
    const KindCase& c = GetParam();
    ScratchDir dir;
    const fs::path source = WriteSource(dir.Path(), 37, 23);
    const fs::path file = dir.Path() / c.file;
    ASSERT_EQ(testing_support::Run(Convert(Quote(source) + " " + c.write + " " + Quote(file))), 0);
    const RgbaPicture picture = Decode(file);
    EXPECT_EQ(picture.width, 37);
    EXPECT_EQ(picture.height, 23);
    EXPECT_LE(MaxDifference(picture.rgba, ReferenceRgba(file)), c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DecodeKinds,
    ::testing::Values(
        KindCase{"png_rgb", "a.png", "-define png:color-type=2", 0},
        KindCase{"png_grey", "a.png", "-colorspace Gray -define png:color-type=0", 0},
        KindCase{"png_grey_2bit", "a.png", "-colorspace Gray -depth 2 -define png:color-type=0", 0},
        KindCase{"png_palette", "PNG8:a.png", "-colors 40", 0},
        KindCase{"png_alpha", "PNG32:a.png", "-alpha set -channel A -fx 'i/w' +channel", 0},
        KindCase{"png_16bit", "PNG48:a.png", "-depth 16", 1},
        KindCase{"png_interlaced", "a.png", "-interlace PNG", 0},
        KindCase{"jpeg_baseline", "a.jpg", "-quality 92", 2},
        KindCase{"jpeg_progressive", "a.jpg", "-interlace JPEG -quality 92", 2},
        KindCase{"jpeg_grey", "a.jpg", "-colorspace Gray", 2},
        KindCase{"gif", "a.gif", "-colors 64", 0},
        KindCase{"gif_interlaced", "a.gif", "-colors 64 -interlace GIF", 0},
        KindCase{"bmp24", "BMP3:a.bmp", "", 0},
        KindCase{"bmp32", "BMP:a.bmp", "-alpha set -define bmp:format=bmp4", 0},
        KindCase{"pcx8", "a.pcx", "-colors 200 -type palette", 0},
        // ImageMagick reads WebP through the same libwebp: the same pixels.
        KindCase{"webp_lossy", "a.webp", "-quality 80", 0},
        KindCase{"webp_lossless", "a.webp", "-define webp:lossless=true", 0},
        KindCase{"webp_alpha", "a.webp", "-alpha set -channel A -fx 'i/w' +channel", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ImageMagick turns HEIC's colour planes into RGB itself, with another chroma upsampling: edges
// differ, the picture as a whole does not (a wrong colour matrix or order would).
TEST(PortraitDecode, HeicMatchesImageMagickOnAverage) {
    SKIP_UNLESS_IMAGEMAGICK();
    ScratchDir dir;
    const fs::path source = WriteSource(dir.Path(), 37, 23);
    const fs::path file = dir.Path() / "a.heic";
    ASSERT_EQ(testing_support::Run(Convert(Quote(source) + " -quality 80 " + Quote(file))), 0);
    const RgbaPicture picture = Decode(file);
    const Bytes reference = ReferenceRgba(file);
    ASSERT_EQ(picture.rgba.size(), reference.size());
    EXPECT_EQ(picture.width, 37);
    double total = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        total += std::abs(picture.rgba[i] - reference[i]);
    EXPECT_LT(total / reference.size(), 1.5);
    EXPECT_LE(MaxDifference(picture.rgba, reference), 40);
}

// TGA follows its header's row order; FFmpeg is the reference there (ImageMagick writes rows
// top first under a bottom-first header).
TEST(PortraitDecode, TgaMatchesFfmpeg) {
    SKIP_UNLESS_IMAGEMAGICK();
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    ScratchDir dir;
    const fs::path source = WriteSource(dir.Path(), 37, 23);
    for (const char* compress : {"RLE", "None"}) {
        const fs::path file = dir.Path() / "a.tga";
        ASSERT_EQ(testing_support::Run(Convert(Quote(source) + " -orient TopLeft -compress " +
                                               compress + " " + Quote(file))),
                  0);
        const Bytes reference =
            Capture("ffmpeg -v error -i " + Quote(file) + " -f rawvideo -pix_fmt rgba -");
        EXPECT_EQ(MaxDifference(Decode(file).rgba, reference), 0) << compress;
    }
}

// Every orientation comes out as ImageMagick's -auto-orient turns it.
TEST(PortraitDecode, JpegOrientationsComeOutUpright) {
    SKIP_UNLESS_IMAGEMAGICK();
    ScratchDir dir;
    const fs::path source = WriteSource(dir.Path(), 40, 28);
    const fs::path plain = dir.Path() / "plain.jpg";
    ASSERT_EQ(testing_support::Run(Convert(Quote(source) + " -quality 95 -strip " + Quote(plain))),
              0);
    const Bytes jpeg = ReadFile(plain);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const fs::path file = dir.Path() / "turned.jpg";
        WriteFile(file, WithOrientation(jpeg, orientation, orientation % 2 == 0));
        const RgbaPicture picture = Decode(file);
        const Bytes reference = Capture(Convert(Quote(file) + " -auto-orient -depth 8 rgba:-"));
        const bool turned = orientation >= 5;
        EXPECT_EQ(picture.width, turned ? 28 : 40) << orientation;
        EXPECT_EQ(picture.fullWidth, picture.width) << orientation;
        EXPECT_LE(MaxDifference(picture.rgba, reference), 2) << "orientation " << orientation;
    }
}

// A phone's sideways JPEG gives the same portrait as the picture stored upright.
TEST(PortraitDecode, SidewaysPhoneJpegMakesUprightPortrait) {
    SKIP_UNLESS_IMAGEMAGICK();
    ScratchDir dir;
    const fs::path source = WriteSource(dir.Path(), 40, 28);
    ASSERT_EQ(testing_support::Run(Convert(Quote(source) + " -quality 100 -strip up.jpg")), 0);
    ASSERT_EQ(
        testing_support::Run(Convert(Quote(source) + " -rotate -90 -quality 100 -strip side.jpg")),
        0);
    WriteFile("side6.jpg", WithOrientation(ReadFile("side.jpg"), 6, false));
    const RgbaPicture up = Decode("up.jpg"), side = Decode("side6.jpg");
    ASSERT_EQ(side.width, 40);
    ASSERT_EQ(side.height, 28);
    const auto square = *ChooseSquare(40, 28, {});
    const ScaledPortrait a = ScaleSquare(up, square, 70, 0xFFFFFF);
    const ScaledPortrait b = ScaleSquare(side, square, 70, 0xFFFFFF);
    float worst = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::fabs(a.rgb[i] - b.rgb[i]));
    EXPECT_LT(worst, 12.0f); // JPEG loss only; a turned picture differs by far more
}

TEST(PortraitSquare, DefaultAndChosenSquares) {
    struct Case {
        int w, h;
        std::optional<std::array<int, 3>> crop;
        std::optional<std::array<int, 3>> expected;
    } cases[] = {
        {400, 300, std::nullopt, std::array{50, 0, 300}}, // wide: centred
        {301, 300, std::nullopt, std::array{0, 0, 300}},  // odd margin rounds left
        {300, 400, std::nullopt, std::array{0, 0, 300}},  // tall: the top
        {70, 70, std::nullopt, std::array{0, 0, 70}},
        {400, 300, std::array{100, 0, 300}, std::array{100, 0, 300}}, // touching both edges
        {400, 300, std::array{101, 0, 300}, std::nullopt},            // one past the right
        {400, 300, std::array{0, 1, 300}, std::nullopt},              // one past the bottom
        {400, 300, std::array{0, 0, 0}, std::nullopt},
        {400, 300, std::array{-1, 0, 10}, std::nullopt},
        {400, 300, std::array{2147483000, 0, 2000}, std::nullopt}, // no overflow
    };
    for (const Case& c : cases) {
        PortraitOptions options;
        options.crop = c.crop;
        EXPECT_EQ(ChooseSquare(c.w, c.h, options), c.expected) << c.w << "x" << c.h;
    }
}

RgbaPicture Synthetic(int w, int h, auto pixel) {
    RgbaPicture p;
    p.width = p.fullWidth = w;
    p.height = p.fullHeight = h;
    p.rgba.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<std::uint8_t, 4> c = pixel(x, y);
            std::memcpy(&p.rgba[(std::size_t(y) * w + x) * 4], c.data(), 4);
        }
    return p;
}

// Black and white stripes (an even number under each pixel) average to half the light: sRGB 188,
// not the 128 of averaging the stored values, and not black or white as one nearest pixel would
// give.
TEST(PortraitScale, AveragesInLinearLight) {
    for (int side : {70, 140, 210}) { // halving, a sixth, a third
        const RgbaPicture stripes = Synthetic(side, side, [](int x, int) {
            const std::uint8_t v = x % 2 ? 255 : 0;
            return std::array<std::uint8_t, 4>{v, v, v, 255};
        });
        const ScaledPortrait scaled = ScaleSquare(stripes, {0, 0, side}, 35, 0x000000);
        for (int x = 1; x < 34; ++x) {
            const float v = scaled.rgb[(17 * 35 + x) * 3];
            EXPECT_NEAR(v, 187.5f, 6.0f) << side << " at " << x;
        }
    }
}

// Transparent pixels lie over white by default, over the chosen colour otherwise; half
// transparent red over white is a mix in linear light.
TEST(PortraitScale, AlphaOverBackground) {
    const RgbaPicture picture = Synthetic(140, 140, [](int x, int) {
        return std::array<std::uint8_t, 4>{255, 0, 0, static_cast<std::uint8_t>(x < 70 ? 0 : 128)};
    });
    const std::pair<std::uint32_t, std::array<float, 3>> cases[] = {
        {0xFFFFFF, {255, 255, 255}}, {0x0000FF, {0, 0, 255}}, {0x204060, {0x20, 0x40, 0x60}}};
    for (const auto& [background, expected] : cases) {
        const ScaledPortrait scaled = ScaleSquare(picture, {0, 0, 140}, 70, background);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(scaled.rgb[(35 * 70 + 10) * 3 + ch], expected[ch], 0.6f);
    }
    const ScaledPortrait white = ScaleSquare(picture, {0, 0, 140}, 70, 0xFFFFFF);
    const float* mixed = &white.rgb[(35 * 70 + 60) * 3];
    EXPECT_NEAR(mixed[0], 255, 0.6f);
    EXPECT_NEAR(mixed[1], 187.8f, 2.0f); // half of white's light, as sRGB
}

std::set<std::uint16_t> PaletteWords(const IndexedPortrait& p) {
    std::set<std::uint16_t> words;
    for (int e = 0; e < 256; ++e)
        words.insert(colour::Rgb565(&p.palette[e * 3]));
    return words;
}

ScaledPortrait Noise(int side, std::uint32_t seed) {
    ScaledPortrait s;
    s.size = side;
    for (int i = 0; i < side * side * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s.rgb.push_back(float(seed >> 24));
    }
    return s;
}

double Psnr565(const ScaledPortrait& source, const IndexedPortrait& portrait) {
    double sum = 0;
    const std::size_t n = std::size_t(source.size) * source.size;
    for (std::size_t i = 0; i < n; ++i) {
        auto channel = [&](int ch) {
            return static_cast<std::uint8_t>(std::lround(source.rgb[i * 3 + ch]));
        };
        std::uint8_t want[3], got[3];
        colour::Rgb565ToRgb(colour::Rgb565(channel(0), channel(1), channel(2)), want);
        colour::Rgb565ToRgb(colour::Rgb565(&portrait.palette[portrait.indices[i] * 3]), got);
        for (int ch = 0; ch < 3; ++ch)
            sum += double(want[ch] - got[ch]) * (want[ch] - got[ch]);
    }
    const double mse = sum / (3.0 * n);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// All 256 entries are distinct RGB565 words, with few colours or many, dithered or not.
TEST(PortraitPalette, EntriesAreDistinctRgb565Words) {
    ScaledPortrait flat;
    flat.size = 35;
    flat.rgb.assign(35 * 35 * 3, 0.0f); // black: RGB565 word 0, where free words start
    for (const ScaledPortrait& source : {flat, Noise(70, 1), Noise(35, 2)})
        for (bool dither : {false, true})
            EXPECT_EQ(PaletteWords(ReducePortrait(source, dither)).size(), 256u)
                << source.size << (dither ? " dithered" : "");
}

// A picture of at most 256 RGB565 colours is kept exactly; more colours are chosen well.
TEST(PortraitPalette, FewColoursExactManyColoursClose) {
    ScaledPortrait few;
    few.size = 70;
    for (int i = 0; i < 70 * 70; ++i) {
        const int k = (i * 7) % 250;
        few.rgb.insert(few.rgb.end(), {float(k), float(255 - k), float((k * 3) % 256)});
    }
    EXPECT_EQ(Psnr565(few, ReducePortrait(few, false)), 99);
    // Uniform noise over the whole cube is the worst case for 256 colours: about 24 dB.
    EXPECT_GT(Psnr565(Noise(70, 3), ReducePortrait(Noise(70, 3), false)), 22.0);
}

// Dithering keeps the average colour of a region where the palette alone cannot.
TEST(PortraitPalette, DitheringKeepsLocalAverages) {
    ScaledPortrait gradient;
    gradient.size = 70;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; ++x)
            gradient.rgb.insert(gradient.rgb.end(),
                                {x * 3.6f, y * 3.6f, 128 + 40 * std::sin(x * y * 0.01f)});
    auto blockError = [&](const IndexedPortrait& p) {
        double total = 0;
        for (int by = 0; by < 70; by += 7)
            for (int bx = 0; bx < 70; bx += 7)
                for (int ch = 0; ch < 3; ++ch) {
                    double want = 0, got = 0;
                    for (int y = by; y < by + 7; ++y)
                        for (int x = bx; x < bx + 7; ++x) {
                            want += gradient.rgb[(y * 70 + x) * 3 + ch];
                            got += p.palette[p.indices[y * 70 + x] * 3 + ch];
                        }
                    total += std::fabs(want - got) / 49;
                }
        return total / 300;
    };
    const double plain = blockError(ReducePortrait(gradient, false));
    const double dithered = blockError(ReducePortrait(gradient, true));
    EXPECT_LT(dithered, plain * 0.8) << plain << " " << dithered;
}

// Each portrait file is the reduced portrait of its PORTRAITS size, read back through the
// library with the same pixels and palette, in lines of an even number of bytes.
TEST(PortraitPcx, ReadsBackExactly) {
    const Bytes source = EncodePcx(RandomPicture(90, 90, 3));
    for (bool dither : {false, true}) {
        PortraitOptions options;
        options.dither = dither;
        PortraitFiles files;
        const PortraitResult result =
            MakePortraitFiles(source.data(), source.size(), "a.pcx", options, files);
        ASSERT_TRUE(result.ok) << result.error;
        std::string error;
        const auto picture = DecodePortraitSource(source.data(), source.size(), "a.pcx", 0, error);
        ASSERT_TRUE(picture) << error;
        const auto square = ChooseSquare(picture->fullWidth, picture->fullHeight, options);
        ASSERT_TRUE(square);
        for (int k = 0; k < 2; ++k) {
            const int side = PORTRAITS[k].size;
            SCOPED_TRACE(std::to_string(side) + (dither ? " dithered" : ""));
            const IndexedPortrait portrait =
                ReducePortrait(ScaleSquare(*picture, *square, side, options.background), dither);
            const Bytes& pcx = k == 0 ? files.large : files.small;
            EXPECT_EQ(pcx[66] | pcx[67] << 8, (side + 1) & ~1);
            ZIMAGE image;
            std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
                image.LoadFromMemory(pcx.data(), pcx.size(), IMG_PCX, nullptr, {}, nullptr),
                std::free);
            ASSERT_TRUE(pixels);
            EXPECT_EQ(image.width, side);
            EXPECT_EQ(image.height, side);
            EXPECT_EQ(Bytes(pixels.get(), pixels.get() + side * side), portrait.indices);
            EXPECT_EQ(0, std::memcmp(image.palette, portrait.palette.data(), 768));
        }
    }
}

// The folder as names and contents, to see that nothing changed.
std::map<std::string, Bytes> Snapshot() {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator("."))
        files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

void SeedFolder() {
    const fs::path examples = fs::path(POMARO_SOURCE_DIR) / "examples";
    fs::copy_file(examples / "pic_h01.pcx", "pic_h01.pcx");
    fs::copy_file(examples / "pic_h02.pcx", "pic_h02.pcx");
    WriteFile(kFacePackName, Bytes{1, 2, 3});
}

// ---- Small files made by hand, each showing one way a file can lie ----

Bytes TgaHeader(std::uint8_t type, std::uint16_t side, std::uint8_t depth) {
    return EncodeTga(tgawriter::Layout(type, depth, side, side, 0), {});
}

struct LieCase {
    const char* name;
    const char* file; // the name DecodePortraitSource sees: its extension matters for PCX, TGA
    Bytes bytes;
    const char* says; // part of the refusal; null: decoded
};
void PrintTo(const LieCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<LieCase> LieCases() {
    const Bytes example = ReadFile(fs::path(POMARO_SOURCE_DIR) / "examples" / "pic_h01.pcx");
    const Bytes png = GreyPng(16, 0);
    Bytes tga = TgaHeader(2, 64, 24);
    Bytes tgaRle = TgaHeader(10, 64, 24);
    tga.resize(18 + 64 * 64 * 3 - 1);             // one byte short
    tgaRle.insert(tgaRle.end(), {0xFF, 1, 2, 3}); // one packet of 128 for 4096 pixels
    // A version 4 PCX (only the tolerant reader's) whose palette block, walked as body, would
    // cover the rows its body lacks: the reader's warning is what refuses it.
    Picture flat;
    flat.width = flat.height = 16;
    for (int y = 0; y < 16; ++y)
        flat.pixels.insert(flat.pixels.end(), 16, static_cast<std::uint8_t>(y * 7 + 1));
    for (std::size_t i = 0; i < flat.palette.size(); ++i)
        flat.palette[i] = static_cast<std::uint8_t>(i % 0xC0);
    PcxOptions old;
    old.version = 4;
    PcxOptions oldCut = old, oldOver = old;
    oldCut.bodyCut = 4;
    oldOver.lastRunOver = 9;
    return {
        {"jpeg_whole", "a.jpg", HandJpeg(64, 64), nullptr},
        {"jpeg_frame_claims_more", "a.jpg", HandJpeg(64, 20), "ends early"},
        {"jpeg_cut_then_end_marker", "a.jpg",
         [] {
             Bytes j = HandJpeg(512, 4096);
             j.resize(j.size() - 300);
             j.insert(j.end(), {0xFF, 0xD9});
             return j;
         }(),
         "ends early"},
        {"jpeg_progressive_whole", "a.jpg", HandJpeg(256, 1024, true, 3), nullptr},
        {"jpeg_scans_repeated", "a.jpg", HandJpeg(256, 1024, true, 200), "more than 64 scans"},
        // A refinement of AC bits that no scan sent: an impossible progression.
        {"jpeg_refines_unsent_bits", "a.jpg", HandJpeg(256, 1024, true, 1, 0x10), "damaged JPEG"},
        {"png_whole", "a.png", png, nullptr},
        {"png_small_surplus", "a.png", GreyPng(16, 1000), nullptr},
        {"png_surplus_past_rows", "a.png", GreyPng(16, 300'000), "too much image data"},
        {"png_claims_6000", "a.png",
         [&] {
             Bytes p = png;
             p[18] = p[22] = 6000 >> 8, p[19] = p[23] = 6000 & 255;
             return p;
         }(),
         "too short for its rows"},
        {"bmp_whole", "a.bmp", Bmp(30, 20), nullptr},
        {"bmp_top_down", "a.bmp", Bmp(30, -20), nullptr},
        {"bmp_claims_6000_with_16_bytes", "a.bmp", Bmp(6000, 6000, 16), "ends before its rows"},
        {"bmp_cut_in_half", "a.bmp",
         [] {
             Bytes b = Bmp(300, 200);
             b.resize(b.size() / 2);
             return b;
         }(),
         "ends before its rows"},
        {"bmp_negative_width", "a.bmp", Bmp(-30, 20), "width is negative"},
        {"bmp_no_rows", "a.bmp", Bmp(30, 0), "no pixels"},
        {"tga_without_pixel_data", "a.tga", TgaHeader(0, 6000, 24), "without pixel data"},
        {"tga_one_byte_short", "a.tga", tga, "ends before its rows"},
        {"tga_rle_claims_6000", "a.tga", tgaRle, "ends before its rows"},
        {"pcx_whole", "a.pcx", example, nullptr},
        {"pcx_missing_last_byte", "a.pcx", Bytes(example.begin(), example.end() - 1),
         "palette block ends early"},
        {"pcx_body_cut", "a.pcx", Bytes(example.begin(), example.begin() + 600),
         "ends before its rows"},
        {"pcx_old_version_whole", "a.pcx", EncodePcx(flat, old), nullptr},
        {"pcx_old_version_body_ends_early", "a.pcx", EncodePcx(flat, oldCut),
         "picture data ends early"},
        {"pcx_old_version_run_past_edge", "a.pcx", EncodePcx(flat, oldOver), nullptr},
    };
}

class PortraitLies : public ::testing::TestWithParam<LieCase> {};

// A picture whose data is absent, cut short or inconsistent is refused with its reason, never
// turned into a portrait of grey or black guesses; the whole files beside them are read.
TEST_P(PortraitLies, RefusedWithTheReason) {
    const LieCase& c = GetParam();
    std::string error;
    const auto picture = DecodePortraitSource(c.bytes.data(), c.bytes.size(), c.file, 0, error);
    if (!c.says) {
        EXPECT_TRUE(picture) << error;
        return;
    }
    EXPECT_FALSE(picture);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Files, PortraitLies, ::testing::ValuesIn(LieCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Above the pixel limit a picture is decoded reduced, as far as the limit asks, up to the limit at
// full size; a PNG's rows are averaged as they come, so the reduced copy is exact.
TEST(PortraitDecode, ReducedBelowThePixelLimit) {
    platform::PictureLimits limits;
    limits.maxPixels = 10'000;
    limits.maxFullPixels = 300'000;
    limits.reduction = [&limits](std::uint64_t w, std::uint64_t h) {
        unsigned d = 1;
        while (d < 8 && !platform::PictureFits((w + d - 1) / d, (h + d - 1) / d, limits))
            d *= 2;
        return d;
    };
    const struct {
        const char* name;
        Bytes bytes;
        int width;        // decoded; 0: refused
        const char* says; // the refusal names the limit at full size
    } cases[] = {
        {"png_200", GreyPng(200, 0), 100, nullptr},
        {"png_100", GreyPng(100, 0), 100, nullptr}, // at the limit: not reduced
        {"png_600", GreyPng(600, 0), 0, "above the limit of 300000 pixels"},
        {"jpeg_512", HandJpeg(512, 4096), 64, nullptr},
        {"jpeg_320", HandJpeg(320, 1600), 80, nullptr},
        {"jpeg_1024", HandJpeg(1024, 16384), 0, "above the limit of 300000 pixels"},
    };
    for (const auto& c : cases) {
        const platform::PictureResult r = photo::Decode(c.bytes.data(), c.bytes.size(), limits);
        if (!c.width) {
            EXPECT_FALSE(r.ok()) << c.name;
            EXPECT_NE(r.text.find(c.says), std::string::npos) << c.name << ": " << r.text;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.text;
        EXPECT_EQ(r.picture.width, c.width) << c.name;
        EXPECT_LE(std::uint64_t(r.picture.width) * r.picture.height, limits.maxPixels) << c.name;
    }
    // Each pixel of the reduced PNG is the rounded mean of its 2 x 2 block.
    const Bytes png = GreyPng(200, 0);
    const auto r = photo::Decode(png.data(), png.size(), limits);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.picture.fullWidth, 200);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 3) {
            int sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<std::uint8_t>((2 * x + k % 2) * 16 + 2 * y + k / 2);
            EXPECT_EQ(r.picture.rgba[(std::size_t(y) * 100 + x) * 4], (sum + 2) / 4)
                << x << "," << y;
        }
}

// A top-down BMP is the same picture as the bottom-up one.
TEST(PortraitDecode, TopDownBmpReadsAsBottomUp) {
    std::string error;
    const Bytes up = Bmp(30, 20), down = Bmp(30, -20);
    const auto a = DecodePortraitSource(up.data(), up.size(), "a.bmp", 0, error);
    const auto b = DecodePortraitSource(down.data(), down.size(), "b.bmp", 0, error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_EQ(b->height, 20);
    EXPECT_EQ(a->rgba, b->rgba);
}

// A bad picture leaves the folder exactly as it was and says which file and why.
TEST(WritePortraits, BadPictureChangesNothing) {
    ScratchDir dir;
    SeedFolder();
    ASSERT_EQ(PngBomb(60000, 60000).size(), 74u);
    WriteFile("bomb.png", PngBomb(60000, 60000));
    WriteFile("wide.png", PngBomb(16000, 16000));
    WriteFile("empty.jpg", {});
    WriteFile("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    const Bytes small = PngBomb(40, 40), portrait = ReadFile("pic_h01.pcx");
    WriteFile("header.png", Bytes(small.begin(), small.begin() + 30));
    WriteFile("noise.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF7, 0, 0});
    WriteFile("cut.pcx", Bytes(portrait.begin(), portrait.begin() + 700));
    // TGA headers of a side of 0, which the library returns as a picture of no pixels.
    Bytes tga(18 + 64, 0);
    tga[2] = 2;
    tga[12] = 0, tga[14] = 5, tga[16] = 24;
    WriteFile("zero-width.tga", tga);
    tga[12] = 5, tga[14] = 0;
    WriteFile("zero-height.tga", tga);
    const fs::path real = dir.Path() / "real.png";
    if (HaveImageMagick()) {
        ASSERT_EQ(testing_support::Run(Convert("-seed 4 -size 300x200 plasma:red-blue real.png")),
                  0);
        const Bytes whole = ReadFile(real);
        WriteFile("truncated.png", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                                            whole.size() / 2)));
        ASSERT_EQ(testing_support::Run(Convert("-seed 4 -size 300x200 plasma:red-blue real.jpg")),
                  0);
        const Bytes jpeg = ReadFile("real.jpg");
        WriteFile("truncated.jpg",
                  Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
        Bytes damaged = jpeg;
        for (std::size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i)
            damaged[i] = 0xFF;
        WriteFile("damaged.jpg", damaged);
        // Damage inside the compressed data that zlib notices.
        Bytes damagedPng = whole;
        for (std::size_t i = 100; i < 400; ++i)
            damagedPng[i] ^= 0x5A;
        WriteFile("damaged.png", damagedPng);
    }
    const auto before = Snapshot();
    const struct {
        const char* file;
        PortraitFailure failure;
        const char* says;
    } cases[] = {
        {"bomb.png", PortraitFailure::BadPicture, "above the limit"},
        {"wide.png", PortraitFailure::BadPicture, "above the limit"},
        {"empty.jpg", PortraitFailure::BadPicture, "empty"},
        {"notes.txt", PortraitFailure::BadPicture, "not a picture"},
        {"header.png", PortraitFailure::BadPicture, "ends early"},
        {"noise.gif", PortraitFailure::BadPicture, "GIF"},
        {"cut.pcx", PortraitFailure::BadPicture, ""},
        {"zero-width.tga", PortraitFailure::BadPicture, "0 x 5 pixels has no pixels"},
        {"zero-height.tga", PortraitFailure::BadPicture, "5 x 0 pixels has no pixels"},
        {"missing.png", PortraitFailure::CannotRead, "cannot open"},
        {"truncated.png", PortraitFailure::BadPicture, "ends early"},
        {"truncated.jpg", PortraitFailure::BadPicture, "ends early"},
        {"damaged.jpg", PortraitFailure::BadPicture, ""},
        {"damaged.png", PortraitFailure::BadPicture, "damaged PNG"},
    };
    for (const auto& c : cases) {
        if (!fs::exists(c.file) && std::string(c.file) != "missing.png") continue;
        const PortraitResult result = WritePortraits(c.file, {});
        EXPECT_FALSE(result.ok) << c.file;
        EXPECT_EQ(result.failure, c.failure) << c.file << ": " << result.error;
        EXPECT_EQ(result.error.rfind(std::string(c.file) + ": ", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
        EXPECT_EQ(Snapshot(), before) << c.file;
    }
    PortraitOptions outside;
    outside.crop = std::array{250, 0, 100};
    if (HaveImageMagick()) {
        const PortraitResult result = WritePortraits("real.png", outside);
        EXPECT_EQ(result.failure, PortraitFailure::BadCrop) << result.error;
        EXPECT_EQ(Snapshot(), before);
    }
}

// Earlier portraits are kept: the first backup stays when a second run makes another, and a
// run that would write the same bytes makes none.
TEST(WritePortraits, KeepsEveryEarlierPortrait) {
    ScratchDir dir;
    SeedFolder();
    const Bytes original1 = ReadFile("pic_h01.pcx"), original2 = ReadFile("pic_h02.pcx");
    const auto gradient = [](std::uint8_t blue) {
        RgbaPicture p = Synthetic(90, 60, [blue](int x, int y) {
            return std::array<std::uint8_t, 4>{std::uint8_t(x * 2), std::uint8_t(y * 4), blue, 255};
        });
        return p;
    };
    auto writeBmp = [](const char* name, const RgbaPicture& p) {
        // A 32-bit BMP: 54-byte header, rows bottom first, blue green red alpha.
        Bytes b(54, 0);
        const std::uint32_t size = 54 + p.width * p.height * 4;
        auto put = [&](std::size_t at, std::uint32_t v, int n) {
            for (int k = 0; k < n; ++k)
                b[at + k] = std::uint8_t(v >> (8 * k));
        };
        b[0] = 'B', b[1] = 'M';
        put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, p.width, 4), put(22, p.height, 4);
        put(26, 1, 2), put(28, 32, 2);
        for (int y = p.height - 1; y >= 0; --y)
            for (int x = 0; x < p.width; ++x) {
                const std::uint8_t* c = &p.rgba[(std::size_t(y) * p.width + x) * 4];
                b.insert(b.end(), {c[2], c[1], c[0], 255});
            }
        WriteFile(name, b);
    };
    writeBmp("one.bmp", gradient(10));
    writeBmp("two.bmp", gradient(200));

    PortraitResult first = WritePortraits("one.bmp", {});
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.backups.size(), 2u);
    EXPECT_EQ(ReadFile("pic_h01_old1.pcx"), original1);
    EXPECT_EQ(ReadFile("pic_h02_old1.pcx"), original2);
    const Bytes made1 = ReadFile("pic_h01.pcx");

    PortraitResult again = WritePortraits("one.bmp", {});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(again.backups.empty());
    EXPECT_FALSE(fs::exists("pic_h01_old2.pcx"));

    PortraitResult second = WritePortraits("two.bmp", {});
    ASSERT_TRUE(second.ok) << second.error;
    ASSERT_EQ(second.backups.size(), 2u);
    EXPECT_EQ(second.backups[0], "the earlier pic_h01.pcx is kept as pic_h01_old2.pcx");
    EXPECT_EQ(ReadFile("pic_h01_old1.pcx"), original1);
    EXPECT_EQ(ReadFile("pic_h01_old2.pcx"), made1);
    EXPECT_NE(ReadFile("pic_h01.pcx"), made1);
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".pcx."), std::string::npos)
            << "temp left: " << entry.path();

    // The make-face job takes the new portraits as it takes any.
    BoxRecorder boxes;
    ZIMAGE image;
    EXPECT_TRUE(MakeFace(nullptr, image));
    EXPECT_EQ(fs::file_size(kFacePackName), 7713u);
}

// A PCX whose last run reaches past the picture's edge is read whole: the portraits are made,
// with the reader's warning; the same run ending at the edge brings none.
TEST(WritePortraits, RunPastTheEdgeIsWarnedAndMade) {
    const Bytes whole = EncodePcx(RandomPicture(8, 8, 5));
    const Bytes header(whole.begin(), whole.begin() + 128), palette(whole.end() - 769, whole.end());
    const struct {
        const char* name;
        std::uint8_t lastRun; // after a run of 63: 2 reaches one pixel past the 64th
        const char* warning;
    } cases[] = {
        {"past the edge", 0xC2, LoadWarningText(LoadWarning::ClippedAtEdge)},
        {"to the edge", 0xC1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Bytes pcx = header;
        pcx.insert(pcx.end(), {0xFF, 7, c.lastRun, 9});
        pcx.insert(pcx.end(), palette.begin(), palette.end());
        WriteFile("clipped.pcx", pcx);
        const PortraitResult result = WritePortraits("clipped.pcx", {});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.warning, c.warning);
        for (const PORTRAIT& portrait : PORTRAITS) {
            ZIMAGE image;
            std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
                image.LoadFile(portrait.fileName, nullptr, {}, nullptr), std::free);
            ASSERT_TRUE(pixels) << portrait.fileName;
            EXPECT_EQ(image.width, portrait.size);
        }
    }
}

// A large photo is reduced while decoding only as far as the square keeps its detail, and a
// square chosen in full-size pixels lands on the same place.
TEST(WritePortraits, ReducedDecodeKeepsTheChosenSquare) {
    SKIP_UNLESS_IMAGEMAGICK();
    ScratchDir dir;
    // Left half red, right half blue, 2400 x 1600.
    ASSERT_EQ(testing_support::Run(Convert(
                  "-size 1200x1600 xc:red -size 1200x1600 xc:blue +append -quality 95 big.jpg")),
              0);
    const RgbaPicture whole = Decode("big.jpg");
    EXPECT_EQ(whole.fullWidth, 2400);
    EXPECT_LT(whole.width, 2400);
    EXPECT_GE(std::min(whole.width, whole.height), 280);
    const RgbaPicture cropped = Decode("big.jpg", 300);
    EXPECT_GE(cropped.width * 300 / 2400, 280);
    PortraitOptions options;
    options.dither = false;
    for (const auto& [crop, red] : {std::pair{std::array{880, 100, 300}, true},
                                    std::pair{std::array{1220, 900, 300}, false}}) {
        options.crop = crop;
        ASSERT_TRUE(WritePortraits("big.jpg", options).ok);
        ZIMAGE image;
        std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
            image.Load("pic_h01.pcx", nullptr, {}, nullptr), std::free);
        ASSERT_TRUE(pixels);
        for (int i : {0, 69, 70 * 69, 70 * 70 - 1}) {
            const std::uint8_t* c = &image.palette[pixels.get()[i] * 3];
            EXPECT_GT(red ? c[0] : c[2], 230) << crop[0] << " pixel " << i;
            EXPECT_LT(red ? c[2] : c[0], 25) << crop[0] << " pixel " << i;
        }
    }
}

} // namespace
