// The type and header probes and the PCX reader, on fixtures made in code, on pictures written
// by ImageMagick and netpbm, and on real files, against FFmpeg's decoding.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "image/zimage.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Pixels the loader returns are released with std::free, so each test owns them through this
// deleter and frees them on every exit, including a failed ASSERT.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<std::uint8_t, FreeDeleter>;

// Copies only the first w * h bytes, so any line padding or spare space in a buffer is left out of
// the comparison. The product is taken in size_t.
Bytes PixelsOf(const std::uint8_t* p, int w, int h) {
    return Bytes(p, p + static_cast<std::size_t>(w) * h);
}

// The cases show that the type comes from the text after the first dot of the whole name, in any
// letter case. "face.pcx.bak" and "./b.pcx" have no type, and neither has "old.dir/face.pcx",
// whose first dot is in the folder. "missing.pcx" also gets none, so the file must exist. Each
// file holds a single byte, which is enough for the probe to accept it.
TEST(GetImageType, ExtensionAfterTheFirstDot) {
    ScratchDir dir;
    // Creates the folder so that "old.dir/face.pcx" exists and is refused for its name, not for
    // being absent.
    fs::create_directory("old.dir");
    for (const char* name : {"a.PcX", "b.pcx", "c.PCX", "d.tga", "e.fli", "f.flc", "g.ANM",
                             "face.pcx.bak", "old.dir/face.pcx", "nodot", "h.gif"})
        WriteFile(name, {1});
    const struct {
        const char* name;
        std::int32_t type;
    } cases[] = {
        {"a.PcX", IMG_PCX},    {"b.pcx", IMG_PCX},         {"c.PCX", IMG_PCX},
        {"d.tga", IMG_TGA},    {"e.fli", IMG_FLC},         {"f.flc", IMG_FLC},
        {"g.ANM", IMG_ANM},    {"face.pcx.bak", IMG_NONE}, {"old.dir/face.pcx", IMG_NONE},
        {"./b.pcx", IMG_NONE}, {"nodot", IMG_NONE},        {"missing.pcx", IMG_NONE},
        {"h.gif", IMG_NONE},
    };
    ZIMAGE image;
    for (const auto& c : cases)
        EXPECT_EQ(image.GetImageType(c.name), c.type) << c.name;
}

// A header with a nonzero origin and three planes must still report the picture's 35 x 36 size.
TEST(GetImageInfo, ReportsHeaderFieldsAndLeavesTheRestForUnknownFiles) {
    ScratchDir dir;
    Picture p = RandomPicture(35, 36, 1);
    PcxOptions threePlanes;
    threePlanes.planes = 3;
    threePlanes.xMin = -5;
    threePlanes.yMin = 10;
    WriteFile("p.pcx", EncodePcx(p, threePlanes));
    ZIMAGE image;
    IMAGEINFO info;
    image.GetImageInfo("p.pcx", &info);
    EXPECT_EQ(info.type, IMG_PCX);
    EXPECT_EQ(info.width, 35);
    EXPECT_EQ(info.height, 36);
    EXPECT_EQ(info.bpp, 8); // planes are not counted
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.still, 1);

    // frames is set to a nonzero value first, so the check after the call shows that a missing
    // file resets frames to 0. Width, height and bpp keep their earlier values.
    info.frames = 7;
    image.GetImageInfo("missing.pcx", &info);
    EXPECT_EQ(info.type, IMG_NONE);
    EXPECT_EQ(info.frames, 0);
    EXPECT_EQ(info.width, 35);
    EXPECT_EQ(info.height, 36);
    EXPECT_EQ(info.bpp, 8);
}

