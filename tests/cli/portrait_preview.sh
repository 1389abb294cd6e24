#!/usr/bin/env bash
# pomaro-cli portrait --preview: what the window's square chooser shows, as PNG; its portraits
# are those `portrait --crop` makes, and nothing in the game folder changes.
#   portrait_preview.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"
[ -x /usr/bin/convert ] || skip "needs ImageMagick"

snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha1sum); }

game="$work/game"
mkdir -p "$game"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$game/"
/usr/bin/convert -seed 4 -size 160x120 plasma:gold-teal -resize '800x600!' -quality 90 "$work/photo.jpg"
before=$(snapshot "$game")

# Usage: a value, and no folder to change.
expect 64 "" "*" -- "$cli" portrait "$work/photo.jpg" --preview
expect 64 "" "*" -- "$cli" portrait "$work/photo.jpg" "$game" --preview "$work/p.png"
# The output never replaces the picture.
expect 2 "" "*" -- "$cli" portrait "$work/photo.jpg" --preview "$work/photo.jpg"
cmp -s "$work/photo.jpg" <(/usr/bin/convert -seed 4 -size 160x120 plasma:gold-teal -resize '800x600!' -quality 90 jpg:-) ||
  fail "the picture was replaced"
# A square outside the picture, a picture that is not there: one line, nothing written.
expect 1 "" "*" -- "$cli" portrait "$work/photo.jpg" --crop 500,0,600 --preview "$work/p.png"
grep -q "does not lie inside the 800 x 600 picture" "$work/err" || fail "bad square: $(cat "$work/err")"
expect 2 "" "*" -- "$cli" portrait "$work/gone.jpg" --preview "$work/p.png"
grep -q "gone.jpg" "$work/err" || fail "a missing picture is not named: $(cat "$work/err")"
[ -e "$work/p.png" ] && fail "a failed preview wrote its file"

# Each square and dithering: the portraits in the picture (the large at 2x at 500,8, the small
# at 4x at 500,156) are, pixel for pixel, the ones portrait --crop writes.
for case in "100,50,500 dither" "0,0,600 --no-dither" "650,400,150 dither"; do
  set -- $case
  crop=$1 dither=$2
  [ "$dither" = dither ] && dither=""
  # shellcheck disable=SC2086
  # As portrait does, it says the square it used.
  expect 0 "square $crop: as given" "" -- "$cli" portrait "$work/photo.jpg" --crop "$crop" $dither --preview "$work/p.png"
  [ "$(/usr/bin/identify -format %wx%h "$work/p.png")" = 648x376 ] ||
    fail "--preview of $crop is $(/usr/bin/identify -format %wx%h "$work/p.png")"
  made="$work/made"
  rm -rf "$made" && mkdir -p "$made"
  # shellcheck disable=SC2086
  expect 0 "*" "*" -- "$cli" portrait "$work/photo.jpg" "$made" --crop "$crop" $dither
  for portrait in "pic_h01 140x140+500+8 70x70" "pic_h02 140x140+500+156 35x35"; do
    set -- $portrait
    shown=$(/usr/bin/convert "$work/p.png" -crop "$2" +repage -sample "$3" -depth 8 rgb:- | sha1sum)
    game_shows=$(/usr/bin/convert "$made/$1.pcx" -depth 8 rgb:- | sha1sum)
    [ "$shown" = "$game_shows" ] || fail "--preview of $crop${dither:+ $dither} does not show $1.pcx"
  done
  # Outside the square the photo is dimmed: the preview's corner is darker than the photo's.
  if [ "$crop" = 650,400,150 ]; then
    dim=$(/usr/bin/convert "$work/p.png" -crop 20x20+10+10 +repage -format '%[fx:mean]' info:)
    photo=$(/usr/bin/convert "$work/photo.jpg" -crop 30x30+5+5 +repage -format '%[fx:mean]' info:)
    python3 -c "import sys; sys.exit(0 if $dim < 0.6 * $photo else 1)" ||
      fail "outside the square is not dimmed ($dim against $photo)"
  fi
done
[ "$(snapshot "$game")" = "$before" ] || fail "--preview changed the game folder"

finish portrait_preview
