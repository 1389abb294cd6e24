#!/usr/bin/env bash
# pomaro-cli portrait end to end: options, a photo to the pack, bad and huge pictures that
# leave the folder as it was, and earlier portraits kept.
#   portrait.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"
if [ ! -x /usr/bin/convert ] || ! command -v python3 >/dev/null; then
  echo "SKIPPED: needs ImageMagick and python3"
  exit 77
fi

snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha1sum); }

game="$work/game"
mkdir -p "$game"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$game/"
/usr/bin/convert -size 300x200 gradient:red-blue -quality 90 "$work/photo.jpg"

# Options and usage.
expect 0 "*" "" -- "$cli" portrait --help
grep -q -- "--crop X,Y,SIZE" "$work/out" || fail "portrait --help does not show --crop"
expect 64 "" "*" -- "$cli" portrait
for bad in "--crop 1,2" "--crop 1,2,0" "--crop a,b,c" "--crop 1,2,3,4" "--background red" \
  "--background #12345" "--background #12345G" "--frobnicate" "--crop"; do
  # shellcheck disable=SC2086
  expect 64 "" "*" -- "$cli" portrait "$work/photo.jpg" "$game" $bad
done
expect 64 "" "*" -- "$cli" portrait "$work/photo.jpg" "$game" extra
# A flag never takes a value, so --no-dither=1 is not the flag with a folder after it.
expect 64 "" "*" -- "$cli" portrait "$work/photo.jpg" "$game" --no-dither=1
grep -q "unknown option for portrait: --no-dither=1" "$work/err" || fail "--no-dither=1 was taken"
# The portrait maker comes first in the general usage.
expect 0 "*" "" -- "$cli" --help
[ "$(sed -n 2p "$work/out" | awk '{print $1}')" = portrait ] || fail "portrait is not the first command: $(sed -n 2p "$work/out")"
[ -e "$game/PFace.zvg" ] && fail "a usage error made a pack"

# A photo to both portraits and the pack, as make reports it; the picture is named from where
# the command was given.
# (Not in a subshell: a failure there would not be counted.)
cd "$work" || die "cannot enter $work"
expect 0 "square 50,0,200: no face found, the centre square
Make Face Completed !!!: PFace.zvg" "*" -- "$cli" portrait photo.jpg game
cd - >/dev/null || die "cannot go back"
[ "$(stat -c %s "$game/PFace.zvg")" = 7713 ] || fail "the pack is not 7713 bytes"
cmp -s "$game/pic_h01_old1.pcx" "$src/examples/pic_h01.pcx" || fail "the first portrait was not kept"
cmp -s "$game/pic_h02_old1.pcx" "$src/examples/pic_h02.pcx" || fail "the second portrait was not kept"
grep -q "pic_h01.pcx is kept as pic_h01_old1.pcx" "$work/err" || fail "the backup was not reported: $(cat "$work/err")"
expect 0 "$game/pic_h01.pcx: type=PCX width=70 height=70 bpp=8 frames=1 still=1 exact=takes
$game/pic_h02.pcx: type=PCX width=35 height=35 bpp=8 frames=1 still=1 exact=takes" "" -- "$cli" info "$game/pic_h01.pcx" "$game/pic_h02.pcx"

# --crop chooses the square in the upright picture: the red end or the blue end.
/usr/bin/convert -size 100x100 xc:red -size 100x100 xc:blue +append "$work/halves.png"
for case in "0,0,100 ff0000" "100,0,100 0000ff"; do
  set -- $case
  expect 0 "*" "*" -- "$cli" portrait "$work/halves.png" "$game" --crop "$1" --no-dither
  colours=$(/usr/bin/convert "$game/pic_h02.pcx" -format %c histogram:info:- | grep -c .)
  [ "$colours" = 1 ] || fail "--crop $1 gave $colours colours"
  /usr/bin/convert "$game/pic_h02.pcx" -format %c histogram:info:- | grep -qi "#$2" || fail "--crop $1 is not #$2"
