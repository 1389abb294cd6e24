#!/usr/bin/env bash
# Draws docs/chooser.png, the README's picture of the square chooser, with the program itself:
# a made-up photo from ImageMagick, then pomaro-cli portrait --preview on a square around the face.
#   make-chooser-picture.sh PATH/TO/pomaro-cli
set -euo pipefail
cli=$1
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 1600 x 1200: sky, shoulders, a face with hair, eyes and a smile, and a little grain.
/usr/bin/convert -size 1600x1200 gradient:'#bcd6ee-#5f86ad' \
  -fill '#3b5f8a' -draw 'ellipse 800,1250 520,330 0,360' \
  -fill '#d9d2c4' -draw 'polygon 700,900 900,900 840,1000 760,1000' \
  -fill '#e3b48f' -draw 'rectangle 735,760 865,930' \
  -fill '#4a2f1f' -draw 'ellipse 800,470 275,300 0,360' \
  -fill '#e8bd98' -draw 'ellipse 800,560 235,300 0,360' \
  -fill '#4a2f1f' -draw 'ellipse 800,330 240,120 180,360' \
  -fill white -draw 'ellipse 715,530 38,22 0,360' -draw 'ellipse 885,530 38,22 0,360' \
  -fill '#3f6b4f' -draw 'circle 715,530 733,530' -draw 'circle 885,530 903,530' \
  -fill black -draw 'circle 715,530 723,530' -draw 'circle 885,530 893,530' \
  -stroke '#4a2f1f' -strokewidth 10 -fill none \
  -draw 'arc 670,470 760,500 200,340' -draw 'arc 840,470 930,500 200,340' \
  -stroke '#c58f70' -strokewidth 8 -draw 'line 800,560 785,650' -draw 'line 785,650 815,655' \
  -stroke '#a5474a' -strokewidth 12 -draw 'arc 720,650 880,740 20,160' \
  -stroke none -blur 0x3 -attenuate 0.4 +noise Gaussian -quality 90 "$work/photo.jpg"
"$cli" portrait "$work/photo.jpg" --crop 470,190,660 --preview "$docs/chooser.png"
echo "$docs/chooser.png"
