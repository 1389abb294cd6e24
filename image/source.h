// Where a reader takes its bytes from: the object's open file, or a caller's bytes in memory.
// From memory a reader borrows the bytes in place; from a file it reads them into its working
// buffer. Positions never leave [0, Size()].
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace imageio {

class Source {
  public:
    // Reads the open file from where it stands; false when its size cannot be found.
    bool AttachFile(std::FILE* file);
    // Reads size bytes at data, which must stay valid while attached.
    void AttachMemory(const std::uint8_t* data, std::size_t size) {
        Detach();
        data_ = data;
        inMemory_ = true;
        size_ = data ? static_cast<std::int64_t>(size) : 0;
    }
    void Detach() { *this = Source(); }

    bool InMemory() const { return inMemory_; }
    std::int64_t Size() const { return size_; }
    std::int64_t Tell() const { return position_; }
    std::int64_t Left() const { return size_ - position_; }

    // False, and no move, when the position lies outside the bytes.
    bool Seek(std::int64_t position) {
        if (position < 0 || position > size_) return false;
        // Staying put costs no call on the file (and keeps its buffer).
        if (file_ && position != position_) return SeekFile(position);
        position_ = position;
        return true;
    }
    // Moves n forward; false (and at the end) when fewer are left.
    bool Skip(std::int64_t n);
    void SeekEnd() { Seek(size_); }

    // Exactly n bytes into out; false (and at the end) when fewer are left.
    bool Read(void* out, std::size_t n) {
        if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(Left())) return Fail();
        if (!inMemory_) return ReadFile(out, n);
        if (n) std::memcpy(out, data_ + position_, n);
        position_ += static_cast<std::int64_t>(n);
        return true;
    }
    // The next n bytes: in place from memory, else read into scratch at offset (which grows to
    // hold them). Null (and at the end) when fewer are left.
    const std::uint8_t* Take(std::size_t n, std::vector<std::uint8_t>& scratch,
                             std::size_t offset = 0) {
        if (!inMemory_ || static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(Left()))
            return TakeFile(n, scratch, offset);
        const std::uint8_t* p = data_ + position_;
        position_ += static_cast<std::int64_t>(n);
        return p;
    }

  private:
    // The file's side of Seek, Read and Take (and Take's refusal from memory); the calls from
    // memory stay inline, so that a small picture costs little beyond its copy.
    bool SeekFile(std::int64_t position);
    bool ReadFile(void* out, std::size_t n);
    const std::uint8_t* TakeFile(std::size_t n, std::vector<std::uint8_t>& scratch,
                                 std::size_t offset);

    // A failed read or move leaves the input at its end, the file too, so that a later call
    // (which takes the file's position anew) finds the end as well.
    bool Fail() {
        if (file_) std::fseek(file_, 0, SEEK_END);
        position_ = size_;
        return false;
    }

    std::FILE* file_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    bool inMemory_ = false;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

} // namespace imageio
