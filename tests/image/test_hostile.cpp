// Hostile files: every file in tests/hostile/ and every truncation of a valid file of each
// format must end in a clean refusal or a picture within its bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "image/limits.h"
#include "image/zimage.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Loads name and walks up to maxFrames frames; every pixel the object claims must be readable.
// Returns true when a picture came back.
bool LoadAndWalk(const std::string& name, int maxFrames = 400, bool tolerant = false) {
    ZIMAGE image;
    IMAGEINFO info;
    // GetImageInfo runs first on the same input, so it too reads every hostile file. Its result is
    // not checked.
    image.GetImageInfo(name.c_str(), &info);
    std::uint8_t* pixels = image.Load(name.c_str(), nullptr, LoadOptions{tolerant}, nullptr);
    // On refusal, Load must leave no open file and no pixel buffer behind.
    if (!pixels) {
        EXPECT_EQ(image.fp, nullptr);
        EXPECT_TRUE(image.buffer.empty());
        return false;
    }
    // Uncompressed TGA is read at any depth, so up to 32 bytes a pixel; a TGA may have a side
    // or a depth of 0.
    EXPECT_TRUE(image.width >= 0 && image.height >= 0 &&
                static_cast<std::uint64_t>(image.width) *
                        static_cast<std::uint64_t>(image.height) <=
                    imagelimits::kMaxPixels &&
                image.bpp >= 0 && image.bpp <= 255)
        << image.width << "x" << image.height << "x" << image.bpp;
    // (bpp + 7) / 8 rounds up to whole bytes. For example, 4 x 4 at depth 33 gives 16 * 5 = 80
    // bytes, and depth 0 gives 0 bytes.
    const std::size_t bytes = static_cast<std::size_t>(image.width) *
                              static_cast<std::size_t>(image.height) *
                              static_cast<std::size_t>((image.bpp + 7) / 8);
    // sum feeds only the return value, which keeps the compiler from dropping these reads.
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum += pixels[i]; // ASan and memcheck watch these reads
    // Frame 1 is the one Load returned. Only FLC and ANM types walk further, and only while the
    // loader keeps fp open.
    for (int frame = 1; frame < maxFrames && image.fp; ++frame) {
        std::uint8_t* next = image.type == IMG_FLC   ? image.ReadFLC(pixels)
                             : image.type == IMG_ANM ? image.ReadANM(pixels)
                                                     : nullptr;
        if (!next) break;
        // Each later frame must be decoded into the same buffer Load returned.
        EXPECT_EQ(next, pixels);
    }
    std::free(pixels);
    // A picture of zero bytes returns false, the same as a refusal.
    return sum != 0 || bytes != 0;
}

// stem followed by path's extension. Appended rather than built with operator+: GCC 12 at -O3
// reports a false -Wrestrict overlap inside `"x" + std::string`.
std::string WithExtensionOf(const char* stem, const fs::path& path) {
    std::string name = stem;
    // extension() keeps only the part from the last dot, so stem "h" and pcx/empty.pcx give
    // "h.pcx".
    name += path.extension().string();
    return name;
}

fs::path HostileDir() {
    // Built from POMARO_SOURCE_DIR rather than the working directory, which the tests move into a
    // scratch directory.
    return fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile";
}

// Each file is copied into scratch under a short name and loaded twice, strict and then tolerant.
// Only the checks inside LoadAndWalk, and any memory checker running the test, judge the result.
TEST(Hostile, EveryRegressionFileEndsCleanly) {
    ScratchDir dir;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(HostileDir())) {
        // The .py files in the directory are skipped and never loaded.
        if (!entry.is_regular_file() || entry.path().extension() == ".py") continue;
        SCOPED_TRACE(entry.path().string());
        // By a plain name: the loader reads the type from the text after the first dot.
        const std::string name = WithExtensionOf("h", entry.path());
        WriteFile(name, ReadFile(entry.path()));
        LoadAndWalk(name);
        LoadAndWalk(name, 400, true);
        ++files;
    }
    // More than 10 files guards against a missing or empty directory passing with nothing checked.
    EXPECT_GT(files, 10);
}

