#!/usr/bin/env python3
"""Draws the default contact picture of the contact preview: a grey figure
on a light round background, 128 x 128 RGBA PNG. Usage: make_contact_avatar.py OUT.png"""
import struct
import sys
import zlib

SIZE = 128
SUB = 4  # samples per pixel side, for smooth edges


def coverage(x, y):
    """(background, figure) coverage of one sample point."""
    cx = cy = SIZE / 2
    in_disc = (x - cx) ** 2 + (y - cy) ** 2 <= (SIZE / 2 - 1) ** 2
    head = (x - cx) ** 2 + (y - 50) ** 2 <= 22 ** 2
    body = ((x - cx) / 40) ** 2 + ((y - 112) / 36) ** 2 <= 1
    return in_disc, in_disc and (head or body)


def pixel(px, py):
    bg = fg = 0
    for sy in range(SUB):
        for sx in range(SUB):
            b, f = coverage(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
            bg += b
            fg += f
    n = SUB * SUB
    a_bg, a_fg = bg / n, fg / n
    # Figure (150,160,172) over the disc (226,231,236); outside transparent.
    if a_bg == 0:
        return (0, 0, 0, 0)
    t = a_fg / a_bg
    rgb = [round(c1 * (1 - t) + c2 * t) for c1, c2 in zip((226, 231, 236), (150, 160, 172))]
    return (*rgb, round(255 * a_bg))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(out):
    rows = b"".join(b"\0" + bytes(v for x in range(SIZE) for v in pixel(x, y)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
