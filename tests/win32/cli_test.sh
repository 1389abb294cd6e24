#!/usr/bin/env bash
# pomaro-cli.exe under Wine: make and reset through the real command line, the pack byte for
# byte the one the Linux build makes from the same portraits, and the exit statuses.
#   cli_test.sh WINE_RUN pomaro-cli.exe SOURCE_DIR [HOST_CLI]
set -uo pipefail
wine_run=$1 cli=$2 src=$3 host_cli=${4:-}
. "$(dirname "$0")/../support/testlib.sh"
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || { skip "wine64 is not installed"; }

. "$(dirname "$0")/same_as_linux.sh"
run() { "$wine_run" "$cli" "$@" >"$work/out" 2>"$work/err"; status=$?; tr -d '\r' <"$work/out" >"$work/out.txt"; tr -d '\r' <"$work/err" >"$work/err.txt"; }

mkdir "$work/w"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/w/"
wdir="Z:$work/w"

run make "$wdir"
[ $status -eq 0 ] || die "make: exit $status: $(cat "$work/err.txt")"
[ "$(cat "$work/out.txt")" = "Make Face Completed !!!: PFace.zvg" ] || die "make printed '$(cat "$work/out.txt")'"
[ "$(stat -c %s "$work/w/PFace.zvg")" -eq 7713 ] || die "pack of $(stat -c %s "$work/w/PFace.zvg") bytes"
same_as_linux "$work/w/PFace.zvg" "$host_cli" "$src" "$work"
ls "$work/w" | grep -v -x -e pic_h01.pcx -e pic_h02.pcx -e PFace.zvg && die "files left behind"

# A missing portrait is a reported failure (exit 1), on standard error; the pack stays.
rm "$work/w/pic_h02.pcx"
run make "$wdir"
[ $status -eq 1 ] || die "make without pic_h02.pcx: exit $status"
[ "$(cat "$work/err.txt")" = "File Not Found !!!: pic_h02.pcx" ] || die "stderr '$(cat "$work/err.txt")'"
[ -f "$work/w/PFace.zvg" ] || die "the earlier pack is gone"

# PNGs are written by the same encoder on both systems: the same bytes as the Linux build's.
run render "$wdir/pic_h01.pcx" "$wdir/face.png"
[ $status -eq 0 ] || fail "render: exit $status: $(cat "$work/err.txt")"
run preview "$wdir/PFace.zvg" "$wdir/pack.png"
[ $status -eq 0 ] || fail "preview: exit $status: $(cat "$work/err.txt")"
run render "$wdir/pic_h01.pcx" "$wdir/pic_h01.pcx"
[ $status -eq 2 ] || fail "render over its own input: exit $status"
if [ -n "$host_cli" ] && [ -x "$host_cli" ]; then
  "$host_cli" render "$work/w/pic_h01.pcx" "$work/linux-face.png" || fail "the Linux render failed"
  "$host_cli" preview "$work/w/PFace.zvg" "$work/linux-pack.png" || fail "the Linux preview failed"
  cmp "$work/w/face.png" "$work/linux-face.png" || fail "the Windows render differs from the Linux one"
  cmp "$work/w/pack.png" "$work/linux-pack.png" || fail "the Windows preview differs from the Linux one"
fi
rm "$work/w/face.png" "$work/w/pack.png"

run reset "$wdir"
[ $status -eq 0 ] || die "reset: exit $status"
[ "$(cat "$work/out.txt")" = "Pomaro: Reset Face Done !!!" ] || die "reset printed '$(cat "$work/out.txt")'"
[ ! -e "$work/w/PFace.zvg" ] || die "reset left the pack"

run make "Z:$work/no-such-folder"
[ $status -eq 2 ] || die "make in a missing folder: exit $status"

# The raw pixels reach standard output untranslated (no CR before each LF byte).
run dump "Z:$src/examples/pic_h01.pcx"
[ $status -eq 0 ] || die "dump: exit $status"
[ "$(stat -c %s "$work/out")" -eq 4900 ] || die "dump wrote $(stat -c %s "$work/out") bytes, not 70 x 70"

# Names outside the ANSI code page: a picture 写真.pcx made into the faces of a game folder
# 遊戲 from the command line, as an ASCII name would be, and the same faces as on Linux; a
# missing one named as it is spelt; info printing café.pcx in UTF-8.
mkdir "$work/遊戲"
cp "$src/examples/pic_h01.pcx" "$work/写真.pcx"
cp "$src/examples/pic_h01.pcx" "$work/café.pcx"
run portrait "Z:$work/写真.pcx" "Z:$work/遊戲"
[ $status -eq 0 ] || fail "portrait 写真.pcx 遊戲: exit $status: $(cat "$work/err.txt")"
[ -f "$work/遊戲/PFace.zvg" ] || fail "portrait 写真.pcx 遊戲 made no face pack"
run make "Z:$work/遊戲"
[ $status -eq 0 ] || fail "make 遊戲: exit $status: $(cat "$work/err.txt")"
if [ -n "$host_cli" ] && [ -x "$host_cli" ]; then
  mkdir "$work/linux-names"
  "$host_cli" portrait "$work/写真.pcx" "$work/linux-names" >/dev/null || fail "the Linux portrait failed"
  for f in pic_h01.pcx pic_h02.pcx PFace.zvg; do
    cmp "$work/遊戲/$f" "$work/linux-names/$f" || fail "$f made under Wine from 写真.pcx differs from Linux's"
  done
fi
run portrait "Z:$work/写真2.pcx" "Z:$work/遊戲"
[ $status -ne 0 ] || fail "portrait of a missing 写真2.pcx: exit 0"
grep -q "写真2.pcx: .*No such file or directory" "$work/err.txt" || fail "portrait of a missing 写真2.pcx said '$(cat "$work/err.txt")'"
run info "Z:$work/café.pcx"
[ "$(cat "$work/out.txt")" = "Z:$work/café.pcx: type=PCX width=70 height=70 bpp=8 frames=1 still=1 exact=takes" ] ||
  fail "info café.pcx printed '$(cat "$work/out.txt")'"

run context
[ $status -eq 0 ] || die "context: exit $status"
grep -qx 'memInfo.length=32' "$work/out.txt" || die "context: $(cat "$work/out.txt")"
grep -q '^userName=.' "$work/out.txt" || die "context: no user name"
finish "pomaro-cli.exe: make, reset, render, preview, dump, context and names of any characters as on Linux"
