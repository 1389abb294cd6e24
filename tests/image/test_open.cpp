// How the loader, the probes and FileLength treat names that are no regular picture file, and
// files far larger than the picture they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/filelength.h"
#include "image/flc.h"
#include "image/zimage.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

using Pixels = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

Pixels Load(ZIMAGE& image, const char* name) {
    return Pixels(image.Load(name, nullptr, {}, nullptr), &std::free);
}

// Names that are not regular files answer as a missing file does, without blocking: a FIFO
// without a writer would hold a plain open for ever.
TEST(OpenPicture, EveryNameThatIsNoRegularFileIsRefusedWithItsReason) {
    ScratchDir dir;
    WriteFile("good.pcx", EncodePcx(RandomPicture(4, 3, 1)));
    fs::create_directory("folder.pcx");
    const bool fifo = !kWindowsBuild && testing_support::Run("mkfifo pipe.pcx") == 0;
    const struct {
        const char* name;
        LoadError error;
    } cases[] = {
        {"missing.pcx", LoadError::NotFound},      {"nofolder/missing.pcx", LoadError::NotFound},
        {"folder.pcx", LoadError::NotRegularFile}, {"pipe.pcx", LoadError::NotRegularFile},
        {"good.png", LoadError::UnknownType},      {"noextension", LoadError::UnknownType},
    };
    for (const auto& c : cases) {
        if (!fifo && std::string(c.name) == "pipe.pcx") continue;
        SCOPED_TRACE(c.name);
        ZIMAGE image;
        EXPECT_FALSE(Load(image, c.name));
        EXPECT_EQ(image.Report().error, c.error) << LoadErrorText(image.Report().error);
        EXPECT_TRUE(LoadErrorBeforeReading(image.Report().error));
        EXPECT_EQ(image.fp, nullptr);
        EXPECT_EQ(image.GetImageType(c.name), IMG_NONE);
        IMAGEINFO info;
        info.width = 77;
        image.GetImageInfo(c.name, &info);
        EXPECT_EQ(info.type, IMG_NONE);
        EXPECT_EQ(info.frames, 0);
        EXPECT_EQ(info.width, 77);
        EXPECT_EQ(FileLength(c.name), -1);
        EXPECT_FALSE(FlcPaletteHas64Levels(c.name));
    }
    // Each reason has its own text, for a command line to print.
    const LoadError reasons[] = {LoadError::CannotOpen,       LoadError::NotFound,
                                 LoadError::PermissionDenied, LoadError::NotRegularFile,
                                 LoadError::UnknownType,      LoadError::NoPicture};
    for (const LoadError a : reasons)
        for (const LoadError b : reasons)
            if (a != b) {
                EXPECT_STRNE(LoadErrorText(a), LoadErrorText(b));
            }
    ZIMAGE image;
    EXPECT_TRUE(Load(image, "good.pcx"));
    EXPECT_EQ(image.Report().error, LoadError::None);
}

TEST(OpenPicture, UnreadableFileIsPermissionDenied) {
    ScratchDir dir;
    WriteFile("locked.pcx", EncodePcx(RandomPicture(4, 3, 1)));
    fs::permissions("locked.pcx", fs::perms::none);
    if (std::ifstream("locked.pcx").is_open())
        GTEST_SKIP() << "this user reads files whatever their permissions (root)";
    ZIMAGE image;
    EXPECT_FALSE(Load(image, "locked.pcx"));
    EXPECT_EQ(image.Report().error, LoadError::PermissionDenied);
    EXPECT_EQ(FileLength("locked.pcx"), -1);
}

// FileLength keeps its 32-bit contract below 2 GiB; beyond, a distinct answer, and the exact
// size from FileSize64. The files are sparse: no disk space is used.
TEST(FileLength, LargeFilesAreToldApartFromMissingOnes) {
    SKIP_UNLESS_POSIX_TOOLS("sparse files");
    ScratchDir dir;
    const struct {
        std::uintmax_t size;
        std::int32_t length;
    } cases[] = {
        {0x7FFFFFFFu, 0x7FFFFFFF},
        {0x80000000u, kFileLengthTooLarge},
        {0x100000005u, kFileLengthTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        { std::ofstream("big.bin"); }
        fs::resize_file("big.bin", c.size);
        EXPECT_EQ(FileLength("big.bin"), c.length);
        EXPECT_EQ(FileSize64("big.bin"), static_cast<std::int64_t>(c.size));
    }
    EXPECT_EQ(FileSize64("missing.bin"), -1);
}

// A portrait padded to gigabytes (sparse) is read for what its picture can use: the body read
// stays within two bytes a pixel, and the picture is the same.
TEST(ReadPCX, PaddedFileReadsOnlyWhatThePictureCanUse) {
    SKIP_UNLESS_POSIX_TOOLS("sparse files");
    ScratchDir dir;
    const Picture p = RandomPicture(70, 70, 5);
    const Bytes good = EncodePcx(p);
    const Bytes block(good.end() - 769, good.end());
    for (const std::uintmax_t padding : {std::uintmax_t{1} << 20, std::uintmax_t{5} << 30}) {
        SCOPED_TRACE(padding);
        WriteFile("pad.pcx", Bytes(good.begin(), good.end() - 769));
        fs::resize_file("pad.pcx", fs::file_size("pad.pcx") + padding);
        {
            std::ofstream out("pad.pcx", std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size()));
        }
        // The reader on an open file, so that its working buffer can be seen afterwards.
        ZIMAGE image;
        image.fp = std::fopen("pad.pcx", "rb");
        ASSERT_NE(image.fp, nullptr);
        const Pixels pixels(image.ReadPCX(nullptr), &std::free);
        ASSERT_TRUE(pixels) << LoadErrorText(image.Report().error);
        EXPECT_LE(image.buffer.size(), 2u * 70 * 70);
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 70 * 70), p.pixels);
        EXPECT_EQ(Bytes(image.palette, image.palette + 768), p.palette);
    }
}

