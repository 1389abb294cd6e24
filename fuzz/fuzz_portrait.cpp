// The portrait maker's picture import on fuzzed files: every decoder (PNG, JPEG, GIF, BMP, WebP,
// HEIC and the library's PCX and TGA) through to both PCX portraits. The first byte picks the file
// name's extension and the options; with its top four bits set the portraits are made in full and
// must read back as a 70 x 70 and a 35 x 35 PCX.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "core/colour.h"
#include "image/zimage.h"
#include "portrait/dithering.h"
#include "portrait/pipeline.h"
#include "portrait/scaling.h"

namespace {

void CheckPortrait(const std::vector<std::uint8_t>& pcx, int side) {
    ZIMAGE image;
    std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
        image.LoadFromMemory(pcx.data(), pcx.size(), IMG_PCX, nullptr, {}, nullptr), std::free);
    if (!pixels || image.width != side || image.height != side) std::abort();
    std::set<std::uint16_t> words;
    for (int e = 0; e < 256; ++e)
        words.insert(colour::Rgb565(&image.palette[e * 3]));
    if (words.size() != 256) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"picture.png", "picture.pcx", "picture.tga", "picture"};
    const std::uint8_t control = data[0];
    PortraitOptions options;
    options.dither = control & 4;
    if (control & 8) options.crop = std::array<int, 3>{control >> 4, 1, 3 + (control >> 5)};
    // The decoders are what parses the bytes: most inputs stop after decoding and scaling, so
    // that the slower palette search does not starve the fuzzer.
    if ((control & 0xF0) != 0xF0) {
        std::string error;
        const auto picture =
            DecodePortraitSource(data + 1, size - 1, kNames[control & 3], 0, error);
        if (!picture) {
            if (error.empty()) std::abort();
            return 0;
        }
        const auto square = ChooseSquare(picture->fullWidth, picture->fullHeight, options);
        if (square) ScaleSquare(*picture, *square, 35, options.background);
        return 0;
    }
    PortraitFiles files;
    const PortraitResult result =
        MakePortraitFiles(data + 1, size - 1, kNames[control & 3], options, files);
    if (result.ok) {
        CheckPortrait(files.large, 70);
        CheckPortrait(files.small, 35);
    } else if (result.error.empty()) {
        std::abort();
    }
    return 0;
}
