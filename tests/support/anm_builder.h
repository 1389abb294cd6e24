// A small ANM builder: the header, palette and page table, then pages of records at their 64 KiB
// places; counts, padding and the table's unused entries are options for the damaged files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/bytes.h"

namespace anmbuilder {

using namespace testing_support;

constexpr std::size_t kPaletteOffset = 256;
constexpr std::size_t kTableOffset = 1280;
constexpr std::size_t kFirstPage = 2816;
constexpr std::size_t kPageSize = 65536;

// A record: the record header, then the stream as given (no stop code added).
inline Bytes RawRecord(const Bytes& stream) {
    return Cat({{0x42, 0x00, 0x01, 0x00}, stream});
}
// A record whose stream ends with the stop code.
inline Bytes Record(const Bytes& stream) {
    return Cat({RawRecord(stream), {0x80, 0x00, 0x00}});
}

struct AnmPage {
    std::int16_t firstRecord = 0;
    std::vector<Bytes> records;
};

struct AnmFile {
    std::int16_t width = 8;
    std::int16_t height = 4;
    std::int32_t frameCount = -1; // -1: the number of records
    Bytes palette = Bytes(1024, 0);
    std::vector<AnmPage> pages;  // page i is table entry i and the i-th 64 KiB page
    std::uint8_t padding = 0x42; // fills each page but the last up to 64 KiB
    std::uint16_t rate = 10;     // frames a second
    // The first word of each table entry past the pages: 0xFFFF says it holds no record.
    std::uint16_t unusedTableEntry = 0;
};

// Offsets of the parts of a built file.
inline std::size_t TableEntry(std::size_t page) {
    return kTableOffset + 6 * page;
}
inline std::size_t PageStart(std::size_t page) {
    return kFirstPage + kPageSize * page;
}
inline std::size_t SizeEntry(std::size_t page, std::size_t index) {
    return PageStart(page) + 8 + 2 * index;
}

inline Bytes BuildAnm(const AnmFile& s) {
    std::size_t records = 0;
    for (const AnmPage& p : s.pages)
        records += p.records.size();
    Bytes f(kFirstPage, 0);
    std::memcpy(&f[0], "LPF ", 4);
    Put16(f, 4, 256);                                   // largest page count
    Put16(f, 6, static_cast<unsigned>(s.pages.size())); // pages used
    Put32(f, 8, static_cast<std::uint32_t>(records));
    Put16(f, 12, 256); // most records a page
    Put16(f, 14, 0x500);
    std::memcpy(&f[16], "ANIM", 4);
    Put16(f, 20, static_cast<std::uint16_t>(s.width));
    Put16(f, 22, static_cast<std::uint16_t>(s.height));
    f[26] = 1; // has a closing last-to-first delta
    f[27] = 1;
    f[29] = 1; // run/skip/dump
    f[31] = 1; // bitmap
    Put32(f, 64,
          static_cast<std::uint32_t>(s.frameCount < 0 ? static_cast<std::int32_t>(records)
                                                      : s.frameCount));
    Put16(f, 68, s.rate);
    std::copy(s.palette.begin(), s.palette.end(), f.begin() + kPaletteOffset);
    for (std::size_t i = 0; i < s.pages.size(); ++i) {
        const AnmPage& p = s.pages[i];
        unsigned used = 0;
        for (const Bytes& r : p.records)
            used += static_cast<unsigned>(r.size());
        Bytes page(8, 0);
        Put16(page, 0, static_cast<std::uint16_t>(p.firstRecord));
        Put16(page, 2, static_cast<unsigned>(p.records.size()));
        Put16(page, 4, used);
        for (const Bytes& r : p.records) {
            page.push_back(static_cast<std::uint8_t>(r.size()));
            page.push_back(static_cast<std::uint8_t>(r.size() >> 8));
        }
        for (const Bytes& r : p.records)
            page.insert(page.end(), r.begin(), r.end());
        if (page.size() > kPageSize) throw std::runtime_error("page over 64 KiB");
        std::copy(page.begin(), page.begin() + 6, f.begin() + static_cast<long>(TableEntry(i)));
        f.resize(PageStart(i), s.padding);
        f.insert(f.end(), page.begin(), page.end());
    }
    for (std::size_t i = s.pages.size(); i < 256; ++i)
        Put16(f, TableEntry(i), s.unusedTableEntry);
    return f;
}

} // namespace anmbuilder
