#!/usr/bin/env python3
"""Draws pomaro.ico: a smiling face in the 16 standard colours, at 32 x 32 and 16 x 16.

    make_icon.py OUT.ico
"""
import struct
import sys

# The 16 colours of the standard VGA palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_RED, BROWN, SILVER, RED, YELLOW, WHITE = 0, 1, 3, 7, 9, 11, 15
CLEAR = None


def inside(x, y, cx, cy, rx, ry):
    dx, dy = (x - cx) / rx, (y - cy) / ry
    return dx * dx + dy * dy <= 1.0


def face(u, v):
    """The colour at (u, v) in the unit square, top-left (0, 0); CLEAR outside the face."""
    if inside(u, v, 0.5, 0.28, 0.44, 0.26) and v < 0.36:
        return BROWN  # hair
    if not inside(u, v, 0.5, 0.54, 0.42, 0.44):
        return CLEAR
    if not inside(u, v, 0.5, 0.54, 0.36, 0.38):
        return BLACK  # outline
    for cx in (0.35, 0.65):
        if inside(u, v, cx, 0.48, 0.07, 0.09):
            return BLACK
    if inside(u, v, 0.5, 0.68, 0.2, 0.12) and v > 0.68:
        return RED  # smile
    return YELLOW


def image(size):
    # Sample each pixel at its centre; rows bottom first, as icons store them.
    rows = []
    for y in range(size - 1, -1, -1):
        rows.append([face((x + 0.5) / size, (y + 0.5) / size) for x in range(size)])
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor = b''
    for row in rows:
        packed = bytes((((row[x] or 0) << 4) | (row[x + 1] or 0)) for x in range(0, size, 2))
        xor += packed + b'\0' * (-len(packed) % 4)
    mask = b''
    for row in rows:
        bits = 0
        for x, c in enumerate(row):
            if c is CLEAR:
                bits |= 1 << (size - 1 - x)
        packed = bits.to_bytes(size // 8, 'big')
        mask += packed + b'\0' * (-len(packed) % 4)
    return header + palette + xor + mask


def main():
    images = [(32, image(32)), (16, image(16))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, data in images)
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
