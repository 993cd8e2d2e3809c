"""Outlook .msg files written from scratch: a compound file (version 3,
512-byte sectors, small streams in the mini stream) holding a message's
property streams, and the RTF body containers ("MELA" stored as it is,
"LZFu" compressed). All content is invented."""

import struct

SECTOR, MINI, CUTOFF = 512, 64, 4096
FREE, END, FAT_SECTOR, NONE = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF

# The dictionary every compressed RTF body starts from.
RTF_PRESET = (b"{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}"
              b"{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier"
              b"{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx")


def _crc(data):
    """The container's checksum: CRC-32 from 0, no final inversion."""
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xEDB88320 if crc & 1 else crc >> 1
    return crc


def rtf_uncompressed(rtf):
    """The "MELA" container: the RTF as it is."""
    return struct.pack("<III", len(rtf) + 12, len(rtf), 0x414C454D) + struct.pack("<I", 0) + rtf


def rtf_compressed(rtf):
    """The "LZFu" container: each run of up to 17 bytes found in the last
    4 KiB written (the preset first) is a reference, the rest literal bytes,
    and a reference to the write position ends it."""
    history = bytearray(RTF_PRESET)
    tokens = []
    pos = 0
    while pos < len(rtf):
        best = None
        cur = len(history)
        for length in range(min(17, len(rtf) - pos), 1, -1):
            # Whole behind the write position, and not where it writes next.
            lo = max(0, cur - 4096 + length + 1)
            at = history.rfind(rtf[pos:pos + length], lo, cur - 1)
            if at >= 0:
                best = (at % 4096, length)
                break
        if best:
            tokens.append(struct.pack(">H", best[0] << 4 | (best[1] - 2)))
            history += rtf[pos:pos + best[1]]
            pos += best[1]
        else:
            tokens.append(rtf[pos:pos + 1])
            history += rtf[pos:pos + 1]
            pos += 1
    tokens.append(struct.pack(">H", (len(history) % 4096) << 4))
    out = bytearray()
    for i in range(0, len(tokens), 8):
        group = tokens[i:i + 8]
        out.append(sum(1 << k for k, t in enumerate(group) if len(t) == 2))
        for t in group:
            out += t
    return struct.pack("<IIII", len(out) + 12, len(rtf), 0x75465A4C, _crc(out)) + bytes(out)


class Storage:
    def __init__(self, name, children=()):
        self.name, self.children = name, list(children)


class Stream:
    def __init__(self, name, data):
        self.name, self.data = name, data


def _key(entry):
    """The order of entries within a storage: shorter names first, then by
    their upper-case characters."""
    return (len(entry.name), entry.name.upper())


