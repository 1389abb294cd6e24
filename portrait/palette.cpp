// Choosing the portrait's palette: the screen's RGB565 colours of the picture, median cut, then
// k-means whose centres end on distinct RGB565 words.
#include "portrait/palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/colour.h"

namespace palette {

namespace {

// Squared Euclidean distance in 8-bit RGB. The square root is left out because callers only
// compare distances, and the order is the same without it.
float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// Gives the RGB565 word nearest a colour. Each channel is clamped to 0..255, scaled to 31 or 63
// levels and rounded. Green 128 gives 128 × 63 / 255 = 31.6, so level 32; red 255 gives 31, the
// top of its five bits.
std::uint16_t Nearest565(const std::array<float, 3>& c) {
    auto level = [](float v, int top) {
        return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 255.0f) * top / 255.0f));
    };
    return static_cast<std::uint16_t>(level(c[0], 31) << 11 | level(c[1], 63) << 5 |
                                      level(c[2], 31));
}

} // namespace

std::array<float, 3> Expanded(std::uint16_t word) {
    std::uint8_t e[3];
    colour::Rgb565ToRgb(word, e);
    return {float(e[0]), float(e[1]), float(e[2])};
}

// Scans every entry. The strict comparison keeps the lowest index among equal distances, so the
// same input always picks the same entry.
int NearestEntry(const std::vector<std::array<float, 3>>& palette, const std::array<float, 3>& c) {
    int best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const float d = Distance(palette[i], c);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Makes one pass over size × size pixels. Each pixel's channels are rounded to bytes and packed
// into a word, and the first pixel showing a word adds that word to colours, so colours keep
// first-seen order.
std::vector<WeightedColour> CountColours(const ScaledPortrait& scaled,
                                         std::vector<std::uint16_t>& words) {
    const std::size_t count = std::size_t(scaled.size) * scaled.size;
    // What the screen would show of each pixel: its RGB565 word.
    words.resize(count);
    // A table over all 65536 words counts pixels per word. The weights are copied into colours
    // only after the pass, because a colour is pushed at its first pixel, while its count is still
    // 0.
    std::vector<float> weightOf(65536, 0.0f);
    std::vector<WeightedColour> colours;
    for (std::size_t i = 0; i < count; ++i) {
        auto channel = [&](int ch) {
            return static_cast<std::uint8_t>(
                std::lround(std::clamp(scaled.rgb[i * 3 + ch], 0.0f, 255.0f)));
        };
        words[i] = colour::Rgb565(channel(0), channel(1), channel(2));
        if (weightOf[words[i]] == 0) colours.push_back({Expanded(words[i]), words[i], 0});
        weightOf[words[i]] += 1;
    }
    for (auto& c : colours)
        c.weight = weightOf[c.word];
    return colours;
}

// Median cut over the distinct colours, then rounds of Lloyd's k-means; the centres end on
// distinct RGB565 words, and slots freed by two centres meeting go to the worst-served colours.
std::vector<std::uint16_t> Choose(const std::vector<WeightedColour>& colours) {
    // 256 distinct colours or fewer fit the palette as they are, in CountColours' order, with no
    // clustering.
    if (colours.size() <= 256) {
        std::vector<std::uint16_t> words;
        for (const auto& c : colours)
            words.push_back(c.word);
        return words;
    }
    std::vector<std::vector<int>> boxes(1);
    for (std::size_t i = 0; i < colours.size(); ++i)
        boxes[0].push_back(static_cast<int>(i));
    // Median cut: the boxes of colour indices start as one box and are split until there are 256
    // or none can be split.
    while (boxes.size() < 256) {
        // Split the box with the largest weighted spread along its widest channel.
        int bestBox = -1, bestChannel = 0;
        double bestScore = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].size() < 2) continue;
            for (int ch = 0; ch < 3; ++ch) {
                float lo = 255, hi = 0;
                double weight = 0;
                for (int i : boxes[b]) {
                    lo = std::min(lo, colours[i].rgb[ch]);
                    hi = std::max(hi, colours[i].rgb[ch]);
                    weight += colours[i].weight;
                }
                // The score grows with the channel's range and with the square root of the box's
                // pixel count, so a wide box of many pixels is split before a wide box of few. A
                // one-colour box is skipped, and a box whose ranges are all 0 never beats the
                // starting score of 0.
                const double score = double(hi - lo) * std::sqrt(weight);
                if (score > bestScore) {
                    bestScore = score;
                    bestBox = static_cast<int>(b);
                    bestChannel = ch;
                }
            }
        }
        // No box remains with two colours and a nonzero range, so fewer than 256 boxes are kept.
        if (bestBox < 0) break;
        std::vector<int>& box = boxes[bestBox];
        std::sort(box.begin(), box.end(), [&](int a, int b) {
            return colours[a].rgb[bestChannel] < colours[b].rgb[bestChannel];
        });
        double total = 0, running = 0;
        for (int i : box)
            total += colours[i].weight;
        // The cut is the first point where the weight before it reaches half the box's weight. It
        // is limited to 1..size−1 so that both halves keep a colour. For weights 1, 1, 1, 5 (total
        // 8), the running weight is 1, then 2, and the loop stops at cut 3, leaving three colours
        // and one.
        std::size_t cut = 1;
        for (; cut < box.size() - 1; ++cut) {
            running += colours[box[cut - 1]].weight;
            if (running >= total / 2) break;
        }
        boxes.emplace_back(box.begin() + static_cast<std::ptrdiff_t>(cut), box.end());
        boxes[bestBox].resize(cut);
    }
    // Each box's centre starts at the pixel-weighted mean of its colours. The weight is never 0,
    // because every box holds at least one colour, and each colour's weight counts at least one
    // pixel.
    std::vector<std::array<float, 3>> centres;
    for (const auto& box : boxes) {
        std::array<double, 3> sum{};
        double weight = 0;
        for (int i : box) {
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += colours[i].rgb[ch] * colours[i].weight;
            weight += colours[i].weight;
        }
        centres.push_back({float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight)});
    }
    std::vector<int> assignment(colours.size());
    // One Lloyd round: every colour goes to its nearest centre, then each centre moves to the
    // weighted mean of its colours. A centre that no colour chose keeps its place.
    auto lloyd = [&](bool snap) {
        for (std::size_t i = 0; i < colours.size(); ++i)
            assignment[i] = NearestEntry(centres, colours[i].rgb);
        std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
        for (std::size_t i = 0; i < colours.size(); ++i) {
            auto& s = sums[assignment[i]];
            for (int ch = 0; ch < 3; ++ch)
                s[ch] += colours[i].rgb[ch] * colours[i].weight;
            s[3] += colours[i].weight;
        }
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (sums[c][3] > 0)
                for (int ch = 0; ch < 3; ++ch)
                    centres[c][ch] = float(sums[c][ch] / sums[c][3]);
        // Only snapping rounds continue past here. Centres move onto their nearest RGB565 words,
        // and duplicates are dropped, keeping the first.
        if (!snap) return;
        // Onto distinct RGB565 words; freed slots go to the colours served worst.
        std::vector<std::uint16_t> words;
        for (const auto& c : centres) {
            const std::uint16_t w = Nearest565(c);
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
        }
        centres.clear();
        for (std::uint16_t w : words)
            centres.push_back(Expanded(w));
        // Centres that met on one word leave free slots. These are filled with the colours whose
        // squared distance times pixel count is largest. A colour already shown exactly (distance
        // 0) never takes a slot.
        if (centres.size() < 256) {
            std::vector<std::pair<float, int>> worst;
            for (std::size_t i = 0; i < colours.size(); ++i) {
                const float d =
                    Distance(centres[NearestEntry(centres, colours[i].rgb)], colours[i].rgb);
                if (d > 0) worst.emplace_back(d * colours[i].weight, static_cast<int>(i));
            }
            std::sort(worst.rbegin(), worst.rend());
            for (std::size_t k = 0; k < worst.size() && centres.size() < 256; ++k)
                centres.push_back(colours[worst[k].second].rgb);
        }
    };
    // Eight free rounds settle the centres first. Four more rounds then snap after each move, so
    // the final centres lie on words the screen shows.
    for (int round = 0; round < 8; ++round)
        lloyd(false);
    for (int round = 0; round < 4; ++round)
        lloyd(true);
    // The last move may have drawn two centres onto one word again, so the words are snapped and
    // deduplicated once more.
    std::vector<std::uint16_t> words;
    for (const auto& c : centres) {
        const std::uint16_t w = Nearest565(c);
        if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
    return words;
}

// Each of the 256 entries is 3 bytes of the expanded word. Entries past the chosen ones take the
// smallest unchosen words in rising order, so no two entries share a word. For chosen {0, 2},
// entry 2 gets word 1, entry 3 word 3 and entry 4 word 4.
std::array<std::uint8_t, 768> ToBytes(const std::vector<std::uint16_t>& chosen) {
    std::array<std::uint8_t, 768> bytes{};
    std::vector<bool> used(65536, false);
    for (std::uint16_t w : chosen)
        used[w] = true;
    std::uint32_t next = 0;
    for (std::size_t e = 0; e < 256; ++e) {
        std::uint16_t word;
        if (e < chosen.size()) {
            word = chosen[e];
        } else {
            while (used[next])
                ++next;
            word = static_cast<std::uint16_t>(next++);
        }
        colour::Rgb565ToRgb(word, &bytes[e * 3]);
    }
    return bytes;
}

} // namespace palette
