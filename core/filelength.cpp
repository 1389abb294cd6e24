// File sizes: by name, and of an already open stream.
#include "core/filelength.h"

#include <limits>

#include "platform/files.h"

std::int64_t OpenFileLength(std::FILE* file) {
    if (!file) return -1;
    // A file on disk answers from its status, without a seek that would drop (or fill) the
    // stream's buffer.
    const std::int64_t size = platform::RegularFileSize(file);
    if (size >= 0) return size;
    // Other streams (in memory, for one) by seeking to the end and back.
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, position, SEEK_SET) != 0) return -1;
    return end;
}

std::int64_t FileSize64(const std::string& name) {
    std::FILE* file = platform::OpenRegularFile(name);
    if (!file) return -1;
    const std::int64_t size = platform::RegularFileSize(file);
    std::fclose(file);
    return size;
}

std::int32_t FileLength(const std::string& name) {
    const std::int64_t size = FileSize64(name);
    if (size > std::numeric_limits<std::int32_t>::max()) return kFileLengthTooLarge;
    return static_cast<std::int32_t>(size);
}
