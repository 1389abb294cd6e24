// The sprite encoder against its worked examples, and round trips through DecodeSprite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "facepack/sprite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the head twice, as the encoder's struct and as its serialized kFrameHeadSize bytes, so a
// test can check either form, together with the run stream.
struct Encoded {
    FRAMEHEAD head;
    Bytes headBytes;
    Bytes stream;
};

// Left, top and the origins default to zero, so the head comes out with lastX = w - 1 and lastY =
// h - 1.
Encoded Encode(const Bytes& pixels, int w, int h, int pitch, int key, int left = 0, int top = 0,
               int originX = 0, int originY = 0) {
    SPRITESRC src;
    src.pixels = pixels.data();
    src.pitch = pitch;
    src.width = w;
    src.height = h;
    src.key = key;
    src.left = left;
    src.top = top;
    src.originX = originX;
    src.originY = originY;
    Encoded e;
    EXPECT_TRUE(EncodeSprite(src, e.head));
    e.headBytes.resize(kFrameHeadSize);
    WriteFrameHead(e.head, e.headBytes.data());
    // EncodeSprite hands back a malloc'd buffer in src.output; it is copied into the vector first
    // and freed after, so each Encoded owns plain bytes.
    e.stream.assign(src.output, src.output + src.outputSize);
    std::free(src.output);
    return e;
}

struct WorkedExample {
    const char* name;
    int w, h, pitch, key;
    Bytes pixels;
    Bytes head;
    Bytes stream;
};

TEST(EncodeSprite, WorkedExamples) {
    // Head bytes start with lastX, lastY, width and height as little-endian 16-bit values. In "no
    // key" the runs go from the bottom-right pixel leftwards: skip 0, then 6, 5, 4; the next
    // position is 639, and skip 0x027D = 637 lands on 2, the top row's right end. In "cut run" the
    // lone pixel sits 3 * 16000 + 1 = 48001 positions back, stored as a length-0 run of skip 32000
    // and then skip 16001.
    const WorkedExample examples[] = {
        {"no key",
         3,
         2,
         640,
         -3,
         {1, 2, 3, 4, 5, 6},
         {0x02, 0, 0x01, 0, 0x03, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x02, 0},
         {0x00, 0x00, 0x03, 0x00, 0x06, 0x05, 0x04, 0x7D, 0x02, 0x03, 0x00, 0x03, 0x02, 0x01}},
        {"key 0",
         3,
         2,
         640,
         0,
         {0, 7, 0, 8, 9, 0},
         {0x02, 0, 0x01, 0, 0x03, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x02, 0},
         {0x01, 0x00, 0x02, 0x00, 0x09, 0x08, 0x7E, 0x02, 0x01, 0x00, 0x07}},
        {"cut run",
         2,
         4,
         16000,
         0,
         {5, 0, 0, 0, 0, 0, 0, 0},
         {0x01, 0, 0x03, 0, 0x02, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x02, 0},
         {0x00, 0x7D, 0x00, 0x00, 0x81, 0x3E, 0x01, 0x00, 0x05}},
    };
    for (const auto& ex : examples) {
        SCOPED_TRACE(ex.name);
        const Encoded e = Encode(ex.pixels, ex.w, ex.h, ex.pitch, ex.key);
        EXPECT_EQ(e.headBytes, ex.head);
        EXPECT_EQ(e.stream, ex.stream);
    }
}

// A run as the stream holds it.
struct SpriteRun {
    int skip, length;
    bool operator==(const SpriteRun&) const = default;
};

// Reads each run's little-endian skip and length and steps over its pixel bytes; it stops once
// fewer than four bytes remain and never checks that the pixel bytes are there.
std::vector<SpriteRun> Runs(const Bytes& stream) {
    std::vector<SpriteRun> runs;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const int skip = stream[at] | (stream[at + 1] << 8);
        const int length = stream[at + 2] | (stream[at + 3] << 8);
        runs.push_back({skip, length});
        at += 4 + static_cast<std::size_t>(length);
    }
    return runs;
}

