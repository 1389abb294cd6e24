#include "core/filelength.h"

#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <sys/types.h>

std::int32_t FileLength(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return -1;
    // The size from the open file's status, without a seek that would read its first block.
    long long size = -1;
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFREG)) size = status.st_size;
#else
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) size = status.st_size;
#endif
    if (size < 0 && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    if (size < 0) return -1;
    if (size > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size);
}
