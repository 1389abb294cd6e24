#!/usr/bin/env bash
# pomaro-cli portrait and info with faces: the astronaut portrait python3-skimage ships, and
# photos composed from it with ImageMagick (a face small in a large scene, the same stored
# sideways with an EXIF orientation, two faces side by side). The default square frames the
# face and makes what --crop makes for the square it names.
#   portrait_faces.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
. "$(dirname "$0")/../support/testlib.sh"
. "$(dirname "$0")/../support/face_photos.sh"
astronaut=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
[ -x /usr/bin/convert ] || skip "needs ImageMagick"
[ -f "$astronaut" ] || skip "needs $astronaut (python3-skimage)"
"$cli" info "$astronaut" | grep -q " faces=" || skip "built without the face finder"

# The square a portrait line names, as X,Y,SIZE.
square_of() { sed -n 's/^square \([0-9]*,[0-9]*,[0-9]*\): .*/\1/p' "$1"; }
# Whether the face box L,T,W,H lies inside the square X,Y,S, and fills 35 to 65 % of its side.
frames() {
  local IFS=,
  set -- $1 $2
  [ "$1" -ge "$5" ] && [ "$2" -ge "$6" ] && [ $(($1 + $3)) -le $(($5 + $7)) ] &&
    [ $(($2 + $4)) -le $(($6 + $7)) ] && [ $((100 * $3 / $7)) -ge 35 ] && [ $((100 * $3 / $7)) -le 65 ]
}
# The n-th face box info gives for a photo.
face_of() { "$cli" info "$1" | sed -n "s/.* face$2=\([0-9,]*\)@.*/\1/p"; }
# portrait PHOTO NAME [OPTIONS...]: made in $work/NAME; the line saying the square in $work/NAME.line.
portrait() {
  local photo=$1 name=$2
  shift 2
  mkdir -p "$work/$name"
  "$cli" portrait "$photo" "$work/$name" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
    fail "portrait $name $*: $(cat "$work/$name.err")"
  head -n1 "$work/$name.out" >"$work/$name.line"
}
# The files the default made are those --crop makes for the square it said.
same_as_crop() {
  local photo=$1 name=$2 square
  square=$(square_of "$work/$name.line")
  [ -n "$square" ] || { fail "$name: no square line: $(cat "$work/$name.out")"; return; }
  portrait "$photo" "$name-crop" --crop "$square"
  cmp -s "$work/$name/pic_h01.pcx" "$work/$name-crop/pic_h01.pcx" &&
    cmp -s "$work/$name/pic_h02.pcx" "$work/$name-crop/pic_h02.pcx" ||
    fail "$name: the default square's portraits differ from --crop $square's"
}

# The portrait: one face, framed; the line says so.
face=$(face_of "$astronaut" 1)
portrait "$astronaut" astronaut
grep -q "^square [0-9,]*: the face found$" "$work/astronaut.line" || fail "astronaut: $(cat "$work/astronaut.line")"
frames "$face" "$(square_of "$work/astronaut.line")" || fail "astronaut: $face is not framed by $(cat "$work/astronaut.line")"
same_as_crop "$astronaut" astronaut
[ "$(stat -c %s "$work/astronaut/PFace.zvg")" = 7713 ] || fail "astronaut: no pack"

# A person standing full length in a 12-megapixel photo: the face 4 % of its width.
small_face_photo "$astronaut" "$work/small.jpg"
small=$(face_of "$work/small.jpg" 1)
[ -n "$small" ] || fail "small.jpg: no face found: $("$cli" info "$work/small.jpg")"
IFS=, read -r l t w h <<<"$small"
[ "$l" -gt 1500 ] && [ $((l + w)) -lt 2200 ] && [ "$t" -gt 1200 ] && [ $((t + h)) -lt 1900 ] &&
  [ "$w" -ge 100 ] || fail "small.jpg: the face $small is not the astronaut's"
portrait "$work/small.jpg" small
frames "$small" "$(square_of "$work/small.line")" || fail "small.jpg: $small is not framed by $(cat "$work/small.line")"
same_as_crop "$work/small.jpg" small
# Before faces were looked for, the square was the top one.
[ "$(square_of "$work/small.line")" != "0,0,3000" ] || fail "small.jpg: still the top square"
portrait "$work/small.jpg" small-top --crop centre
[ "$(cat "$work/small-top.line")" = "square 0,0,3000: the top square, as asked" ] || fail "--crop centre: $(cat "$work/small-top.line")"

