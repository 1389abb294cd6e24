// Mapping a scaled portrait to its palette: the nearest entry of each pixel's RGB565 colour, or
// serpentine Floyd-Steinberg towards the scaled colours themselves.
#include "portrait/dithering.h"

#include <algorithm>
#include <cstddef>

#include "portrait/palette.h"

// words receives one RGB565 word per pixel in row order. palette::Choose picks the palette words,
// and entries holds their expanded float colours in the same order, so an entry's position is its
// palette index.
IndexedPortrait ReducePortrait(const ScaledPortrait& scaled, bool dither) {
    const std::size_t count = std::size_t(scaled.size) * scaled.size;
    std::vector<std::uint16_t> words;
    const std::vector<palette::WeightedColour> colours = palette::CountColours(scaled, words);
    const std::vector<std::uint16_t> chosen = palette::Choose(colours);

    IndexedPortrait portrait;
    portrait.size = scaled.size;
    portrait.indices.resize(count);
    std::vector<std::array<float, 3>> entries;
    for (std::uint16_t w : chosen)
        entries.push_back(palette::Expanded(w));
    if (!dither) {
        // Indexed by RGB565 word, with -1 meaning not yet searched, so each distinct colour is
        // searched only once.
        std::vector<int> cache(65536, -1);
        for (std::size_t i = 0; i < count; ++i) {
            int& index = cache[words[i]];
            if (index < 0) index = palette::NearestEntry(entries, palette::Expanded(words[i]));
            portrait.indices[i] = static_cast<std::uint8_t>(index);
        }
    } else {
        // Floyd-Steinberg, serpentine, towards the scaled colours themselves.
        const int n = scaled.size;
        // Two error rows alternate by row parity. Each row has n + 2 cells, with a spare cell at
        // each end, so the x - 1 and x + 1 writes at the edges stay in range. at(row, -1) is that
        // row's first cell.
        std::vector<float> error((std::size_t(n) + 2) * 2 * 3, 0.0f);
        auto at = [&](int row, int x) {
            return &error[((row & 1) * (std::size_t(n) + 2) + x + 1) * 3];
        };
        for (int y = 0; y < n; ++y) {
            // The next row reuses the buffer of row y - 1, whose errors are already spent, so it
            // is cleared before diffusion into it.
            std::fill_n(at(y + 1, -1), (std::size_t(n) + 2) * 3, 0.0f);
            // Odd rows run right to left, and ahead flips with them so that the 7/16 share always
            // goes to the next pixel in scan order.
            const bool reverse = y & 1;
            for (int k = 0; k < n; ++k) {
                const int x = reverse ? n - 1 - k : k;
                const int ahead = reverse ? -1 : 1;
                const std::size_t i = std::size_t(y) * n + x;
                std::array<float, 3> want;
                for (int ch = 0; ch < 3; ++ch)
                    want[ch] = std::clamp(scaled.rgb[i * 3 + ch] + at(y, x)[ch], 0.0f, 255.0f);
                const int index = palette::NearestEntry(entries, want);
                portrait.indices[i] = static_cast<std::uint8_t>(index);
                for (int ch = 0; ch < 3; ++ch) {
                    // The four weights sum to 16. For example, an error of 16 sends 7 ahead, 3
                    // behind below, 5 below and 1 ahead below.
                    const float e = want[ch] - entries[index][ch];
                    at(y, x + ahead)[ch] += e * 7 / 16;
                    at(y + 1, x - ahead)[ch] += e * 3 / 16;
                    at(y + 1, x)[ch] += e * 5 / 16;
                    at(y + 1, x + ahead)[ch] += e * 1 / 16;
                }
            }
        }
    }
    portrait.palette = palette::ToBytes(chosen);
    return portrait;
}
