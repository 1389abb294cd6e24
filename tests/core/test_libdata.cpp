// The library context, the standard colours and LibMessage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "core/libdata.h"
#include "platform/system.h"
#include "support/fixtures.h"

namespace {

using testing_support::BoxRecorder;

// Puts the context on a screen of the given depth and recomputes the colours; the start-up
// values come back when it goes.
class ScopedScreen {
  public:
    // Saves the depth and colour switch before changing them. InitStdColors runs after the new
    // values are set because the colour values are computed from them. The destructor restores
    // both and recomputes, so the next test sees the start-up colours.
    ScopedScreen(std::int32_t bpp, std::int32_t enabled = 1)
        : bpp_(LibContext.screenBpp), enabled_(LibContext.colorEnabled) {
        LibContext.screenBpp = bpp;
        LibContext.colorEnabled = enabled;
        InitStdColors();
    }
    ~ScopedScreen() {
        LibContext.screenBpp = bpp_;
        LibContext.colorEnabled = enabled_;
        InitStdColors();
    }

  private:
    std::int32_t bpp_, enabled_;
};

// One row of the expected table: a colour's name and its 8-bit channels before any packing for a
// screen depth.
struct NamedColor {
    const char* name;
    int red, green, blue;
};

// The standard colours in their documented order.
constexpr NamedColor kExpectedColors[32] = {
    {"ColorBlack", 0, 0, 0},         {"ColorGrey", 128, 128, 128},
    {"ColorDarkRed", 128, 0, 0},     {"ColorDarkYellow", 128, 128, 0},
    {"ColorDarkGreen", 0, 128, 0},   {"ColorDarkCyan", 0, 128, 128},
    {"ColorDarkBlue", 0, 0, 128},    {"ColorDarkMagenta", 128, 0, 128},
    {"ColorDarkOrange", 128, 64, 0}, {"ColorDarkRose", 128, 0, 64},
    {"ColorDarkLime", 64, 128, 0},   {"ColorDarkSpring", 0, 128, 64},
    {"ColorDarkViolet", 64, 0, 128}, {"ColorDarkAzure", 0, 64, 128},
    {"ColorBlack2", 0, 0, 0},        {"ColorBlack3", 0, 0, 0},
    {"ColorCream", 244, 242, 220},   {"ColorSilver", 192, 192, 192},
    {"ColorRed", 255, 0, 0},         {"ColorYellow", 255, 255, 0},
    {"ColorGreen", 0, 255, 0},       {"ColorCyan", 0, 255, 255},
    {"ColorBlue", 0, 0, 255},        {"ColorMagenta", 255, 0, 255},
    {"ColorOrange", 255, 128, 64},   {"ColorRose", 255, 64, 128},
    {"ColorLime", 128, 255, 64},     {"ColorSpring", 64, 255, 128},
    {"ColorViolet", 128, 64, 255},   {"ColorAzure", 64, 128, 255},
    {"ColorSlate", 52, 62, 84},      {"ColorWhite", 255, 255, 255},
};

} // namespace

TEST(LibContext, IsBuiltAtStartUp) {
    EXPECT_STREQ(LibContext.libName, "Zerin Game Lib");
    EXPECT_EQ(LibContext.colorEnabled, 1);
    EXPECT_EQ(LibContext.ownerWindow, nullptr);
    // Reserved fields and flags are all expected to start at zero.
    EXPECT_EQ(LibContext.reserved0, 0u);
    for (const std::int32_t v : LibContext.reserved1)
        EXPECT_EQ(v, 0);
    for (const std::uint8_t v : LibContext.flags)
        EXPECT_EQ(v, 0);
    for (const char c : LibContext.reserved2)
        ASSERT_EQ(c, 0);
    // The memory record's length field is fixed at 32, its load is a percentage, and available
    // memory must not exceed the total.
    EXPECT_EQ(LibContext.memInfo.length, 32u);
    EXPECT_LE(LibContext.memInfo.memoryLoad, 100u);
    EXPECT_GT(LibContext.memInfo.totalPhys, 0u);
    EXPECT_LE(LibContext.memInfo.availPhys, LibContext.memInfo.totalPhys);
    // With no screen every figure is 0; with one, all three are known.
    const bool screen = LibContext.screenWidth != 0;
    // A machine without a screen reports width, height and depth all as 0, so a partial set fails
    // here.
    EXPECT_EQ(LibContext.screenHeight != 0, screen);
    EXPECT_EQ(LibContext.screenBpp != 0, screen);
}

