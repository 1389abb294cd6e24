"""The Python module beside Pillow, and beside the C++ call it wraps. Prints a Markdown section.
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


def pillow_reads(path):
    try:
        with Image.open(path) as im:
            im.load()
        return True
    except Exception:
        return False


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

    rows, ratios = [], []
    for path in inputs:
        try:
            pomaro.open(path).pixels
        except pomaro.Error:
            continue
        if not pillow_reads(path):
            continue
        ours = seconds(lambda: pomaro.open(path).pixels)

        def pillow():
            with Image.open(path) as im:
                im.load()
        theirs = seconds(pillow)
        ratio = theirs / ours
        ratios.append((ratio, os.path.basename(path)))
        rows.append(f"| {os.path.basename(path)} | {micro(ours)} | {micro(theirs)} | {ratio:.2f} |")

    overhead_rows, overheads = [], []
    loader = os.path.join(build, "bench", "pomaro_python_load")
    for path in inputs[:6]:
        picture = pomaro.open(path)
        if (picture.width, picture.height) not in ((W, H), (4, 4)):
            continue
        # Turn about, 15 times each, so that a change in the machine's load falls on both alike.
        repeats = max(200, int(0.05 / seconds(lambda: pomaro.open(path).pixels)))
        timer = timeit.Timer(lambda: pomaro.open(path).pixels, timer=time.thread_time)
        module_runs, cpp_runs = [], []
        for _ in range(15):
            cpp_runs.append(int(subprocess.run([loader, path, str(repeats)], check=True, capture_output=True,
                                               text=True).stdout) / 1e9)
            module_runs.append(timer.timeit(repeats) / repeats)
        ours, cpp = statistics.median(module_runs), statistics.median(cpp_runs)
        overhead = ours / cpp - 1
        if picture.width == W:
            overheads.append((overhead, os.path.basename(path)))
        overhead_rows.append(f"| {os.path.basename(path)} | {micro(cpp)} | {micro(ours)} | {overhead * 100:+.1f} % |")

    worst = min(ratios)
    met = sum(r >= 3 for r, _ in ratios)
    top = max(overheads)
    met_overhead = sum(o <= 0.10 for o, _ in overheads)
    print("## From Python")
    print()
    print(f"`pomaro.open(path).pixels` beside Pillow {PIL.__version__}'s `Image.open(path).load()` on the same")
    print("files (every generated 640 × 480 input and every corpus PCX, TGA, FLI and FLC file that both")
    print("read), and beside the C++ call it wraps (`ZIMAGE::LoadFile` and `free`, bench/python_load.cpp).")
    print(f"Python {platform.python_version()}, numpy {np.__version__}; the thread's CPU time, median of 7")
    print("runs each. A ratio is Pillow's time divided by ours.")
    print()
    print("| target | met on | worst |")
    print("|---|---:|---|")
    print(f"| vs Pillow: at least 3× | {met} of {len(ratios)} | {worst[0]:.2f} ({worst[1]}) |")
    print(f"| module overhead over the C++ call, 640 × 480: at most 10 % | {met_overhead} of {len(overheads)} | "
          f"{top[0] * 100:+.1f} % ({top[1]}) |")
    print()
    print("| input | pomaro | Pillow | ratio |")
    print("|---|---:|---:|---:|")
    print("\n".join(rows))
    print()
    print("The 4 × 4 picture shows the module's fixed cost per call; the 640 × 480 ones add the placement")
    print("of a large buffer in memory, which can fall either way.")
    print()
    print("| input | C++ call | pomaro.open(...).pixels | overhead |")
    print("|---|---:|---:|---:|")
    print("\n".join(overhead_rows))


if __name__ == "__main__":
    main()
