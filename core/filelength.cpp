// File sizes: by name, and of an already open stream.
#include "core/filelength.h"

#include <limits>
#include <sys/stat.h>
#include <sys/types.h>

std::int64_t OpenFileLength(std::FILE* file) {
    if (!file) return -1;
        // A file on disk answers from its status, without a seek that would drop (or fill) the
        // stream's buffer.
#ifdef _WIN32
    struct _stat64 status;
    const int descriptor = _fileno(file);
    if (descriptor >= 0 && _fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFREG))
        return static_cast<std::int64_t>(status.st_size);
#else
    struct stat status;
    const int descriptor = fileno(file);
    if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        return static_cast<std::int64_t>(status.st_size);
#endif
    // Other streams (in memory, for one) by seeking to the end and back.
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, position, SEEK_SET) != 0) return -1;
    return size;
}

std::int32_t FileLength(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return -1;
    const std::int64_t size = OpenFileLength(file);
    std::fclose(file);
    if (size < 0) return -1;
    if (size > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size);
}
