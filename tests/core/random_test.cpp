// The congruential generator and the R250 table set-up.
#include <gtest/gtest.h>

#include <array>
#include <ctime>

#include "core/random.h"

namespace {

// The generator's recurrence, replayed here so the table can be checked draw by draw.
struct Lcg {
    // Unsigned wraparound makes the multiply modulo 2^32, and Next keeps bits 16 to 30, so every
    // result is at most 32767.
    std::uint32_t seed;
    std::uint16_t Next() {
        seed = seed * 22695477u + 1u;
        return static_cast<std::uint16_t>((seed >> 16) & 0x7FFF);
    }
};

// fill holds the first 250 draws and high the next 250; finalSeed is the state after all 500.
struct Draws {
    std::array<std::uint16_t, 250> fill;
    std::array<std::uint16_t, 250> high;
    std::uint32_t finalSeed;
};

Draws DrawsFrom(std::uint32_t clock) {
    Draws d{};
    // Only the clock's low 16 bits seed the generator; for example, 0x5F3E1A2B starts from 0x1A2B.
    Lcg lcg{clock & 0xFFFF};
    for (auto& v : d.fill)
        v = lcg.Next();
    for (auto& v : d.high)
        v = lcg.Next();
    d.finalSeed = lcg.seed;
    return d;
}

// These are indices 3, 14, 25 and so on up to 168, sixteen words in all.
bool IsIndependenceWord(int index) {
    return index >= 3 && index <= 168 && (index - 3) % 11 == 0;
}

// RandTable is copied into a std::array so that whole tables can be compared with == and !=.
std::array<std::uint16_t, 250> Table() {
    std::array<std::uint16_t, 250> copy;
    for (int i = 0; i < 250; ++i)
        copy[static_cast<std::size_t>(i)] = RandTable[i];
    return copy;
}

} // namespace

// From 12345 the state becomes 12345 * 22695477 + 1 = 280175663566, which is 1002789326 modulo
// 2^32. Shifting right by 16 gives 15301, which the mask leaves as it is.
TEST(NextRandom, FirstResultsFromTheStoredSeed) {
    RandSeed = 12345;
    EXPECT_EQ(NextRandom(), 15301);
    EXPECT_EQ(NextRandom(), 24996);
    EXPECT_EQ(NextRandom(), 10921);
}

TEST(NextRandom, StaysWithin15BitsAndWrapsTheSeed) {
    // The starts include 0 and 0xFFFFFFFF, so the check covers wraparound at both ends.
    for (const std::uint32_t start : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        RandSeed = start;
        std::uint32_t expected = start;
        for (int i = 0; i < 1000; ++i) {
            const std::uint16_t value = NextRandom();
            expected = expected * 22695477u + 1u;
            ASSERT_LE(value, 32767) << "seed " << start;
            ASSERT_EQ(RandSeed, expected) << "seed " << start;
            ASSERT_EQ(value, (expected >> 16) & 0x7FFF);
        }
    }
}

TEST(InitRandomTable, FollowsTheSetUpRulesWordByWord) {
    for (const std::uint32_t clock : {0u, 1u, 12345u, 65535u, 0x5F3E1A2Bu}) {
        SCOPED_TRACE(clock);
        // RandIndex starts at 77 so the test can show that the set-up resets it to 0.
        RandIndex = 77;
        InitRandomTableFrom(clock);
        const Draws d = DrawsFrom(clock);
        EXPECT_EQ(RandIndex, 0);
        EXPECT_EQ(RandSeed, d.finalSeed) << "500 draws past the clock's low 16 bits";
        for (int i = 0; i < 250; ++i) {
            const auto u = static_cast<std::size_t>(i);
            const std::uint16_t word = RandTable[i];
            if (!IsIndependenceWord(i)) {
                EXPECT_EQ(word & 0x7FFF, d.fill[u]) << "word " << i;
                EXPECT_EQ((word & 0x8000) != 0, d.high[u] > 0x4000) << "word " << i;
            }
        }
        // Word 11j + 3 has bit 0x8000 >> j set and every higher bit clear, and it keeps its
        // first-round bits below that bit.
        for (int j = 0; j < 16; ++j) {
            const int index = 11 * j + 3;
            const unsigned bit = 0x8000u >> j;
            const std::uint16_t word = RandTable[index];
            EXPECT_TRUE(word & bit) << "word " << index;
            EXPECT_EQ(word & ~(2 * bit - 1) & 0xFFFF, 0u) << "word " << index;
            EXPECT_EQ(word & (bit - 1), d.fill[static_cast<std::size_t>(index)] & (bit - 1))
                << "word " << index;
        }
        EXPECT_TRUE(RandTable[3] & 0x8000);
        EXPECT_EQ(RandTable[14] & 0xC000, 0x4000);
        // Word 168 is j = 15, so its bit is bit 0 and no lower bits remain; the word is exactly 1.
        EXPECT_EQ(RandTable[168], 1);
    }
}

// Bit 15 is set only for a draw strictly above 0x4000, so a draw equal to 0x4000 is the boundary
// case. The search stops at the first clock that gives one.
TEST(InitRandomTable, ADrawOfExactly16384LeavesBit15Clear) {
    // Find a clock value whose second round draws exactly 0x4000 for an ordinary word.
    for (std::uint32_t clock = 0; clock < 65536; ++clock) {
        const Draws d = DrawsFrom(clock);
        for (int i = 0; i < 250; ++i) {
            if (IsIndependenceWord(i) || d.high[static_cast<std::size_t>(i)] != 0x4000) continue;
            InitRandomTableFrom(clock);
            EXPECT_EQ(RandTable[i] & 0x8000, 0) << "clock " << clock << " word " << i;
            return;
        }
    }
    FAIL() << "no clock value draws 0x4000 in the second round";
}

TEST(InitRandomTable, OnlyTheClocksLow16BitsMatter) {
    InitRandomTableFrom(0x1234);
    const auto first = Table();
    // This value adds 7 * 65536, so its low 16 bits are still 0x1234.
    InitRandomTableFrom(0x1234 + 65536 * 7);
    EXPECT_EQ(Table(), first);
    InitRandomTableFrom(0x1235);
    EXPECT_NE(Table(), first);
}

TEST(InitRandomTable, SeedsFromTheClock) {
    const std::time_t before = std::time(nullptr);
    InitRandomTable();
    const std::time_t after = std::time(nullptr);
    const std::uint32_t seed = RandSeed;
    const auto table = Table();
    bool matched = false;
    // InitRandomTable reads the time once, so one of the seconds between before and after must
    // reproduce both the seed and the table.
    for (std::time_t t = before; t <= after && !matched; ++t) {
        InitRandomTableFrom(static_cast<std::uint32_t>(t));
        matched = RandSeed == seed && Table() == table;
    }
    EXPECT_TRUE(matched) << "the set-up did not start from the current time";
}
