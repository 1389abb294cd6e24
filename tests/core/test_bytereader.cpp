// The byte cursors: the reader of untrusted bytes and the writer of file records.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/bytereader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteReader, ReadsLittleEndianFieldsInOrder) {
    const Bytes b = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFE, 0xFF};
    imageio::ByteReader in(b.data(), b.size());
    EXPECT_EQ(in.U8(), 0x01);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.U32(), 0x12345678u);
    EXPECT_EQ(in.S8(), -1);
    EXPECT_EQ(in.S16(), -2);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_FALSE(in.Overrun());
}

TEST(ByteReader, ReadsBigEndianFieldsAndCursorsFromAnOffset) {
    const Bytes b = {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0xAB};
    imageio::ByteReader in(b.data(), b.size());
    EXPECT_EQ(in.U16BE(), 0x1234);
    EXPECT_EQ(in.U32BE(), 0x12345678u);
    EXPECT_EQ(in.U16BE(), 0); // one byte left: nothing of it is taken
    EXPECT_TRUE(in.Overrun());
    const struct {
        std::size_t at;
        std::uint32_t u32be; // from at; 0 when fewer than 4 bytes are left
        bool overrun;
    } cases[] = {{0, 0x12341234u, false}, {2, 0x12345678u, false}, {4, 0, true}, {99, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        imageio::ByteReader from = in.From(c.at);
        EXPECT_EQ(from.U32BE(), c.u32be);
        EXPECT_EQ(from.Overrun(), c.overrun);
    }
}

// A read that does not fit gives zeros, takes nothing of what is left, moves to the end and
// marks the cursor overrun for good, whatever reads follow.
TEST(ByteReader, ReadsPastTheEndGiveZerosAndStickyOverrun) {
    const Bytes b = {0xAA, 0xBB, 0xCC};
    const struct {
        const char* name;
        int skipFirst;
        int field; // bytes of the read that does not fit
    } cases[] = {{"U16 of one", 2, 2}, {"U32 of three", 0, 4}, {"U8 of none", 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imageio::ByteReader in(b.data(), b.size());
        in.Skip(static_cast<std::size_t>(c.skipFirst));
        ASSERT_FALSE(in.Overrun());
        const std::uint32_t v = c.field == 1 ? in.U8() : c.field == 2 ? in.U16() : in.U32();
        EXPECT_EQ(v, 0u);
        EXPECT_TRUE(in.Overrun());
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(in.Left(), 0u);
        EXPECT_EQ(in.U8(), 0);
        EXPECT_TRUE(in.Overrun());
    }
}

TEST(ByteReader, TakeGivesNullAndSkipStopsAtTheEnd) {
    const Bytes b = {1, 2, 3, 4, 5};
    imageio::ByteReader in(b.data(), b.size());
    const std::uint8_t* two = in.Take(2);
    ASSERT_EQ(two, b.data());
    EXPECT_EQ(in.Position(), 2u);
    EXPECT_EQ(in.Rest().data, b.data() + 2);
    EXPECT_EQ(in.Rest().size, 3u);
    EXPECT_EQ(in.Take(0), b.data() + 2);
    EXPECT_FALSE(in.Overrun());
    EXPECT_EQ(in.Take(4), nullptr);
    EXPECT_TRUE(in.Overrun());
    EXPECT_EQ(in.Left(), 0u);

    imageio::ByteReader skipper(b.data(), b.size());
    skipper.Skip(5);
    EXPECT_FALSE(skipper.Overrun());
    EXPECT_TRUE(skipper.AtEnd());
    skipper.Skip(1);
    EXPECT_TRUE(skipper.Overrun());
    EXPECT_EQ(skipper.Position(), 5u);
}

TEST(ByteWriter, WritesLittleEndianAndDropsWhatDoesNotFit) {
    Bytes out(9, 0xEE);
    imageio::ByteWriter w(out.data(), 8);
    w.U8(0x01);
    w.U16(0x1234);
    w.S16(-2);
    w.Bytes("ab", 2);
    EXPECT_EQ(w.Left(), 1u);
    EXPECT_FALSE(w.Overrun());
    w.U16(0x5678); // does not fit: nothing of it is written
    EXPECT_TRUE(w.Overrun());
    EXPECT_EQ(w.Position(), 8u);
    EXPECT_EQ(out, (Bytes{0x01, 0x34, 0x12, 0xFE, 0xFF, 'a', 'b', 0xEE, 0xEE}));
    Bytes four(4);
    imageio::ByteWriter exact(four.data(), four.size());
    exact.U32(0x12345678);
    EXPECT_FALSE(exact.Overrun());
    EXPECT_EQ(four, (Bytes{0x78, 0x56, 0x34, 0x12}));
}

} // namespace
