#!/usr/bin/env python3
"""Reads a mail report back and compares it with the manifest of the
generated archive it was made from.

    check_report.py FORMAT REPORT MANIFEST COLUMN...

FORMAT is txt, xlsx, csv, pdf or html; each COLUMN is a mail column name,
optionally followed by "=" and the caption the report gives it. Every
message must come out as one row holding exactly the expected values:
XLSX cells typed (dates and numbers as numbers, dates with a date format),
CSV and text read with the csv module, HTML with html.parser, PDF through
pdftotext. Exits 1 with the differences."""

import csv
import datetime
import html.parser
import io
import json
import os
import re
import subprocess
import unicodedata
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "App"))
from manifest import check_text_body, marker_in, messages  # noqa: E402

EPOCH = datetime.datetime(1899, 12, 30)
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def caption(person):
    name, mail = person
    if not mail:
        return name
    if not name:
        return mail
    return "%s <%s>" % (name, mail)


def body_token(marker):
    return "<text of %s>" % marker


def read_body(text, manifest):
    """A Body cell as the token of its message when it holds that message's
    text (the plain text itself, or the words of its HTML and no markup)."""
    key = marker_in(text)
    if key not in manifest:
        return text
    problems = []
    check_text_body(lambda what, got, want: problems.append(what) if got != want else None, text, manifest[key])
    return text if problems else body_token(key)


def local_time(text):
    """An archive time (UTC) as the local time of this computer (the zone of
    TZ), as the report shows it."""
    moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S").replace(tzinfo=datetime.timezone.utc)
    return moment.astimezone().replace(tzinfo=None)


def values(msg):
    """The report's values of a message, by column: texts, local datetimes, numbers."""
    date = local_time(msg["date"])
    return {
        "Sender": caption(msg["from"]),
        "Subject": msg["subject"],
        "To": ",".join(caption(p) for p in msg["to"]),
        "CC": ",".join(caption(p) for p in msg["cc"]),
        "BCC": "",
        "ClientSubmit": date,
        # The archive's received time; the generator writes the sent time.
        "Delivery": date,
        "Creation": None,
        "Modification": None,
        "Attaches": ",".join(a["name"] for a in msg["attachments"]),
        "Priority": 0,
        "Body": body_token(msg["marker"]),
    }


def sheet_date(d):
    """The workbook's date format m/d/yy h:mm as a spreadsheet shows it in the
    text and HTML sheets: the locale's short date and short time (M/d/yyyy
    h:mm AP)."""
    return "%d/%d/%d %d:%02d %s" % (d.month, d.day, d.year, (d.hour % 12) or 12, d.minute, "AM" if d.hour < 12 else "PM")


def locale_date(d, always_time):
    """The locale's short date and long time (M/d/yyyy h:mm:ss AP); without
    always_time the time of midnight is left out."""
    text = "%d/%d/%d" % (d.month, d.day, d.year)
    if always_time or d.time() != datetime.time(0):
        text += " %d:%02d:%02d %s" % ((d.hour % 12) or 12, d.minute, d.second, "AM" if d.hour < 12 else "PM")
    return text


def render(value, fmt):
    if value is None:
        return ""
    if isinstance(value, datetime.datetime):
        return {"csv": lambda v: locale_date(v, True), "pdf": lambda v: locale_date(v, False)}.get(fmt, sheet_date)(value)
    return str(value)


def compare(expected, actual, what):
    """Rows as tuples, in any order."""
    problems = []
    if len(actual) != len(expected):
        problems.append("%s: %d rows, expected %d" % (what, len(actual), len(expected)))
    missing = sorted(set(expected) - set(actual))
    extra = sorted(set(actual) - set(expected))
    for row in missing[:5]:
        problems.append("%s: missing row %r" % (what, row))
    for row in extra[:5]:
        problems.append("%s: unexpected row %r" % (what, row))
    if not problems and sorted(expected) != sorted(actual):
        problems.append("%s: rows repeated differently" % what)
    return problems