// A negative index leaves every pixel the key.
Bytes AllKeyBut(int w, int h, std::uint8_t key, int index, std::uint8_t value) {
    Bytes px(static_cast<std::size_t>(w * h), key);
    if (index >= 0) px[static_cast<std::size_t>(index)] = value;
    return px;
}

TEST(EncodeSprite, KeyModeStretchesAndCuts) {
    struct Case {
        const char* name;
        int w, h, pitch;
        Bytes pixels;
        std::vector<SpriteRun> runs;
    };
    Bytes topRowSolid(70 * 51, 0);
    for (int x = 0; x < 70; ++x)
        topRowSolid[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x + 1);
    // In key mode a skip that reaches 32000 is emitted as a length-0 cut run, while a trailing
    // skip with nothing after it is dropped. At 70x70 the last position is 69 * 640 + 69 = 44229,
    // giving one cut and 12229 left over. At 70x50 it is 31429, so no run at all. At 70x51 the
    // skip to the top row is exactly 32069 - 69 = 32000, which still takes a cut run and then skip
    // 0.
    const Case cases[] = {
        {"all key, 70x70: one cut run", 70, 70, 640, AllKeyBut(70, 70, 0, -1, 0), {{32000, 0}}},
        {"all key, 70x50: nothing", 70, 50, 640, AllKeyBut(70, 50, 0, -1, 0), {}},
        {"70x60, only top-left drawn",
         70,
         60,
         640,
         AllKeyBut(70, 60, 0, 0, 9),
         {{32000, 0}, {5829, 1}}},
        {"chained cuts at pitch 16000",
         2,
         5,
         16000,
         AllKeyBut(2, 5, 0, 0, 9),
         {{32000, 0}, {32000, 0}, {1, 1}}},
        {"cut on the last transparent pixel", 70, 51, 640, topRowSolid, {{32000, 0}, {0, 70}}},
        {"non-key last pixel starts with skip 0", 3, 1, 640, {0, 4, 5}, {{0, 2}}},
        {"transparent top-left makes no run", 3, 1, 640, {0, 0, 5}, {{0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Encoded e = Encode(c.pixels, c.w, c.h, c.pitch, 0);
        EXPECT_EQ(Runs(e.stream), c.runs);
        EXPECT_EQ(e.head.runCount, c.runs.size());
        EXPECT_EQ(e.head.width, c.w);
        EXPECT_EQ(e.head.height, c.h);
    }
}

// Without a key every row is stored whole: 70 runs of 4 + 70 bytes make 5180, and each row after
// the first skips 640 - 70 = 570. Every key outside 0..255 must give this same stream.
TEST(EncodeSprite, NoKeyModeForEveryKeyOutsideAByte) {
    const Bytes pixels = AllKeyBut(70, 70, 3, 100, 200);
    const Encoded reference = Encode(pixels, 70, 70, 640, -3);
    EXPECT_EQ(reference.stream.size(), 5180u);
    const std::vector<SpriteRun> runs = Runs(reference.stream);
    ASSERT_EQ(runs.size(), 70u);
    EXPECT_EQ(runs[0], (SpriteRun{0, 70}));
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], (SpriteRun{570, 70}));
    for (int key : {-1, 256, 1000, -100000})
        EXPECT_EQ(Encode(pixels, 70, 70, 640, key).stream, reference.stream);
    EXPECT_EQ(Encode(Bytes(35 * 35, 1), 35, 35, 640, -3).stream.size(), 1365u);
    // Key mode with no pixel of the key colour stores every row whole too.
    EXPECT_EQ(Encode(pixels, 70, 70, 640, 7).stream, reference.stream);
}

TEST(EncodeSprite, HeadPositionsFromOrigin) {
    // lastX = 10 + 3 - 4 - 1 = 8 and lastY = 20 + 2 - 7 - 1 = 14.
    const Encoded e = Encode(Bytes(6, 1), 3, 2, 640, -3, 10, 20, 4, 7);
    EXPECT_EQ(e.head.lastX, 8);
    EXPECT_EQ(e.head.lastY, 14);
}

// The sums are taken modulo 65536 whatever the origins; near the 32-bit limits a signed sum
// would overflow (UBSan reports it), so the expected value comes from 64-bit arithmetic here.
TEST(EncodeSprite, HeadPositionsWrapModulo65536AtThe32BitLimits) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int32_t left, top, originX, originY;
    } cases[] = {
        {kMax, kMax, 0, 0},     {kMin, kMin, kMax, kMax}, {0, 0, kMin, kMin},
        {kMax, 5, -kMax, kMin}, {-70000, 70000, 1, -1},   {kMin, kMax, 1, -2},
    };
    // Takes the sum modulo 65536 and reads it as int16. For -70000, 70000, 1, -1: lastX is -69999,
    // which wraps to 61073 and reads as -4463; lastY is 70002, which wraps to 4466.
    const auto expected = [](std::int64_t start, std::int64_t size, std::int64_t origin) {
        const std::int64_t sum = ((start + size - origin - 1) % 65536 + 65536) % 65536;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(sum));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << " " << c.top << " " << c.originX << " " << c.originY);
        const Encoded e = Encode(Bytes(6, 1), 3, 2, 640, -3, c.left, c.top, c.originX, c.originY);
        EXPECT_EQ(e.head.lastX, expected(c.left, 3, c.originX));
        EXPECT_EQ(e.head.lastY, expected(c.top, 2, c.originY));
    }
}

