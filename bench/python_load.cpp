// The C++ call that `pomaro.open(path).pixels` wraps, timed alone: ZIMAGE::LoadFile of the first
// frame and the free. Prints the thread's CPU nanoseconds per call over REPEATS calls, measured
// as bench/python_bench.py measures the module (CPU time: the machine's other load stays out).
//   pomaro_python_load FILE REPEATS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: pomaro_python_load FILE REPEATS\n");
        return 64;
    }
    const int repeats = std::max(1, std::atoi(argv[2]));
    const double start = ThreadSeconds();
    for (int i = 0; i < repeats; ++i) {
        ZIMAGE image;
        std::uint8_t* pixels = image.LoadFile(argv[1], nullptr, {}, nullptr);
        if (!pixels) {
            std::fprintf(stderr, "%s: %s\n", argv[1], LoadErrorText(image.Report().error));
            return 1;
        }
        std::free(pixels);
    }
    std::printf("%.0f\n", (ThreadSeconds() - start) / repeats * 1e9);
    return 0;
}