// The six-bit palette check walks chunk headers: a chunk that claims gigabytes (a sparse gap)
// is stepped over, not read, and the frame chunk behind it is still found.
TEST(FlcPalette, SixBitCheckStepsOverAHugeChunk) {
    SKIP_UNLESS_POSIX_TOOLS("sparse files");
    ScratchDir dir;
    const std::uint64_t gap = std::uint64_t{3} << 30;
    Bytes head(128, 0);
    head[4] = 0x12, head[5] = 0xAF, head[6] = 1, head[8] = 2, head[10] = 2, head[12] = 8,
    head[14] = 3;
    // A chunk of an unknown type whose size covers the gap (under 4 GiB: the size is 32 bits).
    const auto chunkSize = static_cast<std::uint32_t>(gap + 16);
    Bytes skipped = {static_cast<std::uint8_t>(chunkSize),
                     static_cast<std::uint8_t>(chunkSize >> 8),
                     static_cast<std::uint8_t>(chunkSize >> 16),
                     static_cast<std::uint8_t>(chunkSize >> 24),
                     0x34,
                     0x12};
    skipped.resize(16, 0);
    head.insert(head.end(), skipped.begin(), skipped.end());
    WriteFile("gap.flc", head);
    fs::resize_file("gap.flc", 128 + gap + 16);
    // A frame with one COLOR_64 chunk of one packet of one colour.
    const Bytes frame = {30, 0,  0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,  14, 0, 0, 0,    11,   0, 1, 0, 0, 1, 9, 9, 9, 0};
    {
        std::ofstream out("gap.flc", std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size()));
    }
    EXPECT_TRUE(FlcPaletteHas64Levels("gap.flc"));
}

} // namespace

// A reader called on its own answers for its own call: the error a refused file left is gone
// once a good file is read.
TEST(OpenPicture, EachReaderClearsTheErrorOfTheCallBefore) {
    ScratchDir dir;
    const Bytes pcx = EncodePcx(RandomPicture(4, 3, 2));
    // 2 x 1 true-colour, bottom row first.
    const Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
    const struct {
        const char* name;
        Bytes good;
        std::uint8_t* (ZIMAGE::*read)(std::uint8_t*);
    } cases[] = {
        {"pcx", pcx, &ZIMAGE::ReadPCX},
        {"tga", tga, &ZIMAGE::ReadTGA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("good.bin", c.good);
        WriteFile("cut.bin", Bytes(c.good.begin(), c.good.begin() + 20));
        ZIMAGE image;
        image.fp = std::fopen("cut.bin", "rb");
        ASSERT_NE(image.fp, nullptr);
        EXPECT_EQ((image.*c.read)(nullptr), nullptr);
        EXPECT_NE(image.Report().error, LoadError::None);
        // Opened before the other is closed, so that the stream is a new one to the reader.
        std::FILE* good = std::fopen("good.bin", "rb");
        ASSERT_NE(good, nullptr);
        std::fclose(image.fp);
        image.fp = good;
        const Pixels pixels((image.*c.read)(nullptr), &std::free);
        EXPECT_TRUE(pixels);
        EXPECT_EQ(image.Report().error, LoadError::None) << LoadErrorText(image.Report().error);
    }
}

// A caller may reopen the same stream on another file between reads; the reader bounds its reads
// by the file it reads now, not by the one it read before.
TEST(OpenPicture, AStreamReopenedOnAnotherFileIsReadAtItsOwnSize) {
    ScratchDir dir;
    WriteFile("small.pcx", EncodePcx(RandomPicture(4, 3, 2)));
    WriteFile("large.pcx", EncodePcx(RandomPicture(40, 30, 3)));
    ZIMAGE image;
    image.fp = std::fopen("small.pcx", "rb");
    ASSERT_NE(image.fp, nullptr);
    const Pixels first(image.ReadPCX(nullptr), &std::free);
    EXPECT_TRUE(first);
    image.fp = std::freopen("large.pcx", "rb", image.fp);
    ASSERT_NE(image.fp, nullptr);
    const Pixels second(image.ReadPCX(nullptr), &std::free);
    EXPECT_TRUE(second) << LoadErrorText(image.Report().error);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.Report().error, LoadError::None);
}

