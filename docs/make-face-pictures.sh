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
. "$docs/../tests/support/face_photos.sh"
astronaut=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small_face_photo "$astronaut" "$work/small.jpg"
sideways_photo "$work/small.jpg" "$work/raw.jpg" "$work/sideways.jpg"
two_faces_photo "$astronaut" "$work/two.png"
for case in astronaut:"$astronaut": small:"$work/small.jpg": small-before:"$work/small.jpg":centre \
  sideways:"$work/sideways.jpg": two:"$work/two.png": two-2:"$work/two.png":face:2; do
  name=${case%%:*} rest=${case#*:}
  photo=${rest%%:*} crop=${rest#*:}
  "$cli" portrait "$photo" --preview "$docs/faces-$name.png" ${crop:+--crop "$crop"}
  mkdir -p "$work/$name"
  echo "faces-$name.png: $("$cli" portrait "$photo" "$work/$name" ${crop:+--crop "$crop"} | head -n1)"
done
