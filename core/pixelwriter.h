// Checked writers into pixel buffers: a flat buffer, and rows in top-down or bottom-up order.
// Every write is clipped to the buffer and says when it had to be.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/shortcopy.h"

namespace imageio {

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
    // The room from the position on, for a loop that writes many operations with one check
    // each against its size; it then moves on with Skip by what it wrote.
    struct Room {
        std::uint8_t* data;
        std::size_t size;
    };
    Room Window() const { return {data_ + pos_, size_ - pos_}; }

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

    // The rest of the current row, for a loop that writes many packets inside it with one
    // check each against its size; it then moves on with Wrote by what it wrote.
    PixelWriter::Room RowWindow() const {
        return rowsLeft_ ? PixelWriter::Room{row_ + column_, rowBytes_ - column_}
                         : PixelWriter::Room{row_, 0};
    }
    // Moves on by k bytes written through RowWindow (at most its size), to the next row when
    // they end the row.
    void Wrote(std::size_t k) { Advance(k); }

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