// A bytesPerLine of 0 leaves the encoder's own line length. 36 and 40 add padding to each line
// that the reader must drop. 20 is a header that claims lines shorter than the width.
TEST(ReadPCX, DecodesAndRemovesLinePadding) {
    ScratchDir dir;
    const struct {
        int w, h, bytesPerLine;
    } cases[] = {{70, 70, 0},
                 {35, 35, 36},
                 {1, 1, 0},
                 {33, 7, 40},
                 {35, 3, 20 /* smaller than the width */}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " line " << c.bytesPerLine);
        const Picture p = RandomPicture(c.w, c.h, static_cast<std::uint32_t>(c.w * 31 + c.h));
        PcxOptions o;
        o.bytesPerLine = c.bytesPerLine;
        if (c.bytesPerLine && c.bytesPerLine < c.w) {
            // A short BytesPerLine only changes the header: lines are still the full width.
            Bytes file = EncodePcx(p);
            // Bytes 66 and 67 are the little-endian BytesPerLine field. Patching it after encoding
            // keeps the body at full-width lines.
            file[66] = static_cast<std::uint8_t>(c.bytesPerLine);
            file[67] = 0;
            WriteFile("p.pcx", file);
        } else {
            WriteFile("p.pcx", EncodePcx(p, o));
        }
        ZIMAGE image;
        const Pixels pixels(image.Load("p.pcx", nullptr, {}, nullptr));
        ASSERT_TRUE(pixels);
        EXPECT_EQ(image.width, c.w);
        EXPECT_EQ(image.height, c.h);
        EXPECT_EQ(image.bpp, 8);
        EXPECT_EQ(PixelsOf(pixels.get(), c.w, c.h), p.pixels);
        EXPECT_EQ(Bytes(image.palette, image.palette + 768), p.palette);
        // After a successful Load, frame and frames are 1, the file is closed and the working
        // buffer is emptied.
        EXPECT_EQ(image.frames, 1u);
        EXPECT_EQ(image.frame, 1u);
        EXPECT_EQ(image.fp, nullptr);
        EXPECT_TRUE(image.buffer.empty());
        EXPECT_EQ(image.Report().warning, LoadWarning::None);
    }
}

