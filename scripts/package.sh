#!/usr/bin/env bash
# Release packages: the .deb from the native build (the window when it is built, pomaro-cli,
# the library with its CMake package config and pkg-config file) and the Windows .zip (the two
# .exe files and a read-me) from a MinGW-w64 build.
#   package.sh NATIVE_BUILD_DIR WINDOWS_BUILD_DIR OUT_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$1 windows=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)

cmake --build "$native"
(cd "$native" && cpack -G DEB -B "$out/_deb" >/dev/null)
# The .exe files link the static libraries built from Debian's source packages (cached).
prefix=$(bash "$root/scripts/mingw-libs.sh")
cmake -S "$root" --preset mingw -B "$windows" -DPOMARO_MINGW_PREFIX="$prefix" >/dev/null
cmake --build "$windows" -j2
(cd "$windows" && cpack -G ZIP -B "$out/_zip" >/dev/null)
mv "$out"/_deb/*.deb "$out"/_zip/*.zip "$out/"
rm -rf "$out/_deb" "$out/_zip"
ls -l "$out"/*.deb "$out"/*.zip
