// Writes a known animated GIF through the Windows writer, with the RGBA frames and the delays
// it should decode to, for gif_test.sh to check with FFmpeg on the host.
//   gif_probe OUT.gif EXPECTED.rgba DELAYS.txt
#include <cstdio>
#include <string>
#include <vector>

#include "image/gif_writer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: gif_probe OUT.gif EXPECTED.rgba DELAYS.txt\n");
        // Exit status 64 is kept for wrong usage, apart from 1 for a failed write.
        return 64;
    }
    constexpr int kWidth = 23, kHeight = 11;
    const std::uint16_t delays[] = {7, 2, 150, 9};
    std::vector<std::vector<std::uint8_t>> pixels, palettes;
    std::vector<platform::GifFrame> frames;
    std::vector<std::uint8_t> rgba;
    // One frame per delay, four in all: 23 x 11 palette indices and a 768-byte palette of 256 RGB
    // triples, both filled from fixed arithmetic that also depends on the frame number, so no two
    // frames decode alike.
    for (unsigned f = 0; f < sizeof delays / sizeof delays[0]; ++f) {
        std::vector<std::uint8_t> p(kWidth * kHeight), c(768);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<std::uint8_t>((i * 29 + f * 53 + (i / kWidth) * 7) & 0xFF);
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = static_cast<std::uint8_t>((i * 37 + f * 101 + (i / 3) * 11) & 0xFF);
        // The expected decoding, frame after frame: each index picks three palette bytes, and
        // alpha is always 255.
        for (std::uint8_t index : p)
            rgba.insert(rgba.end(), {c[3u * index], c[3u * index + 1], c[3u * index + 2], 255});
        pixels.push_back(std::move(p));
        palettes.push_back(std::move(c));
        // The frame points into the copies stored in pixels and palettes; those pointers stay
        // valid when the outer vectors grow, because growing moves each inner vector and its heap
        // buffer goes with it.
        frames.push_back({pixels.back().data(), palettes.back().data(), delays[f]});
    }
    std::string error;
    if (!imageio::WriteAnimatedGif(argv[1], kWidth, kHeight, frames, error)) {
        std::fprintf(stderr, "gif_probe: %s\n", error.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    std::FILE* text = std::fopen(argv[3], "w");
    // Both outputs are opened before anything is checked, and every write step after this one is
    // skipped once ok is false.
    bool ok = out && text && std::fwrite(rgba.data(), 1, rgba.size(), out) == rgba.size();
    for (std::uint16_t d : delays)
        ok = ok && std::fprintf(text, "%u\n", static_cast<unsigned>(d)) > 0;
    // Putting ok last makes each opened file close even after an earlier failure, and a failed
    // close fails the run.
    ok = (out && std::fclose(out) == 0) && ok;
    ok = (text && std::fclose(text) == 0) && ok;
    return ok ? 0 : 1;
}
