// The make-face job: the pack's bytes, every box it shows, and what it leaves behind when a
// portrait is refused or the pack cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "facepack/facepack.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "support/fixtures.h"
#include "support/pack_builder.h"
#include "support/rgb565_cases.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Packs 8-bit channels into RGB565 by keeping the top 5, 6 and 5 bits: (255, 128, 64) gives 0xF800
// | 0x400 | 8 = 0xFC08.
std::uint16_t To565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The pack as the format lays it out: per portrait its RGB565 palette and one frame of whole
// rows, bottom row first, right to left.
Bytes ExpectedPack(const Picture& big, const Picture& small) {
    // Builds the model pack from records through packbuilder: one record per portrait, big first,
    // each with a 256-entry palette and a single frame.
    std::vector<packbuilder::PackRecord> records;
    for (const Picture* p : {&big, &small}) {
        const int w = p->width, h = p->height;
        packbuilder::PackRecord& record = records.emplace_back();
        for (int i = 0; i < 256; ++i)
            record.palette[i] =
                To565(p->palette[3 * i], p->palette[3 * i + 1], p->palette[3 * i + 2]);
        // The frame header holds width and height minus one first, then the width and height
        // themselves; 70 gives 69 and 70.
        packbuilder::PackFrame frame{
            static_cast<std::int16_t>(w - 1), static_cast<std::int16_t>(h - 1), {}, 0,
            static_cast<std::uint16_t>(w),    static_cast<std::uint16_t>(h)};
        for (int y = h - 1; y >= 0; --y) {
            packbuilder::SpriteRun& run = frame.runs.emplace_back();
            // Rows land 640 bytes apart and each covers w pixels, so every run after the first
            // skips 640 - w bytes to reach the next row up: 570 for the 70-wide portrait and 605
            // for the 35-wide one.
            run.skip = static_cast<std::uint16_t>(y == h - 1 ? 0 : 640 - w);
            for (int x = w - 1; x >= 0; --x)
                run.pixels.push_back(p->pixels[static_cast<std::size_t>(y * w + x)]);
        }
        record.frames.push_back(frame);
    }
    return packbuilder::BuildPack(records);
}

// Reads a little-endian 32-bit value at a byte offset of the pack.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                      (b[at + 3] << 24));
}

// Only the second portrait takes options, so tests can pad or alter its encoding while the first
// stays plain.
void WritePortraits(const Picture& big, const Picture& small, PcxOptions smallOptions = {}) {
    WriteFile("pic_h01.pcx", EncodePcx(big));
    WriteFile("pic_h02.pcx", EncodePcx(small, smallOptions));
}

// Files in the working folder other than the portraits and the pack: temporary leftovers.
std::vector<std::string> StrayFiles() {
    std::vector<std::string> stray;
    for (const auto& e : fs::directory_iterator("."))
        if (const std::string n = e.path().filename().string();
            n != "pic_h01.pcx" && n != "pic_h02.pcx" && n != "PFace.zvg")
            stray.push_back(n);
    return stray;
}

TEST(MakeFace, WritesThePackByteForByte) {
    ScratchDir dir;
    const Picture big = RandomPicture(70, 70, 21), small = RandomPicture(35, 35, 22);
    PcxOptions padded;
    // Rows of the 35-wide portrait are padded to 36 bytes per line; the job must drop the padding
    // byte, or the rows would not match the model.
    padded.bytesPerLine = 36;
    WritePortraits(big, small, padded);
    BoxRecorder boxes;
    ZIMAGE image;
    int ownerToken = 0;
    EXPECT_TRUE(MakeFace(&ownerToken, image));

    const Bytes pack = ReadFile("PFace.zvg");
    // 7713 is the size of the model for one 70x70 and one 35x35 portrait.
    ASSERT_EQ(pack.size(), 7713u);
    EXPECT_EQ(pack, ExpectedPack(big, small));
    // The layout's fixed numbers.
    EXPECT_EQ(U32At(pack, 12), 6577u);
    EXPECT_EQ(U32At(pack, 44), 5196u);
    EXPECT_EQ(U32At(pack, 68), 5196u);
    EXPECT_EQ(std::memcmp(&pack[5780], "@ZVM", 4), 0);
    EXPECT_EQ(U32At(pack, 5792), 1381u);
    // The first run holds the bottom row from its rightmost pixel.
    EXPECT_EQ(pack[604], big.pixels[69 * 70 + 69]);
    EXPECT_EQ(pack[604 + 69], big.pixels[69 * 70]);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const auto& box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, "Make Face Completed !!!");
    EXPECT_EQ(box.body, "PFace.zvg");
    // A success box uses style 0x40 with language 1028 and the owner the caller passed.
    EXPECT_EQ(box.style, 0x40u);
    EXPECT_EQ(box.languageId, 1028u);
    EXPECT_EQ(box.owner, &ownerToken);
    // No temporary file may remain once the pack is written.
    EXPECT_TRUE(StrayFiles().empty());
}

