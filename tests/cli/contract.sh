#!/usr/bin/env bash
# pomaro-cli's command-line contract: why each failure happened, usage errors, lost output,
# names with control characters, files that are not regular, and the help from the table.
#   contract.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"

pic="$work/face.pcx"
cp "$src/examples/pic_h01.pcx" "$pic"
mkdir "$work/folder.pcx"
mkfifo "$work/fifo.pcx"
echo "text" >"$work/notes.txt"

# Every failure says why, the unreadable kinds with status 2; a FIFO is never opened.
while IFS='|' read -r file why; do
  for c in "info" "dump" "render|$work/out.png"; do
    IFS='|' read -r command extra <<<"$c"
    status=2
    [ "$why" = "a type this library does not read" ] && [ "$command" = info ] && status=1
    expect $status "*" "pomaro-cli: $file: $why" -- timeout 60 "$cli" "$command" "$file" $extra
  done
done <<EOF_CASES
$work/missing.pcx|No such file or directory
$work/folder.pcx|not a regular file
$work/fifo.pcx|not a regular file
$work/notes.txt|a type this library does not read
EOF_CASES
[ -e "$work/out.png" ] && fail "a refused render wrote a PNG"
# info gives a file that is not regular its error line alone, then goes on to the next file.
for file in "$work/fifo.pcx" "$work/folder.pcx"; do
  expect 2 "$pic: type=PCX width=70 height=70 bpp=8 frames=1 still=1 exact=takes" \
    "pomaro-cli: $file: not a regular file" -- timeout 60 "$cli" info "$file" "$pic"
done
if [ "$(id -u)" -ne 0 ]; then
  cp "$pic" "$work/locked.pcx"
  chmod 000 "$work/locked.pcx"
  expect 2 "" "pomaro-cli: $work/locked.pcx: Permission denied" -- "$cli" dump "$work/locked.pcx"
else
  echo "run as root: the permission-denied case is not checked"
fi

# Usage errors are 64: unknown options, surplus operands, frame numbers that are not numbers
# from 1 or do not fit 64 bits.
while read -r args; do
  eval "set -- $args"
  expect 64 "" "*" -- "$cli" "$@"
done <<EOF_CASES
make --bogus
reset --force
make a b
reset a b
info
info -x "$pic"
dump "$pic" --frame 99999999999999999999999
render "$pic" "$work/o.png" --frame 99999999999999999999999
dump "$pic" --frame 0
dump "$pic" --frame -1
dump "$pic" --frame 1x
dump "$pic" --frame
dump "$pic" --bogus
render "$pic" "$work/o.png" --palette
preview --bogus "$work/o.png"
context --all
frobnicate
EOF_CASES
expect 1 "" "pomaro-cli: $pic has no frame 9223372036854775807" -- "$cli" dump "$pic" --frame 9223372036854775807

# -- ends the options: a file whose name starts with a dash.
cp "$pic" "$work/-face.pcx"
cd "$work"
expect 64 "" "*" -- "$cli" dump -face.pcx
"$cli" dump -- -face.pcx >"$work/dash.raw" || fail "dump -- -face.pcx failed"
[ "$(stat -c %s "$work/dash.raw")" -eq 4900 ] || fail "dump -- -face.pcx wrote $(stat -c %s "$work/dash.raw") bytes"
expect 0 "" "" -- "$cli" render -- -face.pcx "$work/dash.png"
expect 0 "-face.pcx: type=PCX width=70 height=70 bpp=8 frames=1 still=1 exact=takes" "" -- "$cli" info -- -face.pcx
cd - >/dev/null

# A line lost on standard output is an error.
if [ -w /dev/full ]; then
  mkdir "$work/faces"
  cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/faces/"
  for args in "make $work/faces" "info $pic" "context" "--help" "make --help" "dump $pic" "reset $work/faces"; do
    "$cli" $args >/dev/full 2>"$work/err"
    got=$?
    [ $got -eq 2 ] || fail "$args >/dev/full exited $got, not 2"
    grep -q "cannot write standard output" "$work/err" || fail "$args >/dev/full said '$(cat "$work/err")'"
  done
else
  echo "no /dev/full: lost output is not checked"
fi

# Names are printed with their control characters escaped: never a second line.
nl="$work/two
lines.pcx"
cp "$pic" "$nl"
expect 0 "$work/two\\nlines.pcx: type=PCX width=70 height=70 bpp=8 frames=1 still=1 exact=takes" "" -- "$cli" info "$nl"
expect 2 "" "pomaro-cli: $work/tab\\there\\x1B.pcx: No such file or directory" -- "$cli" dump "$work/tab	here$(printf '\033').pcx"
expect 2 "" "*" -- "$cli" render "$work/gone
x.pcx" "$work/x.png"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "an escaped name still made $(wc -l <"$work/err") lines"
expect 0 "" "" -- "$cli" render "$nl" "$work/nl.png"

# Usage and help come from one table: every command in the usage, each with its own help.
"$cli" --help >"$work/usage" || fail "--help failed"
for c in make reset info render dump preview context; do
  grep -q "^  $c" "$work/usage" || fail "the usage lacks $c"
  expect 0 "*" "" -- "$cli" "$c" --help
  head -1 "$work/out" | grep -q "^usage: pomaro-cli $c" || fail "$c --help does not start with its usage"
  summary=$(sed -n 2p "$work/out")
  grep -qF "$summary" "$work/usage" || fail "$c's summary '$summary' is not in the usage"
done
expect 0 "*" "" -- "$cli" dump "$pic" --help
expect 2 "" "pomaro-cli: --help: No such file or directory" -- "$cli" dump -- --help

finish "pomaro-cli contract"