TEST(LibContext, TakesWhatTheSystemReports) {
    const platform::ScreenInfo screen = platform::QueryScreen();
    EXPECT_EQ(LibContext.screenWidth, screen.width);
    EXPECT_EQ(LibContext.screenHeight, screen.height);
    EXPECT_EQ(LibContext.screenBpp, screen.bitsPerPixel);
    EXPECT_EQ(LibContext.desktopWindow, screen.desktopWindow);
    // Both names are queried with 16, matching the 15 characters plus terminator that the next
    // test expects the fields to hold.
    EXPECT_EQ(std::string(LibContext.computerName), platform::QueryComputerName(16));
    EXPECT_EQ(std::string(LibContext.userName), platform::QueryUserName(16));
    EXPECT_EQ(LibContext.memInfo.length, 32u);
    EXPECT_GT(LibContext.memInfo.totalPhys, 0u);
    if (testing_support::kWindowsBuild) {
        // Only Windows builds must have a desktop window handle; elsewhere it may be null.
        EXPECT_NE(screen.desktopWindow, nullptr);
    }
}

TEST(LibContext, NamesFitTheirFieldsOrStayEmpty) {
    SKIP_UNLESS_POSIX_TOOLS("gethostname"); // the Windows names are checked in tests/win32
#ifndef _WIN32
    // One byte is held back so the host name stays terminated even if gethostname fills the rest.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // A host name longer than 15 characters is not cut; the field stays empty instead, so a
    // 20-character host expects the empty string.
    const std::string expectedHost = std::strlen(host) <= 15 ? host : "";
    EXPECT_EQ(std::string(LibContext.computerName), expectedHost);
    EXPECT_LE(std::strlen(LibContext.userName), 15u);
    // Byte 15 holds the terminator whatever the name's length.
    EXPECT_EQ(LibContext.computerName[15], '\0');
    EXPECT_EQ(LibContext.userName[15], '\0');
#endif
}

TEST(StdColors, NamesAndTriplesInTableOrder) {
    for (int i = 0; i < kStdColorCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(StdColors[i].name, kExpectedColors[i].name);
        EXPECT_EQ(StdColors[i].red, kExpectedColors[i].red);
        EXPECT_EQ(StdColors[i].green, kExpectedColors[i].green);
        EXPECT_EQ(StdColors[i].blue, kExpectedColors[i].blue);
        // Compares each entry's value pointer with every earlier one, so no two names share one
        // global; entry 31 checks 31 pairs.
        for (int j = 0; j < i; ++j)
            ASSERT_NE(StdColors[i].value, StdColors[j].value);
    }
}

