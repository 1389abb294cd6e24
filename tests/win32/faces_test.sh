#!/usr/bin/env bash
# The same faces on both systems: pomaro-cli.exe under Wine and the Linux pomaro-cli find the
# same faces in the same order with the same scores in the same decoded pixels (lossless PNGs
# of the astronaut portrait python3-skimage ships, composed here), choose the same square and
# make the same portraits.
#   faces_test.sh WINE_RUN pomaro-cli.exe HOST_CLI
set -uo pipefail
wine_run=$1 cli=$2 host_cli=${3:-}
. "$(dirname "$0")/../support/testlib.sh"
astronaut=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || skip "wine64 is not installed"
[ -n "$host_cli" ] && [ -x "$host_cli" ] || skip "no Linux pomaro-cli given"
[ -f "$astronaut" ] || skip "needs $astronaut (python3-skimage)"
[ -x /usr/bin/convert ] || skip "needs ImageMagick"
"$host_cli" info "$astronaut" | grep -q " faces=[1-9]" || skip "the Linux build has no face finder"

"$wine_run" "$cli" info "Z:$astronaut" </dev/null 2>/dev/null | grep -q " faces=" ||
  skip "the Windows build has no face finder (built without scripts/mingw-libs.sh's dlib)"
cp "$astronaut" "$work/astronaut.png"
convert "$astronaut" \( "$astronaut" -resize 440x440 -gravity north -background '#c8c0b8' -extent 512x512 \) +append "$work/two.png"
convert -size 1600x1200 gradient:'#3a6b35-#8c7a5b' \( "$astronaut" -resize 520x520 \) -geometry +900+300 -composite -depth 8 "$work/scene.png"
for photo in astronaut two scene; do
  linux=$("$host_cli" info "$work/$photo.png" | sed 's/.* type=/type=/')
  windows=$("$wine_run" "$cli" info "Z:$work/$photo.png" </dev/null 2>/dev/null | tr -d '\r' | sed 's/.* type=/type=/')
  [[ "$linux" == *" faces=0"* ]] && fail "$photo: Linux found no face: $linux"
  [ "$windows" = "$linux" ] || fail "$photo: Windows says '$windows', Linux '$linux'"
  mkdir -p "$work/l-$photo" "$work/w-$photo"
  "$host_cli" portrait "$work/$photo.png" "$work/l-$photo" 2>/dev/null | head -n1 >"$work/l-$photo.line"
  "$wine_run" "$cli" portrait "Z:$work/$photo.png" "Z:$work/w-$photo" </dev/null 2>/dev/null | tr -d '\r' | head -n1 >"$work/w-$photo.line"
  cmp -s "$work/l-$photo.line" "$work/w-$photo.line" || fail "$photo: Windows '$(cat "$work/w-$photo.line")', Linux '$(cat "$work/l-$photo.line")'"
  for f in pic_h01.pcx pic_h02.pcx PFace.zvg; do
    cmp -s "$work/l-$photo/$f" "$work/w-$photo/$f" || fail "$photo: $f differs"
  done
  echo "$photo: $linux; $(cat "$work/l-$photo.line")"
done
finish faces
