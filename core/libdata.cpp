// LibContext is built during static initialisation, as the library's first act.
#include "core/libdata.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/colour.h"
#include "core/random.h"

// Each of these 32 pixel values stays zero until InitStdColors stores its colour in the screen's
// format.
std::uint32_t ColorBlack, ColorGrey, ColorDarkRed, ColorDarkYellow, ColorDarkGreen, ColorDarkCyan,
    ColorDarkBlue, ColorDarkMagenta, ColorDarkOrange, ColorDarkRose, ColorDarkLime, ColorDarkSpring,
    ColorDarkViolet, ColorDarkAzure, ColorBlack2, ColorBlack3, ColorCream, ColorSilver, ColorRed,
    ColorYellow, ColorGreen, ColorCyan, ColorBlue, ColorMagenta, ColorOrange, ColorRose, ColorLime,
    ColorSpring, ColorViolet, ColorAzure, ColorSlate, ColorWhite;

// Each entry pairs 8-bit red, green and blue levels with the variable that receives their screen
// pixel, so InitStdColors needs no list of its own.
const StdColorEntry StdColors[kStdColorCount] = {
    {"ColorBlack", 0, 0, 0, &ColorBlack},
    {"ColorGrey", 128, 128, 128, &ColorGrey},
    {"ColorDarkRed", 128, 0, 0, &ColorDarkRed},
    {"ColorDarkYellow", 128, 128, 0, &ColorDarkYellow},
    {"ColorDarkGreen", 0, 128, 0, &ColorDarkGreen},
    {"ColorDarkCyan", 0, 128, 128, &ColorDarkCyan},
    {"ColorDarkBlue", 0, 0, 128, &ColorDarkBlue},
    {"ColorDarkMagenta", 128, 0, 128, &ColorDarkMagenta},
    {"ColorDarkOrange", 128, 64, 0, &ColorDarkOrange},
    {"ColorDarkRose", 128, 0, 64, &ColorDarkRose},
    {"ColorDarkLime", 64, 128, 0, &ColorDarkLime},
    {"ColorDarkSpring", 0, 128, 64, &ColorDarkSpring},
    {"ColorDarkViolet", 64, 0, 128, &ColorDarkViolet},
    {"ColorDarkAzure", 0, 64, 128, &ColorDarkAzure},
    {"ColorBlack2", 0, 0, 0, &ColorBlack2},
    {"ColorBlack3", 0, 0, 0, &ColorBlack3},
    {"ColorCream", 244, 242, 220, &ColorCream},
    {"ColorSilver", 192, 192, 192, &ColorSilver},
    {"ColorRed", 255, 0, 0, &ColorRed},
    {"ColorYellow", 255, 255, 0, &ColorYellow},
    {"ColorGreen", 0, 255, 0, &ColorGreen},
    {"ColorCyan", 0, 255, 255, &ColorCyan},
    {"ColorBlue", 0, 0, 255, &ColorBlue},
    {"ColorMagenta", 255, 0, 255, &ColorMagenta},
    {"ColorOrange", 255, 128, 64, &ColorOrange},
    {"ColorRose", 255, 64, 128, &ColorRose},
    {"ColorLime", 128, 255, 64, &ColorLime},
    {"ColorSpring", 64, 255, 128, &ColorSpring},
    {"ColorViolet", 128, 64, 255, &ColorViolet},
    {"ColorAzure", 64, 128, 255, &ColorAzure},
    {"ColorSlate", 52, 62, 84, &ColorSlate},
    {"ColorWhite", 255, 255, 255, &ColorWhite},
};

LIBDATA LibContext;

// Every step below fills a field of this global context, which the colour functions and LibMessage
// read later.
LIBDATA::LIBDATA() {
    const platform::ScreenInfo screen = platform::QueryScreen();
    desktopWindow = screen.desktopWindow;
    screenWidth = screen.width;
    screenHeight = screen.height;
    screenBpp = screen.bitsPerPixel;
    colorEnabled = 1;
    std::strcpy(libName, "Zerin Game Lib");
    InitRandomTable();
    const std::string host = platform::QueryComputerName(sizeof computerName);
    // Copying size() + 1 bytes takes the terminating zero along; the name was asked for with the
    // buffer's size as its limit.
    std::memcpy(computerName, host.c_str(), host.size() + 1);
    const std::string user = platform::QueryUserName(sizeof userName);
    std::memcpy(userName, user.c_str(), user.size() + 1);
    memInfo = platform::MemoryStatus{};
    // The query gets a zeroed status whose length field already holds the structure's size.
    memInfo.length = sizeof(platform::MemoryStatus);
    platform::QueryMemoryStatus(memInfo);
    // Kept last because ScreenColor reads screenBpp and colorEnabled, which are set above; run
    // earlier, every standard colour would come out 0.
    InitStdColors();
}

// Example (255, 128, 64): at 16 bpp 0xF800 | 0x0400 | 0x0008 = 0xFC08; at 15 bpp 0x7C00 | 0x0200 |
// 0x0008 = 0x7E08; at 24 or 32 bpp 0xFF8040.
std::uint32_t ScreenColor(std::int32_t red, std::int32_t green, std::int32_t blue) {
    if (LibContext.colorEnabled == 0) return 0;
    // Only the low 8 bits of each level survive, so 256 becomes 0 and -1 becomes 255.
    const auto r = static_cast<std::uint8_t>(red);
    const auto g = static_cast<std::uint8_t>(green);
    const auto b = static_cast<std::uint8_t>(blue);
    switch (LibContext.screenBpp) {
    case 15:
        return colour::Rgb555(r, g, b);
    case 16:
        return colour::Rgb565(r, g, b);
    case 24:
    case 32:
        // Both depths give 0x00RRGGBB, with the top byte always zero.
        return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    default:
        return 0;
    }
}

void InitStdColors() {
    // Overwrites every colour variable, so calling it again after screenBpp changes repacks them
    // all.
    for (const StdColorEntry& entry : StdColors)
        *entry.value = ScreenColor(entry.red, entry.green, entry.blue);
}

int LibMessage(platform::WindowHandle owner, const char* format, ...) {
    // One static buffer shared by every call, cleared first so that the text never carries bytes
    // from an earlier message.
    static char text[256];
    std::memset(text, 0, sizeof text);
    std::va_list args;
    va_start(args, format);
    // 253 characters leave room for "\r\n" and the terminating zero.
    const int length = platform::FormatText(text, sizeof text - 2, format, args);
    va_end(args);
    text[length] = '\r';
    text[length + 1] = '\n';
    text[length + 2] = '\0';
    // A null owner falls back to LibContext.ownerWindow, which the constructor leaves null.
    return platform::ShowMessageBox(owner ? owner : LibContext.ownerWindow, text,
                                    LibContext.libName,
                                    platform::MB_SYSTEMMODAL | platform::MB_ICONINFORMATION, 0);
}
