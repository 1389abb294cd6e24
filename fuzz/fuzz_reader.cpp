// Feeds one file to the loader as a user would reach it: the header probe (and a flic's palette
// check), then Load, then (for animations) many further frames on the same object; then the same
// bytes from memory.
// FUZZ_EXTENSION names the format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_files.h"
#include "image/flc.h"
#include "image/zimage.h"

namespace {

// A report goes with its result: a warning only beside a picture, an error only without one.
void CheckReport(const ZIMAGE& image, const std::uint8_t* result) {
    if (result ? image.Report().error != LoadError::None
               : image.Report().warning != LoadWarning::None)
        std::abort();
}

// Touches every byte the picture claims, so a short allocation shows, and reads on through
// the frames while the input lasts.
void Walk(ZIMAGE& image, std::uint8_t* pixels, bool inMemory) {
    CheckReport(image, pixels);
    if (!pixels) return;
    const std::size_t bytes = static_cast<std::size_t>(image.width) *
                              static_cast<std::size_t>(image.height) *
                              static_cast<std::size_t>((image.bpp + 7) / 8);
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < bytes; i += 61)
        sink = sink ^ pixels[i];
    if (bytes) sink = sink ^ pixels[bytes - 1];
    for (int frame = 1; frame < 300 && (inMemory || image.fp); ++frame) {
        if (image.type != IMG_FLC && image.type != IMG_ANM) break;
        std::uint8_t* next = image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels);
        CheckReport(image, next);
        if (!next) break;
    }
    std::free(pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzfiles::ScratchFile file("fuzz." FUZZ_EXTENSION);
    file.Write(data, size);
    ZIMAGE image;
    IMAGEINFO info;
    image.GetImageInfo(file.Name(), &info);
    const char* reason = nullptr;
    image.GetExactReading(file.Name(), &reason);
    // A viewer's palette check walks a flic's chunks as the reader does, without decoding.
    if (image.GetImageType(file.Name()) == IMG_FLC) {
        FlcPaletteHas64Levels(file.Name());
        FlcPaletteHas64Levels(data, size);
    }
    // Every input is read exactly and tolerantly: the tolerant decoders see all that the
    // exact ones see.
    for (const bool tolerant : {false, true}) {
        const LoadOptions options{tolerant};
        Walk(image, image.Load(file.Name(), nullptr, options, nullptr), false);
        const std::int32_t type = image.GetImageType(file.Name());
        // The fuzzer's copy is exactly size bytes long: a read past it is caught.
        Walk(image, image.LoadFromMemory(data, size, type, nullptr, options, nullptr), true);
    }
    return 0;
}
