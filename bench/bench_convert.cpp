// The converter beside libswscale, a plain one-look-up-per-pixel loop and memcpy of the same
// output bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/convert.h"
#include "peers.h"

namespace {

using bench::Bytes;

struct Size {
    int w, h;
};
// These are the same four sizes as the reader inputs in bench_main.cpp.
constexpr Size kSizes[] = {{35, 35}, {70, 70}, {640, 480}, {2048, 2048}};

// The generator is seeded, so every run converts the same bytes. Each byte keeps the low 8 bits of
// the generator's 32-bit output.
Bytes Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    return b;
}

// What a straightforward converter does: build the table, then one look-up per pixel.
void PlainLoop(const std::uint8_t* src, std::size_t n, const std::uint8_t* palette,
               std::uint16_t* dst) {
    // Packs each palette entry to RGB565: the top 5 bits of red, 6 of green and 5 of blue. The
    // entry (255, 128, 64) gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
    std::uint16_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint16_t>(((palette[3 * i] & 0xF8) << 8) |
                                              ((palette[3 * i + 1] & 0xFC) << 3) |
                                              (palette[3 * i + 2] >> 3));
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = table[src[i]];
}

// ClobberMemory after each body makes the written output count as used, so the work can't be
// dropped. Items are pixels, so the report reads as pixels per second.
template <typename Body> void Register(const std::string& name, std::int64_t pixels, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), [pixels, body](benchmark::State& state) {
        for (auto _ : state) {
            body();
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * pixels);
    });
}

} // namespace

void RegisterConverterBenchmarks() {
    for (const Size s : kSizes) {
        const std::string tag = std::to_string(s.w) + "x" + std::to_string(s.h);
        const std::size_t n = static_cast<std::size_t>(s.w) * s.h;
        // The buffers are held by shared_ptr. Each lambda copies them with [=], which keeps them
        // alive after this loop iteration ends and while the benchmarks run.
        auto pal8 = std::make_shared<Bytes>(Noise(n, 1));
        auto rgb555 = std::make_shared<Bytes>(Noise(2 * n, 2));
        auto palette = std::make_shared<Bytes>(Noise(768, 3));
        auto paletteRgba = std::make_shared<Bytes>(1024);
        // The same 256 colours laid out as B, G, R, 255, four bytes each, for the libswscale peer,
        // so both converters start from one palette.
        for (int i = 0; i < 256; ++i) {
            (*paletteRgba)[4 * i] = (*palette)[3 * i + 2];
            (*paletteRgba)[4 * i + 1] = (*palette)[3 * i + 1];
            (*paletteRgba)[4 * i + 2] = (*palette)[3 * i];
            (*paletteRgba)[4 * i + 3] = 255;
        }
        auto out = std::make_shared<Bytes>(2 * n);
        // Rows one byte wider than the picture, for the repitch: an 8-bit source of width w + 1
        // goes into an 8-bit output of width w. It is compared with a memcpy of the n output
        // bytes.
        auto padded = std::make_shared<Bytes>(Noise(static_cast<std::size_t>(s.w + 1) * s.h, 4));
        const auto pixels = static_cast<std::int64_t>(n);

        Register("convert/pomaro/8to16-" + tag, pixels, [=] {
            ConvertPixels(pal8->data(), s.w, s.h, 8, palette->data(), out->data(), s.w, 16);
        });
        Register("convert/loop/8to16-" + tag, pixels, [=] {
            PlainLoop(pal8->data(), n, palette->data(),
                      reinterpret_cast<std::uint16_t*>(out->data()));
        });
        auto sws8 = std::make_shared<bench::SwsConvert>(bench::SwsConvert::kPal8ToRgb565, s.w, s.h);
        Register("convert/swscale/8to16-" + tag, pixels,
                 [=] { sws8->Run(pal8->data(), paletteRgba->data(), out->data()); });
        // The baseline copies the 2n bytes the 16-bit output holds, with no conversion.
        Register("convert/memcpy/8to16-" + tag, pixels,
                 [=] { std::memcpy(out->data(), rgb555->data(), 2 * n); });

        Register("convert/pomaro/15to16-" + tag, pixels, [=] {
            ConvertPixels(rgb555->data(), s.w, s.h, 15, nullptr, out->data(), s.w, 16);
        });
        auto sws15 =
            std::make_shared<bench::SwsConvert>(bench::SwsConvert::kRgb555ToRgb565, s.w, s.h);
        Register("convert/swscale/15to16-" + tag, pixels,
                 [=] { sws15->Run(rgb555->data(), nullptr, out->data()); });
        Register("convert/memcpy/15to16-" + tag, pixels,
                 [=] { std::memcpy(out->data(), rgb555->data(), 2 * n); });

        Register("convert/pomaro/repitch-" + tag, pixels, [=] {
            ConvertPixels(padded->data(), s.w + 1, s.h, 8, nullptr, out->data(), s.w, 8);
        });
        Register("convert/memcpy/repitch-" + tag, pixels,
                 [=] { std::memcpy(out->data(), padded->data(), n); });
    }
}
