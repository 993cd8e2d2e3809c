#!/usr/bin/env python3
"""Checks a folder of converted .html or .txt files against the manifest that
tools/make_olm.py wrote for the archive: every message is there once, with
its sender, recipients, date, subject, body text (no markup in a text file)
and attachment names; every picture an HTML document shows is a file beside
it; with --saved, every attachment row of an HTML document links a saved
file with the attachment's bytes. Python's own HTML parser reads the
documents.

    check_html_txt.py html|txt OUTPUT_FOLDER MANIFEST.json [--saved]
"""

import hashlib
import html
import os
import re
import sys
from datetime import datetime, timezone
from html.parser import HTMLParser
from urllib.parse import unquote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manifest import check_text_body, expected_names, messages, squeeze, summary, take  # noqa: E402


def caption(person):
    name, address = person
    return "%s <%s>" % (name, address) if name else address


def date_text(iso):
    """The program's default date and time: M/d/yyyy h:mm:ss AM, the time
    left out at midnight. The manifest's times are UTC; a document shows
    them in the zone of the run (TZ), which is this process's zone too."""
    d = datetime.fromisoformat(iso)
    if d.tzinfo is None:
        d = d.replace(tzinfo=timezone.utc)
    d = d.astimezone()
    text = "%d/%d/%d" % (d.month, d.day, d.year)
    if d.hour or d.minute or d.second:
        text += " %d:%02d:%02d %s" % ((d.hour + 11) % 12 + 1, d.minute, d.second, "AM" if d.hour < 12 else "PM")
    return text


def size_text(n):
    return "{:,}".format(n) if n < 1048576 else "%.2f MB" % (n / 1048576)


class HeaderTable(HTMLParser):
    """The rows of the header table: per row its cells' text and link."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.cell, self.inside = [], None, None, False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table" and a.get("id") == "header_table":
            self.inside = True
        elif self.inside and tag == "tr":
            self.row = []
        elif self.inside and tag == "td" and self.row is not None:
            self.cell = {"text": "", "href": None}
            self.row.append(self.cell)
        elif self.inside and tag == "a" and self.cell is not None:
            self.cell["href"] = a.get("href")

    def handle_startendtag(self, tag, attrs):
        if self.inside and tag == "td" and self.row is not None:
            self.row.append({"text": "", "href": None})
            self.cell = None

    def handle_endtag(self, tag):
        if tag == "table":
            self.inside = False
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row, self.cell = None, None
        elif tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data

    def fields(self):
        """Caption -> the cells that follow it, continuation rows included."""
        out, last = {}, None
        for row in self.rows:
            if len(row) < 2:
                continue
            name = row[0]["text"].strip().rstrip(":") or last
            out.setdefault(name, []).append(row[1])
            last = name
        return out


class Pictures(HTMLParser):
    """The src of every picture of a document."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.sources = []

    def handle_starttag(self, tag, attrs):
        if tag in ("img", "v:imagedata"):
            self.sources.append(dict(attrs).get("src") or "")


def check_html(path, text, m, saved, check):
    table = HeaderTable()
    table.feed(text)
    f = table.fields()
    check("From", [c["text"] for c in f.get("From", [])], [caption(m["from"])])
    check("To", [c["text"] for c in f.get("To", [])], [caption(p) for p in m["to"]])
    check("Date", [c["text"] for c in f.get("Date", [])], [date_text(m["date"])])
    check("Subject", [c["text"] for c in f.get("Subject", [])], [m["subject"]])
    body = text[text.find("<div id=msg_body>"):]
    words = squeeze(html_to_text(body))
    for fragment in m["fragments"]:
        if squeeze(fragment) not in words:
            check("body holds", None, fragment)
    # Pictures the message shows by "cid:" are files beside the document.
    pictures = Pictures()
    pictures.feed(body)
    for src in pictures.sources:
        if src.startswith("data:"):
            continue
        target = os.path.join(os.path.dirname(path), unquote(src))
        check("picture " + src, os.path.isfile(target), True)
    shown = sum(1 for a in m["attachments"] if a.get("cid"))
    check("pictures shown", len([s for s in pictures.sources if not s.startswith("data:")]) >= shown, True)
    rows = f.get("Attachments", [])
    listed = [a for a in m["attachments"] if not a.get("cid")]
    check("attachment rows", [c["text"] for c in rows], expected_names([a["name"] for a in listed]))
    if saved:
        for row, want in zip(rows, listed):
            target = os.path.join(os.path.dirname(path), unquote(row["href"] or ""))
            got = hashlib.sha256(open(target, "rb").read()).hexdigest() if os.path.isfile(target) else None
            if not want.get("inner"):
                check("bytes behind " + str(row["href"]), got, want["sha256"])


def html_to_text(body):
    body = re.sub(r"(?is)<style.*?</style>|<!--.*?-->|<!\[(if[^\]]*|endif)\]>", "", body)
    return html.unescape(re.sub(r"<[^>]*>", " ", body))


def check_txt(path, text, m, check):
    lines = text.split("\r\n")
    dash = next((i for i, l in enumerate(lines) if l and set(l) == {"-"}), None)
    if dash is None:
        check("separator line", None, "dashes")
        return
    head, body = lines[:dash], "\r\n".join(lines[dash + 1:])
    want = ["   From: " + caption(m["from"])]
    want += [("     To: " if i == 0 else " " * 10) + caption(p) for i, p in enumerate(m["to"])]
    want += ["   Date: " + date_text(m["date"]), "Subject: " + m["subject"]]
    for i, a in enumerate(m["attachments"]):
        want.append(("Attachments: " if i == 0 else " " * 9) + a["name"]
                    + (" (%s)" % size_text(a["size"]) if a["size"] else ""))
    check("header lines", head, want)
    check("separator length", len(lines[dash]), max(len(l) for l in head))
    check_text_body(check, body, m)


def main(kind, folder, manifest_path, saved=False):
    manifest = messages(manifest_path)
    seen, errors = set(), []
    for root, _, files in os.walk(folder):
        for f in files:
            if not f.endswith("." + kind):
                continue
            path = os.path.join(root, f)
            raw = open(path, "rb").read()
            text = raw.decode("utf-8-sig")
            marker = re.search(r"Message (m\d+) ", text)
            if not marker or marker.group(1) not in manifest:
                # Attachments saved beside the documents, contacts and
                # appointments are no messages of the manifest.
                continue
            if kind == "txt" and (not raw.startswith(b"\xef\xbb\xbf") or raw.count(b"\xef\xbb\xbf") != 1):
                errors.append("%s: not one byte-order mark at the start" % path)
            m = manifest[marker.group(1)]
            check = take(path, m, seen, errors)

            if kind == "html":
                check_html(path, text, m, saved, check)
            else:
                check_txt(path, text, m, check)
    return summary(manifest, seen, errors)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in ("html", "txt"):
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], len(sys.argv) == 5 and sys.argv[4] == "--saved"))
