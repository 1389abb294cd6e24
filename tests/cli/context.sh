#!/usr/bin/env bash
# pomaro-cli context: what the library context learned at start, with no screen, with a
# screen that cannot be reached, and (when xvfb-run is there) on an 8-bit palette screen.
#   context.sh POMARO_CLI SOURCE_DIR
set -uo pipefail
cli=$1
. "$(dirname "$0")/../support/testlib.sh"

names='ColorBlack ColorGrey ColorDarkRed ColorDarkYellow ColorDarkGreen ColorDarkCyan ColorDarkBlue
ColorDarkMagenta ColorDarkOrange ColorDarkRose ColorDarkLime ColorDarkSpring ColorDarkViolet
ColorDarkAzure ColorBlack2 ColorBlack3 ColorCream ColorSilver ColorRed ColorYellow ColorGreen
ColorCyan ColorBlue ColorMagenta ColorOrange ColorRose ColorLime ColorSpring ColorViolet ColorAzure
ColorSlate ColorWhite'

# A context without a screen: every figure of the screen and every colour is 0.
check_no_screen() {
    local what=$1 out=$2
    for line in screenWidth=0 screenHeight=0 screenBpp=0; do
        grep -qx "$line" <<<"$out" || die "$what: no $line"
    done
    [ "$(grep -E '^Color' <<<"$out" | cut -d= -f1 | tr '\n' ' ')" = "$(echo $names) " ] ||
        fail "$what: the colours are not the 32 names in order"
    [ "$(grep -cE '^Color[A-Za-z0-9]+=0x0$' <<<"$out")" = 32 ] || die "$what: a colour is not 0"
}

out=$(env -u DISPLAY "$cli" context) || die "context failed without DISPLAY"
check_no_screen "no DISPLAY" "$out"
out=$(DISPLAY=:31999 "$cli" context) || die "context failed with an unreachable DISPLAY"
check_no_screen "unreachable DISPLAY" "$out"

# Names: the host and login names when they fit 15 characters, else empty.
host=$(hostname)
[ ${#host} -le 15 ] || host=
grep -qx "computerName=$host" <<<"$out" || die "computerName is not '$host'"
user=$(id -un)
[ ${#user} -le 15 ] || user=
grep -qx "userName=$user" <<<"$out" || die "userName is not '$user'"

# The memory record: its length field is its size, and the figures hang together.
grep -qx 'memInfo.length=32' <<<"$out" || die "memInfo.length is not 32"
field() { sed -n "s/^memInfo.$1=//p" <<<"$out"; }
[ "$(field memoryLoad)" -le 100 ] || die "memory load over 100"
[ "$(field availPhys)" -le "$(field totalPhys)" ] || die "more memory available than there is"
total_kib=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
expected=$((total_kib * 1024 > 4294967295 ? 4294967295 : total_kib * 1024))
[ "$(field totalPhys)" = "$expected" ] || die "totalPhys $(field totalPhys), not $expected"

"$cli" context extra >/dev/null 2>&1
[ $? = 64 ] || die "context with an argument is not a usage error"

# A palette screen: bits per pixel 8, so every standard colour is 0.
if command -v xvfb-run >/dev/null; then
    out=$(xvfb-run -a -s "-screen 0 640x480x8 -nolisten tcp" "$cli" context) ||
        fail "context failed on Xvfb"
    grep -qx screenWidth=640 <<<"$out" && grep -qx screenHeight=480 <<<"$out" &&
        grep -qx screenBpp=8 <<<"$out" || die "the 8-bit screen was not seen: $(head -3 <<<"$out")"
    [ "$(grep -cE '^Color[A-Za-z0-9]+=0x0$' <<<"$out")" = 32 ] || die "a colour is not 0 at 8 bits"
else
    echo "xvfb-run not installed: the 8-bit screen is not checked"
fi
finish "pomaro-cli context"
