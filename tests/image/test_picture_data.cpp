// Whether a PCX or TGA holds the whole picture its header claims, what the exact reader makes of a
// file read tolerantly, and which of the library's types a picture that is no photo is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mallocbuffer.h"
#include "image/pcx.h"
#include "image/picture_format.h"
#include "image/tolerance.h"
#include "image/zimage.h"
#include "support/fixtures.h"
#include "support/flic_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::EncodePcx;
using testing_support::EncodeTga;
using testing_support::PcxOptions;
using testing_support::Picture;

// Each pixel is i * 37 % 251, so values run 0 to 250 and neighbours differ (i = 7 gives 259 % 251
// = 8); each palette byte holds its own index cut to 8 bits, so entry 256 wraps to 0.
Picture Gradient(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i)
        p.pixels.push_back(static_cast<std::uint8_t>(i * 37 % 251));
    for (std::size_t i = 0; i < p.palette.size(); ++i)
        p.palette[i] = static_cast<std::uint8_t>(i);
    return p;
}

Bytes Pcx(int width, int height, PcxOptions o = {}) {
    return EncodePcx(Gradient(width, height), o);
}

// A 1-bit PCX: each row's bytes are 8 pixels each.
Bytes MonoPcx(int width, int height) {
    PcxOptions o;
    o.bitsPerPixel = 1;
    o.paletteBlock = false;
    // A row of width pixels at one bit each takes (width + 7) / 8 bytes: 64 wide gives 8 bytes, 16
    // wide gives 2.
    Picture p = Gradient((width + 7) / 8, height);
    o.bytesPerLine = p.width;
    Bytes b = EncodePcx(p, o);
    // Offset 8 is the PCX header's Xmax, so the header claims the pixel width (width - 1) rather
    // than the byte count the encoder was given.
    testing_support::Put16(b, 8, static_cast<std::uint32_t>(width - 1));
    return b;
}

