#!/usr/bin/env bash
# Photos under Wine decoded as on Linux: the same hostile JPEGs and PNGs refused with the same
# words by pomaro-cli.exe and by the Linux build's pomaro-cli, and a large phone-sized JPEG taken
# by both with byte-identical portraits. The photos are made on the host with ImageMagick.
#   photo_test.sh WINE_RUN pomaro-cli.exe SOURCE_DIR HOST_CLI
set -uo pipefail
wine_run=$1 cli=$2 src=$3 host_cli=${4:-}
. "$(dirname "$0")/../support/testlib.sh"
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || skip "wine64 is not installed"
[ -n "$host_cli" ] && [ -x "$host_cli" ] || skip "no Linux pomaro-cli given to compare with"
command -v convert >/dev/null || skip "ImageMagick's convert is not installed"
command -v python3 >/dev/null || skip "python3 is not installed"
hostile="python3 $src/tests/support/hostile_photos.py"

cd "$work" || die "no scratch folder"
convert -seed 7 -size 400x300 plasma:red-navy -quality 90 whole.jpg || die "convert failed"
convert -seed 8 -size 400x300 plasma:red-navy -quality 90 -interlace JPEG progressive.jpg
convert -seed 9 -size 420x315 plasma:red-navy -quality 88 small.jpg
convert -seed 4 -size 300x200 plasma:red-blue rows.png
# A phone's 48 megapixels.
convert -seed 5 -size 800x600 plasma:red-navy -resize 8000x6000! -quality 85 phone.jpg
# 48 megapixels, progressive, colour at full resolution: 288 MB of coefficients kept whole.
convert phone.jpg -quality 90 -sampling-factor 1x1 -interlace JPEG phone-progressive.jpg
$hostile flip whole.jpg flipped.jpg
$hostile cut whole.jpg halved.jpg
$hostile claim small.jpg claims-6000.jpg 6000 6000
$hostile repeat progressive.jpg scans-repeated.jpg 1000
$hostile zeros rows.png zeros-after-rows.png $((1 << 30))
[ "$(stat -c %s claims-6000.jpg)" -lt 30000 ] || fail "claims-6000.jpg is not a small file"

# Runs both programs on the same photo in folders of their own; compares status, what each
# said and the portraits they wrote.
compare() {
  local name=$1 want=$2
  shift 2
  rm -rf linux windows
  mkdir linux windows
  "$host_cli" portrait "$name" linux "$@" >linux.out 2>linux.err
  local linux=$?
  "$wine_run" "$cli" portrait "$name" windows "$@" >windows.raw 2>windows.rawerr
  local windows=$?
  tr -d '\r' <windows.raw >windows.out
  tr -d '\r' <windows.rawerr >windows.err
  [ $linux -eq "$want" ] || fail "$name: the Linux build exited $linux, not $want: $(cat linux.err)"
  [ $windows -eq $linux ] || fail "$name: Windows exited $windows, Linux $linux: $(cat windows.err)"
  cmp -s linux.err windows.err || fail "$name: Windows said '$(cat windows.err)', Linux '$(cat linux.err)'"
  cmp -s linux.out windows.out || fail "$name: Windows printed '$(cat windows.out)', Linux '$(cat linux.out)'"
  local f
  for f in pic_h01.pcx pic_h02.pcx PFace.zvg; do
    if [ "$want" -eq 0 ]; then
      [ -f "linux/$f" ] || fail "$name: the Linux build wrote no $f"
      cmp -s "linux/$f" "windows/$f" || fail "$name: the Windows $f differs from the Linux one"
    else
      [ ! -e "windows/$f" ] || fail "$name: Windows wrote $f from a refused photo"
    fi
  done
  echo "$name $*: $( [ "$want" -eq 0 ] && echo "the same portraits" || cat linux.err)"
}

compare whole.jpg 0
compare flipped.jpg 1
compare halved.jpg 1
compare claims-6000.jpg 1
compare scans-repeated.jpg 1
compare zeros-after-rows.png 1
compare phone.jpg 0
compare phone.jpg 0 --crop 3000,2000,1200
compare phone.jpg 0 --crop 100,900,400
compare phone-progressive.jpg 0
compare phone-progressive.jpg 0 --crop 100,900,400
# HEIC where the Windows build decodes it with libheif as Linux does (a build without it reads
# HEIC through Windows' codec, which Wine has not).
if command -v heif-enc >/dev/null; then
  heif-enc -q 80 whole.jpg -o whole.heic >/dev/null 2>&1 || die "heif-enc failed"
  $hostile heicflip whole.heic damaged.heic
  $hostile heicclaim whole.heic claims-60000.heic 60000
  "$wine_run" "$cli" info claims-60000.heic >heic.raw 2>/dev/null
  if tr -d '\r' <heic.raw | grep -q 'type=HEIC width=60000'; then
    compare whole.heic 0
    compare damaged.heic 1
    compare claims-60000.heic 1
  else
    echo "HEIC: this Windows build reads it through Windows' codec, not compared"
  fi
else
  echo "HEIC: no heif-enc (libheif-examples), not compared"
fi
finish "photos under Wine: the same refusals and the same portraits as on Linux"
