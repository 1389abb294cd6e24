// The test program's flock, link and rename: the C library's own calls unless a test asks
// for the answers of another file system. Calls from the libraries under test reach these,
// since a program's own definitions come before the C library's.
#include "support/file_system_shims.h"

#if defined(__linux__)

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {
FileSystemShims fileSystemShims;
} // namespace testing_support

using testing_support::fileSystemShims;

extern "C" int flock(int fd, int operation) {
    if (fileSystemShims.noLocks) {
        errno = ENOLCK;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

extern "C" int link(const char* from, const char* to) {
    if (fileSystemShims.noLinks) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

extern "C" int rename(const char* from, const char* to) {
    const bool kill = fileSystemShims.killAtRename != 0 &&
                      ++fileSystemShims.renames == fileSystemShims.killAtRename;
    if (kill && fileSystemShims.killBeforeRename) ::raise(SIGKILL);
    const int result = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
    if (kill) ::raise(SIGKILL);
    return result;
}

#endif
