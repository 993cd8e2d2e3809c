#!/usr/bin/env python3
"""Checks what readpst exported from a PST file that Wendlore wrote against
the manifest of the archive (tools/make_olm.py): every message is there
COPIES times, in the PST folder its archive folder maps to, with its subject,
From, To, Cc, Date, bodies and every attachment's name and bytes. readpst
lists a message's attachments last first, so they are compared as a set of
(name, bytes) pairs.

    check_pst.py EXPORT_FOLDER MANIFEST.json [COPIES]
"""

import email
import hashlib
import json
import os
import re
import sys
from collections import Counter
from datetime import datetime
from email import policy
from email.utils import parsedate_to_datetime

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_eml import people  # noqa: E402
from manifest import check_text_body, expected_names, html_digest, load, marker_in, messages  # noqa: E402

# Archive folder -> PST folder: the archive's standard folders are the PST's
# default folders; the others go below the inbox.
STANDARD = {"inbox": "Inbox", "sent items": "Sent Items", "drafts": "Drafts",
            "deleted items": "Deleted Items", "outbox": "Outbox"}


def pst_folder(folder):
    # An account's folders: the folder below its message tree.
    folder = folder.rpartition("com.microsoft.__Messages/")[2]
    top, _, rest = folder.partition("/")
    if top.casefold() in STANDARD:
        return "/".join(p for p in [STANDARD[top.casefold()], rest] if p)
    return "Inbox/" + folder


def attachment_names(path):
    """The names readpst gives in quotes: its RFC 2231 form leaves "(" and
    ")" unencoded, which mail parsers read as a comment."""
    raw = open(path, "rb").read()
    blocks = re.findall(rb"Content-Disposition: attachment;[^\n]*\n(?:[ \t][^\n]*\n)*", raw, re.I)
    return [re.search(rb'filename="([^"]*)"', b).group(1).decode("utf-8") for b in blocks]


def attached_subjects(path):
    """The subjects of the messages attached to a message: readpst starts
    each with an mbox "From " line that mail parsers take for no header."""
    raw = open(path, "rb").read().decode("utf-8", "replace")
    return [m.group(1).strip() for m in
            re.finditer(r"Content-Type: message/rfc822\r?\n(?:.*\r?\n)*?Subject: ([^\r\n]*)", raw)]


def main(export, manifest_path, copies=1):
    manifest = messages(manifest_path)
    appointments = {a["subject"] for a in load(manifest_path)["appointments"]}
    seen, errors = Counter(), []
    stores = [d for d in os.listdir(export) if os.path.isdir(os.path.join(export, d))]
    if len(stores) != 1:
        errors.append("expected one store folder, found %r" % stores)
    for root, _, files in os.walk(export):
        for f in files:
            if not f.endswith(".eml"):
                continue
            path = os.path.join(root, f)
            msg = email.message_from_binary_file(open(path, "rb"), policy=policy.default)
            html = msg.get_body(("html",))
            plain = msg.get_body(("plain",))
            html_text = html.get_content() if html else ""
            key = marker_in(html_text or (plain.get_content() if plain else ""))
            if key is None and str(msg["subject"]) in appointments:
                continue   # calendar items carry no marker
            if key not in manifest:
                errors.append("%s: no known message" % path)
                continue
            m = manifest[key]
            seen[key] += 1

            def check(what, got, want):
                if got != want:
                    errors.append("%s: %s is %r, expected %r" % (path, what, got, want))

            folder = os.path.relpath(root, os.path.join(export, stores[0])).replace(os.sep, "/")
            check("folder", folder, pst_folder(m["folder"]))
            check("subject", str(msg["subject"]).strip(), m["subject"].strip())
            check("From", people(msg["from"]), [m["from"]])
            check("To", people(msg["to"]), m["to"])
            check("Cc", people(msg["cc"]), m["cc"])
            check("Date", parsedate_to_datetime(msg["date"]).replace(tzinfo=None), datetime.fromisoformat(m["date"]))
            check("Message-ID", str(msg["message-id"]).strip(), "<%s>" % m["message_id"])
            if m["kind"] == "html":
                want = m["html_sha256"] if m.get("html_sha256") else html_digest(m["html"])
                check("HTML body", html_digest(html_text), want)
            check_text_body(check, plain.get_content() if plain else None, m)
            # Attached messages are exported as messages of their own.
            got = sorted(zip(attachment_names(path),
                             [hashlib.sha256(a.get_payload(decode=True) or b"").hexdigest()
                              for a in msg.iter_attachments() if a.get_content_type() != "message/rfc822"]))
            names = expected_names([a["name"] for a in m["attachments"]])
            want = sorted((n, a["sha256"]) for n, a in zip(names, m["attachments"]) if not a.get("inner"))
            check("attachments", got, want)
            inner = sorted(attached_subjects(path))
            check("attached messages", inner, sorted(a["inner"] for a in m["attachments"] if a.get("inner")))
    missing = sorted(k for k in manifest if seen[k] != copies)
    if missing:
        errors.append("%d messages not there %d times, e.g. %s" % (len(missing), copies, missing[:5]))
    for e in errors[:50]:
        print(e)
    print("%d messages checked, %d problems" % (sum(seen.values()), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1))
