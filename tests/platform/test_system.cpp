// The platform's system queries and its formatter, on the system at hand (the Windows build
// runs the same cases under Wine, where the formatter is wvsprintfA).
#include <cstdarg>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace {

// Gathers the variadic arguments into a va_list so the cases can call platform::FormatText as they
// would call printf; va_end runs only after FormatText has used the list.
int Format(char* out, std::size_t capacity, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int length = platform::FormatText(out, capacity, format, args);
    va_end(args);
    return length;
}

// The returned length is the length of the text kept, not the length wanted: "intro.anm has 12
// frames" is 23 characters, so capacity 24 holds it with its terminator, while capacity 23 keeps
// 22 characters.
TEST(PlatformSystem, FormatTextFormatsAndCutsAtTheCapacity) {
    const std::string longText(2000, 'x');
    struct Case {
        const char* what;
        std::size_t capacity;
        const char* format;
        const char* argument;
        std::string expected;
    };
    const Case cases[] = {
        {"fits", 64, "%s has %d frames", "intro.anm", "intro.anm has 12 frames"},
        {"exactly fits", 24, "%s has %d frames", "intro.anm", "intro.anm has 12 frames"},
        {"one short", 23, "%s has %d frames", "intro.anm", "intro.anm has 12 frame"},
        {"capacity one", 1, "%s has %d frames", "intro.anm", ""},
        // Longer than the system formatter's own 1024-byte limit.
        {"far longer than the buffer", 256, "%s%d", longText.c_str(), std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[300];
        // Filling the whole buffer with 0x7E first lets the loop below catch any byte written at
        // or past the capacity.
        std::memset(buffer, 0x7E, sizeof buffer);
        // Every case passes 12 for %d; with the 2000-character text and capacity 256, only 255 x's
        // and the terminator fit, so the 12 never appears.
        const int length = Format(buffer, c.capacity, c.format, c.argument, 12);
        EXPECT_EQ(length, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(buffer), c.expected);
        for (std::size_t i = c.capacity; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0x7E) << "written past the capacity at " << i;
    }
}

// With capacity 0 not even a terminator is written, so all four bytes stay as they were.
TEST(PlatformSystem, FormatTextWithNoRoomWritesNothing) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(Format(buffer, 0, "%s", "text"), 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

// A name is stored whole or not at all.
TEST(PlatformSystem, NamesThatDoNotFitStayEmpty) {
    using Query = std::string (*)(std::size_t);
    struct Case {
        const char* what;
        Query query;
    };
    for (const Case& c :
         {Case{"computer", platform::QueryComputerName}, Case{"user", platform::QueryUserName}}) {
        SCOPED_TRACE(c.what);
        const std::string full = c.query(256);
        ASSERT_FALSE(full.empty()) << "the system reports no name";
        // Room for the name plus its terminator returns it whole; one byte less returns an empty
        // name rather than a cut one.
        EXPECT_EQ(c.query(full.size() + 1), full);
        EXPECT_EQ(c.query(full.size()), "");
        EXPECT_EQ(c.query(0), "");
        EXPECT_LE(c.query(16).size(), 15u);
    }
}

TEST(PlatformSystem, MemoryFiguresAreConsistent) {
    platform::MemoryStatus status;
    // The length field is set before the query and must come back unchanged.
    status.length = 32;
    platform::QueryMemoryStatus(status);
    EXPECT_EQ(status.length, 32u);
    EXPECT_LE(status.memoryLoad, 100u);
    EXPECT_GT(status.totalPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    EXPECT_LE(status.availPageFile, status.totalPageFile);
    EXPECT_LE(status.availVirtual, status.totalVirtual);
}

} // namespace
