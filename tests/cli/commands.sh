#!/usr/bin/env bash
# pomaro-cli through its real command line: lines, streams and exit statuses.
#   commands.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"

faces="$work/faces"
mkdir -p "$faces" "$work/empty"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$faces/"

# Usage errors and help.
expect 64 "" "*" -- "$cli"
expect 64 "" "*" -- "$cli" frobnicate
expect 64 "" "*" -- "$cli" dump
expect 64 "" "*" -- "$cli" dump a.pcx --frame 0
expect 64 "" "*" -- "$cli" make a b
for c in make reset info render dump preview context; do
  expect 0 "*" "" -- "$cli" "$c" --help
  grep -q "usage: pomaro-cli $c" "$work/out" || fail "$c --help does not show its usage"
done

# The face maker's commands.
expect 0 "Make Face Completed !!!: PFace.zvg" "" -- "$cli" make "$faces"
[ "$(stat -c %s "$faces/PFace.zvg")" -eq 7713 ] || fail "the pack is not 7713 bytes"
cp "$faces/PFace.zvg" "$work/first.zvg"
cd "$faces" && expect 0 "Make Face Completed !!!: PFace.zvg" "" -- "$cli" make; cd "$work"
cmp -s "$faces/PFace.zvg" "$work/first.zvg" || fail "a second run made another pack"
expect 1 "" "File Not Found !!!: pic_h01.pcx" -- "$cli" make "$work/empty"
expect 2 "" "*" -- "$cli" make "$work/no-such-folder"

# A write that fails part-way: the earlier pack stays, no temporary file is left.
(trap '' XFSZ; ulimit -f 4; expect 2 "" "Pomaro: Stream write error" -- "$cli" make "$faces"; exit $failures) ||
  fail "make under a file size limit"
cmp -s "$faces/PFace.zvg" "$work/first.zvg" || fail "a failed write changed the earlier pack"
[ "$(ls "$faces" | wc -l)" -eq 3 ] || fail "a failed write left files behind: $(ls "$faces")"

# Looking inside.
expect 0 "$faces/pic_h01.pcx: type=PCX width=70 height=70 bpp=8 frames=1 still=1 exact=takes
$faces/pic_h02.pcx: type=PCX width=35 height=35 bpp=8 frames=1 still=1 exact=takes" "" -- "$cli" info "$faces/pic_h01.pcx" "$faces/pic_h02.pcx"
expect 2 "$work/missing.pcx: type=NONE width=0 height=0 bpp=0 frames=0 still=0 exact=refuses" "pomaro-cli: $work/missing.pcx: No such file or directory" -- "$cli" info "$work/missing.pcx"
"$cli" dump "$faces/pic_h02.pcx" >"$work/pixels" || fail "dump failed"
[ "$(stat -c %s "$work/pixels")" -eq 1225 ] || fail "dump of 35x35 is not 1225 bytes"
"$cli" dump "$faces/pic_h02.pcx" --palette >"$work/pixels+palette" || fail "dump --palette failed"
[ "$(stat -c %s "$work/pixels+palette")" -eq $((1225 + 768)) ] || fail "dump --palette is not 1993 bytes"
cmp -s -n 1225 "$work/pixels" "$work/pixels+palette" || fail "dump --palette changed the pixels"
expect 1 "" "*" -- "$cli" dump "$faces/pic_h02.pcx" --frame 2
expect 2 "" "*" -- "$cli" dump "$work/missing.pcx"

expect 0 "" "" -- "$cli" preview "$faces/PFace.zvg" "$work/preview.png"
[ "$(head -c 8 "$work/preview.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "preview is not a PNG"
cd "$faces" && expect 0 "" "" -- "$cli" preview "$work/preview2.png"; cd "$work"
cmp -s "$work/preview.png" "$work/preview2.png" || fail "preview with the default pack differs"
expect 1 "" "*" -- "$cli" preview "$faces/pic_h01.pcx" "$work/bad.png"
expect 0 "" "" -- "$cli" render "$faces/pic_h01.pcx" "$work/face.png"

expect 0 "Pomaro: Reset Face Done !!!" "" -- "$cli" reset "$faces"
[ -e "$faces/PFace.zvg" ] && fail "reset left the pack"
expect 0 "Pomaro: Reset Face Done !!!" "" -- "$cli" reset "$faces"

finish "pomaro-cli commands"