TEST(StdColors, ValuesPerScreenDepth) {
    struct Case {
        std::int32_t bpp;
        std::uint32_t* color;
        std::uint32_t expected;
    };
    // Worked case: cream (244, 242, 220) at 16 bits is (244>>3)*2048 + (242>>2)*32 + (220>>3) =
    // 61440 + 1920 + 27 = 0xF79B, and at 15 bits (244>>3)*1024 + (242>>3)*32 + 27 = 0x7BDB. At 24
    // and 32 bits the bytes are packed whole. Every other depth, including 8, 0, negative and 17,
    // gives 0.
    const Case cases[] = {
        {16, &ColorCream, 0xF79B},    {15, &ColorCream, 0x7BDB}, {24, &ColorCream, 0xF4F2DC},
        {32, &ColorCream, 0xF4F2DC},  {16, &ColorWhite, 0xFFFF}, {15, &ColorWhite, 0x7FFF},
        {24, &ColorWhite, 0xFFFFFF},  {16, &ColorSlate, 0x31EA}, {15, &ColorSlate, 0x18EA},
        {32, &ColorSlate, 0x343E54},  {16, &ColorRed, 0xF800},   {15, &ColorRed, 0x7C00},
        {16, &ColorGreen, 0x07E0},    {15, &ColorGreen, 0x03E0}, {16, &ColorBlue, 0x001F},
        {24, &ColorOrange, 0xFF8040}, {16, &ColorGrey, 0x8410},  {15, &ColorGrey, 0x4210},
        {8, &ColorWhite, 0},          {0, &ColorCream, 0},       {4, &ColorWhite, 0},
        {-1, &ColorWhite, 0},         {17, &ColorWhite, 0},
    };
    for (const Case& c : cases) {
        // A fresh ScopedScreen for each case recomputes the colours for that depth and restores
        // them before the next case.
        const ScopedScreen screen(c.bpp);
        EXPECT_EQ(*c.color, c.expected) << "bpp " << c.bpp << " colour " << (c.color - &ColorBlack);
    }
}

TEST(StdColors, EveryColourAtEveryDepth) {
    for (const std::int32_t bpp : {0, 1, 8, 15, 16, 24, 32}) {
        const ScopedScreen screen(bpp);
        for (int i = 0; i < kStdColorCount; ++i) {
            const NamedColor& c = kExpectedColors[i];
            const auto r = static_cast<std::uint32_t>(c.red),
                       g = static_cast<std::uint32_t>(c.green),
                       b = static_cast<std::uint32_t>(c.blue);
            std::uint32_t expected = 0;
            // Dividing by 8 or 4 drops the low three or two bits, the same top-bits packing as the
            // 555 and 565 words. Depths 0, 1 and 8 keep expected at 0.
            if (bpp == 15) expected = (r / 8) * 1024 + (g / 8) * 32 + b / 8;
            if (bpp == 16) expected = (r / 8) * 2048 + (g / 4) * 32 + b / 8;
            if (bpp == 24 || bpp == 32) expected = r * 65536 + g * 256 + b;
            EXPECT_EQ(*StdColors[i].value, expected) << c.name << " at " << bpp;
            // ScreenColor must give the same word as the stored table for the current depth.
            EXPECT_EQ(ScreenColor(c.red, c.green, c.blue), expected) << c.name << " at " << bpp;
        }
        // The three blacks pack to 0 at every depth, so they differ only by address.
        EXPECT_EQ(ColorBlack, 0u);
        EXPECT_EQ(ColorBlack2, 0u);
        EXPECT_EQ(ColorBlack3, 0u);
    }
}

TEST(StdColors, AllZeroWhileColourIsDisabled) {
    for (const std::int32_t bpp : {15, 16, 24, 32}) {
        // The second argument switches colour off; every entry and any ScreenColor result must
        // then be 0, even at the packing depths.
        const ScopedScreen screen(bpp, 0);
        for (const StdColorEntry& e : StdColors)
            EXPECT_EQ(*e.value, 0u) << e.name << " at " << bpp;
        EXPECT_EQ(ScreenColor(255, 255, 255), 0u);
    }
}

