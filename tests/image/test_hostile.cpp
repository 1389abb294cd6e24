// Hostile files: every file in tests/hostile/ and every truncation of a valid file of each
// format must end in a clean refusal or a picture within its bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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
bool LoadAndWalk(const std::string& name, int maxFrames = 400) {
    ZIMAGE image;
    IMAGEINFO info;
    image.GetImageInfo(name.c_str(), &info);
    std::uint8_t* pixels = image.Load(name.c_str(), nullptr);
    if (!pixels) {
        EXPECT_EQ(image.fp, nullptr);
        EXPECT_TRUE(image.buffer.empty());
        return false;
    }
    // Uncompressed TGA is read at any depth, so up to 32 bytes a pixel.
    EXPECT_TRUE(imagelimits::PictureFits(image.width, image.height) && image.bpp > 0 &&
                image.bpp <= 255)
        << image.width << "x" << image.height << "x" << image.bpp;
    const std::size_t bytes = static_cast<std::size_t>(image.width) *
                              static_cast<std::size_t>(image.height) *
                              static_cast<std::size_t>((image.bpp + 7) / 8);
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum += pixels[i]; // ASan and memcheck watch these reads
    for (int frame = 1; frame < maxFrames && image.fp; ++frame) {
        std::uint8_t* next = image.type == IMG_FLC   ? image.ReadFLC(pixels)
                             : image.type == IMG_ANM ? image.ReadANM(pixels)
                                                     : nullptr;
        if (!next) break;
        EXPECT_EQ(next, pixels);
    }
    std::free(pixels);
    return sum != 0 || bytes != 0;
}

// stem followed by path's extension. Appended rather than built with operator+: GCC 12 at -O3
// reports a false -Wrestrict overlap inside `"x" + std::string`.
std::string WithExtensionOf(const char* stem, const fs::path& path) {
    std::string name = stem;
    name += path.extension().string();
    return name;
}

fs::path HostileDir() {
    return fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile";
}

TEST(Hostile, EveryRegressionFileEndsCleanly) {
    ScratchDir dir;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(HostileDir())) {
        if (!entry.is_regular_file() || entry.path().extension() == ".py") continue;
        SCOPED_TRACE(entry.path().string());
        // By a plain name: the loader reads the type from the text after the first dot.
        const std::string name = WithExtensionOf("h", entry.path());
        WriteFile(name, ReadFile(entry.path()));
        LoadAndWalk(name);
        ++files;
    }
    EXPECT_GT(files, 10);
}

TEST(Hostile, BombsAreRefusedWithoutAllocating) {
    ScratchDir dir;
    for (const char* bomb :
         {"pcx/tiny-claims-huge.pcx", "pcx/tiny-claims-8k.pcx", "pcx/bytesperline-huge.pcx",
          "tga/tiny-claims-huge.tga", "tga/rle-tiny-claims-huge.tga", "tga/cmap-tiny-claims-8k.tga",
          "tga/type0-tiny-claims-8k.tga", "flc/tiny-claims-huge.flc", "anm/tiny-claims-huge.anm"}) {
        SCOPED_TRACE(bomb);
        const fs::path path = HostileDir() / bomb;
        const std::string name = WithExtensionOf("b", path);
        WriteFile(name, ReadFile(path));
        ZIMAGE image;
#if defined(__GLIBC__)
        const auto before = mallinfo2();
#endif
        std::uint8_t* pixels = image.Load(name.c_str(), nullptr);
#if defined(__GLIBC__)
        const auto after = mallinfo2();
        // The file stream's own buffer is all a refusal may cost.
        EXPECT_LT(after.uordblks > before.uordblks ? after.uordblks - before.uordblks : 0,
                  64u * 1024);
        EXPECT_LT(after.hblkhd > before.hblkhd ? after.hblkhd - before.hblkhd : 0, 64u * 1024);
#endif
        EXPECT_EQ(pixels, nullptr);
        std::free(pixels);
    }
}

// Valid files of each format that the truncation test cuts at every offset.
std::vector<std::pair<std::string, Bytes>> ValidFiles() {
    std::vector<std::pair<std::string, Bytes>> files;
    PcxOptions padded;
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
        ASSERT_TRUE(LoadAndWalk(name)) << "the uncut file must load";
        // Every offset of the first 4 KiB, where the headers and tables are; sparser after it.
        for (std::size_t cut = 0; cut < bytes.size(); cut += cut < 4096 ? 1 : 257) {
            WriteFile(name, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            LoadAndWalk(name, 50);
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