// The 4 x 2 picture has 8 pixels. 0xC0 is a run of 0 that eats 0x77. 0xC5 0x02 fills pixels 0 to 4
// with 2. 0xC9 0x03 would write 9 threes but only pixels 5 to 7 remain, so 6 are clipped. The
// picture is returned, with the ClippedAtEdge warning.
TEST(ReadPCX, RunOfZeroConsumesItsValueAndRunsStopAtThePictureEnd) {
    ScratchDir dir;
    Picture p = RandomPicture(4, 2, 3);
    Bytes file = EncodePcx(p);
    // Keeps only the 128-byte header, dropping the encoded body and the palette block so that a
    // hand-made body can take their place.
    file.resize(128);
    // 0xC0 writes nothing and eats 0x77; then a run of 5 twos, and a run of 9 that crosses
    // the picture's end.
    for (std::uint8_t b : {0xC0, 0x77, 0xC5, 0x02, 0xC9, 0x03})
        file.push_back(b);
    // 0x0C is the marker that must come before the 768 palette bytes.
    file.push_back(0x0C);
    file.insert(file.end(), p.palette.begin(), p.palette.end());
    WriteFile("p.pcx", file);
    ZIMAGE image;
    const Pixels pixels(image.Load("p.pcx", nullptr, {}, nullptr));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(PixelsOf(pixels.get(), 4, 2), (Bytes{2, 2, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(image.Report().warning, LoadWarning::ClippedAtEdge) << "returned, but damaged";
}

// The palette is filled with 0x5A before each load, so an unchanged first and last byte shows that
// a refused file never writes the palette.
TEST(ReadPCX, RefusesDamagedAndUnsupportedFilesBeforeAllocating) {
    ScratchDir dir;
    const Picture good = RandomPicture(8, 8, 5);
    const Bytes valid = EncodePcx(good);
    // Copies the valid file and overwrites consecutive bytes from offset at.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = valid;
        std::size_t i = at;
        for (std::uint8_t v : bytes)
            b[i++] = v;
        return b;
    };
    PcxOptions noPalette;
    noPalette.paletteBlock = false;
    // Bytes 8 to 11 are Xmax and Ymax, little-endian. 0x1FFF gives 8192 x 8192 with the origin at
    // 0, while the body stays the 8 x 8 one.
    Bytes tinyHuge = patched(8, {0xFF, 0x1F, 0xFF, 0x1F}); // 8192 x 8192 from a few bytes
    const struct {
        const char* name;
        Bytes file;
        LoadError error;
    } cases[] = {
        {"manufacturer", patched(0, {9}), LoadError::Unsupported},
        {"version 4", patched(1, {4}), LoadError::Unsupported},
        {"encoding", patched(2, {0}), LoadError::Unsupported},
        {"4 bits", patched(3, {4}), LoadError::Unsupported},
        {"3 planes", EncodePcx(good, PcxOptions{5, 1, 8, 3, 0, 0, 0, true}),
         LoadError::Unsupported},
        {"no palette marker", EncodePcx(RandomPicture(40, 40, 6), noPalette),
         LoadError::Unsupported},
        {"shorter than header and palette", Bytes(valid.begin(), valid.begin() + 896),
         LoadError::Truncated},
        {"empty", Bytes{}, LoadError::Truncated},
        {"Xmax below Xmin", patched(8, {0xFE, 0xFF}), LoadError::Malformed},
        {"zero height", patched(10, {0xFF, 0xFF}), LoadError::Malformed},
        {"over the pixel limit", patched(8, {0xFF, 0x7F, 0xFF, 0x7F}), LoadError::OverLimit},
        {"huge BytesPerLine, short body", patched(66, {0xFF, 0xFF}), LoadError::Truncated},
        {"body too short for the picture", patched(66, {0x00, 0x40}), LoadError::Truncated},
        {"tiny body claiming a large picture", tinyHuge, LoadError::Truncated},
    };
    // The cases reach each refusal: header fields, a file under 897 bytes (128-byte header plus
    // 769-byte palette block), bounds that give no area or exceed the limit, and bodies too short
    // for what the header claims. "zero height" sets Ymax to 0xFFFF, which yields a height of 0
    // with Ymin 0 only if it is read as -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("p.pcx", c.file);
        ZIMAGE image;
        std::memset(image.palette, 0x5A, sizeof image.palette);
        EXPECT_EQ(image.Load("p.pcx", nullptr, {}, nullptr), nullptr);
        EXPECT_EQ(image.Report().error, c.error);
        EXPECT_EQ(image.palette[0], 0x5A);
        EXPECT_EQ(image.palette[767], 0x5A);
        // A refused file still leaves type and frame counts set, but width 0, no open file and no
        // allocated working buffer.
        EXPECT_EQ(image.type, IMG_PCX);
        EXPECT_EQ(image.frames, 1u);
        EXPECT_EQ(image.frame, 1u);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.fp, nullptr);
        EXPECT_TRUE(image.buffer.empty());
    }
}

// Every pixel is moved into 1 to 100, so a 0 in the output can only come from the loader filling
// space the body did not reach.
TEST(ReadPCX, BodyEndingEarlyLeavesTheRestBlack) {
    ScratchDir dir;
    Picture p = RandomPicture(64, 32, 8);
    for (auto& v : p.pixels)
        v = static_cast<std::uint8_t>(1 + v % 100); // no 0 in the picture
    const Bytes full = EncodePcx(p);
    // The last 769 bytes are the 0x0C marker and the palette.
    const std::size_t bodyEnd = full.size() - 769;
    // The cuts drop one body byte, 300 body bytes, or all but the first 772 body bytes. The
    // palette block is then put back so that the file stays well-formed apart from its short body.
    for (std::size_t cut : {bodyEnd - 1, bodyEnd - 300, std::size_t{900}}) {
        SCOPED_TRACE(cut);
        Bytes file(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        file.insert(file.end(), full.end() - 769, full.end());
        WriteFile("p.pcx", file);
        ZIMAGE image;
        const Pixels pixels(image.Load("p.pcx", nullptr, {}, nullptr));
        ASSERT_TRUE(pixels);
        EXPECT_EQ(image.Report().warning, LoadWarning::BodyEndedEarly);
        const Bytes got = PixelsOf(pixels.get(), 64, 32);
        // Counts the leading pixels that match. The rest must be all zeros, and at least one pixel
        // must be decoded and at least one missing.
        std::size_t decoded = 0;
        while (decoded < got.size() && got[decoded] == p.pixels[decoded])
            ++decoded;
        EXPECT_GT(decoded, 0u);
        EXPECT_LT(decoded, got.size());
        EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(decoded), got.end()),
                  Bytes(got.size() - decoded, 0));
    }
}

