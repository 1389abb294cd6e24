#!/usr/bin/env bash
# Photos beside their peers, each measured in this run: the portrait maker against
# libjpeg-turbo's own reduced decode of 12, 50 and 200 MP JPEGs, and a 24 MP PNG made into both
# portraits against Pillow doing the same (open, load, crop, resize, 256 colours, PCX). Prints
# Markdown sections.
#   photos.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work="$build/photo-bench"
mkdir -p "$work"
cli="$build/cli/pomaro-cli"
source=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
[ -f "$source" ] || source=logo:
load=$(cut -d' ' -f1-3 /proc/loadavg)

[ -f "$work/p12.jpg" ] || /usr/bin/convert "$source" -resize '4000x3000!' -quality 90 "$work/p12.jpg"
[ -f "$work/p50.jpg" ] || /usr/bin/convert "$source" -resize '8160x6120!' -attenuate 0.2 +noise Gaussian \
  -quality 90 "$work/p50.jpg"
[ -f "$work/p200.jpg" ] || ffmpeg -v error -f lavfi -i "testsrc2=size=16320x12240,noise=alls=12:allf=t" \
  -frames:v 1 -q:v 5 -y "$work/p200.jpg"

echo "## JPEG portraits against the decoder's floor"
echo
echo "\`MakePortraitFiles\` (decode, default square, scale, palette, both PCX files) against"
echo "libjpeg-turbo decoding the same bytes at the same scale into RGBA, in one process"
echo "(bench/photo_floor.cpp); median thread CPU time of 5 runs. Target: at most 1.2×. Load $load."
echo
echo "| JPEG | scale | portrait | libjpeg-turbo | ratio |"
echo "|---|---:|---:|---:|---:|"
"$build/bench/pomaro_photo_floor" 5 "$work/p12.jpg" "$work/p50.jpg" "$work/p200.jpg"

# 24 MP of a photo with grain, RGB: about 44 MB of PNG.
[ -f "$work/p24.png" ] || /usr/bin/convert "$source" -resize '6000x4000!' -attenuate 0.3 +noise Gaussian \
  "$work/p24.png"
rm -rf "$work/game" && mkdir -p "$work/game"
/usr/bin/python3 - "$cli" "$work" <<'PY'
import os, statistics, subprocess, sys
cli, work = sys.argv[1], sys.argv[2]
png = work + "/p24.png"
pillow = r'''
import sys, time
from PIL import Image
start = time.process_time()
im = Image.open(sys.argv[1]); im.load()
w, h = im.size; s = min(w, h)
square = im.crop(((w - s) // 2, 0, (w - s) // 2 + s, s)).convert("RGB")
for side, name in ((70, "h01"), (35, "h02")):
    square.resize((side, side), Image.LANCZOS).quantize(256).save(sys.argv[2] + "/pil_" + name + ".pcx")
print(time.process_time() - start)
'''
def timed(command):
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + command, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    e, u, s, m = out.stderr.strip().splitlines()[-1].split()
    return float(u) + float(s), int(m), out.stdout
ours, theirs, ourPeak, theirPeak = [], [], 0, 0
for _ in range(5):
    cpu, peak, _ = timed([cli, "portrait", png, work + "/game"])
    ours.append(cpu); ourPeak = max(ourPeak, peak)
    _, peak, said = timed(["/usr/bin/python3", "-c", pillow, png, work])
    theirs.append(float(said.split()[-1])); theirPeak = max(theirPeak, peak)
o, t = statistics.median(ours), statistics.median(theirs)
print()
print("## 24-megapixel PNG to both portraits")
print()
print(f"A 6000 × 4000 RGB PNG of {os.path.getsize(png) / 1e6:.0f} MB (a photo with grain): `pomaro-cli portrait`")
print("(the whole process: read, inflate with the rows reduced as they come, square, scale, palette,")
print("both PCX files and the pack) against Pillow 9.4 opening, loading, cropping, resizing and")
print("quantizing the same square to both sizes (its CPU time inside the interpreter, start-up")
print("excluded). Median of 5 runs; peak resident memory the largest. Targets: 2× Pillow, 60 MB.")
print()
print("| | Pomaro | Pillow | Pillow / Pomaro |")
print("|---|---:|---:|---:|")
print(f"| CPU time | {o*1000:.0f} ms | {t*1000:.0f} ms | {t/o:.2f} |")
print(f"| peak memory | {ourPeak/1024:.0f} MB | {theirPeak/1024:.0f} MB | {theirPeak/ourPeak:.2f} |")
PY

# 48 MP HEIC, as a phone stores it (a grid of 512 x 512 tiles, assembled from tiles heif-enc
# encoded one by one) and as heif-enc writes it (one picture).
if command -v heif-enc >/dev/null && command -v heif-convert >/dev/null; then
  if [ ! -f "$work/grid48.heic" ]; then
    /usr/bin/convert "$source" -resize '8000x6000!' -quality 92 "$work/p48.jpg"
    heif-enc -q 50 "$work/p48.jpg" -o "$work/single48.heic" >/dev/null
    rm -rf "$work/tiles" && mkdir "$work/tiles"
    /usr/bin/convert "$work/p48.jpg" -background gray -extent 8192x6144 -crop 512x512 +repage \
      "$work/tiles/t_%03d.jpg"
    ls "$work"/tiles/t_*.jpg | xargs -P4 -I{} heif-enc -q 50 {} -o {}.heic >/dev/null
    # shellcheck disable=SC2046 # the tiles in order
    python3 "$(dirname "$0")/make_grid_heic.py" "$work/grid48.heic" 8000 6000 16 12 \
      $(ls "$work"/tiles/t_*.jpg.heic | sort)
  fi
  /usr/bin/python3 - "$cli" "$work" <<'PY'
import statistics, subprocess, sys
cli, work = sys.argv[1], sys.argv[2]
def timed(command):
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + command, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    e, u, s, m = out.stderr.strip().splitlines()[-1].split()
    return float(e), float(u) + float(s), int(m)
print()
print("## 48-megapixel HEIC to both portraits")
print()
print("8000 × 6000: `pomaro-cli portrait` (libheif and libde265 to planes of RGB, reduced to 1/8, then the")
print("portraits and the pack) against libheif's own `heif-convert` to a full-size JPEG. The grid file is")
print("16 × 12 tiles of 512 × 512 as phones write them; heif-enc writes one picture. Median of 3 runs,")
print("peak memory the largest. Targets: 2 s and 300 MB.")
print()
print("| file | Pomaro wall | Pomaro CPU | Pomaro peak | heif-convert wall | heif-convert peak |")
print("|---|---:|---:|---:|---:|---:|")
for name in ("grid48", "single48"):
    heic = f"{work}/{name}.heic"
    ours = [timed([cli, "portrait", heic, work + "/game"]) for _ in range(3)]
    theirs = [timed(["heif-convert", heic, work + "/out.jpg"]) for _ in range(3)]
    med = lambda runs, k: statistics.median(r[k] for r in runs)
    print(f"| {name} | {med(ours, 0)*1000:.0f} ms | {med(ours, 1)*1000:.0f} ms | "
          f"{max(r[2] for r in ours)/1024:.0f} MB | {med(theirs, 0)*1000:.0f} ms | "
          f"{max(r[2] for r in theirs)/1024:.0f} MB |")
PY
fi
