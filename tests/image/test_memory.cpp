// LoadFromMemory against Load: the same bytes in memory and in a file must give the same
// frames, palettes and refusals, for real files, damaged files and every cut of valid ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/zimage.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Frame {
    bool ok = false;
    LoadError error = LoadError::None;
    std::int32_t width = 0, height = 0, bpp = 0;
    std::uint32_t frames = 0, paletteChanged = 0;
    Bytes pixels, palette;

    bool operator==(const Frame&) const = default;
};

// The first picture and the frames after it, as far as the readers give them.
std::vector<Frame> Walk(ZIMAGE& image, std::uint8_t* first, std::size_t maxFrames) {
    std::vector<Frame> walk;
    std::uint8_t* pixels = first;
    for (std::uint8_t* result = first; walk.size() < maxFrames;) {
        Frame f;
        f.ok = result != nullptr;
        f.error = image.Report().error;
        f.width = image.width;
        f.height = image.height;
        f.bpp = image.bpp;
        f.frames = image.frames;
        f.paletteChanged = image.paletteChanged;
        if (result) {
            const std::size_t size = static_cast<std::size_t>(image.width) * image.height *
                                     static_cast<std::size_t>((image.bpp + 7) / 8);
            f.pixels.assign(result, result + size);
        }
        f.palette.assign(image.palette, image.palette + sizeof image.palette);
        walk.push_back(std::move(f));
        if (image.type != IMG_FLC && image.type != IMG_ANM) break;
        // After the first refusal one more call, which must find the animation ended.
        if (!result && (walk.size() < 2 || !walk[walk.size() - 2].ok)) break;
        result = image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels);
    }
    std::free(pixels);
    return walk;
}

// Compares both paths on one file's bytes; the type comes from the extension.
void ExpectSameAsFile(const std::string& extension, const Bytes& bytes,
                      std::size_t maxFrames = 400) {
    const std::string name = "m" + extension;
    WriteFile(name, bytes);
    ZIMAGE fromFile;
    const std::int32_t type = fromFile.GetImageType(name.c_str());
    ASSERT_NE(type, IMG_NONE) << extension;
    const std::vector<Frame> expected =
        Walk(fromFile, fromFile.Load(name.c_str(), nullptr, {}, nullptr), maxFrames);

    // A copy of exactly the file's size, so that a read past its end is caught by the
    // sanitizers.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    ZIMAGE fromMemory;
    const std::vector<Frame> actual = Walk(
        fromMemory, fromMemory.LoadFromMemory(copy.get(), bytes.size(), type, nullptr, {}, nullptr),
        maxFrames);
    EXPECT_EQ(fromMemory.fp, nullptr);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(actual[i] == expected[i])
            << "frame " << i << ": ok " << actual[i].ok << "/" << expected[i].ok << ", error "
            << LoadErrorText(actual[i].error) << "/" << LoadErrorText(expected[i].error);
}

// The pictures under a folder, by extension in any letter case.
std::vector<fs::path> PicturesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    if (folder.empty() || !fs::is_directory(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e.is_regular_file() &&
            (ext == ".pcx" || ext == ".tga" || ext == ".fli" || ext == ".flc" || ext == ".anm"))
            files.push_back(e.path());
    }
    return files;
}

TEST(LoadFromMemory, GivesWhatLoadGivesForEveryHostileAndRealFile) {
    ScratchDir dir;
    std::vector<fs::path> files = PicturesUnder(fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile");
    for (const fs::path& p : PicturesUnder(CorpusDir()))
        files.push_back(p);
    int compared = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        ExpectSameAsFile(path.extension().string(), ReadFile(path));
        ++compared;
    }
    EXPECT_GT(compared, 70);
}

TEST(LoadFromMemory, GivesWhatLoadGivesForEveryCutOfAValidFile) {
    ScratchDir dir;
    for (const auto& e :
         fs::directory_iterator(fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile" / "valid")) {
        SCOPED_TRACE(e.path().string());
        const Bytes bytes = ReadFile(e.path());
        for (std::size_t cut = 0; cut < bytes.size(); cut += cut < 1024 ? 7 : 509) {
            ExpectSameAsFile(e.path().extension().string(),
                             Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                             20);
            if (HasFatalFailure()) return;
        }
    }
}

// A TGA of random run and raw packets (the body well over the reader's 64 KiB pieces, so that
// packets are cut by the pieces' ends), or raw rows bottom up.
Bytes LargeTga(bool runLength, std::uint16_t width, std::uint16_t height, std::uint8_t depth) {
    const std::size_t pixelSize = depth / 8;
    Bytes body;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    std::size_t pixels = std::size_t{width} * height;
    while (pixels > 0) {
        const std::size_t count = std::min<std::size_t>(pixels, 1 + next() % 128);
        const bool run = runLength && next() % 2;
        if (runLength) body.push_back(static_cast<std::uint8_t>((run ? 0x80 : 0) | (count - 1)));
        for (std::size_t i = 0; i < (run ? pixelSize : count * pixelSize); ++i)
            body.push_back(static_cast<std::uint8_t>(next()));
        pixels -= count;
    }
    return EncodeTga(tgawriter::Layout(runLength ? 10 : 2, depth, width, height, 0), body);
}

TEST(LoadFromMemory, GivesWhatLoadGivesForPicturesReadInPieces) {
    ScratchDir dir;
    const struct {
        bool runLength;
        std::uint16_t width, height;
        std::uint8_t depth;
    } cases[] = {{true, 401, 377, 24},
                 {true, 399, 311, 32},
                 {true, 533, 301, 16},
                 {false, 301, 257, 24},
                 {false, 23000, 5, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.depth) + (c.runLength ? " rle" : " raw"));
        const Bytes file = LargeTga(c.runLength, c.width, c.height, c.depth);
        ASSERT_GT(file.size(), 2u * 64 * 1024);
        ExpectSameAsFile(".tga", file);
        // Cut inside the second and the last piece.
        for (const std::size_t cut : {std::size_t{64 * 1024 + 77}, file.size() - 3})
            ExpectSameAsFile(".tga",
                             Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
}

TEST(LoadFromMemory, RefusesTypesItDoesNotRead) {
    const Bytes pcx = EncodePcx(RandomPicture(8, 8, 1));
    for (const std::int32_t type : {IMG_NONE, 2, 6, -1}) {
        ZIMAGE image;
        EXPECT_EQ(image.LoadFromMemory(pcx.data(), pcx.size(), type, nullptr, {}, nullptr), nullptr)
            << type;
        EXPECT_EQ(image.Report().error, LoadError::UnknownType);
    }
    ZIMAGE image;
    EXPECT_EQ(image.LoadFromMemory(nullptr, 0, IMG_PCX, nullptr, {}, nullptr), nullptr);
    EXPECT_EQ(image.Report().error, LoadError::Truncated);
    std::uint8_t* pixels =
        image.LoadFromMemory(pcx.data(), pcx.size(), IMG_PCX, nullptr, {}, nullptr);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(image.width, 8);
    std::free(pixels);
}

} // namespace
