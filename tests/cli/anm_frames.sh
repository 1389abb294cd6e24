#!/usr/bin/env bash
# pomaro-cli on ANM animations: frame N reached by further reader calls, and a damaged frame
# record reported as the library's one line on standard error with exit status 1.
# Usage: anm_frames.sh POMARO_CLI SOURCE_DIR
set -u
cli=$1
. "$(dirname "$0")/../support/testlib.sh"
cd "$work" || exit 2

bytes() { for b in "$@"; do printf "\\x$b"; done; }
le16() { bytes $(printf '%02x %02x' $(($1 & 255)) $((($1 >> 8) & 255))); }
zeros() { head -c "$1" /dev/zero; }

# A 4 x 2 animation of one page; the records are given as hex byte strings.
make_anm() {
    local out=$1 count=$(($# - 1)) r total=0
    shift
    for r in "$@"; do total=$((total + $(wc -w <<<"$r"))); done
    {
        printf 'LPF '; le16 256; le16 1; le16 $count; le16 0; le16 256; le16 0x500
        printf 'ANIM'; le16 4; le16 2; bytes 00 00 01 01 00 01 00 01; zeros 32
        le16 $count; le16 0; zeros $((256 - 68))
        # Palette, blue green red unused: entry 5 is red 30 green 20 blue 10, entry 9 white.
        zeros 20; bytes 0a 14 1e 00; zeros 12; bytes ff ff ff 00; zeros $((1024 - 40))
        le16 0; le16 $count; le16 $total; zeros $((1536 - 6))
        le16 0; le16 $count; le16 $total; le16 0
        for r in "$@"; do le16 $(wc -w <<<"$r"); done
        for r in "$@"; do bytes $r; done
    } >"$out"
}

hex_of() { od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

fill5='42 00 01 00 00 08 05 80 00 00'
mark9='42 00 01 00 82 01 09 80 00 00'
close='42 00 01 00 80 00 00'
damaged='42 01 01 00 82 01 09 80 00 00'
make_anm good.anm "$fill5" "$mark9" "$close"
make_anm bad1.anm "$fill5" "$damaged" "$close"
make_anm bad0.anm "$damaged" "$fill5" "$close"

check_dump() { # FILE FRAME EXPECTED
    local got status
    got=$("$cli" dump "$1" --frame "$2" 2>err.txt | hex_of)
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || fail "dump $1 --frame $2: exit $status: $(cat err.txt)"
    [ "$got" = "$3" ] || fail "dump $1 --frame $2: got '$got', want '$3'"
}
check_dump good.anm 1 "05 05 05 05 05 05 05 05"
check_dump good.anm 2 "05 05 09 05 05 05 05 05"
check_dump good.anm 3 "05 05 09 05 05 05 05 05"

"$cli" dump good.anm --frame 4 >out.bin 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "dump --frame 4 of 3 records: exit $status, want 1"
grep -q "has no frame 4" err.txt || fail "dump --frame 4: stderr '$(cat err.txt)'"

"$cli" render good.anm frame2.png --frame 2 2>err.txt
status=$?
[ "$status" -eq 0 ] || fail "render --frame 2: exit $status: $(cat err.txt)"
if [ -x /usr/bin/convert ]; then
    got=$(/usr/bin/convert frame2.png -depth 8 rgb:- | hex_of)
    want="1e 14 0a 1e 14 0a ff ff ff 1e 14 0a 1e 14 0a 1e 14 0a 1e 14 0a 1e 14 0a"
    [ "$got" = "$want" ] || fail "render --frame 2: pixels '$got', want '$want'"
fi

# The damaged record: exactly the library's line, nothing on standard output, status 1.
for run in "dump bad1.anm --frame 2" "render bad1.anm bad.png --frame 3" "dump bad0.anm" \
    "render bad0.anm bad.png"; do
    # shellcheck disable=SC2086
    "$cli" $run >out.bin 2>err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "$run: exit $status, want 1"
    [ "$(cat err.txt)" = "Zerin Game Lib: illegal ANM Frames" ] ||
        fail "$run: stderr '$(cat err.txt)'"
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "$run: $(wc -l <err.txt) lines on stderr, want 1"
    [ ! -s out.bin ] || fail "$run: wrote to standard output"
done
[ ! -e bad.png ] || fail "render wrote a picture for a damaged record"

# Frames before the damaged record still come out.
check_dump bad1.anm 1 "05 05 05 05 05 05 05 05"

finish "pomaro-cli on ANM"