#if defined(__GLIBC__)

namespace {

// A stream over bytes in memory whose reads stop once `good` bytes have been handed over, with
// an error or as at the end of a file, while its size (seen by seeking to its end) is the
// whole: a disk that fails part-way, or a file cut while it is read.
struct FailingReads {
    const Bytes* bytes = nullptr;
    std::size_t position = 0;
    std::size_t good = 0;
    bool error = false;
};

ssize_t ReadFailing(void* cookie, char* out, std::size_t size) {
    auto& s = *static_cast<FailingReads*>(cookie);
    if (s.good == 0) {
        if (s.error) errno = EIO;
        return s.error ? -1 : 0;
    }
    const std::size_t n = std::min({size, s.good, s.bytes->size() - s.position});
    std::memcpy(out, s.bytes->data() + s.position, n);
    s.position += n;
    s.good -= n;
    return static_cast<ssize_t>(n);
}

int SeekFailing(void* cookie, off64_t* offset, int whence) {
    auto& s = *static_cast<FailingReads*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(s.position)
                                              : static_cast<off64_t>(s.bytes->size());
    if (base + *offset < 0) return -1;
    s.position = static_cast<std::size_t>(base + *offset);
    *offset = base + *offset;
    return 0;
}

Bytes PixelsOf(const std::uint8_t* p, int w, int h) {
    return Bytes(p, p + static_cast<std::size_t>(w) * h);
}

} // namespace

// A read that fails part-way through a PCX body is the end of the data: the readers refuse the
// file as cut short, never return the rest of the picture as index 0. Wherever the reads stop,
// the picture comes back whole or not at all.
TEST(OpenPicture, APcxWhoseReadsFailPartWayIsRefused) {
    const auto picture = RandomPicture(120, 90, 26);
    const struct {
        const char* name;
        Bytes file;
        bool tolerant;
    } cases[] = {
        {"exact", EncodePcx(picture), false},
        {"tolerant (version 3)", EncodePcx(picture, {.version = 3}), true},
    };
    for (const auto& c : cases) {
        Bytes whole;
        {
            ZIMAGE image;
            image.tolerant = c.tolerant;
            const Pixels pixels(
                image.LoadFromMemory(c.file.data(), c.file.size(), IMG_PCX, nullptr), &std::free);
            ASSERT_TRUE(pixels) << LoadErrorText(image.lastError);
            whole = PixelsOf(pixels.get(), picture.width, picture.height);
        }
        int refused = 0;
        for (const bool error : {true, false}) {
            for (std::size_t good = 0; good <= c.file.size(); good += 97) {
                SCOPED_TRACE(std::string(c.name) + (error ? ", error" : ", end") + " after " +
                             std::to_string(good) + " bytes");
                FailingReads reads{&c.file, 0, good, error};
                std::FILE* stream =
                    ::fopencookie(&reads, "rb", {ReadFailing, nullptr, SeekFailing, nullptr});
                ASSERT_NE(stream, nullptr);
                std::setvbuf(stream, nullptr, _IONBF, 0);
                ZIMAGE image;
                image.tolerant = c.tolerant;
                image.fp = stream;
                const Pixels pixels(image.ReadPCX(nullptr), &std::free);
                image.fp = nullptr;
                std::fclose(stream);
                if (!pixels) {
                    EXPECT_EQ(image.lastError, LoadError::Truncated)
                        << LoadErrorText(image.lastError);
                    ++refused;
                    continue;
                }
                EXPECT_EQ(image.lastWarning, LoadWarning::None)
                    << LoadWarningText(image.lastWarning);
                EXPECT_EQ(PixelsOf(pixels.get(), picture.width, picture.height), whole);
            }
        }
        // Most stops lie inside the body, which is most of the file.
        EXPECT_GT(refused, static_cast<int>(c.file.size() / 97));
    }
}

// A 1 x 1 PCX whose body holds no byte gives no picture in either reader: none of its pixels is
// in the file.
TEST(OpenPicture, APcxWithAnEmptyBodyIsRefused) {
    const auto dot = RandomPicture(1, 1, 5);
    const Bytes whole = EncodePcx(dot, {.bytesPerLine = 1});
    Bytes empty(whole.begin(), whole.begin() + 128);
    empty.insert(empty.end(), whole.end() - 769, whole.end());
    for (const bool tolerant : {false, true}) {
        SCOPED_TRACE(tolerant ? "tolerant" : "exact");
        ZIMAGE image;
        image.tolerant = tolerant;
        const Pixels pixels(image.LoadFromMemory(empty.data(), empty.size(), IMG_PCX, nullptr),
                            &std::free);
        EXPECT_FALSE(pixels);
        EXPECT_EQ(image.lastError, LoadError::Truncated) << LoadErrorText(image.lastError);
        const Pixels dotPixels(image.LoadFromMemory(whole.data(), whole.size(), IMG_PCX, nullptr),
                               &std::free);
        ASSERT_TRUE(dotPixels) << LoadErrorText(image.lastError);
        EXPECT_EQ(dotPixels.get()[0], dot.pixels[0]);
    }
}

#endif