TEST(MakeFace, ReplacesAnEarlierPackAndPaddingChangesNothing) {
    ScratchDir dir;
    const Picture big = RandomPicture(70, 70, 31), small = RandomPicture(35, 35, 32);
    // The earlier 20000-byte pack is longer than the new one; the result must equal the model
    // exactly, so no old tail survives.
    WriteFile("PFace.zvg", Bytes(20000, 0xAB));
    WritePortraits(big, small);
    BoxRecorder boxes;
    ZIMAGE image;
    ASSERT_TRUE(MakeFace(nullptr, image));
    const Bytes first = ReadFile("PFace.zvg");
    EXPECT_EQ(first, ExpectedPack(big, small));
    PcxOptions padded;
    padded.bytesPerLine = 36;
    WritePortraits(big, small, padded);
    // Re-encoding the small portrait with padded rows must give the same pack, byte for byte.
    ASSERT_TRUE(MakeFace(nullptr, image));
    EXPECT_EQ(ReadFile("PFace.zvg"), first);
}

TEST(MakePalette565, KeepsTheTopBitsOfEachChannel) {
    const auto& cases = testing_support::kRgb565Cases;
    // Entries past the shared cases stay 0, and only the filled ones are compared.
    std::uint8_t palette[768] = {};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        palette[3 * i] = cases[i].r;
        palette[3 * i + 1] = cases[i].g;
        palette[3 * i + 2] = cases[i].b;
    }
    std::uint16_t table[256];
    MakePalette565(palette, table);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(table[i], cases[i].word) << i;
}

