#!/usr/bin/env python3
"""Checks a folder of converted .eml files against the manifest that
tools/make_olm.py wrote for the archive: every message is there once, and
its subject, From, To, Cc, Date, bodies and every attachment's name and
bytes are those of the archive. Python's own mail parser reads the files,
so this is an independent reading of what the program wrote.

    check_eml.py OUTPUT_FOLDER MANIFEST.json
"""

import email
import hashlib
import json
import os
import re
import sys
from email import policy
from email.utils import getaddresses, parsedate_to_datetime
from datetime import datetime


def expected_names(names):
    """Attachment names as they stand in a message: a repeated name (letter
    case ignored) gets " (n)" before its extension."""
    taken, out = set(), []
    for name in names:
        if name.casefold() in taken:
            stem, dot, ext = name.rpartition(".")
            stem, ext = (stem, "." + ext) if dot else (name, "")
            n = 1
            while (stem + " (%d)" % n + ext).casefold() in taken:
                n += 1
            name = stem + " (%d)" % n + ext
        taken.add(name.casefold())
        out.append(name)
    return out


def people(header):
    return [[n, a] for n, a in getaddresses([str(header)])] if header is not None else []


def main(folder, manifest_path):
    manifest = {m["marker"]: m for m in json.load(open(manifest_path, encoding="utf-8"))}
    seen, errors = set(), []
    for root, _, files in os.walk(folder):
        for f in files:
            if not f.endswith(".eml"):
                continue
            path = os.path.join(root, f)
            msg = email.message_from_binary_file(open(path, "rb"), policy=policy.default)
            html = msg.get_body(("html",))
            html_text = html.get_content() if html else ""
            marker = re.search(r"<!-- (m\d+) -->", html_text)
            if not marker or marker.group(1) not in manifest:
                errors.append("%s: no known message" % path)
                continue
            m = manifest[marker.group(1)]
            check = take(path, m, seen, errors)

            # A header can't keep blanks at the ends of its value.
            check("subject", str(msg["subject"]).strip(), m["subject"].strip())
            check("From", people(msg["from"]), [m["from"]])
            check("To", people(msg["to"]), m["to"])
            check("Cc", people(msg["cc"]), m["cc"])
            got_date = parsedate_to_datetime(msg["date"]).replace(tzinfo=None)
            check("Date", got_date, datetime.fromisoformat(m["date"]))
            check("HTML body", html_text, m["html"])
            plain = msg.get_body(("plain",))
            if m["text"]:
                # XML readers take CR LF in element text as LF.
                check("text body", plain.get_content().replace("\r\n", "\n") if plain else None,
                      m["text"].replace("\r\n", "\n"))
            atts = list(msg.iter_attachments())
            check("attachment names", [a.get_filename() for a in atts],
                  expected_names([a["name"] for a in m["attachments"]]))
            for a, want in zip(atts, m["attachments"]):
                data = a.get_payload(decode=True) or b""
                check("bytes of " + str(a.get_filename()), hashlib.sha256(data).hexdigest(), want["sha256"])
    return summary(manifest, seen, errors)


def take(path, m, seen, errors):
    """Counts message m as written (once) by the file at path; the comparison
    that notes a problem of that file."""
    if m["marker"] in seen:
        errors.append("%s: message %s written twice" % (path, m["marker"]))
    seen.add(m["marker"])

    def check(what, got, want):
        if got != want:
            errors.append("%s: %s is %r, expected %r" % (path, what, got, want))
    return check


def summary(manifest, seen, errors):
    """Prints the problems, counting messages never written among them; the exit code."""
    missing = sorted(set(manifest) - seen)
    if missing:
        errors.append("%d messages not written, e.g. %s" % (len(missing), missing[:5]))
    for e in errors[:50]:
        print(e)
    print("%d messages checked, %d problems" % (len(seen), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