TEST(EncodeSprite, RefusesWhatAStreamCannotDescribe) {
    const Bytes pixels(64, 1);
    struct Case {
        int w, h, pitch;
        bool pixels;
    };
    // Refused in turn: pitch 0, pitch 32001, width 0, height 0, width 8 over pitch 4, and null
    // pixels.
    for (const Case c : {Case{4, 4, 0, true}, Case{4, 4, 32001, true}, Case{0, 4, 640, true},
                         Case{4, 0, 640, true}, Case{8, 2, 4, true}, Case{4, 4, 640, false}}) {
        SPRITESRC src;
        src.pixels = c.pixels ? pixels.data() : nullptr;
        src.width = c.w;
        src.height = c.h;
        src.pitch = c.pitch;
        // Output size and run count are preset to nonzero values, so the checks below prove that a
        // refusal clears them.
        src.outputSize = 99;
        FRAMEHEAD head;
        head.runCount = 5;
        EXPECT_FALSE(EncodeSprite(src, head));
        EXPECT_EQ(src.output, nullptr);
        EXPECT_EQ(src.outputSize, 0);
        EXPECT_EQ(head.runCount, 0);
    }
}

// Draws the frame back onto a surface of the frame's pitch and compares every position:
// drawn pixels must be the picture's, transparent ones must keep the surface's fill.
void ExpectRoundTrip(const Bytes& pixels, int w, int h, int pitch, int key) {
    const Encoded e = Encode(pixels, w, h, pitch, key);
    const FRAMEHEAD& head = e.head;
    const Bytes& stream = e.stream;
    // Checks the bound the encoder's buffer is sized by, and the 32000 limit on every skip, before
    // anything is drawn.
    ASSERT_LE(stream.size(), SpriteStreamBound(w, h));
    for (const SpriteRun& r : Runs(stream))
        EXPECT_LE(r.skip, 32000);

    const std::size_t surfaceSize = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h);
    constexpr std::uint8_t kFill = 0xEE;
    // The surface is exactly pitch * h bytes, so any run the decoder placed outside the frame's
    // rows would land out of bounds or fail the checks.
    Bytes surface(surfaceSize, kFill);
    ASSERT_TRUE(
        DecodeSprite(head, stream.data(), stream.size(), surface.data(), surfaceSize, pitch));
    // Mirrors the encoder's mode choice: only a key in 0..255 leaves pixels undrawn.
    const bool keyed = key >= 0 && key <= 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = pixels[static_cast<std::size_t>(y * w + x)];
            const std::uint8_t want = keyed && v == key ? kFill : v;
            ASSERT_EQ(surface[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                              static_cast<std::size_t>(x)],
                      want)
                << "at " << x << "," << y;
        }
    // Columns from w up to the pitch must keep the fill; the decoder may touch only the frame's
    // own width.
    for (int y = 0; y < h; ++y)
        for (int x = w; x < pitch; ++x)
            ASSERT_EQ(surface[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                              static_cast<std::size_t>(x)],
                      kFill);
}

