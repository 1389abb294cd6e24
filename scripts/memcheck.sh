#!/usr/bin/env bash
# Runs the unit tests (CTest label "unit") under Valgrind's memcheck through `ctest -T
# memcheck`: any invalid read or write, use of an uninitialised value or leak fails the run.
# Valgrind's options are MEMORYCHECK_COMMAND_OPTIONS in the top CMakeLists.txt.
#   memcheck.sh BUILD_DIR [CTEST_ARGS...]
set -euo pipefail
build=${1:-build}
shift || true
# Comparisons with outside tools spend their time in those tools, not in our code.
peers='ImageMagick|Netpbm|Ffmpeg|FFmpeg|Corpus|IndependentWriters|OwnFiles'
ctest --test-dir "$build" -T memcheck -L '^unit$' -E "$peers" -j2 --output-on-failure "$@"
