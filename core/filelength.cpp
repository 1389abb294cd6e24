#include "core/filelength.h"

#include <cstdio>
#include <limits>

std::int32_t FileLength(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return -1;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    if (size < 0) return -1;
    if (size > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size);
}
