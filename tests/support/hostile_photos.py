#!/usr/bin/env python3
"""Hostile photos made from real ones, for the tests that compare both builds' refusals.

  hostile_photos.py flip IN.jpg OUT.jpg            every 101st byte of the coded data inverted
  hostile_photos.py cut IN.jpg OUT.jpg             the first half, closed by an end marker
  hostile_photos.py claim IN.jpg OUT.jpg W H       the frame header claims W x H
  hostile_photos.py repeat IN.jpg OUT.jpg N        the last scan N times
  hostile_photos.py zeros IN.png OUT.png BYTES     BYTES zeros inflated after the last row
  hostile_photos.py heicflip IN.heic OUT.heic      every 101st byte of each HEVC unit inverted
  hostile_photos.py heicclaim IN.heic OUT.heic S   the spatial extent claims S x S
"""
import struct
import sys
import zlib


def read(path):
    with open(path, 'rb') as f:
        return bytearray(f.read())


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def flip(src, dst):
    d = read(src)
    sos = d.find(b'\xff\xda')
    start = sos + 2 + int.from_bytes(d[sos + 2:sos + 4], 'big')
    for k in range(start + 100, len(d) - 2, 101):
        d[k] ^= 0xFF
    write(dst, d)


def cut(src, dst):
    d = read(src)
    write(dst, d[:len(d) // 2] + b'\xff\xd9')


def claim(src, dst, w, h):
    d = read(src)
    i = 2
    while i + 4 <= len(d):
        marker, length = d[i + 1], int.from_bytes(d[i + 2:i + 4], 'big')
        if marker in (0xC0, 0xC1, 0xC2):
            d[i + 5:i + 7] = h.to_bytes(2, 'big')
            d[i + 7:i + 9] = w.to_bytes(2, 'big')
            break
        i += 2 + length
    write(dst, d)


def repeat(src, dst, n):
    d = read(src)
    last = d.rfind(b'\xff\xda')
    write(dst, d[:-2] + d[last:-2] * n + b'\xff\xd9')


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack(
        '>I', zlib.crc32(kind + body) & 0xFFFFFFFF)


def zeros(src, dst, count):
    d = read(src)
    pos, kept, idat = 8, [], b''
    while pos < len(d):
        length = int.from_bytes(d[pos:pos + 4], 'big')
        kind, body = bytes(d[pos + 4:pos + 8]), bytes(d[pos + 8:pos + 8 + length])
        pos += 12 + length
        if kind == b'IDAT':
            idat += body
        else:
            kept.append((kind, body))
    # Deflated a megabyte at a time: the zeros are never whole in memory.
    z = zlib.compressobj(9)
    out = [z.compress(zlib.decompress(idat))]
    block = bytes(1 << 20)
    for _ in range(count >> 20):
        out.append(z.compress(block))
    out.append(z.compress(bytes(count & ((1 << 20) - 1))))
    out.append(z.flush())
    data = b''.join(out)
    result = bytearray(d[:8])
    for kind, body in kept:
        if kind == b'IEND':
            for k in range(0, len(data), 1 << 20):
                result += chunk(b'IDAT', data[k:k + (1 << 20)])
        result += chunk(kind, body)
    write(dst, result)


def heicflip(src, dst):
    d = read(src)
    i = 0
    while i + 8 <= len(d):
        size, kind = int.from_bytes(d[i:i + 4], 'big'), d[i + 4:i + 8]
        if size < 8:
            break
        if kind == b'mdat':
            at, end = i + 8, i + size
            # Each unit behind its 4-byte length, which stays as it was.
            while at + 4 <= end:
                length = int.from_bytes(d[at:at + 4], 'big')
                for k in range(at + 4 + 101, min(at + 4 + length, end), 101):
                    d[k] ^= 0xFF
                at += 4 + length
            break
        i += size
    write(dst, d)


def heicclaim(src, dst, side):
    d = read(src)
    at = d.find(b'ispe')
    d[at + 8:at + 16] = struct.pack('>II', side, side)
    write(dst, d)


def main():
    op, args = sys.argv[1], sys.argv[2:]
    if op in ('claim', 'repeat', 'zeros', 'heicclaim'):
        nums = [int(a) for a in args[2:]]
        {'claim': claim, 'repeat': repeat, 'zeros': zeros,
         'heicclaim': heicclaim}[op](args[0], args[1], *nums)
    else:
        {'flip': flip, 'cut': cut, 'heicflip': heicflip}[op](args[0], args[1])


if __name__ == '__main__':
    main()
