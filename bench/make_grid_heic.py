#!/usr/bin/env python3
"""Assembles a HEIC whose primary picture is a grid of tiles, as phones store their photos, from
tiles that heif-enc encoded one by one (heif-enc itself writes no grids).

  make_grid_heic.py OUT.heic WIDTH HEIGHT COLUMNS ROWS TILE.heic...

The tiles, in rows, each a single-picture HEIC of the same size; WIDTH x HEIGHT is the picture
the grid shows (the tiles may overhang its right and bottom edges)."""
import struct
import sys


def box(kind, body):
    return struct.pack('>I', 8 + len(body)) + kind + body


def full(kind, version, flags, body):
    return box(kind, struct.pack('>I', version << 24 | flags) + body)


def children(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if size < 8:
            break
        yield kind, at, at + size
        at += size


def find(data, path, start=0, end=None):
    end = len(data) if end is None else end
    kind, rest = path[0], path[1:]
    skip = {b'meta': 12, b'iprp': 8, b'ipco': 8}
    for k, a, b in children(data, start, end):
        if k == kind:
            if not rest:
                return a, b
            return find(data, rest, a + skip.get(k, 8), b)
    raise SystemExit('no %s box' % kind)


def tile_parts(path):
    data = open(path, 'rb').read()
    a, b = find(data, [b'meta', b'iprp', b'ipco', b'hvcC'])
    hvcc = data[a:b]
    a, b = find(data, [b'mdat'])
    return hvcc, data[a + 8:b]


def main():
    out, width, height, columns, rows = sys.argv[1], *map(int, sys.argv[2:6])
    tiles = [tile_parts(p) for p in sys.argv[6:]]
    if len(tiles) != columns * rows:
        raise SystemExit('need %d tiles' % (columns * rows))
    first = open(sys.argv[6], 'rb').read()
    a, b = find(first, [b'meta', b'iprp', b'ipco', b'ispe'])
    tile_ispe = first[a:b]
    grid_id = len(tiles) + 1
    ids = list(range(1, len(tiles) + 1))
    grid = struct.pack('>BBBBII', 0, 1, rows - 1, columns - 1, width, height)  # 32-bit sizes
    ftyp = box(b'ftyp', b'heic' + struct.pack('>I', 0) + b'mif1heic')
    hdlr = full(b'hdlr', 0, 0, struct.pack('>I', 0) + b'pict' + bytes(12) + b'\0')
    pitm = full(b'pitm', 0, 0, struct.pack('>H', grid_id))
    infes = b''.join(full(b'infe', 2, 0, struct.pack('>HH', i, 0) + b'hvc1' + b'\0') for i in ids)
    infes += full(b'infe', 2, 0, struct.pack('>HH', grid_id, 0) + b'grid' + b'\0')
    iinf = full(b'iinf', 0, 0, struct.pack('>H', grid_id) + infes)
    iref = full(b'iref', 0, 0, box(b'dimg', struct.pack('>HH', grid_id, len(ids)) +
                                    b''.join(struct.pack('>H', i) for i in ids)))
    grid_ispe = full(b'ispe', 0, 0, struct.pack('>II', width, height))
    # Properties: each tile's hvcC (1..n), the tiles' ispe (n+1), the grid's ispe (n+2).
    ipco = box(b'ipco', b''.join(h for h, _ in tiles) + tile_ispe + grid_ispe)
    n = len(tiles)
    # Indices of 15 bits (flags 1): there are more properties than 7 bits count.
    entries = b''.join(struct.pack('>HBHH', i, 2, 0x8000 | i, n + 1) for i in ids)
    entries += struct.pack('>HBH', grid_id, 1, n + 2)
    ipma = full(b'ipma', 0, 1, struct.pack('>I', grid_id) + entries)
    iprp = box(b'iprp', ipco + ipma)
    payloads = [d for _, d in tiles] + [grid]

    def iloc(base):
        body = struct.pack('>BBH', 0x44, 0x00, len(payloads))
        at = base
        for item, payload in zip(ids + [grid_id], payloads):
            body += struct.pack('>HHHII', item, 0, 1, at, len(payload))
            at += len(payload)
        return full(b'iloc', 0, 0, body)

    def meta(base):
        return full(b'meta', 0, 0, hdlr + pitm + iloc(base) + iinf + iref + iprp)

    head = len(ftyp) + len(meta(0)) + 8
    mdat = box(b'mdat', b''.join(payloads))
    with open(out, 'wb') as f:
        f.write(ftyp + meta(head) + mdat)


if __name__ == '__main__':
    main()