// Each case gives how many body bytes yield one scanline, or none when they cannot. A byte of 0xC0
// and above is a count in its low six bits followed by the value: 0xC5, 7 gives five 7s, enough
// for 4, so 2 bytes are used. 0xC0, 7 gives nothing, and 0xC2, 8 gives two, so 4 bytes are used.
// Stored bodies are taken byte for byte.
TEST(PcxBodyLength, CountsRunsAsTheReadersDecodeThem) {
    const struct {
        const char* name;
        Bytes body;
        std::uint64_t scanline;
        bool compressed;
        std::optional<std::size_t> length;
    } cases[] = {
        {"literals", {1, 2, 3, 4}, 3, true, 3},
        {"a run covers the rest", {0xC5, 7, 9}, 4, true, 2},
        {"an empty run gives nothing", {0xC0, 7, 0xC2, 8}, 2, true, 4},
        {"a code without its value", {1, 0xC3}, 3, true, std::nullopt},
        {"the body ends first", {0xC2, 1, 2}, 4, true, std::nullopt},
        {"stored: the scanline's bytes", {0xC5, 7, 9, 1}, 3, false, 3},
        {"stored: too short", {0xC5, 7}, 3, false, std::nullopt},
        {"nothing wanted", {}, 0, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageio::PcxBodyLength(c.body.data(), c.body.size(), c.scanline, c.compressed),
                  c.length)
            << c.name;
}

// A null return means the bytes hold the whole picture; otherwise the text is matched by a part
// only, not in full.
TEST(MissingPictureData, SaysWhatTheBytesCannotHold) {
    const Bytes pcx = Pcx(40, 30);
    PcxOptions stored;
    stored.encoding = 0;
    Bytes storedShort = Pcx(40, 30, stored);
    // The 128-byte header plus 40 * 30 stored pixel bytes, less one.
    storedShort.resize(128 + 40 * 30 - 1);
    // TGA type 2 is uncompressed true colour: 16 * 16 pixels of 3 bytes each.
    Bytes tgaRaw = EncodeTga(tgawriter::Layout(2, 24, 16, 16), Bytes(16 * 16 * 3, 9));
    tgawriter::TgaLayout idPastEnd = tgawriter::Layout(2, 24, 16, 16);
    // An id of 200 bytes claimed after the 18-byte header, in a file cut to 100 bytes.
    idPastEnd.id = Bytes(200, 1);
    Bytes tgaIdPastEnd = EncodeTga(idPastEnd, {});
    tgaIdPastEnd.resize(100);
    // One packet of 128 pixels for 256: the packets cannot cover the picture.
    const Bytes tgaRle = EncodeTga(tgawriter::Layout(10, 24, 16, 16), {0xFF, 1, 2, 3});
    const struct {
        const char* name;
        std::int32_t type;
        Bytes bytes;
        const char* says; // null: all there
    } cases[] = {
        {"pcx whole", IMG_PCX, pcx, nullptr},
        {"pcx body cut", IMG_PCX, Bytes(pcx.begin(), pcx.begin() + 300), "ends before its rows"},
        {"pcx palette block cut", IMG_PCX, Bytes(pcx.begin(), pcx.end() - 1),
         "palette block ends early"},
        {"pcx stored, one byte short", IMG_PCX, storedShort, "ends before its rows"},
        {"pcx of 1 bit, no palette block", IMG_PCX, MonoPcx(64, 8), nullptr},
        {"pcx header only", IMG_PCX, Bytes(pcx.begin(), pcx.begin() + 100), nullptr},
        {"tga whole", IMG_TGA, tgaRaw, nullptr},
        {"tga one byte short", IMG_TGA, Bytes(tgaRaw.begin(), tgaRaw.end() - 1),
         "ends before its rows"},
        {"tga without pixel data", IMG_TGA, EncodeTga(tgawriter::Layout(0, 24, 16, 16), {}),
         "without pixel data"},
        {"tga id past the end", IMG_TGA, tgaIdPastEnd, "lies past the end"},
        {"tga packets too few", IMG_TGA, tgaRle, "ends before its rows"},
        {"flic: not judged here", IMG_FLC, Bytes(10, 0), nullptr},
    };
    for (const auto& c : cases) {
        const char* missing = imageio::MissingPictureData(c.type, c.bytes.data(), c.bytes.size());
        if (!c.says) {
            EXPECT_EQ(missing, nullptr) << c.name << ": " << missing;
            continue;
        }
        // Stops this test before a null text would be turned into a string.
        ASSERT_NE(missing, nullptr) << c.name;
        EXPECT_NE(std::string(missing).find(c.says), std::string::npos)
            << c.name << ": " << missing;
    }
}

// A tolerant load says why the exact reader would not read the file, and that is what an exact
// load of the same bytes gives: no second load is needed to tell damage from a kind.
TEST(LoadReport, ExactRefusalIsWhatTheExactReaderSays) {
    PcxOptions old;
    old.version = 4;
    // 400 rows of 8 bytes are far more than a header and a palette block, so the exact reader
    // turns it away as a kind it does not read rather than as cut short.
    const Bytes bigMono = MonoPcx(64, 400);
    flicbuilder::Flic unfinished;
    unfinished.flags = 0;
    unfinished.chunks.push_back({flicbuilder::kFrameType, {{flicbuilder::BLACK, {}}}});
    // A colour-mapped TGA of 4 * 4 pixels, 8 bits each, whose 4 map entries of 24 bits all hold
    // 200; every pixel below is index 1.
    tgawriter::TgaLayout mapped = tgawriter::Layout(1, 8, 4, 4);
    mapped.mapDepth = 24;
    mapped.map = Bytes(3 * 4, 200);
    const struct {
        const char* name;
        std::int32_t type;
        Bytes bytes;
        bool tolerated;
        LoadError refusal;
    } cases[] = {
        {"pcx the exact reader takes", IMG_PCX, Pcx(40, 30), false, LoadError::None},
        {"pcx of version 4", IMG_PCX, Pcx(40, 30, old), true, LoadError::Unsupported},
        {"pcx of 1 bit", IMG_PCX, bigMono, true, LoadError::Unsupported},
        // Shorter than a header and a palette block: the exact reader calls it cut short.
        {"pcx of 1 bit, small", IMG_PCX, MonoPcx(16, 4), true, LoadError::Truncated},
        {"tga colour-mapped: black", IMG_TGA, EncodeTga(mapped, Bytes(16, 1)), true,
         LoadError::None},
        {"flic never finished", IMG_FLC, flicbuilder::Build(unfinished).bytes, true,
         LoadError::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZIMAGE tolerantImage, exactImage;
        LoadOptions tolerant;
        tolerant.tolerant = true;
        LoadReport report, exact;
        // The tolerant load must succeed for every case; the report then tells what the exact
        // reader would have said.
        MallocBytes read(tolerantImage.LoadFromMemory(c.bytes.data(), c.bytes.size(), c.type,
                                                      nullptr, tolerant, &report));
        ASSERT_TRUE(read) << LoadErrorText(report.error);
        // A reason is set only when the tolerant reader took something the exact one would not.
        EXPECT_EQ(report.toleratedReason != nullptr, c.tolerated);
        EXPECT_EQ(report.exactRefusal, c.refusal) << LoadErrorText(report.exactRefusal);
        MallocBytes exactRead(
            exactImage.LoadFromMemory(c.bytes.data(), c.bytes.size(), c.type, nullptr, {}, &exact));
        // A failed exact load's error must equal the refusal the tolerant load reported, and a
        // success must match a refusal of None.
        EXPECT_EQ(exactRead ? LoadError::None : exact.error, c.refusal);
        // The next load on the same object starts without the last one's refusal.
        MallocBytes again(tolerantImage.LoadFromMemory(c.bytes.data(), c.bytes.size(), c.type,
                                                       nullptr, {}, &report));
        EXPECT_EQ(report.exactRefusal, LoadError::None);
    }
}

// A known extension decides, in any case of letters, even against the bytes ("face.tga" holding
// PCX bytes is a TGA). Without one, a first byte of 0x0A means PCX. Only the last path part's dot
// counts, ".fli" falls through to the byte test, and no bytes mean no type.
TEST(SniffLibraryPicture, ByTheNameOrAPcxByItsFirstByte) {
    const std::uint8_t pcx[] = {0x0A, 5, 1, 8};
    const std::uint8_t other[] = {0, 0, 2, 0};
    const struct {
        const char* name;
        const std::uint8_t* data;
        std::size_t size;
        std::int32_t type;
    } cases[] = {
        {"face.PCX", other, sizeof other, IMG_PCX},
        {"face.tga", pcx, sizeof pcx, IMG_TGA},
        {"shot.Tga", other, sizeof other, IMG_TGA},
        {"photo", pcx, sizeof pcx, IMG_PCX},
        {"intro.fli", pcx, sizeof pcx, IMG_PCX},
        {"game.tga/photo", pcx, sizeof pcx, IMG_PCX}, // a folder's dot is no extension
        {"game.tga/photo", other, sizeof other, IMG_NONE},
        {"photo", other, sizeof other, IMG_NONE},
        {"photo", pcx, 0, IMG_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageio::SniffLibraryPicture(c.name, c.data, c.size), c.type) << c.name;
}

} // namespace
