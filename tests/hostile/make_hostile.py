#!/usr/bin/env python3
"""Writes the hostile picture files in this folder. Each is small and damaged in one way that
decoders of these formats have broken on; the test opens every one and expects a clean refusal
or a picture within its bounds.  Run: python3 make_hostile.py (from any folder)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(fmt, name, data):
    ext = {"valid": {"rle24": "tga", "three-frames": "flc", "two-pages": "anm"}.get(name)}.get(fmt, fmt)
    os.makedirs(os.path.join(HERE, fmt), exist_ok=True)
    with open(os.path.join(HERE, fmt, name + "." + ext), "wb") as f:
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
    # Seven literals and a long run while fewer than 7 + 64 pixels are left: a decoder that
    # stores whole runs in blocks must not store past the picture.
    write("pcx", "run-after-literals-at-picture-end",
          pcx_header(80, 1) + bytes([0xCA, 1]) + bytes(range(2, 9)) + bytes([0xFF, 9]) + PALETTE)
    # A valid body far longer than two bytes a pixel: zero-length runs ahead of the pixels.
    write("pcx", "zero-length-runs", pcx_header(8, 8) + bytes([0xC0, 9]) * 200 + pcx_body(range(64)) + PALETTE)
    # One plane of 40 bits: planes x 16 + bits is the sum of three planes of 8, which is read.
    write("pcx", "one-plane-of-40-bits", pcx_header(8, 8, bytes_per_line=40, bpp=40) + bytes([0xFF]) * 400 + PALETTE)
    write("pcx", "header-only", pcx_header(8, 8))
    write("pcx", "palette-only", PALETTE)
    write("pcx", "empty", b"")



# ---- TGA --------------------------------------------------------------------------------
def tga_header(w, h, depth=24, image_type=2, descriptor=0x20, id_len=0, cmap_type=0, cmap_len=0, cmap_depth=0):
    return struct.pack("<BBBHHBHHHHBB", id_len, cmap_type, image_type, 0, cmap_len, cmap_depth, 0, 0, w, h, depth,
                       descriptor)


def make_tga():
    # A run packet of 128 pixels in a 4x4 picture, and a raw packet that runs over.
    write("tga", "run-past-picture", tga_header(4, 4, image_type=10) + bytes([0xFF, 1, 2, 3]) * 2)
    write("tga", "raw-past-picture", tga_header(4, 4, image_type=10) + bytes([0x7F]) + bytes(range(255)) + bytes(129))
    write("tga", "cut-inside-packet", tga_header(4, 4, image_type=10) + bytes([0x83, 1, 2]))
    write("tga", "cut-inside-raw", tga_header(4, 4, image_type=10, depth=32) + bytes([0x05]) + bytes(9))
    for depth in (0, 1, 7, 8, 33, 64, 255):
        write("tga", f"depth-{depth}", tga_header(4, 4, depth=depth) + bytes(64 * 4))
        write("tga", f"rle-depth-{depth}", tga_header(4, 4, depth=depth, image_type=10) + bytes([0x8F]) + bytes(32))
    write("tga", "cmap-odd-length", tga_header(3, 3, depth=8, image_type=1, cmap_type=1, cmap_len=3, cmap_depth=15)
          + bytes(7) + bytes(9))
    write("tga", "cmap-huge", tga_header(3, 3, depth=8, image_type=9, cmap_type=1, cmap_len=65535, cmap_depth=32)
          + bytes(20))
    write("tga", "tiny-claims-huge", tga_header(65535, 65535))
    write("tga", "rle-tiny-claims-huge", tga_header(65535, 65535, image_type=10) + bytes([0xFF, 1, 2, 3]))
    # Kinds that are not decoded but still come back as a picture of the claimed size.
    write("tga", "cmap-tiny-claims-8k", tga_header(8192, 8192, depth=32, image_type=1, cmap_type=1, cmap_len=2,
                                                   cmap_depth=24) + bytes(6))
    write("tga", "type0-tiny-claims-8k", tga_header(8192, 8192, depth=32, image_type=0) + bytes(16))
    write("tga", "zero-width", tga_header(0, 5) + bytes(30))
    write("tga", "zero-height", tga_header(5, 0) + bytes(30))
    # Right-to-left rows of pixels larger than four bytes (found by fuzzing the tolerant reader).
    for depth in (33, 255):
        write("tga", f"rtl-depth-{depth}", tga_header(4, 2, depth=depth, descriptor=0x30)
              + bytes(i % 251 for i in range(8 * ((depth + 7) // 8))))
    write("tga", "id-past-end", tga_header(2, 2, id_len=255) + bytes(12))
    write("tga", "header-cut", tga_header(4, 4)[:10])


# ---- FLI/FLC ----------------------------------------------------------------------------
def flic_header(w, h, frames, magic=0xAF12, depth=8, flags=3, size=0):
    hdr = bytearray(128)
    struct.pack_into("<IHHHHHH", hdr, 0, size, magic, frames, w, h, depth, flags)
    return bytes(hdr)


def chunk(ctype, subs, size=None):
    body = b"".join(subs)
    return struct.pack("<IHH8x", size if size is not None else 16 + len(body), ctype, len(subs)) + body


def sub(stype, data, size=None):
    return struct.pack("<IH", size if size is not None else 6 + len(data), stype) + data


def brun(w, h, value=1):
    row = bytes([0]) + bytes([w & 0x7F, value]) * ((w + 126) // 127)
    return sub(15, row * h)


def make_flic():
    w, h = 8, 6
    first = chunk(0xF1FA, [sub(4, struct.pack("<HBB", 1, 0, 2) + bytes(6)), brun(w, h)])
    base = flic_header(w, h, 3)
    write("flc", "chunk-size-zero", base + first + chunk(0xF1FA, [], size=0))
    write("flc", "chunk-size-below-header", base + first + chunk(0xF1FA, [], size=7))
    write("flc", "chunk-past-file", base + first + chunk(0xF1FA, [], size=0x7FFFFFFF))
    write("flc", "prefix-past-file", base + chunk(0xF100, [], size=0xFFFFFFF0) + first)
    write("flc", "sub-size-zero", base + chunk(0xF1FA, [sub(7, struct.pack("<H", 1) + bytes(4), size=0)]))
    write("flc", "sub-size-below-header", base + first + chunk(0xF1FA, [sub(12, bytes(8), size=3)]))
    write("flc", "sub-past-parent", base + chunk(0xF1FA, [sub(15, bytes(10), size=5000)]) + first)
    write("flc", "sub-past-file", base + first + chunk(0xF1FA, [sub(4, bytes(4), size=0x7FFFFFFF)]))
    # SS2: skip 100 rows (0xFF9C) then a row of packets.
    write("flc", "ss2-skip-past-height",
          base + first + chunk(0xF1FA, [sub(7, struct.pack("<HHHBbH", 2, 0xFF9C, 1, 0, 1, 0x0505) + struct.pack("<HHBb", 1, 1, 0, -4) + bytes(2))]))
    write("flc", "ss2-run-past-row",
          base + first + chunk(0xF1FA, [sub(7, struct.pack("<HHBbH", 1, 1, 6, -100, 0x0707))]))
    fli = flic_header(w, h, 3, magic=0xAF11)
    write("fli", "lc-first-line-past-height", fli + first + chunk(0xF1FA, [sub(12, struct.pack("<HHBBb", 5, 4, 1, 0, 3) + bytes(3) * 4)]))
    write("fli", "lc-lines-past-height", fli + first + chunk(0xF1FA, [sub(12, struct.pack("<HH", 0, 60000) + bytes([1, 2, 120]) + bytes(120) * 3)]))
    write("fli", "brun-rows-end-early", fli + chunk(0xF1FA, [sub(15, bytes([0, 2, 7]))]))
    write("fli", "brun-runs-over", fli + chunk(0xF1FA, [sub(15, bytes([0, 127, 9]) * 40)]))
    write("fli", "brun-literal-over", fli + chunk(0xF1FA, [sub(15, bytes([0, 0x80]) + bytes(128))]))
    write("fli", "copy-shorter-than-picture", fli + chunk(0xF1FA, [sub(16, bytes(10))]))
    write("fli", "palette-past-255", fli + chunk(0xF1FA, [sub(11, struct.pack("<HBB", 2, 250, 20) + bytes(60) + bytes([200, 0]) + bytes(768))]))
    write("fli", "palette-count-past-data", fli + chunk(0xF1FA, [sub(11, struct.pack("<HBB", 300, 0, 0) + bytes(4))]))
    write("fli", "depth-16", flic_header(w, h, 1, magic=0xAF11, depth=16) + first)
    write("flc", "tiny-claims-huge", flic_header(65535, 65535, 2) + first)
    # 320 x 65535 is within the pixel limit; the data ends after a few rows.
    write("fli", "tall-data-ends-early", flic_header(320, 65535, 1, magic=0xAF11)
          + chunk(0xF1FA, [sub(4, struct.pack("<HBB", 1, 0, 64) + bytes(192)), sub(15, bytes([1, 0x7F, 5]) * 1500)]))
    write("flc", "header-cut", base[:60])


# ---- ANM --------------------------------------------------------------------------------
def anm_file(w, h, pages, nrecords, table=None, tail=b""):
    """pages: list of (first_record, [record bytes...])."""
    hdr = bytearray(256)
    hdr[0:4] = b"LPF "
    hdr[16:20] = b"ANIM"
    struct.pack_into("<hh", hdr, 20, w, h)
    struct.pack_into("<I", hdr, 64, nrecords)
    palette = bytes(1024)
    entries = table if table is not None else [(first, len(recs), 0) for first, recs in pages]
    ptable = b"".join(struct.pack("<hhH", *e) for e in entries).ljust(1536, b"\0")
    body = bytearray()
    for i, (first, recs) in enumerate(pages):
        page = struct.pack("<hhHH", first, len(recs), 0, 0) + b"".join(struct.pack("<H", len(r)) for r in recs)
        page += b"".join(recs)
        body += page if i == len(pages) - 1 else page.ljust(65536, b"\0")
    return bytes(hdr) + palette + ptable + bytes(body) + tail


REC = b"\x42\x00\x01\x00"
STOP = b"\x80\x00\x00"


def make_anm():
    w, h = 16, 8
    good = REC + bytes([0, 128, 5]) + STOP
    write("anm", "table-past-file", anm_file(w, h, [(0, [good, good])], 3, table=[(0, 2, 0), (2, 1, 0)])[:4000])
    write("anm", "no-page-for-next-record", anm_file(w, h, [(0, [good, good])], 5))
    write("anm", "no-page-for-record-0", anm_file(w, h, [(3, [good])], 2))
    write("anm", "record-larger-than-page", anm_file(w, h, [(0, [good])], 2)[:2816] + struct.pack("<hhHHH", 0, 1, 0, 0, 65535) + good)
    write("anm", "record-count-huge", anm_file(w, h, [(0, [good])], 2, table=[(0, 32767, 0)]))
    write("anm", "record-count-negative", anm_file(w, h, [(0, [good])], 2, table=[(0, -5, 0)]))
    write("anm", "skip-past-picture", anm_file(w, h, [(0, [REC + b"\x80\xff\x7f" + bytes([0, 50, 9]) + STOP, good])], 3))
    write("anm", "run-past-picture", anm_file(w, h, [(0, [REC + b"\x80\xff\xff\x07" + STOP, good])], 3))
    write("anm", "dump-past-record", anm_file(w, h, [(0, [REC + b"\x80\xff\xbf" + bytes(10), good])], 3))
    write("anm", "short-dump-past-record", anm_file(w, h, [(0, [REC + b"\x7f\x01\x02", good])], 3))
    write("anm", "no-stop-code", anm_file(w, h, [(0, [REC + bytes([0, 3, 1]), good])], 3))
    write("anm", "illegal-record", anm_file(w, h, [(0, [b"\x42\x01\x01\x00" + STOP, good])], 3))
    write("anm", "tiny-claims-huge", anm_file(32767, 32767, [(0, [good])], 2)[:3000])
    write("anm", "negative-size", anm_file(-16, 8, [(0, [good])], 2))
    write("anm", "cut-in-table", anm_file(w, h, [(0, [good])], 2)[:2000])


# ---- valid files that the test cuts at every offset ---------------------------------------
def make_valid():
    w, h = 8, 6
    colours = bytes((i * 37 + 11) % 256 for i in range(72))
    write("valid", "rle24", tga_header(w, h, image_type=10, descriptor=0)
          + b"".join(bytes([0x83]) + colours[3 * g:3 * g + 3] + bytes([0x03]) + colours[12 * g:12 * g + 12]
                     for g in range(6)))
    frame1 = chunk(0xF1FA, [sub(4, struct.pack("<HBB", 1, 0, 4) + bytes(range(12))), brun(w, h, 3)])
    frame2 = chunk(0xF1FA, [sub(7, struct.pack("<HHBbH", 1, 1, 2, -2, 0x0909))])
    frame3 = chunk(0xF1FA, [sub(13, b"")])
    write("valid", "three-frames", flic_header(w, h, 3) + frame1 + frame2 + frame3)
    lc = chunk(0xF1FA, [sub(12, struct.pack("<HHBBb", 2, 1, 1, 3, 2) + bytes([5, 6]))])
    os.makedirs(os.path.join(HERE, "valid"), exist_ok=True)
    with open(os.path.join(HERE, "valid", "three-frames.fli"), "wb") as f:
        f.write(flic_header(w, h, 3, magic=0xAF11) + frame1 + lc + frame3)
    records = [REC + bytes([0, 48, 7]) + STOP, REC + b"\x83" + bytes([2, 9, 9]) + STOP, REC + b"\x80\x02\x00" + STOP]
    write("valid", "two-pages", anm_file(w, h, [(0, records[:2]), (2, records[2:])], 3))


if __name__ == "__main__":
    make_pcx()
    make_valid()
    make_tga()
    make_flic()
    make_anm()
