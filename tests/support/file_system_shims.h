// File systems that tmpfs is not, for the tests: the test program's own flock, link and rename
// stand in for the C library's, and answer as such a file system would while a field is set.
#pragma once

#if defined(__linux__)

namespace testing_support {

struct FileSystemShims {
    bool noLocks = false; // flock fails with ENOLCK, as on NFS without its lock daemon
    bool noLinks = false; // link fails with EPERM, as on FAT and some network file systems
    // The process kills itself with SIGKILL at its rename number killAtRename (from 1; 0 never),
    // just before it when killBeforeRename, else just after it.
    int killAtRename = 0;
    bool killBeforeRename = false;
    int renames = 0; // renames so far
};

// Reset for each test; a forked child inherits the settings.
extern FileSystemShims fileSystemShims;

// Sets the shims for a scope and clears them again.
class ShimScope {
  public:
    explicit ShimScope(const FileSystemShims& shims) { fileSystemShims = shims; }
    ~ShimScope() { fileSystemShims = {}; }
    ShimScope(const ShimScope&) = delete;
    ShimScope& operator=(const ShimScope&) = delete;
};

} // namespace testing_support

#endif