// The body as a byte-at-a-time model decodes it: a code byte (top two bits set) and the byte
// after it are a run, cut at the picture's end; a code that is the body's last byte is dropped;
// what the body does not reach stays 0.
Bytes ModelDecode(const Bytes& body, std::size_t pictureSize) {
    Bytes out;
    for (std::size_t i = 0; i < body.size() && out.size() < pictureSize; ++i) {
        // Bytes below 0xC0 are literal pixels.
        if (body[i] < 0xC0) {
            out.push_back(body[i]);
        } else if (i + 1 < body.size()) {
            // The low six bits are the count, capped at what is left of the picture. For example,
            // 0xC5 0x02 with two pixels left writes two 2s. ++i consumes the value byte.
            const std::size_t n = std::min<std::size_t>(body[i] & 0x3F, pictureSize - out.size());
            out.insert(out.end(), n, body[++i]);
        }
    }
    // Pixels the body never reached are 0.
    out.resize(pictureSize, 0);
    return out;
}

// Fixed seeds make all 400 rounds repeat exactly. Widths run from 1 to 140 and heights from 1 to
// 3.
TEST(ReadPCX, RandomBodiesDecodeAsTheByteAtATimeModel) {
    ScratchDir dir;
    std::uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int round = 0; round < 400; ++round) {
        const int w = 1 + static_cast<int>(next() % 140), h = 1 + static_cast<int>(next() % 3);
        const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        // Literal stretches of up to 9 bytes and runs of any length, long runs often, so that
        // runs meet the picture's end and the body's end in every position.
        Bytes body;
        std::vector<std::size_t> codes; // where each code byte is
        while (body.size() < size + 20) {
            for (std::uint32_t k = next() % 10; k > 0; --k)
                body.push_back(static_cast<std::uint8_t>(next() % 0xC0));
            codes.push_back(body.size());
            // Half the codes ask for 60 to 63 pixels and the rest for 0 to 63, so long runs are
            // common.
            body.push_back(
                static_cast<std::uint8_t>(0xC0 | (next() % 2 ? 63 - next() % 4 : next() % 64)));
            body.push_back(static_cast<std::uint8_t>(next()));
        }
        // Cut anywhere, or just after a code byte, so that a code is the body's last byte.
        const std::size_t cut =
            next() % 2 ? next() % (body.size() + 1) : codes[next() % codes.size()] + 1;
        // The body keeps at least 2 bytes.
        body.resize(std::max<std::size_t>(2, cut));
        Picture p = RandomPicture(w, h, static_cast<std::uint32_t>(round));
        Bytes file = EncodePcx(p);
        // The header is kept and the encoded body replaced by the random one, followed by the
        // marker and palette.
        file.resize(128);
        file.insert(file.end(), body.begin(), body.end());
        file.push_back(0x0C);
        file.insert(file.end(), p.palette.begin(), p.palette.end());
        WriteFile("r.pcx", file);
        ZIMAGE image;
        const Pixels pixels(image.Load("r.pcx", nullptr, {}, nullptr));
        // Two bytes can give at most 63 pixels, so the test takes body.size() * 63 / 2 + 1 as the
        // most a body can give. A 3-byte body allows 95, so a 140 x 1 picture must be refused.
        // Every body under the bound must decode exactly as the model does.
        if (size > body.size() * 63 / 2 + 1) {
            EXPECT_FALSE(pixels) << "a body too short for the picture is refused";
            continue;
        }
        ASSERT_TRUE(pixels) << round;
        ASSERT_EQ(PixelsOf(pixels.get(), w, h), ModelDecode(body, size))
            << "round " << round << ", " << w << "x" << h << ", body " << body.size();
    }
}