TEST(DecodeSprite, RoundTripsRandomFramesInBothModes) {
    // The fixed seed makes failures reproducible.
    std::mt19937 rng(2026);
    for (int i = 0; i < 300; ++i) {
        const int w = 1 + static_cast<int>(rng() % 40);
        const int h = 1 + static_cast<int>(rng() % 40);
        // A pitch equal to w has no gaps between rows; 16001 and 32000 make skips that cross a row
        // reach or pass the 32000 cut limit.
        const int pitches[] = {w, w + 1, 640, 16000, 16001, 32000};
        const int pitch = pitches[rng() % 6];
        // Half the frames use no key (-3), the others a key of 0..3 that falls within the few
        // colours.
        const int key = static_cast<int>(rng() % 2) ? static_cast<int>(rng() % 4) : -3;
        // Few colours, so that keyed stretches and row-spanning skips are common.
        const int colours = 1 + static_cast<int>(rng() % 5);
        Bytes pixels(static_cast<std::size_t>(w * h));
        for (auto& v : pixels)
            v = static_cast<std::uint8_t>(rng() % colours);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " pitch " << pitch << " key " << key);
        ExpectRoundTrip(pixels, w, h, pitch, key);
    }
}

TEST(DecodeSprite, OnePixelWideAbovePitch16000FitsItsBuffer) {
    // Every one-pixel run is followed by a cut run: 9 bytes a pixel, more than 5 x W x H.
    Bytes pixels(100);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(1 + i % 7);
    ExpectRoundTrip(pixels, 1, 100, 20000, 0);
    SPRITESRC src;
    src.pixels = pixels.data();
    src.pitch = 20000;
    src.width = 1;
    src.height = 100;
    src.key = 0;
    FRAMEHEAD head;
    ASSERT_TRUE(EncodeSprite(src, head));
    // 100 runs of 4 + 1 bytes plus 99 cut runs of 4 bytes come to 896. That is above 5 * W * H =
    // 500, so SpriteStreamBound has to cover it.
    EXPECT_EQ(src.outputSize, 9 * 100 - 4);
    std::free(src.output);
}

TEST(DecodeSprite, RefusesRunsOutsideTheSurfaceOrPastTheStream) {
    FRAMEHEAD head;
    head.lastX = 2;
    head.lastY = 0;
    head.runCount = 1;
    Bytes surface(3, 0);
    // From position 2 a skip of 5 would start three bytes before the surface.
    const Bytes tooFar = {5, 0, 1, 0, 9}; // skip past the surface's start
    // A length of 4 from position 2 would write one byte before the surface.
    const Bytes tooLong = {0, 0, 4, 0, 1, 2, 3, 4};
    // Claims three pixels, but the stream holds only one.
    const Bytes cut = {0, 0, 3, 0, 1};
    EXPECT_FALSE(
        DecodeSprite(head, tooFar.data(), tooFar.size(), surface.data(), surface.size(), 3));
    EXPECT_FALSE(
        DecodeSprite(head, tooLong.data(), tooLong.size(), surface.data(), surface.size(), 3));
    EXPECT_FALSE(DecodeSprite(head, cut.data(), cut.size(), surface.data(), surface.size(), 3));
    // None of the refused streams may leave a byte written.
    EXPECT_EQ(surface, Bytes(3, 0));
}

} // namespace
