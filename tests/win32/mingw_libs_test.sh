#!/usr/bin/env bash
# The static libraries of scripts/mingw-libs.sh against Debian's on Linux: small pictures made
# here by ImageMagick are decoded by mingw_libs_probe.exe under Wine and by the same probe
# compiled for Linux, and both must print the same sizes and pixel checksums (`decode`: JPEG,
# PNG, GIF, WebP; `heic`); `faces` compares dlib's faces in a photo (scores to 1e-4).
#   mingw_libs_test.sh WINE_RUN mingw_libs_probe.exe PROBE_SOURCE decode|heic|faces [PHOTO]
set -uo pipefail
wine_run=$1 probe=$2 source=$3 mode=$4
photo=${5:-/usr/lib/python3/dist-packages/skimage/data/astronaut.png}

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || skip "wine64 is not installed"
command -v c++ >/dev/null && command -v pkg-config >/dev/null || skip "no native compiler or pkg-config"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

modules=(libjpeg libpng libgif libwebp)
defines=()
[ "$mode" != heic ] || { modules+=(libheif); defines+=(-DPOMARO_PROBE_HEIF); }
[ "$mode" != faces ] || { modules+=(dlib-1); defines+=(-DPOMARO_PROBE_FACES); }
# The Linux reference: the same probe on Debian's libraries.
env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR pkg-config --exists "${modules[@]}" ||
  skip "Debian's development packages for ${modules[*]} are not all installed"
# shellcheck disable=SC2046
c++ -std=c++17 -O2 "${defines[@]}" -o native "$source" \
  $(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR pkg-config --cflags --libs "${modules[@]}") ||
  fail "the probe does not build on Linux"

cases=()
if [ "$mode" != faces ]; then
  command -v convert >/dev/null || skip "ImageMagick's convert is not installed"
  # A textured picture with odd sizes, so that chroma subsampling and partial blocks count.
  convert -size 67x45 -seed 7 plasma:red-blue -swirl 120 src.png || fail "convert cannot make the picture"
fi
if [ "$mode" = heic ]; then
  formats=$(convert -list format)
  grep -qE '^ *HEIC\*? +HEIC +rw' <<<"$formats" || skip "ImageMagick cannot write HEIC"
  convert src.png -quality 60 picture.heic || fail "convert cannot write HEIC"
  cases=("heif picture.heic")
elif [ "$mode" = decode ]; then
  convert src.png -quality 85 -sampling-factor 2x2 photo.jpg &&
    convert src.png -quality 90 -sampling-factor 1x1 -interlace JPEG progressive.jpg &&
    convert src.png \( -size 67x45 gradient:white-black \) -alpha off -compose copy_opacity -composite \
      -interlace PNG alpha.png &&
    convert src.png -colors 37 picture.gif &&
    convert src.png -quality 75 lossy.webp &&
    convert src.png -define webp:lossless=true lossless.webp || fail "convert cannot write the pictures"
  cases=("jpeg photo.jpg" "jpeg-half photo.jpg" "jpeg progressive.jpg" "jpeg-half progressive.jpg"
    "png alpha.png" "gif picture.gif" "webp lossy.webp" "webp lossless.webp")
else
  [ -f "$photo" ] || skip "no face photo at $photo (python3-skimage)"
  command -v convert >/dev/null || skip "ImageMagick's convert is not installed"
  cp "$photo" face.png
  # The face smaller, off centre, in a larger grey scene.
  convert -size 900x700 xc:gray60 \( face.png -resize 60% \) -geometry +520+300 -composite scene.png ||
    fail "convert cannot make the scene"
  cases=("faces face.png" "faces scene.png")
fi

for c in "${cases[@]}"; do
  read -r kind file <<<"$c"
  want=$(./native "$kind" "$file") || fail "Linux cannot read $file as $kind"
  got=$("$wine_run" "$probe" "$kind" "$file" | tr -d '\r') || fail "Windows cannot read $file as $kind (exit $?)"
  if [ "$mode" = faces ]; then
    [ "$(head -n1 <<<"$want")" != "faces 0" ] || fail "Linux finds no face in $file"
    [ "$(wc -l <<<"$want")" = "$(wc -l <<<"$got")" ] && paste -d'|' <(echo "$want") <(echo "$got") | awk -F'|' '
      {
        n = split($1, a, " ")
        if (split($2, b, " ") != n) bad = 1
        for (i = 1; i <= n; i++)
          if (a[1] == "face" && i == n) { d = a[i] - b[i]; if (d > 1e-4 || d < -1e-4) bad = 1 }
          else if (a[i] != b[i]) bad = 1
      }
      END { exit bad }' ||
      fail "$file: Windows finds $(paste -sd';' <<<"$got"), Linux $(paste -sd';' <<<"$want")"
  else
    [ "$got" = "$want" ] || fail "$file as $kind: Windows gives '$got', Linux '$want'"
  fi
  echo "$file: $(paste -sd';' <<<"$got")"
done
echo "The Windows libraries give what Debian's give on Linux (${#cases[@]} cases)"
