// Collecting every frame of an animation: frame counts without the ring or closing delta, the
// palette each frame is shown with, delays from the header's speed, and the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "image/animation.h"
#include "image/gif_writer.h"
#include "image/zimage.h"
#include "support/anm_builder.h"
#include "support/fixtures.h"
#include "support/flic_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::FfmpegRgba;
using testing_support::Put16;

// One frame as the test means it to be shown: the picture and a palette in 0..255.
struct Shown {
    Bytes pixels;
    Bytes palette;
};

Shown MakeShown(int width, int height, std::uint32_t seed) {
    const auto p = testing_support::RandomPicture(width, height, seed);
    Shown s{Bytes(p.pixels.begin(), p.pixels.end()), Bytes(768)};
    for (std::size_t i = 0; i < 768; ++i)
        s.palette[i] = static_cast<std::uint8_t>((i * 7 + seed * 13) & 0xFF);
    return s;
}

// A flic of whole frames: each frame chunk a palette chunk and a COPY chunk of its picture.
// With colour64 the palettes are COLOR_64 chunks of levels / 4 (0..63) plus stray high bits,
// which a VGA DAC ignores; extra frame chunks follow the counted ones (a ring frame).
Bytes BuildFlic(bool isFLC, int width, int height, const std::vector<Shown>& frames,
                std::uint32_t speed, bool colour64 = false, int extraFrames = 0,
                int headerFrames = -1) {
    using namespace flicbuilder;
    Flic f;
    f.magic = isFLC ? kFLC : kFLI;
    f.width = static_cast<std::uint16_t>(width);
    f.height = static_cast<std::uint16_t>(height);
    f.speed = speed;
    f.frames = headerFrames < 0 ? static_cast<int>(frames.size()) : headerFrames;
    const auto frameChunk = [&](const Shown& s) {
        Bytes colours = s.palette;
        if (colour64)
            for (std::size_t i = 0; i < 768; ++i)
                colours[i] =
                    static_cast<std::uint8_t>((s.palette[i] >> 2) | (i % 3 == 1 ? 0xC0 : 0));
        // One packet: skip 0, count 0 (= 256).
        f.chunks.push_back({kFrameType,
                            {{colour64 ? COLOR_64 : COLOR_256, PaletteData({{0, 0, colours}})},
                             {FLI_COPY, s.pixels}}});
    };
    for (const Shown& s : frames)
        frameChunk(s);
    for (int i = 0; i < extraFrames; ++i)
        frameChunk(frames.front());
    return Build(f).bytes;
}

// An ANM of one page: one record per picture, each a whole-picture dump, and then the closing
// last-to-first delta, which the header's frame count includes. The palette is the first
// frame's (an ANM has one).
Bytes BuildAnm(int width, int height, const std::vector<Shown>& frames, unsigned rate) {
    using namespace anmbuilder;
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    AnmFile anm;
    anm.width = static_cast<std::int16_t>(width);
    anm.height = static_cast<std::int16_t>(height);
    anm.rate = static_cast<std::uint16_t>(rate);
    anm.unusedTableEntry = 0xFFFF; // no other page holds any record
    for (std::size_t i = 0; i < 256; ++i) {
        anm.palette[4 * i] = frames[0].palette[3 * i + 2];
        anm.palette[4 * i + 1] = frames[0].palette[3 * i + 1];
        anm.palette[4 * i + 2] = frames[0].palette[3 * i];
    }
    anm.pages.emplace_back();
    for (std::size_t i = 0; i <= frames.size(); ++i) {
        // A dump of the whole picture: the long operation's count with its top bit set.
        Bytes dump = {0x80, static_cast<std::uint8_t>(area),
                      static_cast<std::uint8_t>(0x80 | (area >> 8))};
        const Bytes& pixels = frames[i % frames.size()].pixels;
        dump.insert(dump.end(), pixels.begin(), pixels.end());
        anm.pages[0].records.push_back(Record(dump));
    }
    return BuildAnm(anm);
}

class AnimationCollector : public ::testing::Test {
  protected:
    testing_support::ScratchDir scratch_;
};

