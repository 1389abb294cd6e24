// File services on Windows. The pack goes to a temporary file beside it and is put in place by
// ReplaceFileW (or MoveFileExW when there is nothing to replace) once its bytes are on the disk.
#include "platform/files.h"

#include <cerrno>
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

std::string Narrow(const std::wstring& name) {
    if (name.empty()) return {};
    const int length = ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), narrow.data(),
                          length, nullptr, nullptr);
    return narrow;
}

// The C library's word for a system error, for callers that report strerror(errno).
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

bool IsRegularFile(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

std::filesystem::path PathOf(const std::string& name) {
    return std::filesystem::path(Wide(name));
}

std::string NameOf(const std::filesystem::path& path) {
    return Narrow(path.wstring());
}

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
    // The file system ignores case already: one entry at most, under the spelling it has.
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return {};
    const std::string path = dir.empty() || dir == "." ? name : dir + "\\" + name;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Wide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    ::FindClose(search);
    const std::string spelt = Narrow(found.cFileName);
    // A match by the short name (PFACE~1.ZVG) is no match of this name.
    if (spelt.size() != name.size()) return {};
    return {spelt};
}

std::FILE* CreateTempBeside(const std::string& target, std::string& tempName) {
    static std::uint64_t counter = 0;
    static const std::uint64_t seed = [] {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return static_cast<std::uint64_t>(now.QuadPart) << 20 ^ ::GetCurrentProcessId();
    }();
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::uint64_t random = (seed + 0x9E3779B97F4A7C15u * ++counter) * 0xBF58476D1CE4E5B9u;
        const std::string name = TempNameFor(target, random ^ (random >> 31));
        // A new file, for reading and writing, shared with nobody while it is written, so
        // that no sweep can delete it.
        const HANDLE handle = ::CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS) continue;
            errno = ErrnoOf(error);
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
    errno = EEXIST;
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
        errno = ENXIO;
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
        errno = ErrnoOf(error);
        return nullptr;
    }
    // Pipes and character devices (CON, NUL, COM1) are not pictures.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        why = OpenFailure::NotRegularFile;
        errno = ENXIO;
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
        errno = ErrnoOf(::GetLastError());
        RemoveTempFile(nullptr, tempName);
        return TempCommit::kWriteFailed;
    }
    if (!ReplaceFile(tempName, target)) {
        errno = ErrnoOf(::GetLastError());
        RemoveTempFile(nullptr, tempName);
        return TempCommit::kReplaceFailed;
    }
    return TempCommit::kDone;
}

void RemoveTempFile(std::FILE* file, const std::string& tempName) noexcept {
    const int error = errno;
    if (file) std::fclose(file);
    if (!tempName.empty()) ::DeleteFileW(Wide(tempName).c_str());
    errno = error;
}

int RemoveStaleTempFiles(const std::string& dir, const std::string& target) {
    const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + "\\";
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Wide(prefix + target + ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::wstring> stale;
    do {
        // The pattern also matches short names; the long name is what counts.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            IsTempNameOf(Narrow(found.cFileName), target))
            stale.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // A live run opened its file shared with nobody, so deleting it fails while it is written.
    int removed = 0;
    for (const std::wstring& name : stale)
        if (::DeleteFileW((Wide(prefix) + name).c_str())) ++removed;
    return removed;
}

bool KeepUnderFreeName(const std::string& name, const std::string& stem,
                       const std::string& extension, std::string& kept) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::string prefix = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
    for (int k = 1; k < 1'000'000; ++k) {
        const std::string free = FreeNumberedName(dir, stem, extension, k, &k);
        if (free.empty()) break;
        kept = prefix + free;
        const std::wstring from = Wide(name), to = Wide(kept);
        // A second link keeps the portrait in place until it is replaced; where the file system
        // has none, a copy that replaces nothing claims the name just as well, and the portrait
        // stays in place too.
        if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return true;
        DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
        if (::CopyFileW(from.c_str(), to.c_str(), TRUE)) {
            // On the disk before the portrait is replaced, as a link or a move would be.
            const HANDLE copy = ::CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (copy != INVALID_HANDLE_VALUE) {
                ::FlushFileBuffers(copy);
                ::CloseHandle(copy);
            }
            return true;
        }
        error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
        errno = ErrnoOf(error);
        return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace platform
