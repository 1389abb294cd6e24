#!/usr/bin/env bash
# render as GIF and --scale through the real command line, against FFmpeg's decoding; a flic its
# writer never finished read by render, refused by the exact reader.
#   animation.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || skip "ffmpeg is not installed"
command -v convert >/dev/null || skip "ImageMagick is not installed"

valid="$src/tests/hostile/valid"
frames_of() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# Colours only: FFmpeg gives a flic's unset palette entries alpha 0, a GIF has none.
md5s() { ffmpeg -v error -i "$1" -pix_fmt rgb24 -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F, '{print $NF}' | head -n "$2"; }
# Each frame as render --frame N draws it: the reference where FFmpeg does not read the file.
png_md5s() {
  local n
  for ((n = 1; n <= $2; n++)); do
    "$cli" render "$1" "$work/frame.png" --frame "$n" && md5s "$work/frame.png" 1
    rm -f "$work/frame.png"
  done
}

for anim in three-frames.flc three-frames.fli two-pages.anm; do
  in="$valid/$anim"
  out="$work/${anim%.*}-${anim##*.}.gif"
  expect 0 "" "" -- "$cli" render "$in" "$out"
  header=$(  "$cli" info "$in" | sed 's/.* frames=\([0-9]*\) .*/\1/')
  [ "$(frames_of "$out")" = "$header" ] || fail "$anim: the GIF has $(frames_of "$out") frames, the file $header"
  # Frame by frame as each frame renders alone, and as FFmpeg decodes the animation where it
  # reads it (it adds a flic's ring frame at the end).
  [ "$(md5s "$out" "$header")" = "$(png_md5s "$in" "$header")" ] || fail "$anim: the GIF's frames differ from render --frame N"
  if [ -n "$(md5s "$in" 1)" ]; then
    [ "$(md5s "$out" "$header")" = "$(md5s "$in" "$header")" ] || fail "$anim: the GIF's frames differ from FFmpeg's decoding"
  fi
  grep -q NETSCAPE2.0 "$out" || fail "$anim: the GIF does not loop"
  # Scaled: each pixel a 2 x 2 block, so sampling it back gives the unscaled frames.
  expect 0 "" "" -- "$cli" render "$in" "$work/big.gif" --scale 2
  w=$(ffprobe -v error -show_entries stream=width -of csv=p=0 "$out")
  [ "$(ffprobe -v error -show_entries stream=width -of csv=p=0 "$work/big.gif")" = $((2 * w)) ] || fail "$anim: --scale 2 did not double the width"
  [ "$(ffmpeg -v error -i "$work/big.gif" -vf "scale=iw/2:ih/2:flags=neighbor" -pix_fmt rgb24 -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}')" = "$(md5s "$out" 1000)" ] || fail "$anim: the scaled GIF is not the GIF in blocks"
  rm "$work/big.gif"
done

# Frames are read, scaled and encoded one at a time: 2001 frames of 320 x 200 (33 KB of file,
# 640 MB if every frame were held unscaled and scaled) are written within a memory limit of a
# few frames (where a limit can be set: not under AddressSanitizer).
u16() { printf "\\$(printf %o $(($1 & 255)))\\$(printf %o $((($1 >> 8) & 255)))"; }
u32() { u16 $(($1 & 65535)); u16 $((($1 >> 16) & 65535)); }
{ u32 $((128 + 16 + 6 + 16 * 2000)); u16 0xAF12; u16 2001; u16 320; u16 200; u16 8; u16 3; u32 5
  head -c 108 /dev/zero
  u32 22; u16 0xF1FA; u16 1; head -c 8 /dev/zero; u32 6; u16 13
  for ((i = 0; i < 2000; i++)); do u32 16; u16 0xF1FA; head -c 10 /dev/zero; done; } >"$work/long.flc"
if (ulimit -v 300000 && "$cli" --help >/dev/null 2>&1); then
  (ulimit -v 300000; expect 0 "" "" -- "$cli" render "$work/long.flc" "$work/long.gif" --scale 2; exit $failures) ||
    fail "render of 2001 frames within 300 MB"
  [ "$(frames_of "$work/long.gif")" = 2001 ] || fail "the long GIF has $(frames_of "$work/long.gif") frames, not 2001"
fi

# A PNG scaled by 3 is the picture in 3 x 3 blocks.
expect 0 "" "" -- "$cli" render "$src/examples/pic_h02.pcx" "$work/small.png"
expect 0 "" "" -- "$cli" render "$src/examples/pic_h02.pcx" "$work/big.png" --scale 3
[ "$(identify -format %wx%h "$work/big.png")" = 105x105 ] || fail "--scale 3 gave $(identify -format %wx%h "$work/big.png")"
[ "$(convert "$work/big.png" -sample 35x35 rgb:- | md5sum)" = "$(convert "$work/small.png" rgb:- | md5sum)" ] || fail "the scaled PNG is not the picture in blocks"
# --name=value is --name value.
expect 0 "" "" -- "$cli" render "$src/examples/pic_h02.pcx" "$work/big3.png" --scale=3
cmp -s "$work/big.png" "$work/big3.png" || fail "--scale=3 is not --scale 3"
expect 64 "" "*" -- "$cli" render "$src/examples/pic_h02.pcx" "$work/x.png" --scale=
expect 64 "" "*" -- "$cli" dump "$src/examples/pic_h02.pcx" --palette=yes

# Usage: a GIF holds every frame; --scale within 1..16; a GIF never replaces another kind of file.
expect 64 "" "*" -- "$cli" render "$valid/three-frames.flc" "$work/x.gif" --frame 2
for bad in 0 17 x ""; do expect 64 "" "*" -- "$cli" render "$src/examples/pic_h02.pcx" "$work/x.png" --scale "$bad"; done
echo "not a picture" >"$work/notes.gif"
expect 2 "" "pomaro-cli: $work/notes.gif: exists and is not a GIF; not replaced" -- "$cli" render "$valid/three-frames.flc" "$work/notes.gif"
[ "$(cat "$work/notes.gif")" = "not a picture" ] || fail "the file in the way was changed"
expect 1 "" "pomaro-cli: $src/examples/pic_h02.pcx: only an FLI, FLC or ANM animation is written as a GIF" -- "$cli" render "$src/examples/pic_h02.pcx" "$work/x.gif"

# A flic whose writer never set its flags: the exact reader refuses it, render reads it and
# says why, dump reads it only when asked to be tolerant.
cp "$valid/three-frames.flc" "$work/open.flc"
printf '\0\0' | dd of="$work/open.flc" bs=1 seek=14 conv=notrunc 2>/dev/null
expect 0 "*" "" -- "$cli" info "$work/open.flc"
grep -q ' exact=refuses$' "$work/out" || fail "info of an unfinished flic: $(cat "$work/out")"
expect 1 "" "*" -- "$cli" dump "$work/open.flc"
reason="pomaro-cli: $work/open.flc: FLIC flags not 3: the file was never finished by its writer; read anyway"
expect 0 "" "$reason" -- "$cli" render "$work/open.flc" "$work/open.png"
expect 0 "" "$reason" -- "$cli" render "$work/open.flc" "$work/open.gif"
[ "$("$cli" dump --tolerant "$work/open.flc" 2>/dev/null | md5sum)" = "$("$cli" dump "$valid/three-frames.flc" | md5sum)" ] || fail "dump --tolerant of the unfinished flic differs from the finished one"

finish "render as GIF and scaled"
