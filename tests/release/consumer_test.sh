#!/usr/bin/env bash
# The library installed with `cmake --install` into a fresh prefix, then the example consumer
# built against it twice (find_package(pomaro), and pkg-config alone) and run on the example
# portraits: its pictures must equal what netpbm's pcxtoppm decodes from the same files.
#   consumer_test.sh BUILD_DIR SOURCE_DIR CMAKE CXX [CXXFLAGS]
# CXXFLAGS: what the library was built with that a program linking it needs too (the
# sanitizers, in the sanitizer build).
set -euo pipefail
build=$1 src=$2 cmake=$3 cxx=$4 flags=${5:-}
. "$(dirname "$0")/../support/testlib.sh"

"$cmake" --install "$build" --prefix "$work/prefix" --component library >/dev/null
for f in lib/cmake/pomaro/pomaroConfig.cmake lib/pkgconfig/pomaro.pc include/pomaro/image/zimage.h \
         lib/libpomaro_image.a; do
  [ -f "$work/prefix/$f" ] || die "not installed: $f"
done
# The readers' internals are not public API.
for f in image/source.h image/probe.h image/fileio.h image/bytereader.h core/bytereader.h \
         core/pixelwriter.h platform/files.h; do
  [ ! -e "$work/prefix/include/pomaro/$f" ] || fail "internal header installed: $f"
done

"$cmake" -S "$src/examples/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; die "configure"; }
"$cmake" --build "$work/consumer" >"$work/build.log" 2>&1 || { cat "$work/build.log"; die "build"; }

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
# shellcheck disable=SC2046
"$cxx" $flags -std=c++20 -o "$work/topnm-pc" "$src/examples/consumer/main.cpp" $(pkg-config --cflags --libs pomaro) ||
  die "build with pkg-config"

command -v pcxtoppm >/dev/null || { skip "no pcxtoppm (netpbm) to compare with"; }
for picture in pic_h01.pcx pic_h02.pcx; do
  pcxtoppm "$src/examples/$picture" >"$work/reference.ppm" 2>/dev/null
  for program in "$work/consumer/pomaro-topnm" "$work/topnm-pc"; do
    "$program" "$src/examples/$picture" >"$work/ours.ppm" || die "$program $picture"
    cmp "$work/ours.ppm" "$work/reference.ppm" || die "$(basename "$program") $picture differs from pcxtoppm"
  done
done
echo "installed library found by find_package and pkg-config; the consumer's pictures equal pcxtoppm's"
