#!/usr/bin/env bash
# Runs the tests that open files under Valgrind's memcheck: any invalid read or write, use of
# an uninitialised value or leak fails the run.
#   memcheck.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
filter='GetImage*:*PCX*:*Pcx*:*Tga*:*Flc*:*Anm*:Hostile*:MakeFace*:ResetFace*:FileLength*:TFileStream*:LoadFromMemory.*CutOf*:LoadFromMemory.Refuses*'
# Comparisons with outside tools spend their time in those tools, not in our code.
exclude='*ImageMagick*:*Netpbm*:*Ffmpeg*:*FFmpeg*:*Corpus*:*IndependentWriters*:*OwnFiles*'
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --track-origins=yes "$build/tests/pomaro_tests" --gtest_filter="$filter-$exclude" --gtest_brief=1
