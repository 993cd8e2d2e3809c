"""A minimal ZIP writer of our own, so that archives can hold what real
exports hold and common writers refuse: repeated directory entries, names
that differ only in letter case, data descriptors, ZIP64 records and
damaged items."""

import struct
import zlib


class ZipWriter:
    """A minimal ZIP writer: stored or deflated items, optional data
    descriptors, optional ZIP64 records for any item or for the end record."""

    def __init__(self, path):
        self.f = open(path, "wb")
        self.entries = []

    def _local(self, name, flags, method, crc, csize, usize, extra=b""):
        return struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if extra else 20, flags, method,
                           0, 0x5021, crc, csize, usize, len(name), len(extra)) + name + extra

    def add_dir(self, name):
        if not name.endswith("/"):
            name += "/"
        self.add(name, b"", method=0, is_dir=True)

    def add(self, name, data, method=8, descriptor=False, zip64=False, is_dir=False,
            corrupt_crc=False, level=6):
        raw = name.encode("utf-8")
        flags = 0x800 | (0x08 if descriptor else 0)
        crc = zlib.crc32(data) & 0xFFFFFFFF
        if corrupt_crc:
            crc ^= 0x5A5A5A5A
        if method == 8:
            c = zlib.compressobj(level, zlib.DEFLATED, -15)
            payload = c.compress(data) + c.flush()
        else:
            payload = data
        offset = self.f.tell()
        if zip64:
            extra = struct.pack("<HHQQ", 1, 16, len(data), len(payload))
            header = self._local(raw, flags, method, 0 if descriptor else crc,
                                 0xFFFFFFFF, 0xFFFFFFFF, extra)
        elif descriptor:
            header = self._local(raw, flags, method, 0, 0, 0)
        else:
            header = self._local(raw, flags, method, crc, len(payload), len(data))
        self.f.write(header)
        self.f.write(payload)
        if descriptor:
            if zip64:
                self.f.write(struct.pack("<IIQQ", 0x08074B50, crc, len(payload), len(data)))
            else:
                self.f.write(struct.pack("<IIII", 0x08074B50, crc, len(payload), len(data)))
        self.entries.append(dict(name=raw, flags=flags, method=method, crc=crc,
                                 csize=len(payload), usize=len(data), offset=offset,
                                 zip64=zip64, is_dir=is_dir))

    def close(self, zip64_end=False):
        start = self.f.tell()
        for e in self.entries:
            if e["zip64"]:
                extra = struct.pack("<HHQQQ", 1, 24, e["usize"], e["csize"], e["offset"])
                csize = usize = offset = 0xFFFFFFFF
            else:
                extra = b""
                csize, usize, offset = e["csize"], e["usize"], e["offset"]
            attrs = (0o40755 << 16) | 0x10 if e["is_dir"] else (0o100644 << 16)
            self.f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45,
                                     45 if e["zip64"] else 20, e["flags"], e["method"], 0, 0x5021,
                                     e["crc"], csize, usize, len(e["name"]), len(extra), 0, 0, 0,
                                     attrs, offset))
            self.f.write(e["name"] + extra)
        size = self.f.tell() - start
        count = len(self.entries)
        if zip64_end:
            end64 = self.f.tell()
            self.f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, (3 << 8) | 45, 45, 0, 0,
                                     count, count, size, start))
            self.f.write(struct.pack("<IIQI", 0x07064B50, 0, end64, 1))
            self.f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF,
                                     0xFFFFFFFF, 0xFFFFFFFF, 0))
        else:
            self.f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, start, 0))
        self.f.close()
