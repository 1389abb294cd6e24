#!/usr/bin/env bash
# Writes the seed packs of fuzz_preview into fuzz/seeds/preview/: the example pack and mutations
# of it that reach each of the preview's refusals.
#   make_preview_seeds.sh POMARO_CLI
set -euo pipefail
cli=$1
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/seeds/preview"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

u16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
u32() { u16 $(($1 & 65535)); u16 $((($1 >> 16) & 65535)); }
# patch FILE OFFSET VALUE: overwrites a 16-bit field.
patch() { u16 "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

cp "$root/examples/pic_h01.pcx" "$root/examples/pic_h02.pcx" "$work/"
"$cli" make "$work" >/dev/null
cp "$work/PFace.zvg" "$out/valid.zvg"
head -c 5000 "$out/valid.zvg" >"$out/truncated.zvg"
cp "$out/valid.zvg" "$out/off-surface.zvg"
patch "$out/off-surface.zvg" 584 640
cp "$out/valid.zvg" "$out/claims-rows.zvg"
patch "$out/claims-rows.zvg" 586 32766
cp "$out/valid.zvg" "$out/run-count.zvg"
patch "$out/run-count.zvg" 598 71
cp "$out/valid.zvg" "$out/skip.zvg"
patch "$out/skip.zvg" 600 65535

# One record of frames that claim lastY 32766 with no runs.
{ printf '@ZVG'; u32 1; u32 1; u32 0; u32 8; head -c 12 /dev/zero
  printf '@ZVM'; u32 8; u32 0; u32 128; head -c 16 /dev/zero
  for i in $(seq 0 8); do u32 $((16 * i)); done; head -c 512 /dev/zero
  for i in $(seq 8); do u16 0; u16 32766; head -c 10 /dev/zero; u16 0; done; } >"$out/claims-bomb.zvg"

# A keyed 3 x 2 frame: the top row's middle skipped; and a frame whose skips reach 300 rows.
{ printf '@ZVG'; u32 1; u32 1; u32 0; u32 2; head -c 12 /dev/zero
  printf '@ZVM'; u32 2; u32 0; u32 65; head -c 16 /dev/zero
  u32 0; u32 33; u32 65; for i in $(seq 256); do u16 $((i * 257)); done
  u16 2; u16 1; u16 3; u16 2; head -c 6 /dev/zero; u16 3
  u16 0; u16 3; printf '\5\0\11'; u16 637; u16 1; printf '\11'; u16 1; u16 1; printf '\5'
  u16 10; u16 299; u16 11; u16 300; head -c 6 /dev/zero; u16 4
  u16 0; u16 0; u16 64000; u16 0; u16 64000; u16 0; u16 64000; u16 0; } >"$out/keyed-and-tall.zvg"
ls -l "$out"