// A body far longer than its picture needs is valid: zero-length runs may stand anywhere. Here
// 40000 of them follow the first pixel, whose code takes one byte or two, so that a code byte
// meets the end of every piece a file is read in. Both readers give every pixel (the exact one
// reads version 5, the tolerant one version 3), from a file and from memory.
TEST(ReadPCX, ZeroLengthRunsAnywhereInALongBody) {
    ScratchDir dir;
    Picture p = RandomPicture(70, 70, 9);
    // 0x21 is below 0xC0, so the first pixel can also be written as a bare literal.
    p.pixels[0] = 0x21;
    for (const std::uint8_t version : {5, 3})
        for (const bool firstAsRun : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << int{version} << ", first pixel "
                                            << (firstAsRun ? "as a run" : "literal"));
            PcxOptions o;
            o.version = version;
            Bytes file = EncodePcx(p, o);
            file.resize(128);
            // The optional 0xC1 shifts every later pair by one byte, so the piece boundaries fall
            // on code bytes in one layout and on value bytes in the other.
            if (firstAsRun) file.push_back(0xC1);
            file.push_back(p.pixels[0]);
            // 40000 pairs are 80000 bytes of zero-length runs, which is more than one piece a file
            // is read in.
            for (int i = 0; i < 40000; ++i)
                file.insert(file.end(), {0xC0, static_cast<std::uint8_t>(i)});
            for (std::size_t i = 1; i < p.pixels.size(); ++i) {
                // Pixels of 0xC0 or above must be written as one-pixel runs, or they would be read
                // as codes. Every third pixel is also written as a run to mix the two forms.
                if (p.pixels[i] >= 0xC0 || i % 3 == 0) file.push_back(0xC1);
                file.push_back(p.pixels[i]);
            }
            file.push_back(0x0C);
            file.insert(file.end(), p.palette.begin(), p.palette.end());
            WriteFile("long.pcx", file);
            for (const bool fromMemory : {false, true}) {
                ZIMAGE image;
                // The tolerant reader is chosen for version 3, since the exact one takes version
                // 5.
                const LoadOptions options{version < 5};
                const Pixels pixels(fromMemory
                                        ? image.LoadFromMemory(file.data(), file.size(), IMG_PCX,
                                                               nullptr, options, nullptr)
                                        : image.Load("long.pcx", nullptr, options, nullptr));
                ASSERT_TRUE(pixels) << LoadErrorText(image.Report().error);
                EXPECT_EQ(PixelsOf(pixels.get(), 70, 70), p.pixels) << "from memory " << fromMemory;
                EXPECT_EQ(image.Report().warning, LoadWarning::None)
                    << LoadWarningText(image.Report().warning);
            }
        }
}

// Bytes past what the picture takes cost nothing: a 70 x 70 body padded by 8 MiB is read a
// piece at a time and no further than the picture's end, by both readers.
TEST(ReadPCX, PaddedBodyIsNotHeldInMemory) {
    ScratchDir dir;
    const Picture p = RandomPicture(70, 70, 10);
    for (const std::uint8_t version : {5, 3}) {
        SCOPED_TRACE(testing::Message() << "version " << int{version});
        PcxOptions o;
        o.version = version;
        Bytes file = EncodePcx(p, o);
        // The 8 MiB of 0x11 go before the palette block. 0x11 is a literal, so any of it read as
        // body would show as extra pixels.
        file.insert(file.end() - 769, std::size_t{8} << 20, 0x11);
        WriteFile("padded.pcx", file);
        ZIMAGE image;
        image.tolerant = version < 5;
        // ReadPCX is called on an open stream rather than through Load, so the buffer's capacity
        // and the stream's position can be checked afterwards.
        image.fp = std::fopen("padded.pcx", "rb");
        ASSERT_NE(image.fp, nullptr);
        const Pixels pixels(image.ReadPCX(nullptr));
        ASSERT_TRUE(pixels) << LoadErrorText(image.Report().error);
        EXPECT_EQ(PixelsOf(pixels.get(), 70, 70), p.pixels);
        EXPECT_LE(image.buffer.capacity(), std::size_t{256} << 10);
        // A position under 1 MiB shows that reading stopped near the picture's end rather than
        // running through the padding.
        EXPECT_LT(std::ftell(image.fp), 1l << 20) << "read past the picture's end";
        image.Reset();
    }
}

