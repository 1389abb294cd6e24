#!/usr/bin/env bash
# Instruction counts of one load of each input (every frame) under callgrind: stable on a busy
# machine where times are not. Prints a Markdown table. FFmpeg cannot be counted the same way
# here: a library that Debian's libavcodec loads stops valgrind at start-up.
#   callgrind.sh BUILD_DIR
set -euo pipefail
build=$(realpath -m "${1:-build-bench}")
root=$(cd "$(dirname "$0")/.." && pwd)
once="$build/bench/pomaro_decode_once"
work=$(mktemp -d /tmp/pomaro-callgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT

cd "$work"
for size in 70x70 640x480; do
  /usr/bin/convert -size $size gradient:skyblue-navy -colors 16 -type palette -depth 8 "pcx-flat-$size.pcx"
  /usr/bin/convert -size $size xc:gray +noise Random -type truecolor -compress RLE "tgarle-noisy-$size.tga"
  /usr/bin/convert -size $size gradient:skyblue-navy -type truecolor -compress None "tga-flat-$size.tga"
done
corpus="$root/../shared/corpus"
[ -f "$corpus/fli/serenity_serenity.fli" ] && cp "$corpus/fli/serenity_serenity.fli" fli-serenity.fli
[ -f "$corpus/flc/pillow_2422.flc" ] && cp "$corpus/flc/pillow_2422.flc" flc-pillow-2422.flc
[ -f "$corpus/anm/relentless_RUN.ANM" ] && cp "$corpus/anm/relentless_RUN.ANM" anm-run.anm

echo "| input | instructions | per pixel |"
echo "|---|---:|---:|"
for f in *.*; do
  [ -f "$f" ] || continue
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=CountedPomaro \
    --callgrind-out-file="$work/cg.out" "$once" "$work/$f" >/dev/null 2>"$work/cg.log" || true
  n=$(grep -o 'Collected : [0-9]*' "$work/cg.log" | grep -o '[0-9]*$')
  pixels=$("$build/cli/pomaro-cli" info "$f" 2>/dev/null | sed -E 's/.*width=([0-9]+) height=([0-9]+).*frames=([0-9]+).*/\1 \2 \3/' | awk '{ f = $3 > 0 ? $3 : 1; print $1 * $2 * f }')
  echo "| ${f%.*} | $n | $(awk "BEGIN { if ($pixels > 0) printf \"%.2f\", $n / $pixels }") |"
done
