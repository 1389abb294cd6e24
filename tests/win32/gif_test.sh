#!/usr/bin/env bash
# The Windows GIF writer under Wine, decoded on the host by FFmpeg: every frame's pixels through
# its own palette, every delay, and one loop block that loops forever.
#   gif_test.sh WINE_RUN gif_probe.exe
set -uo pipefail
wine_run=$1 probe=$2
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || { echo "SKIP: wine64 is not installed"; exit 77; }
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "SKIP: ffmpeg is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$work" || exit 1
"$wine_run" "$probe" out.gif expected.rgba delays.txt || fail "gif_probe: exit $?"
tr -d '\r' <delays.txt >delays.want
ls | grep -v -x -e out.gif -e expected.rgba -e delays.txt -e delays.want && fail "files left behind"

ffmpeg -nostdin -v error -i out.gif -fps_mode passthrough -f rawvideo -pix_fmt rgba decoded.rgba ||
  fail "FFmpeg cannot decode the GIF"
cmp -s decoded.rgba expected.rgba || fail "the frames FFmpeg decodes differ from those written"
ffprobe -v error -select_streams v -show_entries packet=duration -of csv=p=0 out.gif >delays.got
diff delays.want delays.got >/dev/null || fail "delays $(paste -sd, delays.got), not $(paste -sd, delays.want)"
[ "$(LC_ALL=C grep -c -a -o -P 'NETSCAPE2\.0\x03\x01\x00\x00' out.gif)" = 1 ] ||
  fail "no single NETSCAPE2.0 block with a loop count of 0"
echo "GIF written under Wine: $(wc -l <delays.want) frames, pixels and delays as FFmpeg decodes them"
