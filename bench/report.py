#!/usr/bin/env python3
"""Turns Google Benchmark's JSON (with repetitions) into RESULTS.md: the median time of each
case and the ratio of each peer's time to ours (above 1: we are faster)."""
import json
import platform
import subprocess
import sys
from collections import defaultdict


def version(cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, shell=True).stdout.strip().splitlines()[0]
    except Exception:  # noqa: BLE001 - a missing tool only leaves a blank
        return "?"


def targets(table):
    """A line per target: on how many inputs it is met, and the input furthest from it."""
    def ratios(group, peer, keep=lambda inp: True):
        found = []
        for (g, inp), impls in table.items():
            if g == group and keep(inp) and "pomaro" in impls and peer in impls:
                found.append((impls[peer] / impls["pomaro"], inp))
        return sorted(found)

    portrait = lambda inp: inp.endswith(("-35x35", "-70x70"))
    animation = lambda inp: inp.startswith(("fli-", "flc-", "anm-"))
    # Raw TGA and run-length TGA of noise (no runs), 640 x 480 and larger.
    copy_bound = lambda inp: (inp.startswith(("tga-", "tgarle-noisy-"))
                              and not inp.endswith(("-35x35", "-70x70")))
    tga_raw = lambda inp: inp.startswith("tga-")
    rows = [
        ("Decode from memory vs FFmpeg", ratios("decode", "ffmpeg"), 1.5, "≥"),
        ("Every frame of an animation from memory vs FFmpeg", ratios("decode", "ffmpeg", animation), 2.5, "≥"),
        ("Raw and run-free TGA, 640 × 480 up, vs memcpy", ratios("decode", "memcpy", copy_bound), 0.9, "≥"),
        ("Raw and run-free TGA, 640 × 480 up, vs FFmpeg", ratios("decode", "ffmpeg", copy_bound), 1.3, "≥"),
        ("Decode from memory vs FFmpeg, 35 × 35 and 70 × 70", ratios("decode", "ffmpeg", portrait), 3.0, "≥"),
        ("TGA vs stb_image", ratios("decode", "stb"), 2.0, "≥"),
        ("Uncompressed TGA vs memcpy", ratios("decode", "memcpy", tga_raw), 0.8, "≥"),
        ("8 → 16 vs libswscale", ratios("convert", "swscale", lambda i: i.startswith("8to16")), 8.0, "≥"),
        ("8 → 16 vs a plain loop", ratios("convert", "loop", lambda i: i.startswith("8to16")), 1.5, "≥"),
        ("15 → 16 vs libswscale", ratios("convert", "swscale", lambda i: i.startswith("15to16")), 1.5, "≥"),
        ("Re-pitch vs memcpy", ratios("convert", "memcpy", lambda i: i.startswith("repitch")), 0.8, "≥"),
        # Tolerant reading on files the exact reader takes: its time over the exact reader's.
        ("Tolerant reading vs exact", ratios("decode", "tolerant"), 1.05, "≤"),
    ]
    out = ["## Targets", "", "| target | met on | lowest ratio |", "|---|---:|---|"]
    for title, found, goal, op in rows:
        if not found:
            continue
        if op == "≤":
            met = sum(1 for r, _ in found if r <= goal)
            worst, where = found[-1]
            out.append(f"| {title}: at most {goal:g}× | {met} of {len(found)} | {worst:.2f} ({where}) |")
            continue
        met = sum(1 for r, _ in found if r >= goal)
        low, where = found[0]
        out.append(f"| {title}: at least {goal:g}× | {met} of {len(found)} | {low:.2f} ({where}) |")
    job = table.get(("makeface", "examples"), {}).get("pomaro")
    if job is not None:
        out.append(f"| Make-face job on the example portraits: under 200 µs | "
                   f"{'yes' if job < 200000 else 'no'} | {job / 1000:.1f} µs |")
    return out + [""]