TEST(MakeFace, ShowsTheFirstFailureAndLeavesThePackAlone) {
    const Picture big = RandomPicture(70, 70, 41), small = RandomPicture(35, 35, 42);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* caption;
        const char* body;
    };
    // Each case breaks one thing, and the single box names the portrait that failed. The first
    // portrait must be 70x70 and the second 35x35, and a missing first portrait is reported before
    // the second is looked at.
    const Case cases[] = {
        {"no portraits", [] {}, "File Not Found !!!", "pic_h01.pcx"},
        {"second missing", [&] { WriteFile("pic_h01.pcx", EncodePcx(big)); }, "File Not Found !!!",
         "pic_h02.pcx"},
        {"second 70x70", [&] { WritePortraits(big, big); }, "image Size error !!!", "pic_h02.pcx"},
        {"second 35x36", [&] { WritePortraits(big, RandomPicture(35, 36, 43)); },
         "image Size error !!!", "pic_h02.pcx"},
        {"first 70x35", [&] { WritePortraits(RandomPicture(70, 35, 44), small); },
         "image Size error !!!", "pic_h01.pcx"},
        {"first 4 bits",
         [&] {
             WritePortraits(big, small);
             Bytes b = EncodePcx(big);
             // Byte 3 of a PCX header is bits per pixel; a value of 4 is refused.
             b[3] = 4;
             WriteFile("pic_h01.pcx", b);
         },
         "File Format error !!!", "pic_h01.pcx"},
        {"first not a PCX at all",
         [&] {
             WritePortraits(big, small);
             WriteFile("pic_h01.pcx", Bytes(100, 0x11));
         },
         "File Format error !!!", "pic_h01.pcx"},
        // These pass the probe and are refused by the reader: the job must not write a pack.
        {"second in 3 planes",
         [&] {
             WritePortraits(big, small, PcxOptions{5, 1, 8, 3, 0, 0, 0, true});
         },
         "File Format error !!!", "pic_h02.pcx"},
        {"first version 4",
         [&] {
             WritePortraits(big, small);
             Bytes b = EncodePcx(big);
             // Byte 1 is the PCX version; 4 passes the probe but is refused by the reader.
             b[1] = 4;
             WriteFile("pic_h01.pcx", b);
         },
         "File Format error !!!", "pic_h01.pcx"},
        {"second without palette",
         [&] {
             WritePortraits(big, small, PcxOptions{5, 1, 8, 1, 0, 0, 0, false});
         },
         "File Format error !!!", "pic_h02.pcx"},
    };
    // An earlier pack of 1234 bytes that every refusal must leave untouched.
    const Bytes earlier(1234, 0x5C);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scratch folder for each case, so one case's files cannot satisfy the next.
        ScratchDir dir;
        WriteFile("PFace.zvg", earlier);
        c.arrange();
        BoxRecorder boxes;
        ZIMAGE image;
        EXPECT_FALSE(MakeFace(nullptr, image));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes.Boxes()[0].body, c.body);
        EXPECT_EQ(boxes.Boxes()[0].style, 0x40u);
        EXPECT_EQ(boxes.Boxes()[0].languageId, 1028u);
        EXPECT_EQ(ReadFile("PFace.zvg"), earlier);
        EXPECT_TRUE(StrayFiles().empty());
    }
}

// What the hook does once the portraits have passed their checks.
std::function<void()>& CheckedAction() {
    // The hook installed below is a captureless lambda, so the swap it runs is kept in this
    // function-local static.
    static std::function<void()> action;
    return action;
}

// Replaces a portrait between the checks and the load, as a paint program saving it then
// would; the hook is gone again with the object.
class SwapAfterChecks {
  public:
    // Stores the swap before installing the hook, so the hook never runs an empty action.
    explicit SwapAfterChecks(std::function<void()> swap) {
        CheckedAction() = std::move(swap);
        SetPortraitsCheckedHook([] { CheckedAction()(); });
    }
    // Removes the hook before clearing the action, so no later call can reach an empty function.
    ~SwapAfterChecks() {
        SetPortraitsCheckedHook(nullptr);
        CheckedAction() = nullptr;
    }
};

// The files are replaced after the checks have passed, so only the checks made while loading can
// catch them. Every case must still refuse, name the replaced file, and leave the earlier pack and
// no stray files.
TEST(MakeFace, APortraitReplacedAfterTheChecksIsCheckedAsLoaded) {
    const Picture big = RandomPicture(70, 70, 61), small = RandomPicture(35, 35, 62);
    struct Case {
        const char* name;
        const char* file;
        Bytes replacement;
        const char* caption;
    };
    const Case cases[] = {
        {"second becomes 70x70", "pic_h02.pcx", EncodePcx(big), "image Size error !!!"},
        {"first becomes 35x35", "pic_h01.pcx", EncodePcx(small), "image Size error !!!"},
        {"second becomes 35x34", "pic_h02.pcx", EncodePcx(RandomPicture(35, 34, 63)),
         "image Size error !!!"},
        {"first becomes no picture", "pic_h01.pcx", Bytes(300, 0x21), "File Format error !!!"},
    };
    const Bytes earlier(999, 0x4D);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WritePortraits(big, small);
        WriteFile("PFace.zvg", earlier);
        SwapAfterChecks swap([&] { WriteFile(c.file, c.replacement); });
        BoxRecorder boxes;
        ZIMAGE image;
        EXPECT_FALSE(MakeFace(nullptr, image));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes.Boxes()[0].body, c.file);
        EXPECT_EQ(ReadFile("PFace.zvg"), earlier);
        EXPECT_TRUE(StrayFiles().empty());
    }
}

