"""Shared fixtures of the module's tests: the pictures, written at test time with the hostile
files' writers, and pomaro-cli, the reference every reading is compared with."""
import os
import struct
import subprocess
import sys

import pytest

SOURCE = os.environ.get("POMARO_SOURCE") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "hostile"))
import make_hostile as w  # noqa: E402  the one set of fixture writers

CORPUS = os.path.join(SOURCE, "..", "shared", "corpus")
HOSTILE = os.path.join(SOURCE, "tests", "hostile")


def gradient(n, step=37, start=11):
    return bytes((i * step + start) % 256 for i in range(n))


def pcx(w_, h, pixels, palette=True, version=5):
    return w.pcx_header(w_, h, version=version) + w.pcx_body(pixels) + (w.PALETTE if palette else b"")


def pcx24(w_, h):
    """Three planes of 8 bits: the tolerant reader's 24-bit PCX."""
    rows = b"".join(w.pcx_body(gradient(3 * w_, 5 + y, y)) for y in range(h))
    return w.pcx_header(w_, h, planes=3) + rows


def tga(w_, h, depth, image_type=2, descriptor=0x20, body=None):
    return w.tga_header(w_, h, depth=depth, image_type=image_type, descriptor=descriptor) + (
        body if body is not None else gradient(w_ * h * depth // 8))


def tga_mapped(w_, h):
    colour_map = gradient(16 * 3, 29, 3)
    return (w.tga_header(w_, h, depth=8, image_type=1, cmap_type=1, cmap_len=16, cmap_depth=24)
            + colour_map + bytes(i % 16 for i in range(w_ * h)))


def colour_64(levels):
    return w.sub(11, struct.pack("<HBB", 1, 0, len(levels) // 3) + levels)


def colour_256(levels):
    return w.sub(4, struct.pack("<HBB", 1, 0, len(levels) // 3) + levels)


def flic(magic=0xAF12, palette_chunk=colour_256, flags=3, speed=0):
    """Four frames: a palette and a full picture, a delta, a new palette, a black frame."""
    wd, ht = 10, 7
    header = bytearray(w.flic_header(wd, ht, 4, magic=magic, flags=flags))
    struct.pack_into("<I", header, 16, speed)
    frames = [
        w.chunk(0xF1FA, [palette_chunk(gradient(12, 13, 40) if palette_chunk is colour_256 else bytes([0, 21, 42, 63, 10, 20, 30, 40, 50, 60, 1, 2])),
                         w.sub(15, b"".join(bytes([2, 5, (y * 3) % 4, 0xFB]) + bytes([(y + 1) % 4] * 5) for y in range(ht)))]),
        w.chunk(0xF1FA, [w.sub(12, struct.pack("<HHBBb", 2, 1, 1, 3, 2) + bytes([3, 1]))] if magic == 0xAF11 else
                [w.sub(7, struct.pack("<HHBbH", 1, 1, 2, -2, 0x0303))]),
        w.chunk(0xF1FA, [palette_chunk(bytes([63, 0, 0, 0, 63, 0]))]),
        w.chunk(0xF1FA, [w.sub(13, b"")]),
    ]
    return bytes(header) + b"".join(frames)


def anm(rate=0):
    wd, ht = 8, 6
    records = [w.REC + bytes([0, 48, 7]) + w.STOP, w.REC + b"\x83" + bytes([2, 9, 9]) + w.STOP,
               w.REC + b"\x82" + bytes([0x02, 4, 4]) + w.STOP, w.REC + bytes([0x85, 0x03, 1, 2, 3]) + w.STOP]
    data = bytearray(w.anm_file(wd, ht, [(0, records[:2]), (2, records[2:])], 4))
    struct.pack_into("<H", data, 68, rate)
    data[256:1024 + 256] = gradient(1024, 7, 1)
    return bytes(data)


# name, bytes, extension, tolerant: what every test reads, exactly or tolerantly.
FIXTURES = [
    ("pcx8", pcx(16, 9, gradient(144, 53)), "pcx", False),
    ("pcx8-odd-width", pcx(13, 5, gradient(65, 91)), "pcx", False),
    ("pcx-no-palette", pcx(8, 4, gradient(32), palette=False), "pcx", True),
    ("pcx24", pcx24(6, 4), "pcx", True),
    ("tga24", tga(7, 5, 24, descriptor=0), "tga", False),
    ("tga32", tga(5, 3, 32), "tga", False),
    ("tga16", tga(6, 4, 16), "tga", False),
    ("tga-rle24", open(os.path.join(HOSTILE, "valid", "rle24.tga"), "rb").read(), "tga", False),
    ("tga-grey", tga(4, 4, 8, image_type=3), "tga", True),
    ("tga-mapped", tga_mapped(9, 3), "tga", True),
    ("tga-right-to-left", tga(4, 2, 24, descriptor=0x30), "tga", True),
    ("flc", flic(), "flc", False),
    ("fli64", flic(magic=0xAF11, palette_chunk=colour_64, speed=7), "fli", False),
    ("flc-unfinished", flic(flags=0), "flc", True),
    ("anm", anm(), "anm", False),
    ("anm-15fps", anm(15), "anm", False),
]


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("POMARO_CLI") or os.path.join(SOURCE, "build", "cli", "pomaro-cli")
    if not os.access(path, os.X_OK):
        pytest.skip("no pomaro-cli: set POMARO_CLI")
    return path


@pytest.fixture(scope="session")
def files(tmp_path_factory):
    """Every fixture as a file: name -> (path, tolerant)."""
    folder = tmp_path_factory.mktemp("pictures")
    out = {}
    for name, data, ext, tolerant in FIXTURES:
        path = folder / f"{name}.{ext}"
        path.write_bytes(data)
        out[name] = (str(path), tolerant)
    return out


def run_cli(cli, *args):
    # Under the sanitizers the interpreter gets their runtime preloaded; pomaro-cli carries its own.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return subprocess.run([cli, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, env=env)


def corpus_files(*kinds):
    if not os.path.isdir(CORPUS):
        return []
    found = []
    for kind in kinds:
        folder = os.path.join(CORPUS, kind)
        found += sorted(os.path.join(folder, f) for f in os.listdir(folder))
    return found
