"""The Python module beside Pillow, and beside the C++ calls it wraps. Prints a Markdown section.
    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py BUILD [CORPUS]
Each time is the median of 7 runs of a loop of at least 20 ms of the thread's CPU time (the other
load of a shared machine stays out), reading from the page cache."""
import os
import platform
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import timeit

import numpy as np
import PIL
from PIL import Image

import pomaro

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "hostile"))
import make_hostile as w  # noqa: E402  the fixture writers

W, H = 640, 480


def photo_like(n, seed=5):
    rng = np.random.default_rng(seed)
    ramp = (np.arange(n) * 255 // max(n - 1, 1)).astype(np.int32)
    return ((ramp + rng.integers(-6, 7, n)) % 256).astype(np.uint8).tobytes()


def pcx_rle(pixels, width, height):
    out = bytearray()
    for y in range(height):
        row = pixels[y * width:(y + 1) * width]
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 63 and row[x + run] == row[x]:
                run += 1
            if run > 1 or row[x] >= 0xC0:
                out += bytes([0xC0 | run, row[x]])
            else:
                out.append(row[x])
            x += run
    return bytes(out)


def generated(folder):
    smooth = bytes((x // 8 + y // 8) % 256 for y in range(H) for x in range(W))
    noisy = photo_like(W * H)
    files = {
        "pcx8-flat-640x480": w.pcx_header(W, H) + pcx_rle(smooth, W, H) + w.PALETTE,
        "pcx8-noisy-640x480": w.pcx_header(W, H) + pcx_rle(noisy, W, H) + w.PALETTE,
        "tga24-640x480": w.tga_header(W, H, depth=24, descriptor=0) + photo_like(W * H * 3),
        "tga32-640x480": w.tga_header(W, H, depth=32, descriptor=0x28) + photo_like(W * H * 4),
        "tga24-4x4": w.tga_header(4, 4, depth=24) + photo_like(48),
        "flc-640x480": w.flic_header(W, H, 1) + w.chunk(0xF1FA, [
            w.sub(4, struct.pack("<HBB", 1, 0, 0) + bytes(768)),
            w.sub(15, b"".join(bytes([0]) + b"".join(bytes([4, v % 256]) for v in range(y, y + W // 4)) for y in range(H)))]),
    }
    paths = []
    for name, data in files.items():
        ext = name.split("-")[0][:3].replace("tga", "tga")
        path = os.path.join(folder, f"{name}.{ext}")
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def seconds(call):
    timer = timeit.Timer(call, timer=time.thread_time)
    number = 1
    while timer.timeit(number) < 0.02:
        number *= 2
    return statistics.median(timer.repeat(repeat=7, number=number)) / number


def is_animation(path):
    return path.lower().endswith((".fli", ".flc", ".anm"))


def pomaro_reading(path):
    """The module's whole reading of the file, as the C++ call reads it: exactly where the exact
    reader takes the file, else tolerantly; an animation opened and every frame's pixels taken."""
    try:
        pomaro.open(path).pixels
        tolerant = False
    except pomaro.Error:
        tolerant = True
        try:
            pomaro.open(path, tolerant=True).pixels
        except pomaro.Error:
            return None, None
    if is_animation(path):
        try:
            [frame.pixels for frame in pomaro.open(path, tolerant=tolerant)]
        except pomaro.Error:
            return None, None

        # Each frame's pixels taken and dropped before the next is read, as the C++ loop holds
        # one frame (a frame kept while the next is read costs a copy of its pixels).
        def read():
            picture = pomaro.open(path, tolerant=tolerant)
            for n in range(len(picture)):
                picture.frame(n).pixels
    else:
        def read():
            pomaro.open(path, tolerant=tolerant).pixels
    return read, tolerant


def pillow_reading(path):
    """Pillow's own reading (no plugin in this process): open, and every frame loaded."""
    def read():
        with Image.open(path) as im:
            n = 0
            while True:
                try:
                    im.seek(n)
                except EOFError:
                    break
                im.load()
                n += 1
    try:
        read()
        return read
    except Exception:
        return None


def micro(s):
    return f"{s * 1e6:.1f} µs"


def main():
    build = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) > 2 and not sys.argv[2].startswith("--") else os.path.join(HERE, "..", "..", "shared", "corpus")
    folder = tempfile.mkdtemp(prefix="pomaro-pybench-")
    inputs = generated(folder)
    if os.path.isdir(corpus) and "--overhead-only" not in sys.argv:
        for kind in ("pcx", "tga", "fli", "flc"):
            sub = os.path.join(corpus, kind)
            inputs += sorted(os.path.join(sub, f) for f in os.listdir(sub))

    rows, ratios, animation_ratios, kept_ratios = [], [], [], []
    overhead_rows, overheads = [], []
    loader = os.path.join(build, "bench", "pomaro_python_load")
    for path in inputs:
        ours_read, tolerant = pomaro_reading(path)
        if ours_read is None:
            continue
        name = os.path.basename(path)
        theirs_read = pillow_reading(path)
        if theirs_read is not None:
            ours, theirs = seconds(ours_read), seconds(theirs_read)
            ratio = theirs / ours
            (animation_ratios if is_animation(path) else ratios).append((ratio, name))
            kept = " — |"
            if is_animation(path):
                def keeping():
                    for frame in pomaro.open(path, tolerant=tolerant):
                        frame.pixels
                kept_time = seconds(keeping)
                kept_ratios.append((theirs / kept_time, name))
                kept = f" {micro(kept_time)} ({theirs / kept_time:.2f}) |"
            rows.append(f"| {name} | {micro(ours)} | {micro(theirs)} | {ratio:.2f} |{kept}")

        # Turn about, 15 times each, so that a change in the machine's load falls on both alike.
        repeats = max(20, int(0.05 / seconds(ours_read)))
        timer = timeit.Timer(ours_read, timer=time.thread_time)
        flags = (["--frames"] if is_animation(path) else []) + (["--tolerant"] if tolerant else [])
        module_runs, cpp_runs = [], []
        for _ in range(15):
            cpp_runs.append(int(subprocess.run([loader, path, str(repeats), *flags], check=True, capture_output=True,
                                               text=True).stdout) / 1e9)
            module_runs.append(timer.timeit(repeats) / repeats)
        ours, cpp = statistics.median(module_runs), statistics.median(cpp_runs)
        overhead = ours / cpp - 1
        overheads.append((overhead, name))
        overhead_rows.append(f"| {name} | {micro(cpp)} | {micro(ours)} | {overhead * 100:+.1f} % |")

    worst = min(ratios)
    worst_animation = min(animation_ratios)
    top = max(overheads)
    print("## From Python")
    print()
    print(f"The module beside Pillow {PIL.__version__}'s own readers on the same files (every generated 640 × 480")
    print("input and every corpus PCX, TGA, FLI and FLC file that both read), and beside the C++ calls it wraps")
    print("(bench/python_load.cpp): a still is `pomaro.open(path).pixels` against `Image.open(path).load()` and")
    print("`ZIMAGE::LoadFile`; an animation is opened and every frame's pixels taken (`picture.frame(n).pixels`")
    print("for every n, each frame dropped before the next is read, as the C++ loop holds one) against Pillow's seek and load of every frame and `LoadFile` with")
    print("`ReadFLC` per frame. A file the exact reader refuses is read tolerantly by both.")
    print(f"Python {platform.python_version()}, numpy {np.__version__}; the thread's CPU time, median of 7")
    print("runs each (15 alternating runs for the C++ comparison). A ratio is Pillow's time divided by ours.")
    print()
    print("| target | met on | worst |")
    print("|---|---:|---|")
    print(f"| stills vs Pillow: at least 3× | {sum(r >= 3 for r, _ in ratios)} of {len(ratios)} | {worst[0]:.2f} ({worst[1]}) |")
    print(f"| animations vs Pillow (open and every frame): at least 3× | {sum(r >= 3 for r, _ in animation_ratios)} of "
          f"{len(animation_ratios)} | {worst_animation[0]:.2f} ({worst_animation[1]}) |")
    worst_kept = min(kept_ratios)
    print(f"| animations, each frame kept while the next is read (`for frame in ...`): at least 3× | "
          f"{sum(r >= 3 for r, _ in kept_ratios)} of {len(kept_ratios)} | {worst_kept[0]:.2f} ({worst_kept[1]}) |")
    print(f"| module overhead over the C++ call, every input: at most 10 % | {sum(o <= 0.10 for o, _ in overheads)} of "
          f"{len(overheads)} | {top[0] * 100:+.1f} % ({top[1]}) |")
    print()
    print("| input | pomaro | Pillow | ratio | `for frame in ...` (ratio) |")
    print("|---|---:|---:|---:|---:|")
    print("\n".join(rows))
    print()
    print("| input | C++ call | the module | overhead |")
    print("|---|---:|---:|---:|")
    print("\n".join(overhead_rows))


if __name__ == "__main__":
    main()
