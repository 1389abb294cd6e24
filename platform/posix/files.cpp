// File services on POSIX systems.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool FileExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& name) {
    return ::unlink(name.c_str()) == 0;
}

bool FlushToDisk(std::FILE* file) {
    return ::fsync(::fileno(file)) == 0;
}

bool ReplaceFile(const std::string& source, const std::string& target) {
    return ::rename(source.c_str(), target.c_str()) == 0;
}

std::FILE* CreateTempBeside(const std::string& target, std::string& tempName) {
    std::string pattern = target + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    // mkstemp creates 0600; give the pack the permissions a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return nullptr;
    }
    tempName = pattern;
    return file;
}

std::FILE* OpenRegularFile(const std::string& name, OpenFailure* failure) {
    OpenFailure dummy;
    OpenFailure& why = failure ? *failure : dummy;
    why = OpenFailure::None;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? OpenFailure::NotFound
              : errno == EACCES || errno == EPERM ? OpenFailure::PermissionDenied
              : errno == ENXIO ? OpenFailure::NotRegularFile // a socket or a device with no one
                               : OpenFailure::Other;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = OpenFailure::NotRegularFile;
        ::close(fd);
        return nullptr;
    }
    // Reads of a regular file never block; the flag only mattered for the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        why = OpenFailure::Other;
        ::close(fd);
    }
    return file;
}

std::int64_t RegularFileSize(std::FILE* file) {
    struct stat st {};
    const int fd = file ? ::fileno(file) : -1;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

} // namespace platform
