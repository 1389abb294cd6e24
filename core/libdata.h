// The game library's context: what it learns about the machine at start-up, the 32
// standard colours in the screen's pixel format, and its message box.
#pragma once

#include <cstdint>

#include "platform/messagebox.h"
#include "platform/system.h"

class LIBDATA {
  public:
    LIBDATA();

    platform::WindowHandle desktopWindow = nullptr;
    platform::WindowHandle ownerWindow = nullptr;
    std::uint32_t reserved0 = 0;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t screenBpp = 0;
    std::int32_t colorEnabled = 0;
    std::int32_t reserved1[3] = {};
    std::uint8_t flags[3] = {};
    char reserved2[260] = {};
    char libName[128] = {};
    char computerName[16] = {};
    char userName[16] = {};
    platform::MemoryStatus memInfo{};
};

extern LIBDATA LibContext;

// The standard colours, in table order.
constexpr int kStdColorCount = 32;
extern std::uint32_t ColorBlack, ColorGrey, ColorDarkRed, ColorDarkYellow, ColorDarkGreen,
    ColorDarkCyan, ColorDarkBlue, ColorDarkMagenta, ColorDarkOrange, ColorDarkRose, ColorDarkLime,
    ColorDarkSpring, ColorDarkViolet, ColorDarkAzure, ColorBlack2, ColorBlack3, ColorCream,
    ColorSilver, ColorRed, ColorYellow, ColorGreen, ColorCyan, ColorBlue, ColorMagenta, ColorOrange,
    ColorRose, ColorLime, ColorSpring, ColorViolet, ColorAzure, ColorSlate, ColorWhite;

struct StdColorEntry {
    const char* name;
    std::uint8_t red, green, blue;
    std::uint32_t* value;
};
extern const StdColorEntry StdColors[kStdColorCount];

// The pixel value of a colour on the context's screen; 0 for depths other than 15, 16, 24, 32.
std::uint32_t ScreenColor(std::int32_t red, std::int32_t green, std::int32_t blue);
void InitStdColors();

// Formats into a 256-byte buffer (at most 253 characters, the rest cut), appends "\r\n" and
// shows it captioned with libName: system-modal, information icon, OK. Returns the button id.
int LibMessage(platform::WindowHandle owner, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