// Line padding of any length is removed: a line of 40000 bytes for a 3-pixel-wide picture is
// within the pixel limit.
TEST(ReadPCX, LongLinePaddingIsDecodedAndRemoved) {
    ScratchDir dir;
    const Picture p = RandomPicture(3, 2, 4);
    PcxOptions padded;
    // Two lines of 40000 bytes decode 80000 bytes for 6 pixels, and all but the first 3 of each
    // line are dropped.
    padded.bytesPerLine = 40000;
    WriteFile("wide.pcx", EncodePcx(p, padded));
    ZIMAGE image;
    const Pixels pixels(image.Load("wide.pcx", nullptr, {}, nullptr));
    ASSERT_TRUE(pixels) << LoadErrorText(image.Report().error);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(PixelsOf(pixels.get(), 3, 2), p.pixels);
}

TEST(ReadPCX, FailedLoadKeepsThePreviousPalette) {
    ScratchDir dir;
    const Picture first = RandomPicture(5, 5, 11);
    WriteFile("good.pcx", EncodePcx(first));
    WriteFile("bad.pcx", EncodePcx(RandomPicture(5, 5, 12), PcxOptions{4, 1, 8, 1, 0, 0, 0, true}));
    ZIMAGE image;
    // The pixels are freed at once, since only the palette this load leaves behind matters.
    std::free(image.Load("good.pcx", nullptr, {}, nullptr));
    EXPECT_EQ(image.Load("bad.pcx", nullptr, {}, nullptr), nullptr);
    EXPECT_EQ(Bytes(image.palette, image.palette + 768), first.palette);
    // A name with no type is refused and resets type to IMG_NONE.
    EXPECT_EQ(image.Load("nodot", nullptr, {}, nullptr), nullptr);
    EXPECT_EQ(image.type, IMG_NONE);
}

TEST(ReadPCX, UsesTheCallersBuffer) {
    ScratchDir dir;
    const Picture p = RandomPicture(35, 4, 13);
    PcxOptions padded;
    padded.bytesPerLine = 36;
    WriteFile("p.pcx", EncodePcx(p, padded));
    // The caller's buffer holds full padded lines, filled with 0xAA. Load must return this same
    // pointer with the 35 x 4 pixels packed at its start.
    Bytes mine(36 * 4, 0xAA);
    ZIMAGE image;
    EXPECT_EQ(image.Load("p.pcx", mine.data(), {}, nullptr), mine.data());
    EXPECT_EQ(Bytes(mine.begin(), mine.begin() + 35 * 4), p.pixels);
}

// How many pixels a PCX body can give before it ends (not counting the palette block).
std::size_t BodyPixels(const Bytes& file) {
    std::size_t pixels = 0;
    // Scans from the end of the 128-byte header to the palette block. A literal counts 1 and a
    // code counts its low six bits. For example, 0x05 0xC3 0x07 gives 4 pixels. A code with no
    // value byte after it counts nothing, as in ModelDecode.
    for (std::size_t i = 128; i < file.size() - 769; ++i) {
        if (file[i] < 0xC0) {
            ++pixels;
        } else if (i + 1 < file.size() - 769) {
            pixels += file[i] & 0x3F;
            ++i;
        }
    }
    return pixels;
}