// BuildFrame either appends one frame to the header and streams or leaves them all as they were.
// No pixels, a width past the 640-byte surface such as 700, or no rows must change nothing.
TEST(BuildFrame, ARefusedPortraitLeavesTheRecordAsItWas) {
    const Picture big = RandomPicture(70, 70, 64), wide = RandomPicture(700, 2, 65);
    const struct {
        const char* name;
        const std::uint8_t* pixels;
        std::int32_t width, height;
        bool built;
    } cases[] = {{"a portrait", big.pixels.data(), 70, 70, true},
                 {"no pixels", nullptr, 70, 70, false},
                 {"wider than the surface", wide.pixels.data(), 700, 2, false},
                 {"no rows", big.pixels.data(), 70, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IMAGEHEAD head;
        // Header and offsets start non-empty, with frameBytes 100 and one 4-byte offset, so a
        // refusal can be told apart from a reset.
        head.frameBytes = 100;
        FaceRecordStreams streams;
        streams.offsets.WriteU32(100);
        EXPECT_EQ(BuildFrame(c.pixels, c.width, c.height, head, streams), c.built);
        if (c.built) {
            // A 70x70 frame adds 16 + 70 * 74 = 5196 bytes, so 100 becomes 5296, and the offsets
            // gain one 4-byte entry.
            EXPECT_EQ(head.frameBytes, 100 + 16 + 70 * 74);
            EXPECT_EQ(head.frameCount, 1);
            EXPECT_EQ(streams.offsets.Size(), 8u);
            EXPECT_EQ(streams.frames.Size(), 16u + 70 * 74);
        } else {
            EXPECT_EQ(head.frameBytes, 100);
            EXPECT_EQ(head.frameCount, 0);
            EXPECT_EQ(streams.offsets.Size(), 4u);
            EXPECT_EQ(streams.frames.Size(), 0u);
        }
    }
}

// Every name in the working folder, sorted.
std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder copied from Windows: the names in capitals. The job finds them, replaces the pack
// under its own name and still names the files in its boxes as it always does.
TEST(MakeFace, AFolderCopiedFromWindowsWithNamesInCapitals) {
    // All names are in other capitals here: the job must find the portraits and replace PFACE.ZVG
    // under that spelling, while its box still says PFace.zvg.
    ScratchDir dir;
    const Picture big = RandomPicture(70, 70, 71), small = RandomPicture(35, 35, 72);
    WriteFile("PIC_H01.PCX", EncodePcx(big));
    WriteFile("Pic_H02.Pcx", EncodePcx(small));
    WriteFile("PFACE.ZVG", Bytes(500, 0x11));
    BoxRecorder boxes;
    ZIMAGE image;
    ASSERT_TRUE(MakeFace(nullptr, image));
    EXPECT_EQ(ReadFile("PFACE.ZVG"), ExpectedPack(big, small));
    // No second spelling of the pack may appear beside the old one.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"PFACE.ZVG", "PIC_H01.PCX", "Pic_H02.Pcx"}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Make Face Completed !!!");
    EXPECT_EQ(boxes.Boxes()[0].body, "PFace.zvg");

    // The boxes of a refusal name the portrait as the job knows it.
    WriteFile("Pic_H02.Pcx", EncodePcx(big));
    EXPECT_FALSE(MakeFace(nullptr, image));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].caption, "image Size error !!!");
    EXPECT_EQ(boxes.Boxes()[1].body, "pic_h02.pcx");
}

