#!/usr/bin/python3
"""Prints, as JSON, what fontTools reads of each font part of an XPS
document: its tables (each one read whole), the characters its cmap maps,
or the error reading it gave. Obfuscated parts (.odttf) are undone with the
GUID of their name first, as the XPS format says."""

import io
import json
import logging
import sys
import zipfile

from fontTools.ttLib import TTFont


def undo_obfuscation(name, data):
    digits = "".join(c for c in name.rsplit("/", 1)[-1].rsplit(".", 1)[0] if c in "0123456789abcdefABCDEF")
    key = bytes.fromhex(digits)
    data = bytearray(data)
    for i in range(min(32, len(data))):
        data[i] ^= key[15 - i % 16]
    return bytes(data)


logging.disable(logging.WARNING)  # remarks on timestamps and the like
parts = []
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in sorted(z.namelist()):
        if not name.lower().endswith((".odttf", ".ttf")):
            continue
        data = z.read(name)
        if name.lower().endswith(".odttf"):
            data = undo_obfuscation(name, data)
        part = {"part": "/" + name, "tables": [], "characters": "", "error": ""}
        try:
            font = TTFont(io.BytesIO(data))
            for tag in font.keys():
                if tag != "GlyphOrder":
                    font[tag]  # read the table whole
                    part["tables"].append(tag)
            if "cmap" in font:
                part["characters"] = "".join(chr(c) for c in sorted(font["cmap"].getBestCmap() or {}))
        except Exception as e:  # what fontTools can't read is the finding
            part["error"] = "%s: %s" % (type(e).__name__, e)
        parts.append(part)
json.dump(parts, sys.stdout, ensure_ascii=False)
