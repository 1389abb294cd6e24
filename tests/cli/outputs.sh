#!/usr/bin/env bash
# pomaro-cli's outputs: never an input or someone's file, written whole or not at all; preview
# and render refuse what they cannot show, within bounds; reset tells when a pack remains.
#   outputs.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"

u16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
u32() { u16 $(($1 & 65535)); u16 $((($1 >> 16) & 65535)); }
left_over() { ls -A "$1" | grep -v -x -e pic_h01.pcx -e pic_h02.pcx -e PFace.zvg -e "${2:-}"; }

faces="$work/faces"
mkdir -p "$faces"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$faces/"
"$cli" make "$faces" >/dev/null || fail "make failed"
cp "$faces/PFace.zvg" "$work/pack.orig"
cp "$faces/pic_h01.pcx" "$work/pic.orig"

# An output is never an input, however named, nor a file that is not a PNG.
echo "notes" >"$work/notes.txt"
ln -s "$faces/pic_h01.pcx" "$work/link.png"
ln "$faces/PFace.zvg" "$work/hardlink.png"
while IFS='|' read -r status what args; do
  eval "set -- $args"
  expect "$status" "" "*" -- "$cli" "$@"
  grep -q "$what" "$work/err" || fail "$* said '$(cat "$work/err")', not '$what'"
done <<EOF_CASES
64|is a face pack: name the PNG to write too|preview "$faces/PFace.zvg"
2|is the same file as|render "$faces/pic_h01.pcx" "$faces/pic_h01.pcx"
2|is the same file as|render "$faces/pic_h01.pcx" "$faces/../faces/pic_h01.pcx"
2|is the same file as|render "$faces/pic_h01.pcx" "$work/link.png"
2|is the same file as|preview "$faces/PFace.zvg" "$faces/PFace.zvg"
2|is the same file as|preview "$faces/PFace.zvg" "$work/hardlink.png"
2|exists and is not a PNG; not replaced|render "$faces/pic_h01.pcx" "$work/notes.txt"
2|exists and is not a PNG; not replaced|preview "$faces/PFace.zvg" "$faces/pic_h02.pcx"
2|exists and is not a regular file|render "$faces/pic_h01.pcx" "$faces"
EOF_CASES
cd "$faces" && expect 64 "" "*" -- "$cli" preview PFace.zvg; cd "$work"
cmp -s "$faces/PFace.zvg" "$work/pack.orig" || fail "the pack was overwritten"
cmp -s "$faces/pic_h01.pcx" "$work/pic.orig" || fail "the portrait was overwritten"
[ "$(cat "$work/notes.txt")" = notes ] || fail "a file that is not a PNG was overwritten"
[ -z "$(left_over "$faces")" ] || fail "files left in the game folder: $(left_over "$faces")"
# An earlier PNG is replaced; one argument that is not a pack is the PNG of PFace.zvg.
expect 0 "" "" -- "$cli" render "$faces/pic_h01.pcx" "$work/face.png"
expect 0 "" "" -- "$cli" render "$faces/pic_h02.pcx" "$work/face.png"
cd "$faces" && expect 0 "" "" -- "$cli" preview "$work/face.png"; cd "$work"

# A failed write leaves the earlier PNG whole and nothing beside it.
{ printf '\0\0\2\0\0\0\0\0\0\0\0\0\310\0\310\0\30\0'; head -c 120000 /dev/urandom; } >"$work/noise.tga"
cp "$work/face.png" "$work/face.before"
(trap '' XFSZ; ulimit -f 8; expect 2 "" "*" -- "$cli" render "$work/noise.tga" "$work/face.png"; exit $failures) ||
  fail "render under a file size limit"
