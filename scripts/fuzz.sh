#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a fixed time on its seed corpus.
#   fuzz.sh BUILD_DIR SECONDS [TARGET...]
# A crash, leak, sanitizer report or time-out fails the run; the input that caused it is kept
# in BUILD_DIR/artifacts/ (add it to tests/hostile/ once fixed).
set -euo pipefail
# shellcheck source=jobpool.sh source-path=SCRIPTDIR
. "$(dirname "$0")/jobpool.sh"
build=${1:-build-fuzz}
seconds=${2:-20}
shift 2 || true
root=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pcx tga flc fli anm convert sprite makeface portrait photo preview faces)

cmake -S "$root" --preset fuzz -B "$build" >/dev/null
# Only the fuzz targets and the library under them: the programs are built and tested elsewhere.
cmake --build "$build" --target "${targets[@]/#/fuzz_}" >/dev/null

seeds="$build/seeds"
corpus="$root/../shared/corpus"
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds"/{pcx,tga,flc,fli,anm,makeface,sprite,convert,portrait,photo,preview,faces}
  # Face packs and mutations of them (made by fuzz/make_preview_seeds.sh).
  cp "$root"/fuzz/seeds/preview/*.zvg "$seeds/preview/"
  cp "$root"/examples/*.pcx "$seeds/pcx/"
  for f in "$root"/tests/hostile/*/*.*; do
    ext=${f##*.}
    case $ext in
      pcx|tga|anm) cp "$f" "$seeds/$ext/" ;;
      fli|flc) cp "$f" "$seeds/fli/"; cp "$f" "$seeds/flc/" ;;
    esac
  done
  # Right-to-left TGA at every depth the header can give, raw and run-length, each row order: the
  # tolerant reader mirrors their rows. 3 x 2 pixels of a fixed pattern.
  for depth in $(seq 1 255); do
    bytes=$((6 * ((depth + 7) / 8)))
    for kind in 2 10; do
      for order in 10 30; do
        { printf "\\0\\0\\$(printf %o $kind)\\0\\0\\0\\0\\0\\0\\0\\0\\0\\3\\0\\2\\0\\$(printf %o "$depth")\\$(printf %o $((16#$order)))"
          [ $kind = 2 ] || printf '\5' # a raw packet of the 6 pixels
          head -c "$bytes" /dev/zero | tr '\0' '\245'; } >"$seeds/tga/rtl-$kind-$depth-$order.tga"
      done
    done
  done
  if [ -d "$corpus" ]; then
    cp "$corpus"/pcx/* "$seeds/pcx/"; cp "$corpus"/tga/* "$seeds/tga/"; cp "$corpus"/anm/* "$seeds/anm/"
    cp "$corpus"/fli/* "$corpus"/flc/* "$seeds/flc/"; cp "$corpus"/fli/* "$corpus"/flc/* "$seeds/fli/"
  fi
  if command -v /usr/bin/convert >/dev/null && command -v ppmtopcx >/dev/null; then
    for size in 35x35 70x70 33x17; do
      /usr/bin/convert -size $size radial-gradient:orange-teal -colors 64 -type palette -depth 8 "$seeds/pcx/im-$size.pcx"
      /usr/bin/convert -size $size gradient:red-blue ppm:- | ppmquant 256 2>/dev/null | ppmtopcx -8bit >"$seeds/pcx/netpbm-$size.pcx" 2>/dev/null
      /usr/bin/convert -size $size gradient:red-blue -compress RLE "$seeds/tga/im-rle-$size.tga"
      /usr/bin/convert -size $size gradient:red-blue -compress None -orient TopLeft "$seeds/tga/im-$size.tga"
      /usr/bin/convert -size $size gradient:red-blue ppm:- | ppmtotga -rgb >"$seeds/tga/netpbm-$size.tga" 2>/dev/null
    done
  fi
  # The portrait maker's input: a control byte (0: a .png name, 1: .pcx, 2: .tga), then a small
  # picture of every kind it reads, written now.
  if [ -x /usr/bin/convert ]; then
    p="$seeds/portrait"
    pic() { /usr/bin/convert -seed 3 -size 23x17 plasma:red-blue "$@"; }
    add() { { printf "\\x$1"; cat "$2"; } >"$p/${2##*/tmp-}"; rm -f "$2"; }
    for f in rgb.png:"" grey.png:"-colorspace Gray" pal.png:"-colors 30" alpha.png:"-alpha set -channel A -fx i/w" \
             deep.png:"-depth 16" laced.png:"-interlace PNG" base.jpg:"" prog.jpg:"-interlace JPEG" \
             grey.jpg:"-colorspace Gray" anim.gif:"-colors 40" laced.gif:"-interlace GIF" \
             rgb.bmp:"" lossy.webp:"-quality 70" lossless.webp:"-define webp:lossless=true" \
             alpha.webp:"-alpha set -channel A -fx i/w" photo.heic:"-quality 60"; do
      name=${f%%:*}; args=${f#*:}
      # shellcheck disable=SC2086
      pic $args "$p/tmp-$name" && add 00 "$p/tmp-$name"
    done
    pic -colors 200 -type palette "$p/tmp-pal.pcx" && add 01 "$p/tmp-pal.pcx"
    pic -compress RLE "$p/tmp-rle.tga" && add 02 "$p/tmp-rle.tga"
    pic -quality 80 "$p/tmp-cropped.jpg" && add 0c "$p/tmp-cropped.jpg"
    pic -quality 80 "$p/tmp-whole.jpg" && add f0 "$p/tmp-whole.jpg"
  fi
  # Files that lie about their data, made by hand: a progressive JPEG whose AC scan repeats, a
  # PNG whose image data goes on past its rows, BMPs top-down and short.
  cp "$root"/fuzz/seeds/portrait/* "$seeds/portrait/"
  # The face finder's input: width and height (16 bits each, little-endian), a byte of turns and
  # reduction, a byte of the face asked for, then RGBA pixels: the astronaut portrait, whole and
  # small in a scene, when python3-skimage is there.
  astronaut=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
  if [ -x /usr/bin/convert ] && [ -f "$astronaut" ]; then
    { printf '\x80\x01\x80\x01\x00\x00'; /usr/bin/convert "$astronaut" -resize 384x384 -depth 8 rgba:-; } >"$seeds/faces/astronaut"
    { printf '\x80\x02\xe0\x01\x00\x01'; /usr/bin/convert -size 640x480 xc:'#556b2f' "$astronaut" -geometry 140x140+300+120 -composite -depth 8 rgba:-; } >"$seeds/faces/scene"
  fi
  printf '\x10\x00\x10\x00\x05\x02\x7f\x80\x81\xff' >"$seeds/faces/small"
  # The decoders alone: the same files behind a byte of reduction and memory bound, and
  # progressive JPEGs large enough for the small bounds to keep their coefficients compactly.
  cp "$seeds"/portrait/* "$seeds/photo/"
  if [ -x /usr/bin/convert ]; then
    for s in 1x1 2x2 2x1; do
      /usr/bin/convert -seed 4 -size 240x180 plasma:red-blue -quality 85 -interlace JPEG \
        -sampling-factor $s "$seeds/photo/tmp.jpg" &&
        for c in 05 06 07 09 0a 0b; do
          { printf "\x$c"; cat "$seeds/photo/tmp.jpg"; } >"$seeds/photo/prog-$s-$c.jpg"
        done
      rm -f "$seeds/photo/tmp.jpg"
    done
  fi
  # The job's input is two portraits behind a 2-byte length of the first.
  a="$root/examples/pic_h01.pcx"; b="$root/examples/pic_h02.pcx"
  n=$(stat -c %s "$a")
  { printf "\\x$(printf %02x $((n >> 8)))\\x$(printf %02x $((n & 255)))"; cat "$a" "$b"; } >"$seeds/makeface/examples"
fi

mkdir -p "$build/artifacts"
# An input that runs longer than this is a find (a hang); set far above what any input takes
# (the targets answer large claims by their limits), so that a loaded machine does not fail.
unit_timeout=${FUZZ_UNIT_TIMEOUT:-60}
# Each target is one process on one core: two run at a time on two cores, each for its full time.
jobs=${POMARO_FUZZ_JOBS:-2}
# shellcheck disable=SC2317 # run by jobpool_run
fuzz_one() {
  local t=$1 work="$build/corpora/$1" seed_dir="" log="$build/fuzz_$1.log"
  mkdir -p "$work"
  [ -d "$seeds/$t" ] && seed_dir="$seeds/$t"
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=2048 \
    -max_len=1048576 -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 "$work" $seed_dir >"$log" 2>&1
}
# shellcheck disable=SC2317 # called by jobpool_run
report() {
  local t=$1 rc=$2 log="$build/fuzz_$1.log" runs rate
  if [ "$rc" -eq 0 ]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz_$t: ${seconds}s, $runs executions ($rate a second), no finding"
  else
    echo "fuzz_$t: FAILED, see $log"; tail -n 30 "$log"
    status=1
  fi
}
status=0
jobpool_run "$jobs" fuzz_one report "${targets[@]}"
exit $status