done
# Transparency over the chosen background; --name=value and #RGB say the same.
/usr/bin/convert -size 40x40 xc:none "$work/clear.png"
for background in "--background #00FF00" "--background=#00FF00" "--background=#0F0" "--background #0f0"; do
  # shellcheck disable=SC2086
  expect 0 "*" "*" -- "$cli" portrait "$work/clear.png" "$game" $background
  /usr/bin/convert "$game/pic_h01.pcx" -format %c histogram:info:- | grep -qi "#00FF00" || fail "$background was not used"
done
expect 0 "*" "*" -- "$cli" portrait "$work/halves.png" "$game" --crop=100,0,100 --no-dither
/usr/bin/convert "$game/pic_h02.pcx" -format %c histogram:info:- | grep -qi "#0000ff" || fail "--crop=100,0,100 is not the blue half"

# Bad pictures: one line naming the file, exit 1 (2 when unreadable), the folder unchanged.
: >"$work/empty.png"
echo "not a picture" >"$work/notes.txt"
head -c 2000 "$work/photo.jpg" >"$work/cut.jpg"
python3 - "$work" <<'PY'
import struct, sys, zlib
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
def png(w, h, idat):
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
out = sys.argv[1]
# 74 bytes claiming 60000 x 60000.
open(out + "/claims.png", "wb").write(png(60000, 60000, (zlib.compress(b"\0" * 64) + bytes(17))[:17]))
# 16000 x 16000 black pixels, compressed to about 0.75 MB.
z = zlib.compressobj(9)
row = b"\0" * (1 + 16000 * 3)
data = b"".join(z.compress(row) for _ in range(16000)) + z.flush()
open(out + "/zeros.png", "wb").write(png(16000, 16000, data))
PY
[ "$(stat -c %s "$work/claims.png")" = 74 ] || fail "claims.png is not 74 bytes"
before=$(snapshot "$game")
for bad in empty.png notes.txt cut.jpg claims.png zeros.png; do
  expect 1 "" "*" -- "$cli" portrait "$work/$bad" "$game"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$bad: not one line: $(cat "$work/err")"
  grep -q "^pomaro-cli: $work/$bad: " "$work/err" || fail "$bad: the line does not name the file: $(cat "$work/err")"
  [ "$(snapshot "$game")" = "$before" ] || fail "$bad changed the folder"
done
expect 2 "" "pomaro-cli: $work/missing.png: cannot open: No such file or directory" -- "$cli" portrait "$work/missing.png" "$game"
expect 1 "" "pomaro-cli: $work/photo.jpg: the square 250,0,100 does not lie inside the 300 x 200 picture" -- "$cli" portrait "$work/photo.jpg" "$game" --crop 250,0,100
printf 'x' >"$work/$(printf 'bad\033name.png')"
expect 1 "" "pomaro-cli: $work/bad\\x1Bname.png: not a picture this program reads (PNG, JPEG, GIF, BMP, WebP, HEIC, PCX, TGA)" -- "$cli" portrait "$work/$(printf 'bad\033name.png')" "$game"
[ "$(snapshot "$game")" = "$before" ] || fail "a refused picture changed the folder"

# info tells a photo's kind, its upright size and its orientation tag.
/usr/bin/convert -size 64x48 plasma: -seed 2 "$work/photo.webp"
/usr/bin/convert -size 64x48 plasma: -seed 2 "$work/photo.heic"
/usr/bin/convert -size 64x48 plasma: -seed 2 -quality 90 "$work/flat.jpg"
python3 - "$work" <<'PY'
import struct, sys
d = open(sys.argv[1] + "/flat.jpg", "rb").read()
tiff = b"II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0"
seg = b"Exif\0\0" + tiff
open(sys.argv[1] + "/turned.jpg", "wb").write(d[:2] + b"\xff\xe1" + struct.pack(">H", len(seg) + 2) + seg + d[2:])
PY
# With the face finder built in, it tells the faces found too: none in these.
none=" faces=0"
"$cli" info "$work/halves.png" | grep -q " faces=" || none=""
expect 0 "$work/turned.jpg: type=JPEG width=48 height=64 orientation=6$none
$work/photo.webp: type=WebP width=64 height=48 orientation=1$none
$work/photo.heic: type=HEIC width=64 height=48 orientation=1$none
$work/halves.png: type=PNG width=200 height=100 orientation=1$none" "" -- "$cli" info "$work/turned.jpg" "$work/photo.webp" "$work/photo.heic" "$work/halves.png"
for case in "photo.webp:8,0,48: no face found, the centre" "photo.heic:8,0,48: no face found, the centre" \
  "turned.jpg:0,0,48: no face found, the top"; do
  photo=${case%%:*}
  mkdir -p "$work/from-$photo"
  expect 0 "square ${case#*:} square