grep -q "face.png: cannot write" "$work/err" || fail "a failed write said '$(cat "$work/err")'"
cmp -s "$work/face.png" "$work/face.before" || fail "a failed render damaged the earlier PNG"
ls "$work" | grep -q 'face.png.' && fail "a failed render left $(ls "$work" | grep 'face.png.')"
expect 0 "" "" -- "$cli" render "$work/noise.tga" "$work/face.png"

# Preview reads a regular file of at most 1 MiB, and refuses frames that claim what their runs
# cannot draw: the small pack that once took 1.65 GB.
mkfifo "$work/fifo.zvg"
head -c $((1024 * 1024 + 1)) /dev/zero >"$work/huge.zvg"
{ printf '@ZVG'; u32 1; u32 1; u32 0; u32 30; head -c 12 /dev/zero
  printf '@ZVM'; u32 30; u32 0; u32 480; head -c 16 /dev/zero
  for i in $(seq 0 30); do u32 $((16 * i)); done; head -c 512 /dev/zero
  for i in $(seq 30); do u16 0; u16 32766; head -c 10 /dev/zero; u16 0; done; } >"$work/bomb.zvg"
[ "$(stat -c %s "$work/bomb.zvg")" -eq $((32 + 32 + 124 + 512 + 480)) ] || fail "the bomb pack is not as planned"
while IFS='|' read -r status pack what; do
  expect "$status" "" "pomaro-cli: $pack: $what" -- timeout 60 "$cli" preview "$pack" "$work/p.png"
  [ -e "$work/p.png" ] && fail "preview of $pack wrote a PNG"
done <<EOF_CASES
2|$work/fifo.zvg|not a regular file
2|$faces|not a regular file
2|$work/huge.zvg|larger than any face pack (1 MiB)
2|$work/missing.zvg|No such file or directory
1|$work/bomb.zvg|a frame's head claims more rows than its runs draw
1|$faces/pic_h01.pcx|not a face pack, or a damaged one
EOF_CASES

# TGA kinds that no reader decodes are not rendered as black pictures.
tga() { printf "\\0\\$(printf %o "$1")\\$(printf %o "$2")\\0\\0\\0\\0\\0\\0\\0\\0\\0\\2\\0\\2\\0\\$(printf %o "$3")\\0"; head -c 64 /dev/urandom; }
while IFS='|' read -r name map type depth what; do
  tga "$map" "$type" "$depth" >"$work/$name.tga"
  expect 1 "" "pomaro-cli: $work/$name.tga: $what" -- "$cli" render "$work/$name.tga" "$work/$name.png"
  [ -e "$work/$name.png" ] && fail "render of $name.tga wrote a PNG"
done <<EOF_CASES
mapped|1|1|8|a colour-mapped TGA, which this library does not decode
nodata|0|0|8|a TGA without pixel data
raw8|0|2|8|an 8-bit TGA has no palette to show it with
EOF_CASES
# A TGA with a side of 0 is a picture of no pixels, which no PNG holds.
for size in '\0\0\5\0' '\5\0\0\0'; do
  { printf "\0\0\2\0\0\0\0\0\0\0\0\0$size\30\40"; head -c 64 /dev/zero; } >"$work/empty.tga"
  expect 1 "" "*" -- "$cli" render "$work/empty.tga" "$work/empty.png"
  grep -q "pixels has nothing to show" "$work/err" || fail "render of a TGA of no pixels said '$(cat "$work/err")'"
  [ -e "$work/empty.png" ] && fail "render of a TGA of no pixels wrote a PNG"
  # info says what dump does: the exact reader takes it, a picture of no bytes.
  expect 0 "*" "" -- "$cli" info "$work/empty.tga"
  grep -q ' exact=takes$' "$work/out" || fail "info of a TGA of no pixels: $(cat "$work/out")"
  expect 0 "*" "" -- "$cli" dump "$work/empty.tga"
  [ -s "$work/out" ] && fail "dump of a TGA of no pixels wrote bytes"
