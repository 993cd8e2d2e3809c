#!/usr/bin/env python3
"""Lists every include that points up the layers of the program.

The layers, lowest first: Common, Platform, Converter, Report, ui, App.
A source or header of one layer may include files of its own layer and of
the layers below it, never of one above; App, the entry point and its
start-up registrations, is the one folder that sees every layer. tests/ and
tools/ are outside the rule.

Usage: scripts/check-layers.py [source root]
Prints each offender as "file:line: include" and exits 1 when there is one.
"""

import pathlib
import re
import sys

LAYERS = ["Common", "Platform", "Converter", "Report", "ui", "App"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
SOURCES = {".h", ".hpp", ".c", ".cc", ".cpp"}
# "#include "ui/Main/OLMMain.h"" or with angle brackets: the first folder
# of the path names the layer.
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^/<>"]+)/[^<>"]*[>"]')


def offenders(root):
    for layer in LAYERS:
        folder = root / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            with path.open(encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match and RANK.get(match.group(1), -1) > RANK[layer]:
                        yield f"{path.relative_to(root)}:{number}: {line.strip()}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = list(offenders(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) point up the layers ({' < '.join(LAYERS)}); see docs/architecture.md",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
