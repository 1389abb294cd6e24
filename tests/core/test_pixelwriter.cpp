// The pixel writers and the unchecked short copies and fills they use: every length around the
// size classes, with guard bytes on both sides; clipping at the buffer's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/pixelwriter.h"
#include "core/shortcopy.h"

namespace {

constexpr std::size_t kGuard = 40;

TEST(ShortCopies, WriteExactlyTheRunForEveryLength) {
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> source(n + 1);
        std::iota(source.begin(), source.end(), std::uint8_t{1});
        std::vector<std::uint8_t> copied(n + 2 * kGuard, 0xEE), filled(copied);
        imageio::CopyShort(copied.data() + kGuard, source.data(), n);
        imageio::FillShort(filled.data() + kGuard, 0x5A, n);
        for (std::size_t i = 0; i < copied.size(); ++i) {
            const bool inside = i >= kGuard && i < kGuard + n;
            ASSERT_EQ(copied[i], inside ? source[i - kGuard] : 0xEE) << "at " << i;
            ASSERT_EQ(filled[i], inside ? 0x5A : 0xEE) << "at " << i;
        }
    }
}

template <std::size_t kSize> void ExpectPixelsFilled() {
    const std::uint8_t pixel[4] = {0x11, 0x22, 0x33, 0x44};
    for (std::size_t count = 0; count <= 40; ++count) {
        SCOPED_TRACE(std::to_string(kSize) + " bytes x " + std::to_string(count));
        std::vector<std::uint8_t> out(count * kSize + 2 * kGuard, 0xEE);
        imageio::FillPixels<kSize>(out.data() + kGuard, pixel, count);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool inside = i >= kGuard && i < kGuard + count * kSize;
            ASSERT_EQ(out[i], inside ? pixel[(i - kGuard) % kSize] : 0xEE) << "at " << i;
        }
    }
}

TEST(ShortCopies, FillWholePixelsOfEverySize) {
    ExpectPixelsFilled<1>();
    ExpectPixelsFilled<2>();
    ExpectPixelsFilled<3>();
    ExpectPixelsFilled<4>();
}

TEST(RowWriter, PutsRowsBottomUpAndClipsAtThePicturesEnd) {
    // 3 rows of 2 pixels of 3 bytes; runs cross row ends.
    std::vector<std::uint8_t> pixels(18 + kGuard, 0xEE);
    imageio::RowWriter out(pixels.data(), 6, 3, true);
    const std::uint8_t a[3] = {1, 2, 3}, raw[6] = {7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(out.Repeat<3>(a, 3)); // last row and the first pixel of the middle row
    EXPECT_TRUE(out.Copy(raw, 6));    // second pixel of the middle row, first of the top row
    EXPECT_EQ(out.Left(), 3u);
    EXPECT_FALSE(out.Clipped());
    EXPECT_FALSE(out.Repeat<3>(a, 2)); // one pixel fits
    EXPECT_TRUE(out.Full());
    EXPECT_TRUE(out.Clipped());
    EXPECT_FALSE(out.Copy(raw, 1));
    const std::vector<std::uint8_t> expected = {10, 11, 12, 1, 2, 3, 1, 2, 3,
                                                7,  8,  9,  1, 2, 3, 1, 2, 3};
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 18), expected);
    for (std::size_t i = 18; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], 0xEE);
}

// Each operation is cut at the buffer's end and says so; a seek past the end does not move.
TEST(PixelWriter, ClipsEveryOperationAtTheEnd) {
    std::vector<std::uint8_t> pixels(10 + kGuard, 0xEE);
    imageio::PixelWriter out(pixels.data(), 10);
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(out.Fill(9, 3));
    EXPECT_TRUE(out.Skip(1));
    EXPECT_TRUE(out.Copy(data, 4));
    EXPECT_EQ(out.Position(), 8u);
    EXPECT_EQ(out.Window().data, pixels.data() + 8);
    EXPECT_EQ(out.Window().size, 2u);
    EXPECT_FALSE(out.Copy(data, 3)); // two fit
    EXPECT_TRUE(out.Full());
    EXPECT_FALSE(out.Fill(7, 1));
    EXPECT_FALSE(out.Skip(1));
    EXPECT_TRUE(out.Skip(0));
    EXPECT_FALSE(out.Seek(11));
    EXPECT_EQ(out.Position(), 10u);
    EXPECT_TRUE(out.Seek(3));
    EXPECT_FALSE(out.Fill(6, 20)); // seven fit
    const std::vector<std::uint8_t> expected = {9, 9, 9, 6, 6, 6, 6, 6, 6, 6};
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 10), expected);
    for (std::size_t i = 10; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], 0xEE);
}

// Random delta rows, runs of every length around a block's and gaps of every size, written by
// the run writer (with each kind of block and delay) over noise, against a byte-at-a-time model.
// A fill's pattern is one or two bytes, as the decoders use them.
template <std::size_t kDelay, std::size_t kBlocks, typename B>
void ExpectRunsAsTheModel(std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::size_t size = 64 + rng() % 600;
        std::vector<std::uint8_t> picture(size + kGuard), model;
        for (std::uint8_t& b : picture)
            b = static_cast<std::uint8_t>(rng());
        model = picture;
        std::vector<std::uint8_t> source(300);
        {
            imageio::RunWriter<kDelay, kBlocks, B> runs;
            std::size_t at = rng() % 4;
            for (;;) {
                const std::size_t period = 1 + rng() % 2;
                const bool fill = rng() % 2;
                std::size_t n = rng() % 4 ? rng() % (kBlocks * 16 + 4) : rng() % 200;
                n -= n % period;
                // Room for the block a short run rewrites, or for a long run itself.
                if (at + std::max(n, kBlocks * imageio::kBlockSize) > size) break;
                for (std::uint8_t& b : source)
                    b = static_cast<std::uint8_t>(rng());
                const B pattern =
                    period == 1 ? B::Repeat(source[0]) : B::Repeat2(source[0], source[1]);
                runs.Write(picture.data() + at, fill, pattern, source.data(), n);
                for (std::size_t k = 0; k < n; ++k)
                    model[at + k] = fill ? source[k % period] : source[k];
                at += n + (rng() % 3 ? 0 : rng() % 2 ? rng() % 4 : rng() % 40);
            }
            if (rng() % 2) runs.Flush();
        }
        ASSERT_EQ(picture, model);
    }
}

TEST(RunWriter, WritesExactlyTheRunsInOrder) {
    ExpectRunsAsTheModel<1, 1, imageio::Block>(1);
    ExpectRunsAsTheModel<1, 2, imageio::Block>(2);
    ExpectRunsAsTheModel<3, 2, imageio::Block>(3);
    ExpectRunsAsTheModel<1, 1, imageio::PortableBlock>(4);
    ExpectRunsAsTheModel<2, 2, imageio::PortableBlock>(5);
}

} // namespace
