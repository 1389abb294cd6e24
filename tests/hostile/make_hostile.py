#!/usr/bin/env python3
"""Writes the hostile picture files in this folder. Each is small and damaged in one way that
decoders of these formats have broken on; the test opens every one and expects a clean refusal
or a picture within its bounds.  Run: python3 make_hostile.py (from any folder)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(fmt, name, data):
    os.makedirs(os.path.join(HERE, fmt), exist_ok=True)
    with open(os.path.join(HERE, fmt, name + "." + fmt), "wb") as f:
        f.write(data)


# ---- PCX --------------------------------------------------------------------------------
def pcx_header(w, h, bytes_per_line=None, xmin=0, ymin=0, version=5, bpp=8, planes=1):
    hdr = bytearray(128)
    hdr[0:4] = bytes([10, version, 1, bpp])
    struct.pack_into("<hhhh", hdr, 4, xmin, ymin, xmin + w - 1, ymin + h - 1)
    hdr[65] = planes
    struct.pack_into("<H", hdr, 66, bytes_per_line if bytes_per_line is not None else w)
    return bytes(hdr)


PALETTE = b"\x0c" + bytes(range(256)) * 3


def pcx_body(pixels):
    out = bytearray()
    for p in pixels:
        out += bytes([0xC1, p]) if p >= 0xC0 else bytes([p])
    return bytes(out)


def make_pcx():
    body = pcx_body(range(64))
    write("pcx", "xmax-below-xmin", pcx_header(0, 8)[:8] + struct.pack("<hh", -5, 7) + pcx_header(8, 8)[12:] + body + PALETTE)
    write("pcx", "negative-height", pcx_header(8, -3) + body + PALETTE)
    write("pcx", "tiny-claims-huge", pcx_header(32767, 32767) + body + PALETTE)
    write("pcx", "tiny-claims-8k", pcx_header(8192, 8192) + body[:4] + PALETTE)
    write("pcx", "bytesperline-below-width", pcx_header(8, 8, bytes_per_line=3) + body + PALETTE)
    write("pcx", "bytesperline-odd", pcx_header(8, 8, bytes_per_line=9) + pcx_body(range(72)) + PALETTE)
    write("pcx", "bytesperline-huge", pcx_header(8, 8, bytes_per_line=65535) + body + PALETTE)
    # One run of 63 that crosses the picture's end, and more runs after it.
    write("pcx", "run-past-picture", pcx_header(8, 8) + bytes([0xFF, 7, 0xFF, 8, 0xFF, 9]) * 8 + PALETTE)
    # Runs of length 0 only: nothing is written, the body ends.
    write("pcx", "run-count-zero", pcx_header(8, 8) + bytes([0xC0, 5]) * 300 + PALETTE)
    # The body ends with a run byte whose value byte would be the palette marker.
    write("pcx", "rle-into-palette", pcx_header(8, 8) + pcx_body(range(60)) + bytes([0xC9]) + PALETTE)
    write("pcx", "header-only", pcx_header(8, 8))
    write("pcx", "palette-only", PALETTE)
    write("pcx", "empty", b"")


if __name__ == "__main__":
    make_pcx()
