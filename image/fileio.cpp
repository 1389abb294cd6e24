#include "image/fileio.h"

#include <cstring>

namespace imageio {

std::int64_t FileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

bool ReadExact(std::FILE* file, void* out, std::size_t count) {
    return count == 0 || std::fread(out, 1, count, file) == count;
}

bool ReadAt(std::FILE* file, std::int64_t offset, void* out, std::size_t count) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           ReadExact(file, out, count);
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
