// The block copy and fills, and FileLength.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/filelength.h"
#include "core/mem.h"
#include "support/fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs op on a guarded 16-byte buffer at offset 1 (unaligned) and returns the buffer.
template <typename Op> Bytes Apply(Op op) {
    // Fills 16 bytes with the guard 0x55 and hands op the address one past the start. A helper
    // that assumes alignment, or writes a byte too many, then shows up as a changed guard.
    Bytes b(16, 0x55);
    op(b.data() + 1);
    return b;
}

// Builds the buffer Apply should leave: the written bytes from index 1, and the guard 0x55
// everywhere else.
Bytes Expected(std::initializer_list<std::uint8_t> written) {
    Bytes b(16, 0x55);
    std::size_t i = 1;
    for (std::uint8_t v : written)
        b[i++] = v;
    return b;
}

TEST(MemHelpers, WriteExactlyTheirCount) {
    const std::uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        Bytes got;
        Bytes want;
    };
    // Counts are in bytes, rounded down to whole elements: MemFill16 with 5 writes two words (4
    // bytes), and MemFill32 with 3 writes nothing while 10 writes two words (8 bytes). Words land
    // low byte first.
    const Case cases[] = {
        {"copy 0", Apply([&](std::uint8_t* d) { MemCopy(d, src, 0); }), Expected({})},
        {"copy 1", Apply([&](std::uint8_t* d) { MemCopy(d, src, 1); }), Expected({1})},
        {"copy 3", Apply([&](std::uint8_t* d) { MemCopy(d, src, 3); }), Expected({1, 2, 3})},
        {"copy 7", Apply([&](std::uint8_t* d) { MemCopy(d, src, 7); }),
         Expected({1, 2, 3, 4, 5, 6, 7})},
        {"fill8 0", Apply([](std::uint8_t* d) { MemFill8(d, 0xAB, 0); }), Expected({})},
        {"fill8 2", Apply([](std::uint8_t* d) { MemFill8(d, 0xAB, 2); }), Expected({0xAB, 0xAB})},
        {"fill8 6", Apply([](std::uint8_t* d) { MemFill8(d, 0xAB, 6); }),
         Expected({0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB})},
        {"fill16 0", Apply([](std::uint8_t* d) { MemFill16(d, 0x1234, 0); }), Expected({})},
        {"fill16 2", Apply([](std::uint8_t* d) { MemFill16(d, 0x1234, 2); }),
         Expected({0x34, 0x12})},
        {"fill16 6", Apply([](std::uint8_t* d) { MemFill16(d, 0x1234, 6); }),
         Expected({0x34, 0x12, 0x34, 0x12, 0x34, 0x12})},
        {"fill16 odd 5 stays inside", Apply([](std::uint8_t* d) { MemFill16(d, 0x1234, 5); }),
         Expected({0x34, 0x12, 0x34, 0x12})},
        {"fill32 0", Apply([](std::uint8_t* d) { MemFill32(d, 0, 0); }), Expected({})},
        {"fill32 3 changes nothing", Apply([](std::uint8_t* d) { MemFill32(d, 0, 3); }),
         Expected({})},
        {"fill32 10 clears eight", Apply([](std::uint8_t* d) { MemFill32(d, 0, 10); }),
         Expected({0, 0, 0, 0, 0, 0, 0, 0})},
        {"fill32 little-endian", Apply([](std::uint8_t* d) { MemFill32(d, 0x11223344, 8); }),
         Expected({0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(MemHelpers, LongRunsMatchAByteLoop) {
    // 31, 64 and 1027 give odd tails as well as long runs, and the destination offset of 3 keeps
    // the copy unaligned.
    for (std::uint32_t count : {31u, 64u, 1027u}) {
        Bytes src(count), dst(count + 8, 0), want(count + 8, 0);
        for (std::uint32_t i = 0; i < count; ++i)
            src[i] = static_cast<std::uint8_t>(i * 7 + 3);
        MemCopy(dst.data() + 3, src.data(), count);
        for (std::uint32_t i = 0; i < count; ++i)
            want[i + 3] = src[i];
        EXPECT_EQ(dst, want) << count;
        Bytes fill(count + 2, 9);
        // count & ~1u rounds down to an even byte count; for example 31 becomes 30, so MemFill16
        // writes 15 whole words.
        MemFill16(fill.data() + 1, 0xBEEF, count & ~1u);
        for (std::uint32_t i = 0; i < (count & ~1u); ++i)
            ASSERT_EQ(fill[i + 1], i % 2 ? 0xBE : 0xEF) << count;
        // The byte just past the run must keep its 9.
        EXPECT_EQ(fill[(count & ~1u) + 1], 9);
    }
}

TEST(FileLength, SizesAndMissingFiles) {
    testing_support::ScratchDir dir;
    testing_support::WriteFile("empty.bin", {});
    testing_support::WriteFile("five.bin", {1, 2, 3, 4, 5});
    EXPECT_EQ(FileLength("empty.bin"), 0);
    EXPECT_EQ(FileLength("five.bin"), 5);
    // A missing file gives -1, distinct from the 0 of an empty one.
    EXPECT_EQ(FileLength("missing.bin"), -1);
}

} // namespace

// A picture's buffer: at least one byte, and all zeros when cleared, small or past the size at
// which it is backed by large pages.
TEST(AllocatePicture, ClearedWhenAskedAtEverySize) {
    // The sizes are 0, 100 and 40 << 20 (41943040 bytes). A request of 0 must still yield one
    // usable byte, which is why the checks use max(n, 1).
    for (const std::size_t n : {std::size_t{0}, std::size_t{100}, std::size_t{40} << 20}) {
        SCOPED_TRACE(n);
        // The buffers are released with std::free, so AllocatePicture must return memory that free
        // accepts at every size.
        std::unique_ptr<std::uint8_t, decltype(&std::free)> cleared(
            static_cast<std::uint8_t*>(AllocatePicture(n, true)), &std::free);
        ASSERT_TRUE(cleared);
        EXPECT_EQ(std::count(cleared.get(), cleared.get() + std::max<std::size_t>(n, 1), 0),
                  static_cast<std::ptrdiff_t>(std::max<std::size_t>(n, 1)));
        std::unique_ptr<std::uint8_t, decltype(&std::free)> raw(
            static_cast<std::uint8_t*>(AllocatePicture(n, false)), &std::free);
        ASSERT_TRUE(raw);
        // Without clearing, only writability is checked, not the contents.
        std::memset(raw.get(), 0x5A, std::max<std::size_t>(n, 1)); // every byte is writable
    }
}
