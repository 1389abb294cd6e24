// The converter beside libswscale, a plain one-look-up-per-pixel loop and memcpy.
#include <benchmark/benchmark.h>

void RegisterConverterBenchmarks() {}
