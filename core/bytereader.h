// Bounds-checked cursors over bytes: a reader of untrusted bytes and a writer of file records,
// little-endian, with big-endian reads for the formats that store fields so. Bounds live here: a
// read past the end yields zeros and marks the reader overrun for good; a write past the end is
// dropped and marks the writer overrun.
#pragma once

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
    std::uint16_t U16BE() {
        if (Left() < 2) return Fail();
        const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    std::uint32_t U32BE() {
        if (Left() < 4) return Fail();
        const std::uint32_t high = U16BE();
        return high << 16 | U16BE();
    }

    // A cursor over the same bytes from offset at, for a format whose fields point elsewhere in
    // it (TIFF's directories); at past the end gives a cursor already overrun.
    ByteReader From(std::size_t at) const {
        ByteReader r(data_, size_);
        r.Skip(at);
        return r;
    }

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

    // The bytes left, for a loop that reads many packets with one check each against the
    // window's size; it then moves on with Skip by what it used.
    struct Window {
        const std::uint8_t* data;
        std::size_t size;
    };
    Window Rest() const { return {data_ + pos_, size_ - pos_}; }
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

// Writes records field by field into a buffer of fixed size.
class ByteWriter {
  public:
    ByteWriter(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Position() const { return pos_; }
    std::size_t Left() const { return size_ - pos_; }
    bool Overrun() const { return overrun_; }

    void U8(std::uint8_t v) { Put(&v, 1); }
    void U16(std::uint16_t v) {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        Put(b, 2);
    }
    void U32(std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 24)};
        Put(b, 4);
    }
    void S16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void Bytes(const void* source, std::size_t n) { Put(source, n); }

  private:
    // All or nothing: a field that does not fit is not written in part.
    void Put(const void* source, std::size_t n) {
        if (Left() < n) {
            overrun_ = true;
            pos_ = size_;
            return;
        }
        if (n) std::memcpy(data_ + pos_, source, n);
        pos_ += n;
    }

    std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

} // namespace imageio
