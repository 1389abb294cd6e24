// Exact reads and the probes' read of a file's first bytes.
#include "image/fileio.h"

#include <cstring>

#include "platform/files.h"

namespace imageio {

bool ReadExact(std::FILE* file, void* out, std::size_t count) {
    return count == 0 || std::fread(out, 1, count, file) == count;
}

std::int64_t ReadFileHead(const char* name, void* out, std::size_t count) {
    std::memset(out, 0, count);
    std::FILE* file = name ? platform::OpenRegularFile(name) : nullptr;
    if (!file) return -1;
    const std::size_t n = std::fread(out, 1, count, file);
    std::fclose(file);
    return static_cast<std::int64_t>(n);
}

} // namespace imageio
