// Bounds-checked cursors over untrusted bytes and pixel buffers. Bounds live here and
// nowhere else: a read past the end yields zeros and marks the cursor overrun; a write
// past the end is clipped and reports that it was. Decoders check once per run or row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imageio {

class ByteReader {
  public:
    ByteReader() = default;
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Left() const { return size_ - pos_; }
    std::size_t Position() const { return pos_; }
    bool Overrun() const { return overrun_; }
    bool AtEnd() const { return pos_ >= size_; }

    std::uint8_t U8() {
        if (pos_ >= size_) return Fail();
        return data_[pos_++];
    }
    std::uint16_t U16() {
        if (Left() < 2) return Fail();
        const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t U32() {
        if (Left() < 4) return Fail();
        const std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) |
                                (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                                (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                                (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    std::int8_t S8() { return static_cast<std::int8_t>(U8()); }
    std::int16_t S16() { return static_cast<std::int16_t>(U16()); }

    // Returns n bytes in place, or null (and marks the overrun) when fewer are left.
    const std::uint8_t* Take(std::size_t n) {
        if (Left() < n) {
            Fail();
            return nullptr;
        }
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    // Moves forward by n, stopping at the end (and marking the overrun) when fewer are left.
    void Skip(std::size_t n) {
        if (Left() < n) {
            pos_ = size_;
            overrun_ = true;
            return;
        }
        pos_ += n;
    }

    // Unchecked reads for loops that checked Left() once for the whole stretch.
    std::uint8_t U8Unchecked() { return data_[pos_++]; }
    const std::uint8_t* Here() const { return data_ + pos_; }

  private:
    std::uint8_t Fail() {
        overrun_ = true;
        pos_ = size_;
        return 0;
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

// A write position in a pixel buffer of fixed size. Every operation is clipped to the
// buffer and returns false when it had to be.
class PixelWriter {
  public:
    PixelWriter(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Left() const { return size_ - pos_; }
    std::size_t Position() const { return pos_; }
    bool Full() const { return pos_ >= size_; }

    bool Fill(std::uint8_t value, std::size_t n) {
        const std::size_t k = std::min(n, Left());
        if (k) std::memset(data_ + pos_, value, k);
        pos_ += k;
        return k == n;
    }
    bool Copy(const std::uint8_t* source, std::size_t n) {
        const std::size_t k = std::min(n, Left());
        if (k) std::memcpy(data_ + pos_, source, k);
        pos_ += k;
        return k == n;
    }
    // Writes the size-byte pattern count times, as many whole copies as fit.
    bool Repeat(const std::uint8_t* pattern, std::size_t size, std::size_t count) {
        if (size == 0) return true;
        const std::size_t k = std::min(count, Left() / size);
        if (k) {
            // One copy, then double what is written until the run is full.
            std::uint8_t* run = data_ + pos_;
            const std::size_t total = k * size;
            std::memcpy(run, pattern, size);
            for (std::size_t done = size; done < total;) {
                const std::size_t step = std::min(done, total - done);
                std::memcpy(run + done, run, step);
                done += step;
            }
            pos_ += total;
        }
        return k == count;
    }
    bool Skip(std::size_t n) {
        const std::size_t k = std::min(n, Left());
        pos_ += k;
        return k == n;
    }
    // Moves to an absolute position; false (and no move) when it lies past the end.
    bool Seek(std::size_t position) {
        if (position > size_) return false;
        pos_ = position;
        return true;
    }
    std::uint8_t* Here() const { return data_ + pos_; }

  private:
    std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace imageio