def table_check(rows, expected, names, captions, fmt, lead, bodies):
    """Header and rows of a sheet-like table whose first column is the name
    column (lead: the text of its data cells)."""
    problems = []
    if rows[0] != [""] + captions:
        problems.append("header %r, expected %r" % (rows[0], [""] + captions))
    for r in rows[1:]:
        if r[0] != lead:
            problems.append("name column %r, expected %r" % (r[0], lead))
            break
    def norm(text):
        return text.replace("\r\n", "\n") if fmt == "html" else text
    want = [tuple(norm(render(v[n], fmt)) for n in names) for v in expected]
    have = [tuple(norm(c) for c in (r[1:] + [""] * len(names))[:len(names)]) for r in rows[1:]]
    return problems + compare(want, bodies(have), fmt)


class Tables(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def unescape(text):
    """A cell's text as Excel reads it: "_xHHHH_" is the character HHHH."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def xlsx_cells(path):
    """Every row of the sheet as a list of [value, type, number format]:
    texts for strings, number texts for numbers, "" for blank cells."""
    z = zipfile.ZipFile(path)
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
            shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
    styles = ET.fromstring(z.read("xl/styles.xml"))
    fmts = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.iter("{%s}numFmt" % NS["m"])}
    xfs = [int(x.get("numFmtId", "0")) for x in styles.find("m:cellXfs", NS)]
    rows = []
    for row in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter("{%s}row" % NS["m"]):
        line = []
        for c in row.findall("m:c", NS):
            col = 0
            for ch in re.match(r"[A-Z]+", c.get("r")).group(0):
                col = col * 26 + ord(ch) - 64
            while len(line) < col - 1:
                line.append(["", "blank", ""])
            kind = c.get("t", "n")
            if kind == "inlineStr":
                value = unescape("".join(t.text or "" for t in c.iter("{%s}t" % NS["m"])))
            elif kind == "s":
                value = unescape(shared[int(c.find("m:v", NS).text)])
            elif c.find("m:v", NS) is None:
                value, kind = "", "blank"
            else:
                value = c.find("m:v", NS).text
            line.append([value, kind, fmts.get(xfs[int(c.get("s", "0"))], "")])
        rows.append(line)
    return rows


def xlsx_rows(path, names):
    """The sheet's rows with dates as datetimes and numbers as numbers, and
    the problems with cell types."""
    problems, out = [], []
    for r, row in enumerate(xlsx_cells(path)):
        line = []
        for i, (value, kind, code) in enumerate(row):
            name = names[i - 1] if 0 < i <= len(names) else None
            if r > 0 and kind == "n":
                if name in ("ClientSubmit", "Delivery", "Creation", "Modification"):
                    if "yy" not in code:
                        problems.append("date cell without a date format: %r" % code)
                    value = EPOCH + datetime.timedelta(days=float(value))
                    value = value.replace(microsecond=0) + datetime.timedelta(seconds=round(value.microsecond / 1e6))
                elif name == "Priority":
                    value = int(float(value))
                else:
                    problems.append("column %s holds a number" % name)
            elif r > 0 and name in ("ClientSubmit", "Priority") and kind != "blank":
                problems.append("column %s holds %s %r" % (name, kind, value))
            line.append(value)
        out.append(line)
    return out, problems


def dump(fmt, report):
    """Prints the rows of a report as JSON: CSV and text as texts; XLSX as
    [value, type, number format] per cell, and the column and row of each
    picture's anchor."""
    if fmt == "xlsx":
        z = zipfile.ZipFile(report)
        anchors = []
        for name in z.namelist():
            if name.startswith("xl/drawings/drawing") and name.endswith(".xml"):
                for f in ET.fromstring(z.read(name)).iter(
                        "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}from"):
                    anchors.append([int(f[0].text), int(f[2].text)])
        print(json.dumps({"cells": xlsx_cells(report), "pictures": sorted(anchors)}, ensure_ascii=False))
    else:
        with open(report, encoding="utf-8", newline="") as f:
            print(json.dumps(list(csv.reader(f, delimiter="," if fmt == "csv" else "\t")), ensure_ascii=False))
    return 0


def main(argv):
    if argv[1] == "dump":
        return dump(argv[2], argv[3])
    fmt, report, manifest = argv[1], argv[2], argv[3]
    names = [c.split("=", 1)[0] for c in argv[4:]]
    captions = [c.split("=", 1)[1] if "=" in c else c for c in argv[4:]]
    by_marker = messages(manifest)
    expected = [values(m) for m in by_marker.values()]
    body = names.index("Body") if "Body" in names else None

    def bodies(rows):
        """Rows with their Body cell read as the token of its message."""
        if body is None:
            return rows
        return [tuple(read_body(c, by_marker) if i == body else c for i, c in enumerate(r)) for r in rows]
    problems = []
    if fmt in ("csv", "txt"):
        with open(report, encoding="utf-8", newline="") as f:
            raw = f.read()
        if raw.startswith("\ufeff"):
            problems.append("byte-order mark")
        rows = list(csv.reader(io.StringIO(raw, newline=""), delimiter="," if fmt == "csv" else "\t"))
        if fmt == "csv":
            if rows[0] != captions:
                problems.append("header %r, expected %r" % (rows[0], captions))
            want = [tuple(render(v[n], fmt) for n in names) for v in expected]
            problems += compare(want, bodies([tuple(r) for r in rows[1:]]), fmt)
        else:
            problems += table_check(rows, expected, names, captions, fmt, "    ", bodies)
    elif fmt == "html":
        p = Tables()
        with open(report, encoding="utf-8") as f:
            p.feed(f.read())
        problems += table_check(p.rows, expected, names, captions, fmt, "    ", bodies)
    elif fmt == "xlsx":
        rows, problems = xlsx_rows(report, names)
        want = [tuple(v[n] if v[n] is not None else "" for n in names) for v in expected]
        have = [tuple((r[1:] + [""] * len(names))[:len(names)]) for r in rows[1:]]
        if rows[0] != [""] + captions:
            problems.append("header %r, expected %r" % (rows[0], [""] + captions))
        if any(r[0] != "    " for r in rows[1:]):
            problems.append("name column is not four blanks")
        problems += compare(want, bodies(have), fmt)
    elif fmt == "pdf":
        text = subprocess.run(["pdftotext", "-raw", report, "-"], capture_output=True, check=True,
                              text=True).stdout
        flat = re.sub(r"\s+", "", text)
        # Colour emoji are drawn as pictures: they show, but are no text.
        emoji = re.compile("[\U0001F000-\U0001FAFF]")
        if any(emoji.search(str(v[n])) for v in expected for n in names):
            images = subprocess.run(["pdfimages", "-list", report], capture_output=True, check=True, text=True).stdout
            if len(images.splitlines()) <= 2:
                problems.append("no pictures of the emoji")
        for c in captions:
            if re.sub(r"\s+", "", c) not in flat:
                problems.append("caption %r missing" % c)
        # A long body runs over pages: its words are looked for on their own.
        # Right-to-left words come out of the PDF in the order they are drawn,
        # in presentation forms: each word is looked for either way round.
        shaped = unicodedata.normalize("NFKC", re.sub("[\u200e\u200f\u202a-\u202e\u2066-\u2069]", "", flat))
        for m in by_marker.values() if body is not None else []:
            for fragment in m["fragments"]:
                words = [unicodedata.normalize("NFKC", w.strip(".,;:!?\u060c")) for w in fragment.split()]
                if not all(w in shaped or w[::-1] in shaped for w in words):
                    problems.append("body words missing: %r" % fragment[:80])
        rtl = re.compile("[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]+")
        for v in expected:
            line = emoji.sub("", "".join(render(v[n], fmt) for n in names if n != "Body"))
            if rtl.search(line):
                # Drawn right to left: the rest of the row and each such word on its own.
                # Brackets and commas beside such words may be mirrored or moved.
                pieces = [p for n in names if n != "Body" for p in re.split(
                    r"[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]+|[<>(),\s]+", emoji.sub("", render(v[n], fmt)))
                    if len(p) > 1] + rtl.findall(line)
                lost = [p for p in pieces if p and unicodedata.normalize("NFKC", p) not in shaped]
                if lost:
                    problems.append("row pieces missing: %r" % lost[:3])
                continue
            row = re.sub(r"\s+", "", line)
            if flat.count(row) != 1:
                problems.append("row found %d times: %r" % (flat.count(row), row[:200]))
                if len(problems) > 10:
                    break
    else:
        problems.append("unknown format " + fmt)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
