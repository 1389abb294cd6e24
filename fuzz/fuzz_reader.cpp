// Feeds one file to the loader as a user would reach it: the header probe, then Load, then (for
// animations) many further frames on the same object. FUZZ_EXTENSION names the format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_files.h"
#include "image/zimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzfiles::ScratchFile file("fuzz." FUZZ_EXTENSION);
    file.Write(data, size);
    ZIMAGE image;
    IMAGEINFO info;
    image.GetImageInfo(file.Name(), &info);
    std::uint8_t* pixels = image.Load(file.Name(), nullptr);
    if (!pixels) return 0;
    // Touch every byte the picture claims, so a short allocation shows.
    const std::size_t bytes = static_cast<std::size_t>(image.width) *
                              static_cast<std::size_t>(image.height) *
                              static_cast<std::size_t>((image.bpp + 7) / 8);
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < bytes; i += 61)
        sink = sink ^ pixels[i];
    if (bytes) sink = sink ^ pixels[bytes - 1];
    for (int frame = 1; frame < 300 && image.fp; ++frame) {
        std::uint8_t* next = image.type == IMG_FLC   ? image.ReadFLC(pixels)
                             : image.type == IMG_ANM ? image.ReadANM(pixels)
                                                     : nullptr;
        if (!next) break;
    }
    std::free(pixels);
    return 0;
}
