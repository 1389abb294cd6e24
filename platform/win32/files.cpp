// File services on Windows. The pack goes to a temporary file beside it and is put in place by
// ReplaceFileW (or MoveFileExW when there is nothing to replace) once its bytes are on the disk.
#include "platform/files.h"

#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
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

bool IsAlnum(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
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

std::vector<std::string> FindFilesNoCase(const std::string& dir, const std::string& name) {
    // The file system ignores case already: the name as given.
    const std::string path = dir.empty() || dir == "." ? name : dir + "\\" + name;
    if (::GetFileAttributesW(Wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    return {name};
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
    (void)dir;
    return name;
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

std::FILE* OpenRegularFile(const std::string& name, OpenFailure* failure) {
    OpenFailure dummy;
    OpenFailure& why = failure ? *failure : dummy;
    why = OpenFailure::None;
    const std::wstring wide = Wide(name);
    // Opening a directory fails as "access denied"; say what it is instead.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = OpenFailure::NotRegularFile;
        return nullptr;
    }
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                      error == ERROR_INVALID_NAME
                  ? OpenFailure::NotFound
              : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                  ? OpenFailure::PermissionDenied
                  : OpenFailure::Other;
        return nullptr;
    }
    // Pipes and character devices (CON, NUL, COM1) are not pictures.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        why = OpenFailure::NotRegularFile;
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd == -1) {
        ::CloseHandle(handle);
        why = OpenFailure::Other;
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "rb");
    if (!file) {
        ::_close(fd);
        why = OpenFailure::Other;
    }
    return file;
}

std::int64_t RegularFileSize(std::FILE* file) {
    const int fd = file ? ::_fileno(file) : -1;
    const intptr_t handle = fd >= 0 ? ::_get_osfhandle(fd) : -1;
    if (handle == -1 || ::GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK)
        return -1;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &size)) return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

TempCommit CommitTempFile(std::FILE* file, const std::string& tempName, const std::string& target) {
    if (!file) return TempCommit::kWriteFailed;
    const bool flushed = std::fflush(file) == 0 && FlushToDisk(file);
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) {
        RemoveTempFile(nullptr, tempName);
        return TempCommit::kWriteFailed;
    }
    if (!ReplaceFile(tempName, target)) {
        RemoveTempFile(nullptr, tempName);
        return TempCommit::kReplaceFailed;
    }
    return TempCommit::kDone;
}

void RemoveTempFile(std::FILE* file, const std::string& tempName) noexcept {
    if (file) std::fclose(file);
    if (!tempName.empty()) ::DeleteFileW(Wide(tempName).c_str());
}

int RemoveStaleTempFiles(const std::string& dir, const std::string& target) {
    const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + "\\";
    const std::wstring wideTarget = Wide(target);
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Wide(prefix + target + ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::wstring> stale;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            name.size() != wideTarget.size() + 7 || name[wideTarget.size()] != L'.' ||
            ::CompareStringOrdinal(name.c_str(), static_cast<int>(wideTarget.size()),
                                   wideTarget.c_str(), static_cast<int>(wideTarget.size()),
                                   TRUE) != CSTR_EQUAL)
            continue;
        bool alnum = true;
        for (std::size_t i = wideTarget.size() + 1; i < name.size(); ++i)
            alnum = alnum && IsAlnum(name[i]);
        if (alnum) stale.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // A live run opened its file shared with nobody, so deleting it fails while it is written.
    int removed = 0;
    for (const std::wstring& name : stale)
        if (::DeleteFileW((Wide(prefix) + name).c_str())) ++removed;
    return removed;
}

} // namespace platform
