// What the library context asks of the operating system at start-up.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct ScreenInfo {
    std::int32_t width = 0;        // pixels
    std::int32_t height = 0;       // pixels
    std::int32_t bitsPerPixel = 0; // as the display stores a pixel, not its colour depth
    void* desktopWindow = nullptr; // the window the figures were read from, null when none
};

// The 32-byte memory-status record: eight 32-bit fields, figures in bytes (saturated).
struct MemoryStatus {
    std::uint32_t length = 0;
    std::uint32_t memoryLoad = 0; // percent of physical memory in use
    std::uint32_t totalPhys = 0;
    std::uint32_t availPhys = 0;
    std::uint32_t totalPageFile = 0;
    std::uint32_t availPageFile = 0;
    std::uint32_t totalVirtual = 0;
    std::uint32_t availVirtual = 0;
};
static_assert(sizeof(MemoryStatus) == 32);

// The screen the program would draw on; all zero when there is none.
ScreenInfo QueryScreen();

// Host and login names; empty when unknown or longer than capacity - 1 characters.
std::string QueryComputerName(std::size_t capacity);
std::string QueryUserName(std::size_t capacity);

// Fills every field but length, which the caller sets.
void QueryMemoryStatus(MemoryStatus& status);

// Text written to a console shows there as the UTF-8 it is (names included): on Windows, when
// the program's code page is UTF-8, the console's output code page is UTF-8 for the run and
// put back at its end. Nothing elsewhere.
void UseUtf8Console();
// A large buffer that is about to be written: asks the system to back it with large pages where
// it can, so that the first writes take a page fault every 2 MiB rather than every 4 KiB (a
// fresh buffer of hundreds of megabytes costs otherwise more in faults than in the writes).
void AdviseLargeBuffer(void* data, std::size_t size);

// printf-style formatting into at most capacity bytes, zero-terminated; returns the length.
int FormatText(char* out, std::size_t capacity, const char* format, std::va_list args);

} // namespace platform
