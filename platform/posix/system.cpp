// System queries on POSIX systems.
#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace platform {

namespace {
std::string Fit(const std::string& text, std::size_t capacity) {
    return text.size() + 1 <= capacity ? text : std::string();
}

std::uint32_t Saturate(unsigned long long bytes) {
    return static_cast<std::uint32_t>(
        std::min<unsigned long long>(bytes, std::numeric_limits<std::uint32_t>::max()));
}
} // namespace

ScreenInfo QueryScreen() {
    return {};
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
    const unsigned long long avail = (info.freeram + info.bufferram) * unit;
    status.memoryLoad = total ? static_cast<std::uint32_t>(100 - avail * 100 / total) : 0;
    status.totalPhys = Saturate(total);
    status.availPhys = Saturate(avail);
    status.totalPageFile = Saturate(total + info.totalswap * unit);
    status.availPageFile = Saturate(avail + info.freeswap * unit);
    // A 32-bit process's address space, as the record was designed for.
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

} // namespace platform
