#!/usr/bin/env bash
# pomaro-cli render and dump --frame N on real flics: frame N, reached by N - 1 further reader
# calls, against FFmpeg's frame N (indices for dump, colours for render).
#   flc_frames.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
corpus="$src/../shared/corpus"
if [ ! -d "$corpus/fli" ] || [ ! -d "$corpus/flc" ]; then
  echo "SKIP: the corpus is not beside the checkout: nothing to compare"
  exit 77
fi
command -v ffmpeg >/dev/null || { echo "FAIL: ffmpeg is not installed"; exit 1; }
# The loader takes the text after a name's first dot as its extension: no dots in the folder.
work=$(mktemp -d "${TMPDIR:-/tmp}/flcframesXXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# FFmpeg's frame N of FILE in pixel format FMT, BYTES bytes a frame (pal8 adds 1024 palette
# bytes after each frame's indices).
ffmpeg_frame() {
  local file=$1 n=$2 fmt=$3 bytes=$4 stride=$5
  ffmpeg -nostdin -v error -i "$file" -fps_mode passthrough -frames:v "$n" -f rawvideo -pix_fmt "$fmt" -y "$work/ff.raw"
  tail -c +$(((n - 1) * stride + 1)) "$work/ff.raw" | head -c "$bytes"
}

# check FILE N: dump gives FFmpeg's indices, render FFmpeg's colours.
check() {
  local file=$1 n=$2
  local info w h size
  info=$("$cli" info "$file")
  w=$(sed -n 's/.* width=\([0-9]*\) .*/\1/p' <<<"$info")
  h=$(sed -n 's/.* height=\([0-9]*\) .*/\1/p' <<<"$info")
  size=$((w * h))
  ffmpeg_frame "$file" "$n" pal8 "$size" $((size + 1024)) >"$work/ff.idx"
  [ "$(stat -c %s "$work/ff.idx")" -eq "$size" ] || { fail "FFmpeg has no frame $n of $file"; return; }
  "$cli" dump "$file" --frame "$n" >"$work/our.idx" || fail "dump $file --frame $n exited $?"
  cmp -s "$work/ff.idx" "$work/our.idx" || fail "dump $file --frame $n differs from FFmpeg's indices"
  rm -f "$work/out.png"
  "$cli" render "$file" "$work/out.png" --frame "$n" || fail "render $file --frame $n exited $?"
  ffmpeg_frame "$file" "$n" rgb24 $((size * 3)) $((size * 3)) >"$work/ff.rgb"
  ffmpeg -nostdin -v error -i "$work/out.png" -f rawvideo -pix_fmt rgb24 - >"$work/our.rgb"
  cmp -s "$work/ff.rgb" "$work/our.rgb" || fail "render $file --frame $n shows other colours than FFmpeg"
}

# Copies under names whose only dot is the extension's.
cp "$corpus/fli/serenity_serenity.fli" "$work/serenity.fli"
cp "$corpus/fli/seeds_test2.fli" "$work/test2.fli"
cp "$corpus/flc/pillow_2422.flc" "$work/p2422.flc"
cp "$corpus/flc/exult_ext_intro_pil1.flc" "$work/pil1.flc"
cp "$corpus/flc/minivmdos_test.fli" "$work/minivm.fli"
cp "$corpus/fli/animator_ANN2.FLI" "$work/ann2.FLI"
chmod u+w "$work"/*

check "$work/serenity.fli" 2 # FLI, COLOR_64
check "$work/test2.fli" 40   # COLOR_64 in every frame, values above 63
check "$work/p2422.flc" 9    # FLC, COLOR_256, prefix chunk
check "$work/pil1.flc" 3     # COLOR_64 inside an FLC
check "$work/minivm.fli" 62  # the ring frame

# The ring frame brings back the first picture.
"$cli" dump "$work/serenity.fli" --frame 3 >"$work/ring" &&
  "$cli" dump "$work/serenity.fli" >"$work/first" &&
  cmp -s "$work/ring" "$work/first" || fail "serenity's ring frame is not its first picture"

# A file with flags 0 is refused; a copy with flags 3 is read to its last frame and no further.
"$cli" dump "$work/ann2.FLI" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "a flic with flags 0 was not refused with status 1"
grep -q "a kind of picture this library does not read" "$work/err" || fail "refusal said: $(cat "$work/err")"
cp "$work/ann2.FLI" "$work/ann2.fli"
printf '\003' | dd of="$work/ann2.fli" bs=1 seek=14 conv=notrunc status=none
check "$work/ann2.fli" 20
"$cli" dump "$work/ann2.fli" --frame 21 >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "frame 21 of a 20-frame file did not fail with status 1"
grep -q "has no frame 21" "$work/err" || fail "frame 21 said: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "all flic frame checks passed"