Make Face Completed !!!: PFace.zvg" "" -- "$cli" portrait "$work/$photo" "$work/from-$photo"
done

# A folder that cannot be written: the portraits are refused whole, the earlier ones stay.
if [ "$(id -u)" != 0 ]; then
  chmod a-w "$game"
  expect 2 "" "*" -- "$cli" portrait "$work/photo.jpg" "$game"
  chmod u+w "$game"
  [ "$(snapshot "$game")" = "$before" ] || fail "a failed write changed the folder"
fi

# A FIFO named like a picture is never waited on, and the folder stays as it was.
mkfifo "$work/pipe.jpg"
mkdir "$work/piped"
expect 2 "" "pomaro-cli: $work/pipe.jpg: cannot open: not a regular file" -- "$cli" portrait "$work/pipe.jpg" "$work/piped"
[ -z "$(ls "$work/piped")" ] || fail "a FIFO as the picture changed the folder"

# PCX sources of any depth, read as other decoders read them: 24 bits in 3 planes
# (ImageMagick), 16 colours in 4 one-bit planes (netpbm).
convert rose: -type TrueColor "$work/rose24.pcx"
convert rose: -colors 16 ppm:- | ppmtopcx 2>/dev/null >"$work/rose4.pcx"
# The kind that needed tolerance is said on standard error.
for case in "rose24:24-bit PCX (3 planes): read as blue, green, red" \
  "rose4:EGA PCX (1 bit in several planes): read with the header's colours"; do
  deep=${case%%:*}
  mkdir "$work/$deep"
  expect 0 "square 12,0,46: no face found, the centre square
Make Face Completed !!!: PFace.zvg" "pomaro-cli: $work/$deep.pcx: ${case#*:}" -- "$cli" portrait "$work/$deep.pcx" "$work/$deep"
  [ "$(stat -c %s "$work/$deep/PFace.zvg" 2>/dev/null)" = 7713 ] || fail "$deep.pcx made no pack"
done

# A PCX whose runs reach past its edge is read whole: the portraits and the pack are made, and the
# reader's warning is a line on standard error, as render gives it.
clipped="$src/tests/hostile/pcx/run-past-picture.pcx"
mkdir "$work/clipped"
expect 0 "square 0,0,8: no face found, the centre square
Make Face Completed !!!: PFace.zvg" "pomaro-cli: $clipped: warning: the picture data reaches past the picture's edge and was cut there" -- "$cli" portrait "$clipped" "$work/clipped"
[ "$(stat -c %s "$work/clipped/PFace.zvg" 2>/dev/null)" = 7713 ] || fail "run-past-picture.pcx made no pack"
# The chooser's picture of it says the same, and so does that of a kind read with tolerance.
expect 0 "square 0,0,8: no face found, the centre square" "pomaro-cli: $clipped: warning: the picture data reaches past the picture's edge and was cut there" -- "$cli" portrait "$clipped" --preview "$work/clipped-preview.png"
expect 0 "square 12,0,46: no face found, the centre square" "pomaro-cli: $work/rose24.pcx: 24-bit PCX (3 planes): read as blue, green, red" -- "$cli" portrait "$work/rose24.pcx" --preview "$work/rose24-preview.png"
[ -s "$work/clipped-preview.png" ] && [ -s "$work/rose24-preview.png" ] || fail "--preview wrote no picture"

finish portrait
