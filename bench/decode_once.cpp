// Decodes one file once, every frame, through ZIMAGE::Load and the readers, for instruction
// counts under callgrind:  pomaro_decode_once FILE
// FFmpeg is not linked: Debian's libavcodec pulls in a library whose start-up uses an
// instruction that valgrind cannot run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/zimage.h"

// Only this is counted (callgrind --toggle-collect), not the programs' start-up.
extern "C" __attribute__((noinline)) int CountedPomaro(const char* name) {
    ZIMAGE image;
    std::uint8_t* pixels = image.Load(name, nullptr, {}, nullptr);
    if (!pixels) return 1;
    while (image.fp && (image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels))) {
    }
    std::free(pixels);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pomaro_decode_once FILE\n");
        return 64;
    }
    const std::filesystem::path file(argv[1]);
    // The loader reads the type from the text after the first dot: hand it the plain name.
    if (file.has_parent_path()) std::filesystem::current_path(file.parent_path());
    return CountedPomaro(file.filename().string().c_str());
}