#ifndef _WIN32
// Two spellings side by side can exist only where names keep their case: the exact one wins,
// and once the pack is written the other spelling of it goes, so one pack remains.
TEST(MakeFace, TheExactNameWinsOverOtherSpellings) {
    ScratchDir dir;
    const Picture big = RandomPicture(70, 70, 73), small = RandomPicture(35, 35, 74);
    WritePortraits(big, small);
    // Had PIC_H01.PCX been taken, its 35x35 size would fail, so success shows that the exact
    // pic_h01.pcx was used.
    WriteFile("PIC_H01.PCX", EncodePcx(RandomPicture(35, 35, 75)));
    WriteFile("PFace.zvg", Bytes(10, 1));
    WriteFile("PFACE.ZVG", Bytes(20, 2));
    BoxRecorder boxes;
    ZIMAGE image;
    ASSERT_TRUE(MakeFace(nullptr, image));
    EXPECT_EQ(ReadFile("PFace.zvg"), ExpectedPack(big, small));
    // PFACE.ZVG is gone and only the exact-name pack remains, while the unused PIC_H01.PCX is
    // kept.
    EXPECT_EQ(FolderNames(),
              (std::vector<std::string>{"PFace.zvg", "PIC_H01.PCX", "pic_h01.pcx", "pic_h02.pcx"}));
}

// A directory spelt like a portrait does not hide the portrait beside it.
TEST(MakeFace, APortraitBesideADirectoryOfItsNameIsFound) {
    ScratchDir dir;
    const Picture big = RandomPicture(70, 70, 81), small = RandomPicture(35, 35, 82);
    // A directory named like the first portrait in other capitals must be passed over in favour of
    // the file Pic_H01.pcx.
    fs::create_directory("PIC_H01.PCX");
    WriteFile("Pic_H01.pcx", EncodePcx(big));
    WriteFile("pic_h02.pcx", EncodePcx(small));
    BoxRecorder boxes;
    ZIMAGE image;
    ASSERT_TRUE(MakeFace(nullptr, image)) << boxes.Boxes().at(0).caption;
    EXPECT_EQ(ReadFile("PFace.zvg"), ExpectedPack(big, small));
}

// Temporary files an interrupted run of the job or of the portrait maker left are removed by
// the next run; names of any other form stay.
TEST(MakeFace, RemovesOnlyTheStaleTemporaryFilesOfItsOwnForm) {
    ScratchDir dir;
    WritePortraits(RandomPicture(70, 70, 76), RandomPicture(35, 35, 77));
    // Temporary names made by TempNameFor for the pack, under either spelling, and for the two
    // portraits are all to be removed.
    const std::string stale[] = {
        platform::TempNameFor("PFace.zvg", 1), platform::TempNameFor("PFACE.ZVG", 2),
        platform::TempNameFor("pic_h01.pcx", 3), platform::TempNameFor("pic_h02.pcx", 4)};
    // These are kept: suffixes not made by TempNameFor, and a temporary name for pic_h03.pcx, a
    // file the job does not use.
    const std::string kept[] = {"PFace.zvg.a1B2c3", "PFace.zvg.ZZZZZZ", "PFACE.ZVG.000000",
                                "pic_h01.pcx.a1B2c3", platform::TempNameFor("pic_h03.pcx", 5)};
    for (const std::string& name : stale)
        WriteFile(name, Bytes(10, 0));
    for (const std::string& name : kept)
        WriteFile(name, Bytes(10, 0));
    // A directory with a temporary name must not be removed.
    fs::create_directory(platform::TempNameFor("PFace.zvg", 6));
    BoxRecorder boxes;
    ZIMAGE image;
    ASSERT_TRUE(MakeFace(nullptr, image));
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_TRUE(fs::is_directory(platform::TempNameFor("PFace.zvg", 6)));
    EXPECT_EQ(ReadFile("PFace.zvg").size(), 7713u);
}

#endif

