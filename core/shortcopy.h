// Copies and fills of a few bytes, the common case in delta frames, without a library call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imageio {

// Two stores of a size class that overlap in the middle cover any length in that class
// exactly; longer ones go to memcpy and memset. Source and destination do not overlap.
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

// 16-byte blocks of pixels, for the delta decoders whose packets are mostly runs of up to 16
// bytes, of every length and kind: such a run is written as a whole block without a branch on
// its length or kind. The caller has checked that every load and store lies in its buffers.
inline constexpr std::size_t kBlockSize = 16;

// 0xFF in the first n bytes of the 16 from kPrefixMask + 16 - n.
alignas(16) inline constexpr std::uint8_t kPrefixMask[2 * kBlockSize] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Two 64-bit halves: any target.
struct PortableBlock {
    std::uint64_t lo, hi;

    static PortableBlock Load(const std::uint8_t* p) {
        PortableBlock b;
        std::memcpy(&b.lo, p, 8);
        std::memcpy(&b.hi, p + 8, 8);
        return b;
    }
    static PortableBlock Repeat(std::uint8_t v) {
        const std::uint64_t w = v * 0x0101010101010101ull;
        return {w, w};
    }
    // first, second, first, second, ... as the bytes lie in memory.
    static PortableBlock Repeat2(std::uint8_t first, std::uint8_t second) {
        const std::uint8_t pair[2] = {first, second};
        std::uint16_t v;
        std::memcpy(&v, pair, 2);
        const std::uint64_t w = v * 0x0001000100010001ull;
        return {w, w};
    }
    // a where pick, else b.
    static PortableBlock Select(bool pick, PortableBlock a, PortableBlock b) {
        const std::uint64_t m = 0 - static_cast<std::uint64_t>(pick);
        return {(a.lo & m) | (b.lo & ~m), (a.hi & m) | (b.hi & ~m)};
    }
    // a's bytes where mask's are 0xFF, else b's.
    static PortableBlock Blend(PortableBlock mask, PortableBlock a, PortableBlock b) {
        return {(a.lo & mask.lo) | (b.lo & ~mask.lo), (a.hi & mask.hi) | (b.hi & ~mask.hi)};
    }
    void Store(std::uint8_t* p) const {
        std::memcpy(p, &lo, 8);
        std::memcpy(p + 8, &hi, 8);
    }
};

#if defined(__SSE2__)
struct SseBlock {
    __m128i v;

    static SseBlock Load(const std::uint8_t* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    static SseBlock Repeat(std::uint8_t v) { return {_mm_set1_epi8(static_cast<char>(v))}; }
    static SseBlock Repeat2(std::uint8_t first, std::uint8_t second) {
        return {_mm_set1_epi16(static_cast<short>(first | second << 8))};
    }
    static SseBlock Select(bool pick, SseBlock a, SseBlock b) {
        const __m128i m = _mm_set1_epi32(-static_cast<int>(pick));
        return {_mm_or_si128(_mm_and_si128(m, a.v), _mm_andnot_si128(m, b.v))};
    }
    static SseBlock Blend(SseBlock mask, SseBlock a, SseBlock b) {
        return {_mm_or_si128(_mm_and_si128(mask.v, a.v), _mm_andnot_si128(mask.v, b.v))};
    }
    void Store(std::uint8_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};
using Block = SseBlock;
#else
using Block = PortableBlock;
#endif

// A run of n bytes, at least a block: whole blocks, then the last 16 bytes, overlapping the
// block before. CopyRun reads n bytes from in; FillRun stores a pattern block whose period
// divides n.
template <typename B = Block>
inline void CopyRun(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    for (std::size_t at = 0; at + kBlockSize < n; at += kBlockSize)
        B::Load(in + at).Store(out + at);
    B::Load(in + n - kBlockSize).Store(out + n - kBlockSize);
}
template <typename B = Block> inline void FillRun(std::uint8_t* out, B pattern, std::size_t n) {
    for (std::size_t at = 0; at + kBlockSize < n; at += kBlockSize)
        pattern.Store(out + at);
    pattern.Store(out + n - kBlockSize);
}

// The runs of a delta row, in increasing order without overlapping. A run of up to kBlocks * 16
// bytes is as many blocks: the run's bytes, then the picture's bytes after it as they were. Its
// stores are made kDelay runs late, after the loads of the runs that follow: a load of a block
// that overlaps a block stored just before only in part waits until that store is done (the
// processor cannot forward it), which would make every run close to the one before wait for
// that one. The late loads are still exact: the runs stored after a load all end before the
// loading run starts, and the bytes of theirs it rewrites are ones they left as they were.
template <std::size_t kDelay = 1, std::size_t kBlocks = 1, typename B = Block> class RunWriter {
  public:
    static constexpr std::size_t kShortRun = kBlocks * kBlockSize;

    RunWriter() {
        for (std::uint8_t*& at : at_)
            at = sink_;
    }
    ~RunWriter() { Flush(); }
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    // A fill of n bytes of the pattern block (n a multiple of its period), or a copy of n bytes
    // from source, of which kShortRun are read whatever the kind; reads and writes kShortRun
    // bytes from out, or n when more.
    void Write(std::uint8_t* out, bool fill, B pattern, const std::uint8_t* source, std::size_t n) {
        if (n <= kShortRun) {
            B blocks[kBlocks];
            for (std::size_t k = 0; k < kBlocks; ++k) {
                const std::size_t from = k * kBlockSize;
                const std::size_t inBlock = n > from ? std::min(n - from, kBlockSize) : 0;
                const B run = B::Select(fill, pattern, B::Load(source + from));
                blocks[k] =
                    B::Blend(B::Load(kPrefixMask + kBlockSize - inBlock), run, B::Load(out + from));
            }
            for (std::size_t k = 0; k < kBlocks; ++k)
                block_[0][k].Store(at_[0] + k * kBlockSize);
            for (std::size_t i = 0; i + 1 < kDelay; ++i) {
                at_[i] = at_[i + 1];
                for (std::size_t k = 0; k < kBlocks; ++k)
                    block_[i][k] = block_[i + 1][k];
            }
            at_[kDelay - 1] = out;
            for (std::size_t k = 0; k < kBlocks; ++k)
                block_[kDelay - 1][k] = blocks[k];
            return;
        }
        Flush();
        if (fill)
            FillRun(out, pattern, n);
        else
            CopyRun<B>(out, source, n);
    }

    // Stores the runs still held.
    void Flush() {
        for (std::size_t i = 0; i < kDelay; ++i) {
            for (std::size_t k = 0; k < kBlocks; ++k)
                block_[i][k].Store(at_[i] + k * kBlockSize);
            at_[i] = sink_;
        }
    }

  private:
    B block_[kDelay][kBlocks] = {};
    std::uint8_t* at_[kDelay];
    std::uint8_t sink_[kShortRun]; // where an empty slot's stores go
};

} // namespace imageio