def main(path):
    data = json.load(open(path))
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["cpu_time"]
    # run_name is group/impl/input
    table = defaultdict(dict)
    for name, t in medians.items():
        group, impl, inp = name.split("/", 2)
        table[(group, inp)][impl] = t
    ctx = data["context"]
    out = ["# Benchmark results", ""]
    out.append(f"Machine: {platform.machine()}, {ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz; "
               f"run {ctx.get('date')}; load average {ctx.get('load_avg')}.")
    out.append(f"Compiler: {version('c++ --version')}. FFmpeg: {version('ffmpeg -version')}. "
               f"Google Benchmark {version('pkg-config --modversion benchmark')}.")
    out.append("")
    out.append("Median CPU time of at least 5 repetitions, all cases in one run. A ratio is the peer's time "
               "divided by ours: above 1 means Pomaro is faster; for memcpy it is the share of the copy "
               "limit that we reach; for tolerant it is tolerant reading's time over the exact reader's "
               "(1 means it costs nothing).")
    out.append("")
    out += targets(table)
    for group, title, peers in [
        ("decode", "Decode from memory", ["ffmpeg", "stb", "memcpy", "tolerant"]),
        ("load", "Load from a file", ["ffmpeg"]),
        ("convert", "Pixel-format converter", ["swscale", "loop", "memcpy"]),
        ("makeface", "Make-face job", []),
        ("refuse", "Refusing a tiny file that claims a huge picture", []),
    ]:
        rows = sorted((inp, impls) for (g, inp), impls in table.items() if g == group)
        if not rows:
            continue
        out += [f"## {title}", "", "| input | pomaro |" + "".join(f" vs {p} |" for p in peers),
                "|---|---:|" + "---:|" * len(peers)]
        for inp, impls in rows:
            ours = impls.get("pomaro")
            if ours is None:
                continue
            cells = []
            for p in peers:
                cells.append(f"{impls[p] / ours:.2f}" if p in impls else "")
            unit = "µs" if ours >= 1000 else "ns"
            shown = ours / 1000 if unit == "µs" else ours
            out.append(f"| {inp} | {shown:.1f} {unit} |" + "".join(f" {c} |" for c in cells))
        out.append("")
    # Every frame of each animation, from memory, beside FFmpeg's demuxed packets.
    anims = sorted((inp, impls) for (g, inp), impls in table.items()
                   if g == "decode" and inp.startswith(("fli-", "flc-", "anm-"))
                   and "pomaro" in impls and "ffmpeg" in impls)
    if anims:
        out += ["## Every frame of an animation, from memory", "",
                "`LoadFromMemory` and one reader call per further frame (tolerant reading for the files "
                "only it takes), against FFmpeg's decoder over the packets its demuxer gave for the same "
                "bytes; sorted by the ratio.", "",
                "| input | pomaro | FFmpeg | ratio |", "|---|---:|---:|---:|"]
        for inp, impls in sorted(anims, key=lambda x: x[1]["ffmpeg"] / x[1]["pomaro"]):
            out.append(f"| {inp} | {impls['pomaro'] / 1000:.1f} µs | {impls['ffmpeg'] / 1000:.1f} µs | "
                       f"{impls['ffmpeg'] / impls['pomaro']:.2f} |")
        out.append("")
    # Load from a file of the same kind of picture at every size: its time per pixel.
    steps = sorted(((int(inp.split("-")[-1].split("x")[0]), inp, impls["pomaro"])
                    for (g, inp), impls in table.items()
                    if g == "load" and inp.startswith("tga-noisy-") and "pomaro" in impls))
    if steps:
        out += ["## Load's time per pixel", "",
                "Raw 24-bit TGA of noise, rows bottom up, loaded from a file into a fresh buffer.", "",
                "| input | load | per pixel |", "|---|---:|---:|"]
        for side, inp, t in steps:
            out.append(f"| {inp} | {t / 1000:.1f} µs | {t / (side * side):.3f} ns |")
        out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
