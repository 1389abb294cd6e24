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

// Copies and fills of a few bytes, the common case in delta frames, without a library call:
// two stores of a size class that overlap in the middle cover any length in that class exactly.
// Longer ones go to memcpy and memset. Source and destination do not overlap.
inline void CopyShort(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    if (n > 256) {
        std::memcpy(out, in, n);
    } else if (n > 32) {
        // Whole 16-byte blocks, then the last 16 bytes, overlapping the block before.
        std::uint8_t block[16];
        for (std::size_t at = 0; at + 16 < n; at += 16) {
            std::memcpy(block, in + at, 16);
            std::memcpy(out + at, block, 16);
        }
        std::memcpy(block, in + n - 16, 16);
        std::memcpy(out + n - 16, block, 16);
    } else if (n >= 16) {
        std::uint8_t a[16], b[16];
        std::memcpy(a, in, 16);
        std::memcpy(b, in + n - 16, 16);
        std::memcpy(out, a, 16);
        std::memcpy(out + n - 16, b, 16);
    } else if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, in, 8);
        std::memcpy(&b, in + n - 8, 8);
        std::memcpy(out, &a, 8);
        std::memcpy(out + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, in, 4);
        std::memcpy(&b, in + n - 4, 4);
        std::memcpy(out, &a, 4);
        std::memcpy(out + n - 4, &b, 4);
    } else if (n >= 2) {
        std::uint16_t a, b;
        std::memcpy(&a, in, 2);
        std::memcpy(&b, in + n - 2, 2);
        std::memcpy(out, &a, 2);
        std::memcpy(out + n - 2, &b, 2);
    } else if (n) {
        out[0] = in[0];
    }
}

inline void FillShort(std::uint8_t* out, std::uint8_t value, std::size_t n) {
    const std::uint64_t word = value * 0x0101010101010101ull;
    if (n > 32) {
        std::memset(out, value, n);
    } else if (n >= 16) {
        const std::uint64_t pair[2] = {word, word};
        std::memcpy(out, pair, 16);
        std::memcpy(out + n - 16, pair, 16);
    } else if (n >= 8) {
        std::memcpy(out, &word, 8);
        std::memcpy(out + n - 8, &word, 8);
    } else if (n >= 4) {
        std::memcpy(out, &word, 4);
        std::memcpy(out + n - 4, &word, 4);
    } else if (n >= 2) {
        std::memcpy(out, &word, 2);
        std::memcpy(out + n - 2, &word, 2);
    } else if (n) {
        out[0] = value;
    }
}

// Writes count copies of a kSize-byte pixel: 16-byte stores of whole pixels, one store apart
// by as many whole pixels as fit in 16 bytes (the byte or so past them is the next pixel's
// start, written again by the next store), then 4-byte stores the same way, then the last pixels
// exactly. The caller has checked that count * kSize bytes fit.
template <std::size_t kSize>
inline void FillPixels(std::uint8_t* out, const std::uint8_t* pixel, std::size_t count) {
    static_assert(kSize >= 1 && kSize <= 4, "a pixel of 1 to 4 bytes");
    const std::size_t total = count * kSize;
    if constexpr (kSize == 1) {
        std::memset(out, pixel[0], total);
    } else {
        std::uint8_t block[16];
        for (std::size_t i = 0; i < sizeof block; ++i)
            block[i] = pixel[i % kSize];
        constexpr std::size_t kBlockStep = sizeof block / kSize * kSize;
        constexpr std::size_t kWordStep = 4 / kSize * kSize;
        std::uint8_t* const end = out + total;
        std::uint8_t* at = out;
        for (; end - at >= 16; at += kBlockStep)
            std::memcpy(at, block, 16);
        for (; end - at >= 4; at += kWordStep)
            std::memcpy(at, block, 4);
        for (; at < end; at += kSize)
            std::memcpy(at, pixel, kSize);
    }
}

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
        FillShort(data_ + pos_, value, k);
        pos_ += k;
        return k == n;
    }
    bool Copy(const std::uint8_t* source, std::size_t n) {
        const std::size_t k = std::min(n, Left());
        CopyShort(data_ + pos_, source, k);
        pos_ += k;
        return k == n;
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

// Rows of a picture written in stream order, either top down or from the last row up (for
// files that store the bottom row first); a run that passes a row's end carries on in the next
// row written. Writes are clipped to the picture; operations return false when they had to be.
class RowWriter {
  public:
    RowWriter(std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows, bool bottomUp)
        : rowBytes_(rowBytes), rowsLeft_(rowBytes ? rows : 0),
          row_(bottomUp && rows ? pixels + (rows - 1) * rowBytes : pixels),
          step_(bottomUp ? -static_cast<std::ptrdiff_t>(rowBytes)
                         : static_cast<std::ptrdiff_t>(rowBytes)) {}

    bool Full() const { return rowsLeft_ == 0; }
    // True once a write was cut at the picture's end, or a caller said one was.
    bool Clipped() const { return clipped_; }
    void NoteClipped() { clipped_ = true; }
    // Bytes still to write in the picture.
    std::size_t Left() const {
        return rowsLeft_ ? (rowsLeft_ - 1) * rowBytes_ + (rowBytes_ - column_) : 0;
    }

    bool Copy(const std::uint8_t* source, std::size_t n) {
        while (n && rowsLeft_) {
            const std::size_t k = std::min(n, rowBytes_ - column_);
            std::memcpy(row_ + column_, source, k);
            source += k;
            n -= k;
            Advance(k);
        }
        clipped_ |= n != 0;
        return n == 0;
    }
    // count copies of a kSize-byte pixel; rows hold whole pixels (rowBytes a multiple of kSize).
    template <std::size_t kSize> bool Repeat(const std::uint8_t* pixel, std::size_t count) {
        while (count && rowsLeft_) {
            const std::size_t k = std::min(count, (rowBytes_ - column_) / kSize);
            if (k == 0) break;
            FillPixels<kSize>(row_ + column_, pixel, k);
            count -= k;
            Advance(k * kSize);
        }
        clipped_ |= count != 0;
        return count == 0;
    }

  private:
    void Advance(std::size_t k) {
        column_ += k;
        if (column_ == rowBytes_) {
            column_ = 0;
            --rowsLeft_;
            if (rowsLeft_) row_ += step_;
        }
    }

    std::size_t rowBytes_;
    std::size_t rowsLeft_;
    std::uint8_t* row_;
    std::ptrdiff_t step_;
    std::size_t column_ = 0;
    bool clipped_ = false;
};

} // namespace imageio