TEST(Hostile, BombsAreRefusedWithoutAllocating) {
    ScratchDir dir;
    for (const char* bomb :
         {"pcx/tiny-claims-huge.pcx", "pcx/tiny-claims-8k.pcx", "pcx/bytesperline-huge.pcx",
          "tga/tiny-claims-huge.tga", "tga/rle-tiny-claims-huge.tga", "flc/tiny-claims-huge.flc",
          "anm/tiny-claims-huge.anm"}) {
        SCOPED_TRACE(bomb);
        const fs::path path = HostileDir() / bomb;
        const std::string name = WithExtensionOf("b", path);
        WriteFile(name, ReadFile(path));
        ZIMAGE image;
#if defined(__GLIBC__)
        // In glibc, uordblks counts heap bytes in use and hblkhd counts bytes in mmapped blocks,
        // where large allocations go. Both are compared around the load.
        const auto before = mallinfo2();
#endif
        std::uint8_t* pixels = image.Load(name.c_str(), nullptr, {}, nullptr);
#if defined(__GLIBC__)
        const auto after = mallinfo2();
        // The file stream's own buffer is all a refusal may cost.
        EXPECT_LT(after.uordblks > before.uordblks ? after.uordblks - before.uordblks : 0,
                  64u * 1024);
        EXPECT_LT(after.hblkhd > before.hblkhd ? after.hblkhd - before.hblkhd : 0, 64u * 1024);
#endif
        EXPECT_EQ(pixels, nullptr);
        // std::free on a null pointer does nothing.
        std::free(pixels);
    }
}

// What each file in tests/hostile gives: refused with which reason, or the first picture's size,
// depth and warning, how many frames a walk gets and why it ends. A change of outcome is a change
// to look at, not a side effect.
struct Outcome {
    const char* file;
    // What Report() gives after Load. With None, the fields below describe the picture that came
    // back.
    LoadError error;
    int width = 0, height = 0, bpp = 0;
    LoadWarning warning = LoadWarning::None;
    // Frame 1 from Load plus each successful read call after it, capped at 400.
    int frames = 0;
    LoadError end = LoadError::None; // why the walk ended; None: the loader closed the file
    bool tolerant = false;           // read as render reads, not as the game does
};

