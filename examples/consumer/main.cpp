// pomaro-topnm: reads a picture with the game image library and writes it as a binary PPM on
// standard output, 8-bit pictures through their palette. An example of a program built
// against the installed library.
//   pomaro-topnm PICTURE > picture.ppm
#include <cstdio>
#include <string>
#include <vector>

#include "core/mallocbuffer.h"
#include "image/zimage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pomaro-topnm PICTURE > picture.ppm\n");
        return 64;
    }
    ZIMAGE image;
    // LoadFile takes the type from the file's own name, so any path will do. The library hands
    // over a malloc'd buffer, which MallocBytes frees; the report says why there is none.
    const LoadOptions options; // exact reading; tolerant also takes what other decoders read
    LoadReport report;
    const MallocBytes pixels(image.LoadFile(argv[1], nullptr, options, &report));
    if (!pixels) {
        std::fprintf(stderr, "pomaro-topnm: %s: %s\n", argv[1], LoadErrorText(report.error));
        return 1;
    }
    if (image.bpp != 8) {
        std::fprintf(stderr, "pomaro-topnm: %s: only 8-bit pictures are written\n", argv[1]);
        return 1;
    }
    const std::size_t count =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = image.palette[3 * pixels.get()[i] + c];
    std::printf("P6\n%d %d\n255\n", image.width, image.height);
    if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size() || std::fflush(stdout) != 0)
        return 2;
    return 0;
}
