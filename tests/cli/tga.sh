#!/usr/bin/env bash
# pomaro-cli on TGA pictures: info, dump and render, the pictures checked against FFmpeg.
#   tga.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
. "$(dirname "$0")/../support/testlib.sh"

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# 2x2 at 24 bits, rows stored bottom first; and the same pixels at 16 bits, top first.
{ printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0'; printf '\1\2\3\4\5\6\7\10\11\12\13\14'; } >"$work/small.tga"
{ printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\20\40'; printf '\1\2\3\4\5\6\7\10'; } >"$work/small16.tga"

expect 0 "$work/small.tga: type=TGA width=2 height=2 bpp=24 frames=1 still=1 exact=takes
$work/small16.tga: type=TGA width=2 height=2 bpp=15 frames=1 still=1 exact=takes" "" -- "$cli" info "$work/small.tga" "$work/small16.tga"
"$cli" dump "$work/small.tga" >"$work/small.raw" || fail "dump small.tga failed"
[ "$(hex "$work/small.raw")" = "0708090a0b0c010203040506" ] || fail "dump small.tga gave $(hex "$work/small.raw")"
"$cli" dump "$work/small16.tga" >"$work/small16.raw" || fail "dump small16.tga failed"
[ "$(hex "$work/small16.raw")" = "0102030405060708" ] || fail "dump small16.tga gave $(hex "$work/small16.raw")"
expect 1 "" "*" -- "$cli" dump "$work/small.tga" --frame 2

# Damaged files are refused with the reason.
# (render reads tolerantly, which shows a body cut short as far as it goes when it holds half
# of the picture at least: see warnings.sh)
head -c 29 "$work/small.tga" >"$work/cut.tga"
expect 1 "" "pomaro-cli: $work/cut.tga: the file is truncated" -- "$cli" dump "$work/cut.tga"
head -c 21 "$work/small.tga" >"$work/cut.tga"
expect 1 "" "pomaro-cli: $work/cut.tga: the file is truncated" -- "$cli" render "$work/cut.tga" "$work/cut.png"
[ -e "$work/cut.png" ] && fail "a refused picture left a PNG"
head -c 10 "$work/small.tga" >"$work/header.tga"
expect 1 "" "pomaro-cli: $work/header.tga: the file is truncated" -- "$cli" dump "$work/header.tga"

# render writes what FFmpeg decodes from the same file, as RGB(A), for 15, 24 and 32 bits.
if command -v ffmpeg >/dev/null && [ -x /usr/bin/convert ]; then
  /usr/bin/convert -size 37x23 xc: -seed 3 +noise Random "$work/noise.ppm"
  /usr/bin/convert "$work/noise.ppm" -alpha set -channel A -fx 'i/w' +channel "$work/noise.png"
  i=0
  for args in "noise.ppm -compress RLE" "noise.ppm -orient TopLeft -compress None" \
              "noise.png -compress RLE" "noise.png -orient TopLeft -compress None" \
              "noise.ppm -depth 5 -compress None" "noise.ppm -depth 5 -compress RLE"; do
    i=$((i + 1))
    set -- $args
    (cd "$work" && /usr/bin/convert "$@" "t$i.tga") || { fail "convert $args"; continue; }
    expect 0 "" "" -- "$cli" render "$work/t$i.tga" "$work/t$i.png"
    ffmpeg -nostdin -v error -i "$work/t$i.tga" -f rawvideo -pix_fmt rgba "$work/ref$i.rgba"
    ffmpeg -nostdin -v error -i "$work/t$i.png" -f rawvideo -pix_fmt rgba "$work/our$i.rgba"
    cmp -s "$work/ref$i.rgba" "$work/our$i.rgba" || fail "render of a TGA made with '$args' differs from FFmpeg"
  done
else
  echo "ffmpeg or ImageMagick is missing: render is not compared with FFmpeg"
fi

finish "pomaro-cli on TGA"
