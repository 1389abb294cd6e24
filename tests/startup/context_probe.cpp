// A program that links the library core and never names LibContext: the context must still
// have been built before main. Its construction runs the random set-up, which leaves word 168
// of the table at exactly 1 and word 3 with bit 15 set; before it the table is all zero.
#include <cstdio>

#include "core/random.h"

int main() {
    if (RandTable[168] == 1 && (RandTable[3] & 0x8000) != 0) return 0;
    std::fprintf(
        stderr, "LibContext was not built at start-up: RandTable[3]=0x%04X RandTable[168]=0x%04X\n",
        RandTable[3], RandTable[168]);
    return 1;
}