done
# 24 bytes claiming 8192 x 8192 at 32 bits of a kind no reader decodes are refused from the
# header, within a memory limit far below the 256 MiB claimed (where a limit can be set: not
# under AddressSanitizer, which reserves terabytes of address space).
{ printf '\0\0\0\0\0\0\0\0\0\0\0\0\0\40\0\40\40\0'; head -c 6 /dev/zero; } >"$work/claims.tga"
if (ulimit -v 150000 && "$cli" --help >/dev/null 2>&1); then
  (ulimit -v 150000; expect 1 "" "pomaro-cli: $work/claims.tga: a TGA without pixel data" -- "$cli" render "$work/claims.tga" "$work/claims.png"; exit $failures) ||
    fail "render of a TGA claiming 8192 x 8192"
fi
# info gives the sides the readers use: TGA and FLIC hold them as unsigned words.
{ printf '\0\0\2\0\0\0\0\0\0\0\0\0'; u16 40000; u16 1; printf '\30\40'; } >"$work/wide.tga"
{ u32 128; u16 0xAF11; u16 1; u16 320; u16 65535; u16 8; u16 3; head -c 114 /dev/zero; } >"$work/tall.fli"
expect 0 "*" "" -- "$cli" info "$work/wide.tga" "$work/tall.fli"
grep -q "wide.tga: type=TGA width=40000 height=1 " "$work/out" || fail "info of a 40000-wide TGA: $(cat "$work/out")"
grep -q "tall.fli: type=FLC width=320 height=65535 " "$work/out" || fail "info of a 65535-high FLI: $(cat "$work/out")"

# A grey TGA: the exact reader returns it black (dump shows that buffer), render reads it as
# grey levels and says why the exact reader would not.
printf '\0\0\3\0\0\0\0\0\0\0\0\0\2\0\1\0\10\0\0\377' >"$work/grey.tga"
expect 0 "*" "" -- "$cli" info "$work/grey.tga"
grep -q ' exact=black$' "$work/out" || fail "info of a grey TGA: $(cat "$work/out")"
[ "$("$cli" dump "$work/grey.tga" | od -An -tu1 | tr -s ' ')" = " 0 0" ] || fail "dump of a grey TGA is not the exact reader's black buffer"
[ "$("$cli" dump --tolerant "$work/grey.tga" 2>/dev/null | od -An -tu1 | tr -s ' ')" = " 0 255" ] || fail "dump --tolerant of a grey TGA is not its levels"
expect 0 "" "pomaro-cli: $work/grey.tga: grey TGA: read as 8-bit grey levels" -- "$cli" render "$work/grey.tga" "$work/grey.png"
[ "$(convert "$work/grey.png" -depth 8 gray:- 2>/dev/null | od -An -tu1 | tr -s ' ')" = " 0 255" ] || fail "render of a grey TGA is not its levels"
# A grey run-length TGA carrying an empty colour map is grey, not colour-mapped.
printf '\0\1\13\0\0\0\0\0\0\0\0\0\2\0\1\0\10\0\1\0\377' >"$work/greymap.tga"
expect 0 "" "pomaro-cli: $work/greymap.tga: grey TGA: read as 8-bit grey levels" -- "$cli" render "$work/greymap.tga" "$work/greymap.png"
[ "$(convert "$work/greymap.png" -depth 8 gray:- 2>/dev/null | od -An -tu1 | tr -s ' ')" = " 0 255" ] || fail "render of a grey TGA with an empty map is not its levels"

# reset shows its box as always, then says the pack is still there.
rm "$faces/PFace.zvg"
mkdir "$faces/PFace.zvg"
expect 1 "Pomaro: Reset Face Done !!!" "pomaro-cli: PFace.zvg is still there: it is not a regular file" -- "$cli" reset "$faces"
rmdir "$faces/PFace.zvg"
expect 0 "Pomaro: Reset Face Done !!!" "" -- "$cli" reset "$faces"

finish "pomaro-cli outputs"
