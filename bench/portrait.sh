#!/usr/bin/env bash
# The portrait maker beside ImageMagick: palette quality on four photos and the time from a
# 12-megapixel JPEG to both portraits and the pack. Prints a Markdown section.
#   portrait.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work="$build/portrait-bench"
mkdir -p "$work"
cli="$build/cli/pomaro-cli"

# Photos from a Debian package: a face, a cat and a grey photo; the avatar is ImageMagick's
# flat-colour logo.
data="$work/skimage/usr/lib/python3/dist-packages/skimage/data"
if [ ! -f "$data/astronaut.png" ]; then
  (cd "$work" && apt-get download -qq python3-skimage >/dev/null 2>&1 && dpkg-deb -x python3-skimage_*.deb skimage)
fi
/usr/bin/convert logo: "$work/avatar.png"

echo "## Portraits from photos"
echo
echo "Without dithering, each portrait against its own scaled source, PSNR with both reduced to RGB565"
echo "as the game shows them. ImageMagick: \`convert scaled.ppm -dither None -colors 256\`; libimagequant"
echo "$(pkg-config --modversion imagequant) at speed 1 without dithering (GPL-3, linked into this benchmark only)."
echo "\"exact\": every RGB565 colour of the source has its own entry."
echo
if [ -f "$data/astronaut.png" ]; then
  "$build/bench/pomaro_portrait_quality" "$work" face="$data/astronaut.png" cat="$data/chelsea.png" \
    grey="$data/camera.png" avatar="$work/avatar.png" || echo "(Pomaro below ImageMagick somewhere above)"
else
  echo "(python3-skimage could not be fetched: the avatar alone)"
  "$build/bench/pomaro_portrait_quality" "$work" avatar="$work/avatar.png" || true
fi
echo

# 12 megapixels, 4000 x 3000.
source="$data/astronaut.png"
[ -f "$source" ] || source=logo:
/usr/bin/convert "$source" -resize '4000x3000!' -quality 90 "$work/photo12.jpg"
rm -rf "$work/game" && mkdir -p "$work/game"
python3 - "$cli" "$work" <<'PY'
import os, statistics, subprocess, sys, time
cli, work = sys.argv[1], sys.argv[2]
ours = [cli, "portrait", work + "/photo12.jpg", work + "/game"]
theirs = ["/usr/bin/convert", work + "/photo12.jpg", "-gravity", "center", "-crop", "3000x3000+0+0",
          "+repage", "(", "+clone", "-resize", "70x70", "-colors", "256", "+write",
          work + "/im_h01.pcx", "+delete", ")", "-resize", "35x35", "-colors", "256", work + "/im_h02.pcx"]
def measure(command):
    wall, cpu = [], []
    for _ in range(5):
        before = os.times()
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall.append(time.perf_counter() - start)
        after = os.times()
        cpu.append(after.children_user + after.children_system - before.children_user - before.children_system)
    return statistics.median(wall), statistics.median(cpu)
ow, oc = measure(ours)
iw, ic = measure(theirs)
print("## 12-megapixel JPEG to both portraits")
print()
print("A 4000 × 3000 JPEG: `pomaro-cli portrait` (decode, crop, scale, reduce, both PCX files and the pack)")
print("against ImageMagick's `convert` doing the same crop, scale and 256-colour reduction of both sizes.")
print("Median of 5 runs; the target is at most half of convert's time.")
print()
print("| | Pomaro | convert | Pomaro / convert |")
print("|---|---:|---:|---:|")
print(f"| wall time | {ow*1000:.0f} ms | {iw*1000:.0f} ms | {ow/iw:.3f} |")
print(f"| CPU time | {oc*1000:.0f} ms | {ic*1000:.0f} ms | {oc/ic:.3f} |")
PY

# 200 megapixels, 16320 x 12240, as the largest phone sensors give; made now, never kept. Noise
# over a test pattern, so that the file holds as much to decode as a photo (about 30 MB).
if [ ! -f "$work/photo200.jpg" ]; then
  ffmpeg -v error -f lavfi -i "testsrc2=size=16320x12240,noise=alls=12:allf=t" -frames:v 1 -q:v 5 \
    -y "$work/photo200.jpg"
fi
rm -rf "$work/game200" && mkdir -p "$work/game200"
python3 - "$cli" "$work" <<'PY'
import os, statistics, subprocess, sys
cli, work = sys.argv[1], sys.argv[2]
photo = work + "/photo200.jpg"
ours = [cli, "portrait", photo, work + "/game200"]
# convert with the same DCT-scaling hint (jpeg:size), so that it too decodes at 1/8.
theirs = ["/usr/bin/convert", "-define", "jpeg:size=2040x1530", photo, "-gravity", "center",
          "-crop", "1530x1530+0+0", "+repage", "(", "+clone", "-resize", "70x70", "-colors", "256",
          "+write", work + "/im200_h01.pcx", "+delete", ")", "-resize", "35x35", "-colors", "256",
          work + "/im200_h02.pcx"]
def measure(command):
    wall, cpu, peak = [], [], []
    for _ in range(5):
        out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + command, check=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        e, u, s, m = out.stderr.strip().splitlines()[-1].split()
        wall.append(float(e)); cpu.append(float(u) + float(s)); peak.append(int(m))
    return statistics.median(wall), statistics.median(cpu), max(peak)
ow, oc, om = measure(ours)
iw, ic, im = measure(theirs)
print()
print("## 200-megapixel JPEG to both portraits")
print()
print(f"A 16320 × 12240 JPEG of {os.path.getsize(photo) / 1e6:.0f} MB: `pomaro-cli portrait` against ImageMagick's")
print("`convert` told to decode at 1/8 (`-define jpeg:size`), then the same crop, scale and reduction.")
print("Median of 5 runs, peak resident memory the largest of them; the target is 2 s and 300 MB.")
print()
print("| | Pomaro | convert | Pomaro / convert |")
print("|---|---:|---:|---:|")
print(f"| wall time | {ow*1000:.0f} ms | {iw*1000:.0f} ms | {ow/iw:.3f} |")
print(f"| CPU time | {oc*1000:.0f} ms | {ic*1000:.0f} ms | {oc/ic:.3f} |")
print(f"| peak memory | {om/1024:.0f} MB | {im/1024:.0f} MB | {om/im:.3f} |")
PY