TEST(LibMessage, FormatsShortensAndAddsALineBreak) {
    // 253 characters plus the appended CR LF make 255, the most a box body may hold, as checked in
    // the loop.
    const std::string exact(253, 'x');
    const std::string longer = std::string(253, 'y') + "TAIL";
    const std::string huge(5000, 'z');
    struct Case {
        const char* what;
        std::string body; // what the box must show
        int (*call)(const std::string&);
        std::string argument;
    };
    // Text past 253 characters is dropped before the CR LF is added, so the 254-, longer, 1500-
    // and 5000-character cases all show exactly 253 characters. In the last case the format's
    // trailing '!' is lost too.
    const Case cases[] = {
        {"fixed text", "illegal ANM Frames\r\n",
         [](const std::string&) { return LibMessage(nullptr, "illegal ANM Frames"); }, ""},
        {"empty text", "\r\n", [](const std::string&) { return LibMessage(nullptr, "%s", ""); },
         ""},
        {"conversions", "frame 7 of 12 in a.anm\r\n",
         [](const std::string&) {
             return LibMessage(nullptr, "frame %d of %u in %s", 7, 12u, "a.anm");
         },
         ""},
        {"253 characters fill the buffer", exact + "\r\n",
         [](const std::string& a) { return LibMessage(nullptr, "%s", a.c_str()); }, exact},
        {"254 characters lose the last", std::string(253, 'x') + "\r\n",
         [](const std::string& a) { return LibMessage(nullptr, "%s", a.c_str()); }, exact + "x"},
        {"a longer text is cut at 253", std::string(253, 'y') + "\r\n",
         [](const std::string& a) { return LibMessage(nullptr, "%s", a.c_str()); }, longer},
        // Longer than the system formatter's own 1024-byte limit.
        {"a text over the system's limit", std::string(253, 'q') + "\r\n",
         [](const std::string& a) { return LibMessage(nullptr, "%s", a.c_str()); },
         std::string(1500, 'q')},
        {"a text far over the buffer", std::string(253, 'z') + "\r\n",
         [](const std::string& a) { return LibMessage(nullptr, "%s!", a.c_str()); }, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxRecorder recorder;
        // A shown box is expected to return IDOK, and each call must show exactly one box.
        EXPECT_EQ(c.call(c.argument), platform::IDOK);
        ASSERT_EQ(recorder.Boxes().size(), 1u);
        const platform::MessageBoxRequest& box = recorder.Boxes()[0];
        EXPECT_EQ(box.body, c.body);
        EXPECT_LE(box.body.size(), 255u);
        EXPECT_EQ(box.caption, "Zerin Game Lib");
        // Caption, style and language are fixed for every LibMessage box. With a null owner and no
        // owner window in the context, the box has no owner.
        EXPECT_EQ(box.style, 0x1040u);
        EXPECT_EQ(box.languageId, 0u);
        EXPECT_EQ(box.owner, nullptr);
    }
}

TEST(LibMessage, OwnerFallsBackToTheContextsOwnerWindow) {
    int contextOwner = 0, callerOwner = 0;
    // The context's owner is restored before any ASSERT runs, so a failure cannot leave it
    // pointing at this test's local.
    const platform::WindowHandle saved = LibContext.ownerWindow;
    LibContext.ownerWindow = &contextOwner;
    BoxRecorder recorder;
    // A null owner takes the context's window, while a caller's own owner is used as given.
    LibMessage(nullptr, "a");
    LibMessage(&callerOwner, "b");
    LibContext.ownerWindow = saved;
    ASSERT_EQ(recorder.Boxes().size(), 2u);
    EXPECT_EQ(recorder.Boxes()[0].owner, &contextOwner);
    EXPECT_EQ(recorder.Boxes()[1].owner, &callerOwner);
}

TEST(LibMessage, ReturnsZeroWhenNoBoxCanBeShown) {
    // With no presenter no box can be shown, and a presenter that returns 0 stands for a box that
    // failed; both must make LibMessage return 0. The previous presenter is put back last so the
    // recorders of later tests still work.
    const platform::MessageBoxPresenter previous = platform::SetMessageBoxPresenter(nullptr);
    EXPECT_EQ(LibMessage(nullptr, "nobody sees this"), 0);
    platform::SetMessageBoxPresenter([](const platform::MessageBoxRequest&) { return 0; });
    EXPECT_EQ(LibMessage(nullptr, "the box failed"), 0);
    platform::SetMessageBoxPresenter(previous);
}
