// The face pack preview: what it draws from a real pack and a keyed frame, and every refusal
// that keeps its memory and time bounded by what a pack can draw.
#include <gtest/gtest.h>

#include <cstring>

#include "facepack/facepack.h"
#include "facepack/preview.h"
#include "support/fixtures.h"
#include "support/pack_builder.h"

namespace {

using namespace testing_support;

using packbuilder::BuildPack;
using packbuilder::SpriteRun;
using Record = packbuilder::PackRecord;

// RGB565 widened to 8 bits a channel, written out here rather than taken from the library.
void Expect565(const std::uint8_t* rgba, std::uint16_t c, const std::string& where) {
    const unsigned r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    EXPECT_EQ(rgba[0], (r << 3) | (r >> 2)) << where;
    EXPECT_EQ(rgba[1], (g << 2) | (g >> 4)) << where;
    EXPECT_EQ(rgba[2], (b << 3) | (b >> 2)) << where;
    EXPECT_EQ(rgba[3], 255) << where;
}

const std::uint8_t* At(const PackPreview& p, int x, int y) {
    return &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
}

TEST(PackPreview, DrawsBothPortraitsOfAMadePackInTheirPalettes) {
    ScratchDir dir;
    const Picture big = RandomPicture(70, 70, 11), small = RandomPicture(35, 35, 12);
    WriteFile("pic_h01.pcx", EncodePcx(big));
    WriteFile("pic_h02.pcx", EncodePcx(small));
    ZIMAGE image;
    BoxRecorder boxes;
    ASSERT_TRUE(MakeFace(nullptr, image));
    const Bytes pack = ReadFile("PFace.zvg");

    const PackPreview preview = DrawPackPreview(pack.data(), pack.size());
    ASSERT_EQ(preview.error, PreviewError::None);
    // Gap, 70, gap, 35, gap across; gap, 70, gap down.
    ASSERT_EQ(preview.width, 8 + 70 + 8 + 35 + 8);
    ASSERT_EQ(preview.height, 8 + 70 + 8);
    ASSERT_EQ(preview.rgba.size(), std::size_t(preview.width) * preview.height * 4);
    const struct {
        const Picture* picture;
        int left;
    } placed[] = {{&big, 8}, {&small, 8 + 70 + 8}};
    for (const auto& p : placed)
        for (int y = 0; y < p.picture->height; ++y)
            for (int x = 0; x < p.picture->width; ++x) {
                const std::uint8_t* rgb =
                    &p.picture
                         ->palette[3 * p.picture->pixels[std::size_t(y) * p.picture->width + x]];
                const auto c = static_cast<std::uint16_t>(((rgb[0] >> 3) << 11) |
                                                          ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
                Expect565(At(preview, p.left + x, 8 + y), c,
                          std::to_string(x) + "," + std::to_string(y));
                if (HasFailure()) return;
            }
    // The margins and the space below the small portrait are transparent.
    for (const auto& [x, y] : {std::pair{0, 0}, {7, 40}, {78, 40}, {90, 50}, {128, 85}})
        EXPECT_EQ(At(preview, x, y)[3], 0) << x << "," << y;
}

TEST(PackPreview, PositionsTheRunsSkipStayTransparentAndIndexZeroIsDrawn) {
    // A 3 x 2 frame: the bottom row drawn whole (index 0 among them), the top row's middle
    // skipped, as a keyed frame has it.
    Record record;
    record.palette[0] = 0xF800;
    record.palette[5] = 0x07E0;
    record.palette[9] = 0x001F;
    record.frames.push_back({2, 1, {{0, {5, 0, 9}}, {640 - 3, {9}}, {1, {5}}}});
    const Bytes pack = BuildPack({record});
    const PackPreview preview = DrawPackPreview(pack.data(), pack.size());
    ASSERT_EQ(preview.error, PreviewError::None);
    ASSERT_EQ(preview.width, 8 + 3 + 8);
    ASSERT_EQ(preview.height, 8 + 2 + 8);
    // Runs go right to left from the last pixel: bottom row 9, 0, 5; top row 5, -, 9.
    Expect565(At(preview, 8, 9), 0x001F, "bottom left");
    Expect565(At(preview, 9, 9), 0xF800, "bottom middle, index 0");
    Expect565(At(preview, 10, 9), 0x07E0, "bottom right");
    Expect565(At(preview, 8, 8), 0x07E0, "top left");
    EXPECT_EQ(At(preview, 9, 8)[3], 0) << "the skipped position";
    Expect565(At(preview, 10, 8), 0x001F, "top right");
}

TEST(PackPreview, RefusesWhatCannotBeDrawnOrWouldCostMoreThanItShows) {
    const Record none;
    Record offSurface, claimsTooMuch, bomb, damaged, runsPastTop, manyTall, oneTooTall;
    offSurface.frames.push_back({640, 0, {{0, {1}}}});
    // A 70-pixel row under a head that claims 32767 rows: the runs never leave the bottom row.
    claimsTooMuch.frames.push_back({69, 32766, {{0, Bytes(70, 1)}}});
    // The small pack of the report: frame after frame claiming lastY 32766.
    for (int i = 0; i < 30; ++i)
        bomb.frames.push_back({0, 32766, {}});
    damaged.frames.push_back({9, 0, {{0, Bytes(10, 1)}}, 1}); // a run more than the stream holds
    runsPastTop.frames.push_back({0, 0, {{0, Bytes(2, 1)}}}); // two pixels from position 0
    // Frames whose skips honestly reach their tops, too many of them to draw in all.
    const std::vector<SpriteRun> reachDown(20, SpriteRun{65535, {}});
    for (int i = 0; i < 13; ++i)
        manyTall.frames.push_back({639, 1999, reachDown});
    // One frame taller than any drawing surface the preview makes.
    oneTooTall.frames.push_back({0, 26215, std::vector<SpriteRun>(257, SpriteRun{65535, {}})});

    Bytes large = BuildPack({offSurface});
    large.resize(kMaxPreviewPackBytes + 1, 0);
    const Bytes notAPack = {'@', 'Z', 'V', 'H', 0, 0, 0, 0};
    Bytes cut = BuildPack({offSurface});
    cut.pop_back();
    const struct {
        const char* what;
        Bytes pack;
        PreviewError error;
    } cases[] = {
        {"over 1 MiB", large, PreviewError::PackTooLarge},
        {"another magic", notAPack, PreviewError::NotAPack},
        {"a pack cut short", cut, PreviewError::NotAPack},
        {"no records", BuildPack({}), PreviewError::NoFrames},
        {"a record without frames", BuildPack({none}), PreviewError::NoFrames},
        {"lastX 640", BuildPack({offSurface}), PreviewError::FrameOffSurface},
        {"lastY beyond the runs", BuildPack({claimsTooMuch}), PreviewError::FrameClaimsTooMuch},
        {"frames of lastY 32766", BuildPack({bomb}), PreviewError::FrameClaimsTooMuch},
        {"a run the stream lacks", BuildPack({damaged}), PreviewError::DamagedRuns},
        {"runs past the top", BuildPack({runsPastTop}), PreviewError::DamagedRuns},
        {"too many pixels in all", BuildPack({manyTall}), PreviewError::TooLarge},
        {"a frame taller than a surface", BuildPack({oneTooTall}), PreviewError::TooLarge},
    };
    for (const auto& c : cases) {
        const PackPreview preview = DrawPackPreview(c.pack.data(), c.pack.size());
        EXPECT_EQ(preview.error, c.error) << c.what << ": " << PreviewErrorText(preview.error);
        EXPECT_TRUE(preview.rgba.empty()) << c.what;
        EXPECT_EQ(preview.width, 0) << c.what;
    }
    // Just within the limits: 12 of the tall frames are drawn.
    manyTall.frames.resize(12);
    const Bytes fits = BuildPack({manyTall});
    const PackPreview preview = DrawPackPreview(fits.data(), fits.size());
    EXPECT_EQ(preview.error, PreviewError::None);
    EXPECT_EQ(preview.height, 2000 + 16);
}

} // namespace
