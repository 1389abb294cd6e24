#!/usr/bin/env bash
# Installs what building and testing Pomaro needs on Debian 12, and nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libpng-dev zlib1g-dev
  # Photo decoders for the portrait maker; GIF also for animated GIF output.
  libjpeg62-turbo-dev libgif-dev libstb-dev libwebp-dev libheif-dev
  # HEVC for HEIC through our own strict decoder; heif-enc writes the HEIC tests' files.
  libde265-dev libheif-examples
  # The face finder (its detector's weights are in dlib's header), and the portrait photo its
  # tests find faces in (skimage/data/astronaut.png).
  libdlib-dev python3-skimage
  ffmpeg imagemagick netpbm
  clang libclang-rt-14-dev valgrind clang-format
  # The window: Qt 6 Widgets, its translations (button labels in the box's language) and a
  # font that draws Traditional Chinese.
  qt6-base-dev qt6-translations-l10n fonts-wqy-microhei
  # The window's tests on a virtual screen (xvfb-run, with xauth) with a window manager.
  xvfb xauth openbox xdotool x11-utils
  # The Windows leg: MinGW-w64 (posix threads), GoogleTest's sources, Wine with its fonts.
  g++-mingw-w64-x86-64-posix googletest wine64 fonts-wine
  # zlib for the Windows build: the PNG writer deflates with it on both systems.
  libz-mingw-w64-dev
  # The Windows build's photo decoders and face finder, built from Debian's source packages
  # (scripts/mingw-libs.sh): dpkg-source, and nasm for libjpeg-turbo's SIMD code; Debian's dlib
  # and a face photo, to compare the Windows face finder with the Linux one.
  dpkg-dev nasm libdlib-dev python3-skimage
  # The Python module, its Pillow plugin and their tests, for Debian's python3.
  pybind11-dev python3-dev python3-numpy python3-pil python3-pytest
  # Installing the module as a package, offline: pip, venv, setuptools, wheel and build.
  python3-pip python3-venv python3-setuptools python3-wheel python3-build
)

# The benchmarks' peers, only for `make bench`.
[ "${1:-}" != "--bench" ] || packages+=(libbenchmark-dev libavcodec-dev libavformat-dev libswscale-dev libstb-dev python3 libimagequant-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
