// System queries on Windows: the desktop's device context, the computer and user names, the
// memory figures and the system's own formatter.
#include "platform/system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>
#include <windows.h>

namespace platform {

namespace {
std::uint32_t Saturate(SIZE_T bytes) {
    return static_cast<std::uint32_t>(
        std::min<unsigned long long>(bytes, std::numeric_limits<std::uint32_t>::max()));
}
} // namespace

ScreenInfo QueryScreen() {
    ScreenInfo screen;
    const HWND desktop = ::GetDesktopWindow();
    screen.desktopWindow = desktop;
    const HDC dc = ::GetDC(desktop);
    if (!dc) return screen;
    screen.width = ::GetDeviceCaps(dc, HORZRES);
    screen.height = ::GetDeviceCaps(dc, VERTRES);
    screen.bitsPerPixel = ::GetDeviceCaps(dc, BITSPIXEL);
    ::ReleaseDC(desktop, dc);
    return screen;
}

// Both calls fail rather than cut a name that does not fit; the name then stays empty.
std::string QueryComputerName(std::size_t capacity) {
    if (capacity == 0) return {};
    std::vector<char> name(capacity, '\0');
    DWORD size = static_cast<DWORD>(capacity);
    if (!::GetComputerNameA(name.data(), &size)) return {};
    return std::string(name.data(), std::min<std::size_t>(size, capacity - 1));
}

std::string QueryUserName(std::size_t capacity) {
    if (capacity == 0) return {};
    std::vector<char> name(capacity, '\0');
    DWORD size = static_cast<DWORD>(capacity);
    if (!::GetUserNameA(name.data(), &size)) return {};
    return std::string(name.data(), ::strnlen(name.data(), capacity - 1));
}

void QueryMemoryStatus(MemoryStatus& status) {
    // The 64-bit record has wider fields than ours; figures past 4 GiB saturate.
    MEMORYSTATUS info{};
    info.dwLength = sizeof info;
    ::GlobalMemoryStatus(&info);
    status.memoryLoad = info.dwMemoryLoad;
    status.totalPhys = Saturate(info.dwTotalPhys);
    status.availPhys = Saturate(info.dwAvailPhys);
    status.totalPageFile = Saturate(info.dwTotalPageFile);
    status.availPageFile = Saturate(info.dwAvailPageFile);
    status.totalVirtual = Saturate(info.dwTotalVirtual);
    status.availVirtual = Saturate(info.dwAvailVirtual);
}

int FormatText(char* out, std::size_t capacity, const char* format, std::va_list args) {
    if (capacity == 0) return 0;
    // wvsprintfA takes no size: it writes at most 1024 characters and the terminating zero.
    char scratch[1025] = {};
    ::wvsprintfA(scratch, format, args);
    const std::size_t length = std::min(::strnlen(scratch, 1024), capacity - 1);
    std::memcpy(out, scratch, length);
    out[length] = '\0';
    return static_cast<int>(length);
}

void UseUtf8Console() {
    static UINT earlier = 0;
    if (earlier != 0 || ::GetACP() != CP_UTF8) return;
    earlier = ::GetConsoleOutputCP(); // 0 without a console
    if (earlier == 0 || earlier == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8)) return;
    std::atexit([] { ::SetConsoleOutputCP(earlier); });
}
// Large pages need a privilege that a player's account does not hold: nothing to ask.
void AdviseLargeBuffer(void*, std::size_t) {}

} // namespace platform