TEST_F(AnimationCollector, KeepsEachFrameWithItsPaletteAndStopsAtTheHeaderCount) {
    constexpr int w = 9, h = 5;
    std::vector<Shown> shown;
    for (std::uint32_t s = 1; s <= 4; ++s)
        shown.push_back(MakeShown(w, h, s));
    std::vector<Shown> anmShown = shown;
    for (Shown& s : anmShown) // one palette for the whole ANM
        s.palette = shown[0].palette;
    // COLOR_64 keeps 6-bit levels; they are shown widened, as (v << 2) | (v >> 4).
    std::vector<Shown> widened = shown;
    for (Shown& s : widened)
        for (std::uint8_t& v : s.palette)
            v = static_cast<std::uint8_t>(((v >> 2) << 2) | (v >> 6));

    const struct {
        const char* name;
        Bytes file;
        const std::vector<Shown>& expected;
    } cases[] = {
        {"ring.flc", BuildFlic(true, w, h, shown, 40, false, 1), shown},
        {"noring.flc", BuildFlic(true, w, h, shown, 40), shown},
        {"levels.fli", BuildFlic(false, w, h, shown, 5, true, 1), widened},
        {"closing.anm", BuildAnm(w, h, anmShown, 10), anmShown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFile(c.name, c.file);
        Animation a;
        std::string error;
        ASSERT_TRUE(CollectAnimation(c.name, a, error)) << error;
        EXPECT_EQ(a.width, w);
        EXPECT_EQ(a.height, h);
        EXPECT_TRUE(a.warning.empty()) << a.warning;
        ASSERT_EQ(a.frames.size(), c.expected.size());
        for (std::size_t i = 0; i < a.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            EXPECT_EQ(a.frames[i].pixels, c.expected[i].pixels);
            EXPECT_TRUE(std::equal(a.frames[i].palette.begin(), a.frames[i].palette.end(),
                                   c.expected[i].palette.begin()));
        }
    }
}

TEST_F(AnimationCollector, TickComesFromTheHeaderSpeedOfEachFormat) {
    const std::vector<Shown> shown = {MakeShown(4, 3, 1), MakeShown(4, 3, 2)};
    const struct {
        const char* name;
        Bytes file;
        std::uint32_t numerator, denominator;
    } cases[] = {
        {"a.fli", BuildFlic(false, 4, 3, shown, 5), 5, 70},      // 1/70 s
        {"b.fli", BuildFlic(false, 4, 3, shown, 0), 5, 70},      // 0: the usual 5/70 s
        {"c.flc", BuildFlic(true, 4, 3, shown, 120), 120, 1000}, // milliseconds
        {"d.flc", BuildFlic(true, 4, 3, shown, 0), 5, 1000},
        {"e.anm", BuildAnm(4, 3, shown, 6), 1, 6}, // frames per second
        {"f.anm", BuildAnm(4, 3, shown, 0), 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFile(c.name, c.file);
        Animation a;
        std::string error;
        ASSERT_TRUE(CollectAnimation(c.name, a, error)) << error;
        EXPECT_EQ(a.tickNumerator, c.numerator);
        EXPECT_EQ(a.tickDenominator, c.denominator);
        const auto delays = FrameDelays(a.frames.size(), c.numerator, c.denominator);
        ASSERT_EQ(a.frames.size(), delays.size());
        for (std::size_t i = 0; i < delays.size(); ++i)
            EXPECT_EQ(a.frames[i].delayCentiseconds, delays[i]);
    }
}

TEST(FrameDelays, FramesStartAtTheNearestCentisecond) {
    const struct {
        std::uint32_t numerator, denominator;
        std::vector<std::uint16_t> expected;
    } cases[] = {
        {5, 70, {7, 7, 7, 8, 7, 7, 7}}, // 7.14 cs: starts 0 7 14 21 29 36 43 50
        {1, 6, {17, 16, 17, 17, 16}},   // 16.67 cs: starts 0 17 33 50 67 83
        {40, 1000, {4, 4, 4}},
        {1, 1000, {2, 2, 2}},               // below the shortest delay a viewer honours
        {0xFFFFFFFF, 1000, {65535, 65535}}, // beyond the longest a GIF holds
        {3, 0, {300, 300}},                 // no denominator reads as 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        EXPECT_EQ(FrameDelays(c.expected.size(), c.numerator, c.denominator), c.expected);
    }
}

TEST(FrameDelays, ElapsedTimeStaysWithinHalfACentisecondOfTheFile) {
    for (std::uint32_t ms : {20u, 33u, 71u, 90u, 171u}) {
        const auto delays = FrameDelays(500, ms, 1000);
        std::uint64_t elapsed = 0;
        for (std::size_t i = 0; i < delays.size(); ++i) {
            elapsed += delays[i];
            const double exact = static_cast<double>((i + 1) * ms) / 10.0;
            EXPECT_LE(std::abs(static_cast<double>(elapsed) - exact), 0.5)
                << ms << " ms, frame " << i + 1;
        }
    }
}

TEST_F(AnimationCollector, FileEndingBeforeItsCountKeepsTheFramesReadAndSaysSo) {
    const std::vector<Shown> shown = {MakeShown(6, 4, 1), MakeShown(6, 4, 2)};
    testing_support::WriteFile("short.flc", BuildFlic(true, 6, 4, shown, 50, false, 0, 5));
    Animation a;
    std::string error;
    ASSERT_TRUE(CollectAnimation("short.flc", a, error)) << error;
    ASSERT_EQ(a.frames.size(), 2u);
    EXPECT_EQ(a.frames[1].pixels, shown[1].pixels);
    EXPECT_NE(a.warning.find("frame 3 of 5"), std::string::npos) << a.warning;
}

// A frame not fully decoded is kept, and the warning its reader left says which frame it was.
TEST_F(AnimationCollector, FrameNotFullyDecodedIsKeptAndNamed) {
    const std::vector<Shown> shown = {MakeShown(6, 4, 1), MakeShown(6, 4, 2), MakeShown(6, 4, 3)};
    Bytes file = BuildFlic(true, 6, 4, shown, 50);
    // Frame 2's colour chunk claims two packets and holds one: the second is cut.
    const std::size_t frameChunk = 16 + (6 + 2 + 2 + 768) + (6 + 6 * 4);
    Put16(file, 128 + frameChunk + 16 + 6, 2);
    testing_support::WriteFile("cut.flc", file);
    Animation a;
    std::string error;
    ASSERT_TRUE(CollectAnimation("cut.flc", a, error)) << error;
    ASSERT_EQ(a.frames.size(), 3u);
    EXPECT_EQ(a.frames[2].pixels, shown[2].pixels);
    EXPECT_EQ(a.warning, std::string("frame 2 of 3: ") + LoadWarningText(LoadWarning::PacketCut));
}

TEST_F(AnimationCollector, RefusesAboveTheMemoryLimitBeforeReadingFrames) {
    const std::vector<Shown> shown = {MakeShown(16, 16, 1), MakeShown(16, 16, 2),
                                      MakeShown(16, 16, 3)};
    testing_support::WriteFile("three.flc", BuildFlic(true, 16, 16, shown, 50));
    const std::uint64_t needed = 3 * (16 * 16 + 768);
    Animation a;
    std::string error;
    EXPECT_TRUE(CollectAnimation("three.flc", a, error, needed)) << error;
    EXPECT_EQ(a.frames.size(), 3u);
    EXPECT_FALSE(CollectAnimation("three.flc", a, error, needed - 1));
    EXPECT_TRUE(a.frames.empty());
    EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
    // A header claiming 65535 frames of 16 x 16 (with their palettes, 64 MiB) is refused under a
    // 32 MiB limit before any frame past the first is read.
    testing_support::WriteFile("claims.flc", BuildFlic(true, 16, 16, shown, 50, false, 0, 65535));
    EXPECT_FALSE(CollectAnimation("claims.flc", a, error, std::uint64_t{32} << 20));
    EXPECT_NE(error.find("65535 frames"), std::string::npos) << error;
}

TEST_F(AnimationCollector, RefusesWhatIsNoAnimation) {
    testing_support::WriteFile("still.pcx", Bytes(200, 0));
    testing_support::WriteFile("broken.flc", Bytes(100, 0));
    for (const char* name : {"still.pcx", "missing.flc", "broken.flc", "noext"}) {
        SCOPED_TRACE(name);
        Animation a;
        std::string error;
        EXPECT_FALSE(CollectAnimation(name, a, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(a.frames.empty());
    }
}

// ---- An animation as an animated GIF, against FFmpeg's own decoding ----------------------------

// One field of each of FFmpeg's packets of a file, as text.
std::vector<std::string> FfprobePackets(const fs::path& file, const char* field) {
    const Bytes text = testing_support::Capture(
        std::string("ffprobe -v error -select_streams v -show_entries packet=") + field +
        " -of csv=p=0 " + testing_support::Quote(file));
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<std::string> values;
    for (std::string v; in >> v;)
        values.push_back(v);
    return values;
}

// The GIF of the animation decodes in FFmpeg to FFmpeg's own decoding of the animation, frame
// for frame up to the header's count (FFmpeg adds the ring frame or the closing delta), and
// each GIF frame starts within half a centisecond of the time FFmpeg gives that frame.
void ExpectGifMatchesFfmpeg(const fs::path& animation, std::size_t expectedFrames) {
    Animation a;
    std::string error;
    ASSERT_TRUE(CollectAnimation(animation.string().c_str(), a, error)) << error;
    EXPECT_TRUE(a.warning.empty()) << a.warning;
    ASSERT_EQ(a.frames.size(), expectedFrames);
    std::vector<platform::GifFrame> frames;
    for (const AnimationFrame& f : a.frames)
        frames.push_back({f.pixels.data(), f.palette.data(), f.delayCentiseconds});
    const fs::path gif = fs::current_path() / "animation.gif";
    ASSERT_TRUE(imageio::WriteAnimatedGif(gif.string(), a.width, a.height, frames, error)) << error;

    const std::size_t frameBytes =
        static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4;
    const Bytes reference = FfmpegRgba(animation);
    ASSERT_GE(reference.size(), frameBytes * a.frames.size()) << "FFmpeg decodes fewer frames";
    const Bytes decoded = FfmpegRgba(gif);
    ASSERT_EQ(decoded.size(), frameBytes * a.frames.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_TRUE(std::equal(decoded.begin() + static_cast<long>(i * frameBytes),
                               decoded.begin() + static_cast<long>((i + 1) * frameBytes),
                               reference.begin() + static_cast<long>(i * frameBytes)))
            << "frame " << i + 1;

    const auto starts = FfprobePackets(animation, "pts_time");
    const auto gifStarts = FfprobePackets(gif, "pts");
    ASSERT_GE(starts.size(), a.frames.size());
    ASSERT_EQ(gifStarts.size(), a.frames.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_LE(std::abs(std::stod(gifStarts[i]) - 100 * std::stod(starts[i])), 0.5)
            << "frame " << i + 1 << " starts at " << gifStarts[i] << " cs, in the file at "
            << starts[i] << " s";
}

TEST(AnimationGif, FixturesDecodeAsFfmpegDecodesTheAnimation) {
    SKIP_UNLESS_POSIX_TOOLS("ffmpeg");
    if (!testing_support::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    testing_support::ScratchDir scratch;
    constexpr int w = 20, h = 12;
    std::vector<Shown> shown;
    for (std::uint32_t s = 1; s <= 5; ++s)
        shown.push_back(MakeShown(w, h, s));
    std::vector<Shown> anmShown = shown;
    for (Shown& s : anmShown)
        s.palette = shown[0].palette;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"ring.flc", BuildFlic(true, w, h, shown, 90, false, 1)},
        {"levels.fli", BuildFlic(false, w, h, shown, 5, true, 1)},
        {"closing.anm", BuildAnm(w, h, anmShown, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFile(c.name, c.file);
        ExpectGifMatchesFfmpeg(scratch.Path() / c.name, shown.size());
    }
}

TEST(AnimationGif, CorpusAnimationsDecodeAsFfmpegDecodesThem) {
    const fs::path corpus = testing_support::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus beside the checkout (../shared/corpus)";
    SKIP_UNLESS_POSIX_TOOLS("ffmpeg");
    if (!testing_support::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    testing_support::ScratchDir scratch;
    // An FLC of SS2 deltas after a prefix chunk, an FLC with COLOR_64 palettes, an FLI at 5/70 s a
    // frame, and ANMs at 10 and 6 frames a second; the counts are their headers' (FFmpeg gives one
    // more).
    const struct {
        const char* file;
        std::size_t frames;
    } cases[] = {
        {"flc/pillow_2422.flc", 27},         {"flc/exult_ext_intro_pil1.flc", 61},
        {"fli/secondreality_PRAX4.FLI", 41}, {"anm/relentless_LOGO.ANM", 32},
        {"anm/relentless_CINEMATK.ANM", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectGifMatchesFfmpeg(corpus / c.file, c.frames);
    }
}

} // namespace
