// Open-file size, exact reads and the probes' read of a file's first bytes.
#include "image/fileio.h"

#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

namespace imageio {

std::int64_t OpenFileSize(std::FILE* file) {
    if (!file) return -1;
        // A file on disk answers without a seek, which would drop the stream's buffer.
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

bool ReadExact(std::FILE* file, void* out, std::size_t count) {
    return count == 0 || std::fread(out, 1, count, file) == count;
}

std::int64_t ReadFileHead(const char* name, void* out, std::size_t count) {
    std::memset(out, 0, count);
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return -1;
    const std::size_t n = std::fread(out, 1, count, file);
    std::fclose(file);
    return static_cast<std::int64_t>(n);
}

} // namespace imageio
