// System queries on POSIX systems.
#include "platform/system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <limits>
#include <optional>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace platform {

namespace {
std::string Fit(const std::string& text, std::size_t capacity) {
    return text.size() + 1 <= capacity ? text : std::string();
}

std::optional<unsigned long long> MemAvailableBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long kib = 0;
    std::string unit;
    while (meminfo >> key >> kib) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

std::uint32_t Saturate(unsigned long long bytes) {
    return static_cast<std::uint32_t>(
        std::min<unsigned long long>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

// Xlib is loaded at run time, so that a program without a window (pomaro-cli, the tests) needs
// no X libraries and still learns the screen when there is one. The few entry points used have
// kept their signatures since X11R4; the pixmap-format record is three ints.
struct XPixmapFormat {
    int depth;
    int bitsPerPixel;
    int scanlinePad;
};

struct Xlib {
    void* library = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    int (*defaultScreen)(void*) = nullptr;
    int (*displayWidth)(void*, int) = nullptr;
    int (*displayHeight)(void*, int) = nullptr;
    int (*defaultDepth)(void*, int) = nullptr;
    unsigned long (*rootWindow)(void*, int) = nullptr;
    XPixmapFormat* (*listPixmapFormats)(void*, int*) = nullptr;
    int (*free)(void*) = nullptr;

    Xlib() {
        library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!library) return;
        const bool found =
            Bind(openDisplay, "XOpenDisplay") && Bind(closeDisplay, "XCloseDisplay") &&
            Bind(defaultScreen, "XDefaultScreen") && Bind(displayWidth, "XDisplayWidth") &&
            Bind(displayHeight, "XDisplayHeight") && Bind(defaultDepth, "XDefaultDepth") &&
            Bind(rootWindow, "XRootWindow") && Bind(listPixmapFormats, "XListPixmapFormats") &&
            Bind(free, "XFree");
        if (!found) {
            ::dlclose(library);
            library = nullptr;
        }
    }
    ~Xlib() {
        if (library) ::dlclose(library);
    }
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;

    template <typename F> bool Bind(F& function, const char* name) {
        void* symbol = ::dlsym(library, name);
        std::memcpy(&function, &symbol, sizeof function);
        return symbol != nullptr;
    }
};

// Bits per pixel as the display stores a pixel of the given depth: a depth-24 screen uses
// 32-bit pixels, and that is what the library's colour code expects.
int StoredBitsPerPixel(const Xlib& x, void* display, int depth) {
    int count = 0;
    XPixmapFormat* formats = x.listPixmapFormats(display, &count);
    if (!formats) return 0;
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bitsPerPixel;
    x.free(formats);
    return bits;
}
} // namespace

ScreenInfo QueryScreen() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return {};
    const Xlib x;
    if (!x.library) return {};
    void* display = x.openDisplay(name);
    if (!display) return {};
    const int screen = x.defaultScreen(display);
    ScreenInfo info;
    info.width = x.displayWidth(display, screen);
    info.height = x.displayHeight(display, screen);
    info.bitsPerPixel = StoredBitsPerPixel(x, display, x.defaultDepth(display, screen));
    info.desktopWindow =
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(x.rootWindow(display, screen)));
    x.closeDisplay(display);
    return info;
}

std::string QueryComputerName(std::size_t capacity) {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return Fit(name, capacity);
}

std::string QueryUserName(std::size_t capacity) {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return Fit(pw->pw_name, capacity);
    return {};
}

void QueryMemoryStatus(MemoryStatus& status) {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return;
    const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
    const unsigned long long total = info.totalram * unit;
    // Available memory counts what the kernel can reclaim at once (page cache), as the
    // record's figure does; older kernels without MemAvailable give free + buffers.
    const unsigned long long avail =
        std::min(total, MemAvailableBytes().value_or((info.freeram + info.bufferram) * unit));
    status.memoryLoad = total ? static_cast<std::uint32_t>(100 - avail * 100 / total) : 0;
    status.totalPhys = Saturate(total);
    status.availPhys = Saturate(avail);
    status.totalPageFile = Saturate(total + info.totalswap * unit);
    status.availPageFile = Saturate(avail + info.freeswap * unit);
    // The record's fields are 32-bit: report a 32-bit process's address space.
    status.totalVirtual = 0x7FFE0000u;
    status.availVirtual = 0x7FFE0000u;
}

int FormatText(char* out, std::size_t capacity, const char* format, std::va_list args) {
    if (capacity == 0) return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(out, capacity, format, args);
#pragma GCC diagnostic pop
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return std::min<int>(n, static_cast<int>(capacity - 1));
}

void UseUtf8Console() {}
void AdviseLargeBuffer(void* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
    // Only whole large pages inside the buffer; smaller buffers come from the heap's reuse.
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    if (!data || size < 16 * kLargePage) return;
    const auto start =
        (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace platform
