// The readers' input: positions, reads and in-place views over an open file or bytes in memory.
#include "image/source.h"

#include <cstring>

#include "core/filelength.h"
#include "image/fileio.h"

namespace imageio {

bool Source::AttachFile(std::FILE* file) {
    // Size and position are taken anew each time: a stream of the same address may have been
    // reopened on another file (freopen, or fclose then fopen) since the last frame.
    const std::int64_t size = OpenFileLength(file);
    const long position = file ? std::ftell(file) : -1;
    Detach();
    if (size < 0 || position < 0 || position > size) return false;
    file_ = file;
    size_ = size;
    position_ = position;
    return true;
}

bool Source::SeekFile(std::int64_t position) {
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return Fail();
    position_ = position;
    return true;
}

bool Source::Skip(std::int64_t n) {
    if (n < 0) return false;
    if (n > Left()) {
        SeekEnd();
        return false;
    }
    return Seek(position_ + n);
}

bool Source::ReadFile(void* out, std::size_t n) {
    if (n == 0) return true;
    if (!file_ || !ReadExact(file_, out, n)) return Fail();
    position_ += static_cast<std::int64_t>(n);
    return true;
}

const std::uint8_t* Source::TakeFile(std::size_t n, std::vector<std::uint8_t>& scratch,
                                     std::size_t offset) {
    if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(Left())) {
        Fail();
        return nullptr;
    }
    // Bounded by the file's size, checked above.
    if (scratch.size() < offset + n) scratch.resize(offset + n);
    if (!Read(scratch.data() + offset, n)) return nullptr;
    return scratch.data() + offset;
}

} // namespace imageio
