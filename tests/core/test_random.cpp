// The congruential generator and the R250 table set-up, against golden values worked out once
// outside this code (an independent model of the set-up, checked against the known first draws
// from 12345).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>

#include "core/random.h"

namespace {

std::array<std::uint16_t, 250> Table() {
    std::array<std::uint16_t, 250> copy;
    for (int i = 0; i < 250; ++i)
        copy[static_cast<std::size_t>(i)] = RandTable[i];
    return copy;
}

} // namespace

TEST(NextRandom, FirstResultsFromTheStoredSeed) {
    RandSeed = 12345;
    EXPECT_EQ(NextRandom(), 15301);
    EXPECT_EQ(NextRandom(), 24996);
    EXPECT_EQ(NextRandom(), 10921);
}

TEST(NextRandom, WrapsTheSeedModulo2To32AndDropsBit31) {
    // Seeds whose products overflow 32 bits; the last two differ only in bit 31, which no
    // result may show.
    const struct {
        std::uint32_t start;
        std::array<std::uint32_t, 3> seeds;
        std::array<std::uint16_t, 3> results;
    } cases[] = {
        {0u, {1u, 22695478u, 2156045615u}, {0, 346, 130}},
        {0xFFFFFFFFu, {4272271820u, 2184312637u, 1444857250u}, {32421, 561, 22046}},
        {0x7FFFFFFFu, {2124788172u, 36828989u, 3592340898u}, {32421, 561, 22046}},
    };
    for (const auto& c : cases) {
        RandSeed = c.start;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(NextRandom(), c.results[i]) << "seed " << c.start << " draw " << i;
            EXPECT_EQ(RandSeed, c.seeds[i]) << "seed " << c.start << " draw " << i;
        }
    }
}

TEST(NextRandom, StaysWithin15Bits) {
    for (const std::uint32_t start : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        RandSeed = start;
        for (int i = 0; i < 1000; ++i)
            ASSERT_LE(NextRandom(), 32767) << "seed " << start << " draw " << i;
    }
}

TEST(InitRandomTable, GivesTheGoldenTable) {
    const struct {
        std::uint32_t clock;
        std::uint32_t finalSeed;
        std::array<std::uint16_t, 8> first;
        std::array<std::uint16_t, 16> independence; // words 3, 14, ..., 168
        std::uint16_t last;
        std::uint32_t sum;         // of all 250 words
        std::uint64_t weightedSum; // of (index + 1) * word: catches words in the wrong place
    } cases[] = {
        {0u,
         0xD0174B4Cu,
         {0x0000, 0x015A, 0x0082, 0xAAE6, 0x0442, 0x2D88, 0x1BCD, 0x44BB},
         {0xAAE6, 0x595F, 0x39EE, 0x13FE, 0x08EE, 0x0662, 0x033E, 0x013A, 0x00A0, 0x005F, 0x002E,
          0x0017, 0x000F, 0x0005, 0x0002, 0x0001},
         0xBAD1,
         7690118u,
         1017079412u},
        // Only the low 16 bits of the clock seed the generator.
        {0x5F3E1A2Bu,
         0xCAB02947u,
         {0xE61C, 0xF5F6, 0xC3FD, 0x8BB5, 0x89EC, 0x33DC, 0xA624, 0x70D9},
         {0x8BB5, 0x60AA, 0x3CEA, 0x1D08, 0x098E, 0x05BA, 0x021A, 0x015F, 0x0099, 0x0069, 0x0028,
          0x0012, 0x000F, 0x0004, 0x0002, 0x0001},
         0xD877,
         8205477u,
         1058835932u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        RandIndex = 77;
        InitRandomTableFrom(c.clock);
        EXPECT_EQ(RandIndex, 0);
        EXPECT_EQ(RandSeed, c.finalSeed) << "500 draws past the clock's low 16 bits";
        const auto table = Table();
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(table[i], c.first[i]) << "word " << i;
        for (std::size_t j = 0; j < c.independence.size(); ++j)
            EXPECT_EQ(table[11 * j + 3], c.independence[j]) << "word " << 11 * j + 3;
        EXPECT_EQ(table[249], c.last);
        std::uint32_t sum = 0;
        std::uint64_t weighted = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            sum += table[i];
            weighted += (i + 1) * table[i];
        }
        EXPECT_EQ(sum, c.sum);
        EXPECT_EQ(weighted, c.weightedSum);
    }
}

TEST(InitRandomTable, ADrawOfExactly16384LeavesBit15Clear) {
    // From clock 161 the second round draws exactly 0x4000 for word 49, whose first-round
    // value is 0x65BE.
    InitRandomTableFrom(161);
    EXPECT_EQ(RandTable[49], 0x65BE);
    // Its neighbours' second-round draws are above 0x4000.
    EXPECT_EQ(RandTable[48], 0xBCCC);
    EXPECT_EQ(RandTable[50], 0x8B04);
}

TEST(InitRandomTable, OnlyTheClocksLow16BitsMatter) {
    InitRandomTableFrom(0x1234);
    const auto first = Table();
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
    for (std::time_t t = before; t <= after && !matched; ++t) {
        InitRandomTableFrom(static_cast<std::uint32_t>(t));
        matched = RandSeed == seed && Table() == table;
    }
    EXPECT_TRUE(matched) << "the set-up did not start from the current time";
}
