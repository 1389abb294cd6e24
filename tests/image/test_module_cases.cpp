// The Python module's way with the readers, through the C++ API so that the sanitizer legs see
// it: hostile files from a path and from memory, exactly and tolerantly, every frame walked;
// and an animation read again from its start after another picture used the readers (how the
// module keeps two animations apart) gives the same frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mallocbuffer.h"
#include "image/zimage.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every frame the header counts (at most maxFrames), each as a hash of every byte the picture
// claims (so a sanitizer sees them all read); stops at a refusal.
std::vector<std::uint64_t> Walk(const std::string& path, const std::vector<std::uint8_t>* bytes,
                                bool tolerant, int maxFrames = 64) {
    ZIMAGE image;
    const LoadOptions options{tolerant};
    const std::int32_t type = ImageTypeOfPath(path.c_str());
    static const std::uint8_t kNothing = 0;
    MallocBytes pixels(bytes ? image.LoadFromMemory(bytes->empty() ? &kNothing : bytes->data(),
                                                    bytes->size(), type, nullptr, options, nullptr)
                             : image.LoadFile(path.c_str(), nullptr, options, nullptr));
    std::vector<std::uint64_t> frames;
    if (!pixels) return frames;
    const std::size_t size = static_cast<std::size_t>(image.width) *
                             static_cast<std::size_t>(image.height) *
                             static_cast<std::size_t>((image.bpp + 7) / 8);
    const int count = image.type == IMG_FLC || image.type == IMG_ANM
                          ? std::min<int>(std::max<std::uint32_t>(image.frames, 1), maxFrames)
                          : 1;
    for (int n = 0; n < count; ++n) {
        if (n > 0 &&
            !(image.type == IMG_FLC ? image.ReadFLC(pixels.get()) : image.ReadANM(pixels.get())))
            break;
        // The bombs' 256 MiB pictures: their ends only (the hostile tests read them whole).
        constexpr std::size_t kWholeUpTo = std::size_t{4} << 20;
        std::uint64_t hash = 1469598103934665603u;
        for (std::size_t i = 0; i < size; i = (size > kWholeUpTo && i == 0) ? size - 1 : i + 1)
            hash = (hash ^ pixels.get()[i]) * 1099511628211u;
        frames.push_back(hash);
    }
    return frames;
}

std::vector<std::string> HostileFiles() {
    std::vector<std::string> files;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile"))
        if (entry.is_regular_file() && entry.path().extension() != ".py")
            files.push_back(entry.path().string());
    return files;
}

TEST(ModuleCases, HostileFilesFromPathAndMemoryReadAlike) {
    const std::vector<std::string> files = HostileFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        const std::vector<std::uint8_t> bytes = FileBytes(path);
        for (const bool tolerant : {false, true}) {
            SCOPED_TRACE(path + (tolerant ? " tolerant" : " exact"));
            EXPECT_EQ(Walk(path, &bytes, tolerant), Walk(path, nullptr, tolerant));
        }
    }
}

TEST(ModuleCases, AnAnimationReadAgainAfterAnotherGivesTheSameFrames) {
    const fs::path valid = fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile" / "valid";
    const std::vector<std::string> animations = {(valid / "two-pages.anm").string(),
                                                 (valid / "three-frames.flc").string(),
                                                 (valid / "three-frames.fli").string()};
    for (const std::string& path : animations) {
        SCOPED_TRACE(path);
        const auto first = Walk(path, nullptr, false);
        ASSERT_GE(first.size(), 2u);
        for (const std::string& other : animations)
            Walk(other, nullptr, true); // the readers' file-level state is now another's
        EXPECT_EQ(Walk(path, nullptr, false), first);
    }
}

} // namespace