def compound_file(root_children):
    """The bytes of a compound file whose root storage holds root_children."""
    entries = []  # [entry, kind, children ids]

    def add(entry, kind):
        index = len(entries)
        entries.append([entry, kind, []])
        if kind != 2:
            entries[index][2] = [add(c, 1 if isinstance(c, Storage) else 2)
                                 for c in sorted(entry.children, key=_key)]
        return index

    add(Storage("Root Entry", root_children), 5)

    # Streams below the cutoff go into the mini stream, the others into sectors.
    mini_stream, mini_fat = bytearray(), []
    big = []
    start = {}
    for i, (e, kind, _) in enumerate(entries):
        if kind != 2:
            continue
        if len(e.data) < CUTOFF:
            if not e.data:
                start[i] = END
                continue
            first = len(mini_stream) // MINI
            count = -(-len(e.data) // MINI)
            mini_fat += [first + k + 1 for k in range(count - 1)] + [END]
            mini_stream += e.data + b"\0" * (count * MINI - len(e.data))
            start[i] = first
        else:
            big.append(i)

    sectors, fat = [], []

    def place(data):
        if not data:
            return END
        first = len(sectors)
        count = -(-len(data) // SECTOR)
        for k in range(count):
            sectors.append(data[k * SECTOR:(k + 1) * SECTOR].ljust(SECTOR, b"\0"))
            fat.append(first + k + 1 if k + 1 < count else END)
        return first

    for i in big:
        start[i] = place(entries[i][0].data)
    root_start = place(bytes(mini_stream))
    mini_fat_bytes = b"".join(struct.pack("<I", v) for v in mini_fat)
    mini_fat_start = place(mini_fat_bytes) if mini_fat else END

    def tree(ids):
        """A balanced tree of the sorted siblings: its root id."""
        if not ids:
            return NONE
        mid = len(ids) // 2
        node = ids[mid]
        siblings[node] = (tree(ids[:mid]), tree(ids[mid + 1:]))
        return node

    siblings = {}
    child = {}
    for i, (_, kind, kids) in enumerate(entries):
        if kind != 2:
            child[i] = tree(kids)
    directory = bytearray()
    for i, (e, kind, _) in enumerate(entries):
        name = e.name.encode("utf-16-le")
        left, right = siblings.get(i, (NONE, NONE))
        size = len(mini_stream) if kind == 5 else len(e.data) if kind == 2 else 0
        first = root_start if kind == 5 else start.get(i, 0) if kind == 2 else 0
        directory += struct.pack("<64sHBBIII16sIQQIQ", name + b"\0\0", len(name) + 2, kind, 1, left, right,
                                 child.get(i, NONE), b"\0" * 16, 0, 0, 0, first, size)
    while len(directory) % SECTOR:
        directory += struct.pack("<64sHBBIII16sIQQIQ", b"", 0, 0, 0, NONE, NONE, NONE, b"\0" * 16, 0, 0, 0, 0, 0)
    directory_start = place(bytes(directory))

    # The allocation table covers every sector, its own included.
    fat_count = 1
    while (len(sectors) + fat_count) * 4 > fat_count * SECTOR:
        fat_count += 1
    assert fat_count <= 109
    fat_first = len(sectors)
    fat += [FAT_SECTOR] * fat_count
    fat += [FREE] * (fat_count * SECTOR // 4 - len(fat))
    table = b"".join(struct.pack("<I", v) for v in fat)
    for k in range(fat_count):
        sectors.append(table[k * SECTOR:(k + 1) * SECTOR])
    difat = [fat_first + k for k in range(fat_count)] + [FREE] * (109 - fat_count)

    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, fat_count, directory_start, 0, CUTOFF, mini_fat_start,
                            -(-len(mini_fat_bytes) // SECTOR) if mini_fat else 0, END, 0)
              + b"".join(struct.pack("<I", v) for v in difat))
    assert len(header) == SECTOR
    return header + b"".join(sectors)


def _stream(tag, data):
    return Stream("__substg1.0_%08X" % tag, data)


def _text(tag, text):
    return _stream(tag, text.encode("utf-16-le"))


def _properties(header, fixed, streams):
    """A property stream: its header, an entry for each stream property
    (its size) and each fixed one (its value)."""
    data = bytearray(header)
    for s in streams:
        tag = int(s.name[-8:], 16)
        size = len(s.data) + (2 if tag & 0xFFFF == 0x001F else 0)
        data += struct.pack("<IIII", tag, 6, size, 0)
    for tag, value in fixed:
        data += struct.pack("<IIQ", tag, 6, value)
    return Stream("__properties_version1.0", bytes(data))


def filetime(year, month, day, hour, minute):
    """A moment in UTC as a FILETIME (100 ns since 1601)."""
    import datetime
    moment = datetime.datetime(year, month, day, hour, minute, tzinfo=datetime.timezone.utc)
    return int((moment - datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds()) * 10 ** 7


def rtf_only_message(subject, sender, to, sent, rtf_container):
    """A .msg file of class IPM.Note whose only body is its RTF
    (PR_RTF_COMPRESSED in the container given): no text, no HTML.
    sender and to are (name, address); sent a FILETIME."""
    streams = [_text(0x001A001F, "IPM.Note"), _text(0x0037001F, subject), _text(0x0E1D001F, subject),
               _text(0x0C1A001F, sender[0]), _text(0x0C1E001F, "SMTP"), _text(0x0C1F001F, sender[1]),
               _text(0x0042001F, sender[0]), _text(0x0064001F, "SMTP"), _text(0x0065001F, sender[1]),
               _text(0x0E04001F, to[0]), _stream(0x10090102, rtf_container)]
    fixed = [(0x00390040, sent), (0x0E060040, sent), (0x0E070003, 1), (0x3FDE0003, 1252)]
    recipient_streams = [_text(0x3001001F, to[0]), _text(0x3002001F, "SMTP"), _text(0x3003001F, to[1]),
                         _text(0x39FE001F, to[1])]
    recipient = Storage("__recip_version1.0_#00000000",
                        recipient_streams + [_properties(b"\0" * 8, [(0x0C150003, 1)], recipient_streams)])
    names = Storage("__nameid_version1.0", [_stream(0x00020102, b""), _stream(0x00030102, b""),
                                            _stream(0x00040102, b"")])
    # Reserved, next recipient and attachment ids, their counts, reserved.
    header = struct.pack("<QIIIIQ", 0, 1, 0, 1, 0, 0)
    return compound_file(streams + [_properties(header, fixed, streams), recipient, names])
