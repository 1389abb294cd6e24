#!/usr/bin/env bash
# Installs what building and testing Pomaro needs on Debian 12, and nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libpng-dev
  ffmpeg imagemagick netpbm
)
# The Windows leg: MinGW-w64 (posix threads), GoogleTest's sources, Wine with its fonts and a
# Chinese font for the boxes' button text, Xvfb, a window manager and xdotool for the window.
packages+=(
  g++-mingw-w64-x86-64-posix googletest wine64 fonts-wine fonts-wqy-microhei
  xvfb xauth openbox xdotool x11-utils
)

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