#ifndef _WIN32
// Lowers the largest file this process may write, as a full disk would; writes past it fail
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ is ignored first, so a write past the limit fails with EFBIG instead of ending
        // the process. The old handler and limit are saved for the destructor.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit changes; the hard limit stays as it was, so the destructor can raise
        // the soft limit back.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST(MakeFace, AFailedWriteKeepsTheEarlierPackAndLeavesNoTemporaryFile) {
    // A limit of 0 fails at the first byte, and 7712 is one byte short of the 7713-byte pack, so
    // only the last write fails.
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{4096}, rlim_t{7712}}) {
        SCOPED_TRACE(limit);
        ScratchDir dir;
        WritePortraits(RandomPicture(70, 70, 51), RandomPicture(35, 35, 52));
        const Bytes earlier(300, 0x3E);
        WriteFile("PFace.zvg", earlier);
        BoxRecorder boxes;
        ZIMAGE image;
        std::string message;
        {
            // The cap lives only in this block, so it is lifted before the pack is read back and
            // the folder is listed.
            FileSizeLimit cap(limit);
            try {
                MakeFace(nullptr, image);
            } catch (const platform::Exception& e) {
                message = e.Message();
            }
        }
        // The failed write surfaces as a platform::Exception with this message, and no box is
        // shown.
        EXPECT_EQ(message, "Stream write error");
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(ReadFile("PFace.zvg"), earlier);
        EXPECT_TRUE(StrayFiles().empty());
    }
}

#endif

// Decodes a pack's frame back to a W x H picture through DecodeSprite at pitch 640.
Bytes DrawFrame(const FacePackFrame& frame) {
    // Decodes onto a zeroed surface of h rows with a pitch of 640 bytes and keeps the first w
    // bytes of each row, undoing the pack's row gaps.
    const int w = frame.head.width, h = frame.head.height;
    Bytes surface(static_cast<std::size_t>(640 * h), 0);
    EXPECT_TRUE(DecodeSprite(frame.head, frame.stream.data(), frame.stream.size(), surface.data(),
                             surface.size(), 640));
    Bytes picture;
    for (int y = 0; y < h; ++y)
        picture.insert(picture.end(), surface.begin() + y * 640, surface.begin() + y * 640 + w);
    return picture;
}

TEST(MakeFace, PortraitsWrittenByImageMagickAndNetpbm) {
    // Needs ffmpeg, netpbm's ppmtopcx and ImageMagick's convert at /usr/bin; the test is skipped
    // otherwise.
    if (!HaveProgram("ffmpeg") || !HaveProgram("ppmtopcx") || !fs::exists("/usr/bin/convert"))
        GTEST_SKIP()
            << "needs ffmpeg, netpbm and ImageMagick (scripts/install-deps.sh installs them)";
    ScratchDir dir;
    ASSERT_EQ(testing_support::Run(
                  "/usr/bin/convert -seed 3 -size 70x70 plasma:fractal -colors 180 -type palette "
                  "-depth 8 pic_h01.pcx"),
              0);
    ASSERT_EQ(
        testing_support::Run("/usr/bin/convert -size 35x35 gradient:yellow-navy -swirl 120 ppm:- | "
                             "ppmquant 256 2>/dev/null | ppmtopcx -8bit > pic_h02.pcx 2>/dev/null"),
        0);
    BoxRecorder boxes;
    ZIMAGE image;
    ASSERT_TRUE(MakeFace(nullptr, image));
    const Bytes bytes = ReadFile("PFace.zvg");
    ASSERT_EQ(bytes.size(), 7713u);
    const auto pack = ReadFacePack(bytes.data(), bytes.size());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->records.size(), 2u);
    const char* names[] = {"pic_h01.pcx", "pic_h02.pcx"};
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(names[r]);
        const FacePackRecord& record = pack->records[static_cast<std::size_t>(r)];
        ASSERT_EQ(record.frames.size(), 1u);
        // The reference from ffmpeg holds the pixel indices, width * height bytes, followed by
        // 1024 bytes of palette at four bytes per entry.
        const Bytes reference = FfmpegPal8(names[r]);
        const std::size_t count =
            static_cast<std::size_t>(record.frames[0].head.width * record.frames[0].head.height);
        ASSERT_EQ(reference.size(), count + 1024);
        EXPECT_EQ(DrawFrame(record.frames[0]),
                  Bytes(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(count)));
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t* bgra = &reference[count + 4 * static_cast<std::size_t>(i)];
            // Palette entries are stored blue, green, red, then a fourth byte, so the channels are
            // passed to To565 in reverse order.
            ASSERT_EQ(record.palette[i], To565(bgra[2], bgra[1], bgra[0])) << "entry " << i;
        }
    }
}

} // namespace