// Compares the loader with FFmpeg's pcx decoder: the same indices and the same palette. Where
// a real file's body ends early, FFmpeg reads on into the palette block; the loader leaves
// those pixels black, so only the part the body covers is compared.
void ExpectSameAsFfmpeg(const fs::path& file) {
    ZIMAGE image;
    const Pixels pixels(image.Load(file.string().c_str(), nullptr, {}, nullptr));
    ASSERT_TRUE(pixels) << LoadErrorText(image.Report().error);
    // FFmpeg's output is width * height index bytes followed by 256 palette entries of 4 bytes
    // each, in the order blue, green, red, alpha.
    const Bytes reference = FfmpegPal8(file);
    const std::size_t count =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    ASSERT_EQ(reference.size(), count + 1024) << "FFmpeg decoded another size";
    const Bytes bytes = ReadFile(file);
    // A BytesPerLine under the width still means full-width lines, so a line is the larger of the
    // two.
    const std::size_t line =
        std::max<std::size_t>(static_cast<std::size_t>(image.width), bytes[66] | (bytes[67] << 8));
    const std::size_t body = BodyPixels(bytes);
    // Full lines give width pixels each, and the partial last line gives at most width. With width
    // 35, lines of 36 and 100 body pixels, 2 lines give 70 and the 28 left are all within the
    // width, so 98 pixels are covered.
    const std::size_t covered = std::min(
        count, body / line * static_cast<std::size_t>(image.width) +
                   std::min<std::size_t>(body % line, static_cast<std::size_t>(image.width)));
    const Bytes ours = PixelsOf(pixels.get(), image.width, image.height);
    EXPECT_EQ(Bytes(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(covered)),
              Bytes(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(covered)));
    EXPECT_EQ(Bytes(ours.begin() + static_cast<std::ptrdiff_t>(covered), ours.end()),
              Bytes(count - covered, 0));
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* bgra = &reference[count + 4 * static_cast<std::size_t>(i)];
        // The loader's palette is red, green, blue, so it is compared with bytes 2, 1 and 0 of
        // each BGRA entry.
        ASSERT_EQ(image.palette[3 * i], bgra[2]) << "entry " << i;
        ASSERT_EQ(image.palette[3 * i + 1], bgra[1]) << "entry " << i;
        ASSERT_EQ(image.palette[3 * i + 2], bgra[0]) << "entry " << i;
    }
}

TEST(ReadPCX, PicturesWrittenByImageMagickAndNetpbm) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ppmtopcx") || !fs::exists("/usr/bin/convert"))
        GTEST_SKIP()
            << "needs ffmpeg, netpbm and ImageMagick (scripts/install-deps.sh installs them)";
    ScratchDir dir;
    for (const char* size : {"70x70", "35x35", "33x17", "640x480"}) {
        SCOPED_TRACE(size);
        // ImageMagick writes a 200-colour palette PCX. The netpbm path quantizes to 256 colours
        // and writes 8-bit PCX, giving a second encoder's layout.
        ASSERT_EQ(testing_support::Run(std::string("/usr/bin/convert -size ") + size +
                                       " radial-gradient:orange-teal -swirl 180 -colors 200 "
                                       "-type palette -depth 8 im.pcx"),
                  0);
        ASSERT_EQ(testing_support::Run(
                      std::string("/usr/bin/convert -size ") + size +
                      " gradient:red-blue -swirl 90 ppm:- | "
                      "ppmquant 256 2>/dev/null | ppmtopcx -8bit > netpbm.pcx 2>/dev/null"),
                  0);
        ExpectSameAsFfmpeg("im.pcx");
        ExpectSameAsFfmpeg("netpbm.pcx");
    }
}

TEST(ReadPCX, RealFilesMatchFfmpegOrAreRefusedCleanly) {
    const fs::path corpus = CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no sample corpus beside the checkout (../shared/corpus)";
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    int decoded = 0, refused = 0;
    for (const auto& entry : fs::directory_iterator(corpus / "pcx")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes file = ReadFile(entry.path());
        // A file counts as supported when it is at least 897 bytes with manufacturer 10, version 5
        // or later, encoding 1, 8 bits, one plane (byte 65) and the 0x0C marker 769 bytes from the
        // end. Every other file must be refused.
        const bool supported = file.size() >= 897 && file[0] == 10 && file[1] >= 5 &&
                               file[2] == 1 && file[3] == 8 && file[65] == 1 &&
                               file[file.size() - 769] == 0x0C;
        ScratchDir dir;
        WriteFile("p.pcx", file); // the loader goes by extension; real names vary in case
        if (supported) {
            ExpectSameAsFfmpeg("p.pcx");
            ++decoded;
        } else {
            ZIMAGE image;
            EXPECT_EQ(image.Load("p.pcx", nullptr, {}, nullptr), nullptr);
            ++refused;
        }
    }
    // The corpus must yield both kinds, so the test fails if it holds no supported or no
    // unsupported file.
    EXPECT_GE(decoded, 9);
    EXPECT_GE(refused, 1);
}

} // namespace
