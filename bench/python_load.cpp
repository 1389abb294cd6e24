// The C++ calls that the module wraps, timed alone: ZIMAGE::LoadFile of the first frame and the
// free (`pomaro.open(path).pixels`), and with --frames every further frame of an animation read
// over it as a player reads them (`for frame in pomaro.open(path)`). Prints the thread's CPU
// nanoseconds per call over REPEATS calls, measured as bench/python_bench.py measures the module
// (CPU time: the machine's other load stays out).
// With --tolerant the file is read as `pomaro.open(path, tolerant=True)` reads it.
//   pomaro_python_load FILE REPEATS [--frames] [--tolerant]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "image/zimage.h"

namespace {

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    bool frames = false, tolerant = false, usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        frames = frames || std::strcmp(argv[i], "--frames") == 0;
        tolerant = tolerant || std::strcmp(argv[i], "--tolerant") == 0;
        usage = usage ||
                (std::strcmp(argv[i], "--frames") != 0 && std::strcmp(argv[i], "--tolerant") != 0);
    }
    if (usage) {
        std::fprintf(stderr, "usage: pomaro_python_load FILE REPEATS [--frames] [--tolerant]\n");
        return 64;
    }
    const int repeats = std::max(1, std::atoi(argv[2]));
    const double start = ThreadSeconds();
    for (int i = 0; i < repeats; ++i) {
        ZIMAGE image;
        std::uint8_t* pixels = image.LoadFile(argv[1], nullptr, LoadOptions{tolerant}, nullptr);
        if (!pixels) {
            std::fprintf(stderr, "%s: %s\n", argv[1], LoadErrorText(image.Report().error));
            return 1;
        }
        const bool animation = image.type == IMG_FLC || image.type == IMG_ANM;
        for (std::uint32_t n = 1; frames && animation && n < image.frames; ++n) {
            std::uint8_t* next =
                image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels);
            if (!next) break;
        }
        std::free(pixels);
    }
    std::printf("%.0f\n", (ThreadSeconds() - start) / repeats * 1e9);
    return 0;
}