# Stored sideways with EXIF orientation 6 (turn clockwise to show): found upright; --rotate 90
# of the same pixels without the tag makes the same files.
sideways_photo "$work/small.jpg" "$work/raw.jpg" "$work/sideways.jpg"
"$cli" info "$work/sideways.jpg" | grep -q "width=3000 height=4000 orientation=6 faces=1 " || fail "sideways.jpg: $("$cli" info "$work/sideways.jpg")"
"$cli" info "$work/raw.jpg" | grep -q "faces=0" || fail "raw.jpg: a sideways face was found upright"
portrait "$work/sideways.jpg" sideways
frames "$small" "$(square_of "$work/sideways.line")" || fail "sideways.jpg: $small is not framed by $(cat "$work/sideways.line")"
same_as_crop "$work/sideways.jpg" sideways
portrait "$work/raw.jpg" rotated --rotate 90
[ "$(cat "$work/rotated.line")" = "$(cat "$work/sideways.line")" ] || fail "--rotate 90: $(cat "$work/rotated.line"), not $(cat "$work/sideways.line")"
cmp -s "$work/rotated/pic_h01.pcx" "$work/sideways/pic_h01.pcx" || fail "--rotate 90 made another portrait than the EXIF orientation"
# The chooser's picture of it too: the turned photo with the same square.
"$cli" portrait "$work/raw.jpg" --rotate 90 --preview "$work/rotated.png" 2>/dev/null || fail "--rotate --preview failed"
"$cli" portrait "$work/sideways.jpg" --preview "$work/sideways.png" 2>/dev/null || fail "--preview failed"
cmp -s "$work/rotated.png" "$work/sideways.png" || fail "--rotate 90 --preview shows another picture than the EXIF orientation"
portrait "$work/raw.jpg" rotated-crop --rotate=90 --crop "$(square_of "$work/sideways.line")"
cmp -s "$work/rotated-crop/pic_h02.pcx" "$work/sideways/pic_h02.pcx" || fail "--rotate 90 --crop: another portrait"

# Two people side by side: the centre square cuts between them; the default takes the larger.
two_faces_photo "$astronaut" "$work/two.png"
left=$(face_of "$work/two.png" 1)
right=$(face_of "$work/two.png" 2)
"$cli" info "$work/two.png" | grep -q " faces=2 " || fail "two.png: $("$cli" info "$work/two.png")"
[ "${left%%,*}" -lt 512 ] && [ "${right%%,*}" -gt 512 ] || fail "two.png: the larger face is not first: $left, $right"
portrait "$work/two.png" two
grep -q "^square [0-9,]*: the face found (1 of 2; --crop face:2 for the other)$" "$work/two.line" || fail "two.png: $(cat "$work/two.line")"
frames "$left" "$(square_of "$work/two.line")" || fail "two.png: $left is not framed by $(cat "$work/two.line")"
portrait "$work/two.png" two-2 --crop face:2
grep -q "^square [0-9,]*: the face found (2 of 2; --crop face:1 for the other)$" "$work/two-2.line" || fail "face:2: $(cat "$work/two-2.line")"
frames "$right" "$(square_of "$work/two-2.line")" || fail "face:2: $right is not framed by $(cat "$work/two-2.line")"
portrait "$work/two.png" two-centre --crop centre
[ "$(cat "$work/two-centre.line")" = "square 256,0,512: the centre square, as asked" ] || fail "centre: $(cat "$work/two-centre.line")"
frames "$left" "256,0,512" && fail "the centre square holds a whole face"
mkdir -p "$work/none"
expect 1 "" "pomaro-cli: $work/two.png: --crop face:3: 2 faces were found" -- "$cli" portrait "$work/two.png" "$work/none" --crop face:3
[ -z "$(ls "$work/none")" ] || fail "face:3 wrote something"

# No face: the square of before, said as such.
convert -size 300x200 gradient:red-blue "$work/plain.png"
expect 0 "square 50,0,200: no face found, the centre square
Make Face Completed !!!: PFace.zvg" "" -- "$cli" portrait "$work/plain.png" "$work/none"

# Usage.
for bad in "--crop face:0" "--crop face:" "--crop face:x" "--crop faces" "--rotate 45" "--rotate" "--rotate -90"; do
  # shellcheck disable=SC2086
  expect 64 "" "*" -- "$cli" portrait "$work/plain.png" "$work/none" $bad
done
expect 0 "*" "" -- "$cli" portrait --help
for word in "--crop face " "face:N" "centre" "--rotate 90|180|270"; do
  grep -q -- "$word" "$work/out" || fail "portrait --help does not mention $word"
done

finish portrait_faces