// Every file in tests/hostile must appear here. A file may appear twice, once strict and once with
// tolerant set, when both readings are pinned.
const Outcome kOutcomes[] = {
    {"anm/cut-in-table.anm", LoadError::Truncated},
    {"anm/dump-past-record.anm", LoadError::None, 16, 8, 8, LoadWarning::NoStopCode, 2,
     LoadError::NoMoreFrames},
    {"anm/illegal-record.anm", LoadError::Malformed},
    {"anm/negative-size.anm", LoadError::Malformed},
    {"anm/no-page-for-next-record.anm", LoadError::None, 16, 8, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    {"anm/no-page-for-record-0.anm", LoadError::Malformed},
    {"anm/no-stop-code.anm", LoadError::None, 16, 8, 8, LoadWarning::NoStopCode, 2,
     LoadError::NoMoreFrames},
    {"anm/record-count-huge.anm", LoadError::Malformed},
    {"anm/record-count-negative.anm", LoadError::Malformed},
    {"anm/record-larger-than-page.anm", LoadError::Truncated},
    {"anm/run-past-picture.anm", LoadError::None, 16, 8, 8, LoadWarning::ClippedAtEdge, 2,
     LoadError::NoMoreFrames},
    {"anm/short-dump-past-record.anm", LoadError::None, 16, 8, 8, LoadWarning::NoStopCode, 2,
     LoadError::NoMoreFrames},
    {"anm/skip-past-picture.anm", LoadError::None, 16, 8, 8, LoadWarning::ClippedAtEdge, 2,
     LoadError::NoMoreFrames},
    {"anm/table-past-file.anm", LoadError::None, 16, 8, 8, LoadWarning::None, 2,
     LoadError::Truncated},
    {"anm/tiny-claims-huge.anm", LoadError::OverLimit},
    {"flc/chunk-past-file.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    {"flc/chunk-size-below-header.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    {"flc/chunk-size-zero.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    {"flc/header-cut.flc", LoadError::Truncated},
    {"flc/prefix-past-file.flc", LoadError::Truncated},
    {"flc/ss2-run-past-row.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    {"flc/ss2-skip-past-height.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    // A sub-chunk that runs past its frame chunk, which the file holds whole: a wrong size.
    {"flc/sub-past-file.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 1, LoadError::Malformed},
    {"flc/sub-past-parent.flc", LoadError::Malformed},
    {"flc/sub-size-below-header.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 1,
     LoadError::Malformed},
    {"flc/sub-size-zero.flc", LoadError::Malformed},
    {"flc/tiny-claims-huge.flc", LoadError::OverLimit},
    {"fli/brun-literal-over.fli", LoadError::None, 8, 6, 8, LoadWarning::ClippedAtEdge, 1,
     LoadError::NoMoreFrames},
    {"fli/brun-rows-end-early.fli", LoadError::None, 8, 6, 8, LoadWarning::BodyEndedEarly, 1,
     LoadError::NoMoreFrames},
    {"fli/brun-runs-over.fli", LoadError::None, 8, 6, 8, LoadWarning::ClippedAtEdge, 1,
     LoadError::NoMoreFrames},
    {"fli/copy-shorter-than-picture.fli", LoadError::Truncated},
    {"fli/depth-16.fli", LoadError::Unsupported},
    {"fli/lc-first-line-past-height.fli", LoadError::None, 8, 6, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    {"fli/lc-lines-past-height.fli", LoadError::None, 8, 6, 8, LoadWarning::None, 2,
     LoadError::NoMoreFrames},
    {"fli/palette-count-past-data.fli", LoadError::None, 8, 6, 8, LoadWarning::PacketCut, 1,
     LoadError::NoMoreFrames},
    {"fli/palette-past-255.fli", LoadError::None, 8, 6, 8, LoadWarning::None, 1,
     LoadError::NoMoreFrames},
    {"fli/tall-data-ends-early.fli", LoadError::None, 320, 65535, 8, LoadWarning::BodyEndedEarly, 1,
     LoadError::None},
    {"pcx/bytesperline-below-width.pcx", LoadError::None, 8, 8, 8, LoadWarning::None, 1,
     LoadError::None},
    {"pcx/bytesperline-huge.pcx", LoadError::Truncated},
    {"pcx/bytesperline-odd.pcx", LoadError::None, 8, 8, 8, LoadWarning::None, 1, LoadError::None},
    {"pcx/empty.pcx", LoadError::Truncated},
    {"pcx/header-only.pcx", LoadError::Truncated},
    {"pcx/negative-height.pcx", LoadError::Malformed},
    {"pcx/one-plane-of-40-bits.pcx", LoadError::Unsupported},
    {"pcx/one-plane-of-40-bits.pcx", LoadError::Unsupported, 0, 0, 0, LoadWarning::None, 0,
     LoadError::None, true},
    {"pcx/palette-only.pcx", LoadError::Truncated},
    {"pcx/rle-into-palette.pcx", LoadError::None, 8, 8, 8, LoadWarning::BodyEndedEarly, 1,
     LoadError::None},
    {"pcx/run-after-literals-at-picture-end.pcx", LoadError::None, 80, 1, 8, LoadWarning::None, 1,
     LoadError::None},
    {"pcx/run-count-zero.pcx", LoadError::None, 8, 8, 8, LoadWarning::BodyEndedEarly, 1,
     LoadError::None},
    {"pcx/run-past-picture.pcx", LoadError::None, 8, 8, 8, LoadWarning::ClippedAtEdge, 1,
     LoadError::None},
    {"pcx/tiny-claims-8k.pcx", LoadError::Truncated},
    {"pcx/tiny-claims-huge.pcx", LoadError::OverLimit},
    {"pcx/xmax-below-xmin.pcx", LoadError::Malformed},
    {"pcx/zero-length-runs.pcx", LoadError::None, 8, 8, 8, LoadWarning::None, 1, LoadError::None},
    {"tga/cmap-huge.tga", LoadError::None, 3, 3, 8, LoadWarning::None, 1, LoadError::None},
    {"tga/cmap-odd-length.tga", LoadError::None, 3, 3, 8, LoadWarning::None, 1, LoadError::None},
    {"tga/cmap-tiny-claims-8k.tga", LoadError::None, 8192, 8192, 32, LoadWarning::None, 1,
     LoadError::None},
    {"tga/cut-inside-packet.tga", LoadError::Truncated},
    {"tga/cut-inside-raw.tga", LoadError::Truncated},
    {"tga/depth-0.tga", LoadError::None, 4, 4, 0, LoadWarning::None, 1, LoadError::None},
    {"tga/depth-1.tga", LoadError::None, 4, 4, 1, LoadWarning::None, 1, LoadError::None},
    {"tga/depth-255.tga", LoadError::Truncated},
    {"tga/depth-33.tga", LoadError::None, 4, 4, 33, LoadWarning::None, 1, LoadError::None},
    {"tga/depth-64.tga", LoadError::None, 4, 4, 64, LoadWarning::None, 1, LoadError::None},
    {"tga/depth-7.tga", LoadError::None, 4, 4, 7, LoadWarning::None, 1, LoadError::None},
    {"tga/depth-8.tga", LoadError::None, 4, 4, 8, LoadWarning::None, 1, LoadError::None},
    {"tga/header-cut.tga", LoadError::Truncated},
    {"tga/id-past-end.tga", LoadError::Truncated},
    {"tga/raw-past-picture.tga", LoadError::None, 4, 4, 24, LoadWarning::ClippedAtEdge, 1,
     LoadError::None},
    {"tga/rle-depth-0.tga", LoadError::None, 4, 4, 0, LoadWarning::None, 1, LoadError::None},
    {"tga/rle-depth-1.tga", LoadError::None, 4, 4, 1, LoadWarning::None, 1, LoadError::None},
    {"tga/rle-depth-255.tga", LoadError::None, 4, 4, 255, LoadWarning::None, 1, LoadError::None},
    {"tga/rle-depth-33.tga", LoadError::None, 4, 4, 33, LoadWarning::None, 1, LoadError::None},
    {"tga/rle-depth-64.tga", LoadError::None, 4, 4, 64, LoadWarning::None, 1, LoadError::None},
    {"tga/rle-depth-7.tga", LoadError::None, 4, 4, 7, LoadWarning::None, 1, LoadError::None},
    {"tga/rle-depth-8.tga", LoadError::None, 4, 4, 8, LoadWarning::None, 1, LoadError::None},
    {"tga/rle-tiny-claims-huge.tga", LoadError::OverLimit},
    {"tga/run-past-picture.tga", LoadError::None, 4, 4, 24, LoadWarning::ClippedAtEdge, 1,
     LoadError::None},
    {"tga/tiny-claims-huge.tga", LoadError::OverLimit},
    {"tga/type0-tiny-claims-8k.tga", LoadError::None, 8192, 8192, 32, LoadWarning::None, 1,
     LoadError::None},
    {"tga/rtl-depth-255.tga", LoadError::None, 4, 2, 255, LoadWarning::None, 1, LoadError::None},
    {"tga/rtl-depth-255.tga", LoadError::None, 4, 2, 255, LoadWarning::None, 1, LoadError::None,
     true},
    {"tga/rtl-depth-33.tga", LoadError::None, 4, 2, 33, LoadWarning::None, 1, LoadError::None},
    {"tga/rtl-depth-33.tga", LoadError::None, 4, 2, 33, LoadWarning::None, 1, LoadError::None,
     true},
    {"tga/zero-height.tga", LoadError::None, 5, 0, 24, LoadWarning::None, 1, LoadError::None},
    {"tga/zero-width.tga", LoadError::None, 0, 5, 24, LoadWarning::None, 1, LoadError::None},
    {"valid/rle24.tga", LoadError::None, 8, 6, 24, LoadWarning::None, 1, LoadError::None},
    {"valid/three-frames.flc", LoadError::None, 8, 6, 8, LoadWarning::None, 3,
     LoadError::NoMoreFrames},
    {"valid/three-frames.fli", LoadError::None, 8, 6, 8, LoadWarning::None, 3,
     LoadError::NoMoreFrames},
    {"valid/two-pages.anm", LoadError::None, 8, 6, 8, LoadWarning::None, 3,
     LoadError::NoMoreFrames},
};

// First checks that the table covers the directory. Then it loads each entry, compares the refusal
// reason or the picture's size, depth and warning, and walks the frames to count them and record
// why the walk stopped.
TEST(Hostile, EveryFileHasItsExpectedOutcome) {
    ScratchDir dir;
    std::set<std::string> listed;
    for (const Outcome& o : kOutcomes)
        listed.insert(o.file);
    for (const auto& entry : fs::recursive_directory_iterator(HostileDir())) {
        if (!entry.is_regular_file() || entry.path().extension() == ".py") continue;
        // generic_string uses forward slashes, so the keys match on every platform.
        const std::string file = fs::relative(entry.path(), HostileDir()).generic_string();
        EXPECT_TRUE(listed.count(file)) << file << " has no expected outcome";
    }
    for (const Outcome& o : kOutcomes) {
        SCOPED_TRACE(std::string(o.file) + (o.tolerant ? ", tolerant" : ""));
        const fs::path path = HostileDir() / o.file;
        ASSERT_TRUE(fs::exists(path));
        const std::string name = WithExtensionOf("h", path);
        WriteFile(name, ReadFile(path));
        ZIMAGE image;
        std::uint8_t* pixels = image.Load(name.c_str(), nullptr, LoadOptions{o.tolerant}, nullptr);
        // The error is checked even when a picture came back. The table expects None in that case.
        EXPECT_EQ(image.Report().error, o.error) << LoadErrorText(image.Report().error);
        if (!pixels) continue;
        EXPECT_EQ(image.width, o.width);
        EXPECT_EQ(image.height, o.height);
        EXPECT_EQ(image.bpp, o.bpp);
        EXPECT_EQ(image.Report().warning, o.warning) << LoadWarningText(image.Report().warning);
        int frames = 1;
        LoadError end = LoadError::None;
        // Stops when the loader closes fp or at 400 frames. end keeps the Report() error from the
        // read that returned null, and stays None when fp was closed.
        while (image.fp && frames < 400) {
            std::uint8_t* next =
                image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels);
            if (!next) {
                end = image.Report().error;
                break;
            }
            ++frames;
        }
        EXPECT_EQ(frames, o.frames);
        EXPECT_EQ(end, o.end) << LoadErrorText(end);
        std::free(pixels);
    }
}

// Valid files of each format that the truncation test cuts at every offset.
std::vector<std::pair<std::string, Bytes>> ValidFiles() {
    std::vector<std::pair<std::string, Bytes>> files;
    PcxOptions padded;
    // 20 bytes per line for a 19-pixel-wide picture gives each row one padding byte.
    padded.bytesPerLine = 20;
    files.emplace_back("v.pcx", EncodePcx(RandomPicture(19, 13, 77), padded));
    for (const auto& e : fs::directory_iterator(HostileDir() / "valid"))
        files.emplace_back(WithExtensionOf("v", e.path()), ReadFile(e.path()));
    return files;
}

TEST(Hostile, TruncationAtEveryOffset) {
    ScratchDir dir;
    for (const auto& [name, bytes] : ValidFiles()) {
        SCOPED_TRACE(name);
        WriteFile(name, bytes);
        // The uncut file must return a picture, so a loader that refused everything could not pass
        // the cut loop.
        ASSERT_TRUE(LoadAndWalk(name)) << "the uncut file must load";
        // Every offset of the first 4 KiB, where the headers and tables are; sparser after it.
        for (std::size_t cut = 0; cut < bytes.size(); cut += cut < 4096 ? 1 : 257) {
            WriteFile(name, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            // A cap of 50 frames bounds the time spent on each cut.
            LoadAndWalk(name, 50);
            // Stops the whole test once any fatal failure is recorded, instead of repeating it for
            // every later cut.
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
