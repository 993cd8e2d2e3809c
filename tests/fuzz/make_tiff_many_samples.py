#!/usr/bin/env python3
"""Writes a TIFF page of 16 x 65,528 pixels with SamplesPerPixel = 65535 and
no RowsPerStrip: its one strip would take 64 GiB, though the page has only
about a million pixels. A reader must refuse it before asking for memory.

Usage: make_tiff_many_samples.py OUT
"""
import struct
import sys

WIDTH, HEIGHT, SAMPLES = 16, 65528, 65535
SHORT, LONG = 3, 4


def main():
    data = b"\x80" * 16
    entries = [
        (256, LONG, 1, WIDTH),       # ImageWidth
        (257, LONG, 1, HEIGHT),      # ImageLength
        (258, SHORT, 1, 8),          # BitsPerSample
        (259, SHORT, 1, 1),          # Compression: none
        (262, SHORT, 1, 1),          # Photometric: min-is-black
        (273, LONG, 1, 0),           # StripOffsets (set below)
        (277, SHORT, 1, SAMPLES),    # SamplesPerPixel
        (279, LONG, 1, len(data)),   # StripByteCounts
    ]
    ifd_size = 2 + 12 * len(entries) + 4
    data_offset = 8 + ifd_size
    out = bytearray(b"II" + struct.pack("<HI", 42, 8))
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_offset
        packed = struct.pack("<H", value) + b"\0\0" if kind == SHORT else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    out += struct.pack("<I", 0)
    out += data
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
