// File services on Windows. The pack goes to a temporary file beside it and is put in place by
// ReplaceFileW (or MoveFileExW when there is nothing to replace) once its bytes are on the disk.
#include "platform/files.h"

#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

// windows.h maps these names to their A/W variants; ours are the platform layer's own.
#undef DeleteFile
#undef ReplaceFile

namespace platform {

namespace {

// Narrow names mean what they mean to fopen: the ANSI code page.
std::wstring Wide(const std::string& name) {
    if (name.empty()) return {};
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                          length);
    return wide;
}

bool IsRegularFile(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

bool FileExists(const std::string& name) {
    return IsRegularFile(Wide(name));
}

bool DeleteFile(const std::string& name) {
    return ::DeleteFileA(name.c_str()) != 0;
}

bool FlushToDisk(std::FILE* file) {
    const intptr_t handle = ::_get_osfhandle(::_fileno(file));
    if (handle == -1) return false;
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

bool ReplaceFile(const std::string& source, const std::string& target) {
    const std::wstring from = Wide(source), to = Wide(target);
    // ReplaceFileW keeps the old file's attributes and security and swaps in one step.
    if (IsRegularFile(to) && ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::FILE* CreateTempBeside(const std::string& target, std::string& tempName) {
    static std::uint32_t counter = 0;
    const std::uint32_t seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        const std::uint32_t value = (seed + 40503u * ++counter) & 0xFFFFFFu;
        for (int i = 0; i < 6; ++i)
            suffix[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[(value >> (4 * i)) % 36];
        suffix[6] = '\0';
        const std::string name = target + "." + suffix;
        // A new file, for reading and writing, shared with nobody while it is written.
        const HANDLE handle = ::CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return nullptr;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd == -1) {
            ::CloseHandle(handle);
            ::DeleteFileW(Wide(name).c_str());
            return nullptr;
        }
        std::FILE* file = ::_fdopen(fd, "w+b");
        if (!file) {
            ::_close(fd);
            ::DeleteFileW(Wide(name).c_str());
            return nullptr;
        }
        tempName = name;
        return file;
    }
    return nullptr;
}

} // namespace platform
