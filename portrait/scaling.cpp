// Area averaging in linear light: taps per output pixel across, then down.
#include "portrait/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// Scales one square of a decoded picture to a size x size RGB portrait by area averaging in linear
// light. ScaleSquare maps the square from full-size pixels into the decoded, possibly reduced,
// picture and asks MakeTaps for the source pixels and weights of each output column and row. Each
// source row the taps reach is laid over the background and averaged across into a buffer of size
// columns. Those columns are then averaged down and turned back to sRGB with LinearToSrgb.
float SrgbToLinear(float v) {
    v /= 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float v) {
    // Clamped first because weighted sums can stray just outside 0..1 through float rounding.
    v = std::clamp(v, 0.0f, 1.0f);
    return 255.0f * (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f);
}

// Source pixels and their weights for one output pixel.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Area averaging over [start, start + length) for n outputs; when enlarging, a tent between
// the two nearest pixels, so that no output is a copy of one nearest pixel.
std::vector<Taps> MakeTaps(double start, double length, int limit, int n) {
    // The source pixels the square touches, clamped into the picture; every tap is clamped into
    // this span, so a square reaching past an edge repeats the edge pixel.
    const int lowest = std::clamp(static_cast<int>(std::floor(start)), 0, limit - 1);
    const int highest =
        std::clamp(static_cast<int>(std::ceil(start + length)) - 1, lowest, limit - 1);
    // Shrinking 140 source pixels to 70 gives step 2, so output i averages [start + 2i, start + 2i
    // + 2).
    const double step = length / n;
    std::vector<Taps> taps(n);
    for (int i = 0; i < n; ++i) {
        std::vector<std::pair<int, double>> parts;
        if (step >= 1) {
            const double lo = start + i * step, hi = lo + step;
            for (int k = static_cast<int>(std::floor(lo)); k < std::ceil(hi); ++k)
                parts.emplace_back(k, std::min(hi, k + 1.0) - std::max(lo, double(k)));
        } else {
            // Enlarging 35 pixels to 70 from start 0: output 0 is centred at 0.25, k0 is -1, and
            // the weights are 0.25 and 0.75; -1 is then clamped to 0, so both land on pixel 0.
            const double centre = start + (i + 0.5) * step;
            const int k0 = static_cast<int>(std::floor(centre - 0.5));
            for (int k = k0; k <= k0 + 1; ++k)
                parts.emplace_back(k, std::max(0.0, 1.0 - std::fabs(k + 0.5 - centre)));
        }
        // Starts inverted so that the min and max below find the real span of the clamped taps.
        int first = highest, last = lowest;
        for (auto& [k, w] : parts) {
            k = std::clamp(k, lowest, highest);
            first = std::min(first, k);
            last = std::max(last, k);
        }
        first = std::min(first, last);
        Taps& t = taps[i];
        t.first = first;
        t.weights.assign(last - first + 1, 0.0f);
        double sum = 0;
        for (const auto& [k, w] : parts) {
            t.weights[k - first] += static_cast<float>(w);
            sum += w;
        }
        // When every weight is zero, the output takes pixel first alone.
        if (sum <= 0) {
            t.weights.assign(1, 1.0f);
            continue;
        }
        // Normalised so the weights of each output sum to 1.
        for (float& w : t.weights)
            w = static_cast<float>(w / sum);
    }
    return taps;
}

} // namespace

ScaledPortrait ScaleSquare(const RgbaPicture& picture, const std::array<int, 3>& square, int size,
                           std::uint32_t background) {
    static const auto linear = [] {
        std::array<float, 256> table{};
        for (int i = 0; i < 256; ++i)
            table[i] = SrgbToLinear(float(i));
        return table;
    }();
    // The decoder may have reduced the picture: a 4000-wide photo decoded 1000 wide gives fx 0.25,
    // so an 800-pixel square covers 200 decoded pixels.
    const double fx = double(picture.width) / picture.fullWidth;
    const double fy = double(picture.height) / picture.fullHeight;
    const std::vector<Taps> across = MakeTaps(square[0] * fx, square[2] * fx, picture.width, size);
    const std::vector<Taps> down = MakeTaps(square[1] * fy, square[2] * fy, picture.height, size);
    const float bg[3] = {linear[background >> 16 & 255], linear[background >> 8 & 255],
                         linear[background & 255]};
    // Only the rows and columns from the first output's first tap to the end of the last output's
    // taps are read.
    const int top = down.front().first;
    const int bottom = down.back().first + static_cast<int>(down.back().weights.size());
    const int left = across.front().first;
    const int right = across.back().first + static_cast<int>(across.back().weights.size());
    // Rows averaged across first, in linear light over the background.
    std::vector<float> rows(std::size_t(bottom - top) * size * 3);
    std::vector<float> line(std::size_t(right - left) * 3);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* in = &picture.rgba[(std::size_t(y) * picture.width + left) * 4];
        for (int x = 0; x < right - left; ++x, in += 4) {
            // A transparent pixel gives the background's linear colour, a half-transparent one an
            // even mix.
            const float a = in[3] / 255.0f;
            for (int ch = 0; ch < 3; ++ch)
                line[x * 3 + ch] = a * linear[in[ch]] + (1 - a) * bg[ch];
        }
        float* out = &rows[std::size_t(y - top) * size * 3];
        for (int i = 0; i < size; ++i) {
            float sum[3] = {0, 0, 0};
            const float* src = &line[std::size_t(across[i].first - left) * 3];
            for (float w : across[i].weights) {
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += w * src[ch];
                src += 3;
            }
            for (int ch = 0; ch < 3; ++ch)
                out[i * 3 + ch] = sum[ch];
        }
    }
    ScaledPortrait scaled;
    scaled.size = size;
    scaled.rgb.resize(std::size_t(size) * size * 3);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            float sum[3] = {0, 0, 0};
            const float* src = &rows[(std::size_t(down[j].first - top) * size + i) * 3];
            for (float w : down[j].weights) {
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += w * src[ch];
                // Each row of rows holds size averaged columns, so the next source row is size * 3
                // floats on.
                src += std::size_t(size) * 3;
            }
            for (int ch = 0; ch < 3; ++ch)
                scaled.rgb[(std::size_t(j) * size + i) * 3 + ch] = LinearToSrgb(sum[ch]);
        }
    return scaled;
}
