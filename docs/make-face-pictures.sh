#!/usr/bin/env bash
# Draws docs/faces-*.png, the pictures of the default square on faces, with the program itself:
# the astronaut portrait python3-skimage ships, and photos composed from it with ImageMagick (a
# face of 4 % of the width in a 12-megapixel scene, the same stored sideways with an EXIF
# orientation, two faces side by side), each as `pomaro-cli portrait --preview` shows it: the
# photo with the square the portrait maker chose, both portraits at 2x and 4x.
#   make-face-pictures.sh PATH/TO/pomaro-cli
set -euo pipefail
cli=$1
docs=$(cd "$(dirname "$0")" && pwd)
astronaut=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 3000x4000 gradient:'#3a6b35-#8c7a5b' -attenuate 0.3 +noise Uniform \
  \( "$astronaut" -resize 700x700 \) -geometry +1500+1200 -composite -quality 92 "$work/small.jpg"
convert "$work/small.jpg" -rotate 270 -quality 92 "$work/raw.jpg"
python3 - "$work" <<'PY'
import struct, sys
d = open(sys.argv[1] + "/raw.jpg", "rb").read()
tiff = b"II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0"
seg = b"Exif\0\0" + tiff
open(sys.argv[1] + "/sideways.jpg", "wb").write(d[:2] + b"\xff\xe1" + struct.pack(">H", len(seg) + 2) + seg + d[2:])
PY
convert "$astronaut" \( "$astronaut" -resize 440x440 -gravity north -background '#c8c0b8' -extent 512x512 \) +append "$work/two.png"
for case in astronaut:"$astronaut": small:"$work/small.jpg": small-before:"$work/small.jpg":centre \
  sideways:"$work/sideways.jpg": two:"$work/two.png": two-2:"$work/two.png":face:2; do
  name=${case%%:*} rest=${case#*:}
  photo=${rest%%:*} crop=${rest#*:}
  "$cli" portrait "$photo" --preview "$docs/faces-$name.png" ${crop:+--crop "$crop"}
  mkdir -p "$work/$name"
  echo "faces-$name.png: $("$cli" portrait "$photo" "$work/$name" ${crop:+--crop "$crop"} | head -n1)"
done
