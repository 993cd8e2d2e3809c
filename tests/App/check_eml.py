#!/usr/bin/env python3
"""Checks a folder of converted .eml files against the manifest that
tools/make_olm.py wrote for the archive: every message is there once, with
its subject, From, To, Cc, Date, Message-ID and thread headers; its HTML as
the archive holds it, with a part for every picture it shows by "cid:"; a
text part that is text (the plain message itself, or the words of the HTML
without markup); every attachment's name and bytes, attached messages as
messages. Python's own mail parser reads the files, so this is an
independent reading of what the program wrote.

    check_eml.py OUTPUT_FOLDER MANIFEST.json
"""

import hashlib
import os
import re
import sys
from datetime import datetime
from email import message_from_binary_file, policy
from email.utils import getaddresses, parsedate_to_datetime

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manifest import check_text_body, expected_names, html_digest, marker_in, messages, summary, take  # noqa: E402

CID = re.compile(r"""src\s*=\s*["']?cid:([^"' >]+)""", re.I)


def people(header):
    return [[n, a] for n, a in getaddresses([str(header)])] if header is not None else []


def attachments(msg):
    """(name, digest) of every part that carries a file: pictures beside the
    HTML and files after the body; an attached message by its subject."""
    out = []
    for part in outer_parts(msg):
        if part.get_content_type() == "message/rfc822":
            inner = part.get_payload(0)
            out.append((part.get_filename(), "message:" + str(inner["subject"])))
        elif not part.is_multipart() and part.get_filename():
            out.append((part.get_filename(), hashlib.sha256(part.get_payload(decode=True) or b"").hexdigest()))
    return out


def outer_parts(msg):
    """The parts of the message itself, not of the messages attached to it."""
    stack = [msg]
    while stack:
        part = stack.pop()
        yield part
        if part.is_multipart() and part.get_content_type() != "message/rfc822":
            stack.extend(part.get_payload())


def check_message(path, msg, m, check):
    check("subject", str(msg["subject"]).strip(), m["subject"].strip())
    check("From", people(msg["from"]), [m["from"]])
    check("To", people(msg["to"]), m["to"])
    check("Cc", people(msg["cc"]), m["cc"])
    check("Date", parsedate_to_datetime(msg["date"]).replace(tzinfo=None), datetime.fromisoformat(m["date"]))
    check("Message-ID", str(msg["message-id"]), "<%s>" % m["message_id"])
    # A header can't keep blanks at the ends of its value.
    check("Thread-Topic", str(msg["thread-topic"]).strip(), m["thread_topic"].strip())
    check("Thread-Index", str(msg["thread-index"]), m["thread_index"])

    html = msg.get_body(("html",))
    plain = msg.get_body(("plain",))
    if m["kind"] == "html":
        html_text = html.get_content() if html else ""
        want = m["html_sha256"] if m.get("html_sha256") else html_digest(m["html"])
        check("HTML body", html_digest(html_text), want)
        ids = {str(p["content-id"]).strip("<>").casefold() for p in outer_parts(msg) if p["content-id"]}
        for cid in CID.findall(html_text):
            check("part of cid:" + cid, cid.casefold() in ids, True)
    else:
        check("HTML part of a plain message", html is None, True)
    check_text_body(check, plain.get_content() if plain else None, m)

    want = []
    for a, name in zip(m["attachments"], expected_names([a["name"] for a in m["attachments"]])):
        want.append((name, "message:" + a["inner"] if a.get("inner") else a["sha256"]))
    check("attachments", sorted(attachments(msg)), sorted(want))


def main(folder, manifest_path):
    manifest = messages(manifest_path)
    seen, errors = set(), []
    for root, _, files in os.walk(folder):
        for f in files:
            if not f.endswith(".eml"):
                continue
            path = os.path.join(root, f)
            msg = message_from_binary_file(open(path, "rb"), policy=policy.default)
            text = " ".join(p.get_content() for p in [msg.get_body(("html",)), msg.get_body(("plain",))] if p)
            key = marker_in(text)
            if key is None and "Calendar" in path:
                continue   # calendar items carry no marker
            if key not in manifest:
                errors.append("%s: no known message" % path)
                continue
            check_message(path, msg, manifest[key], take(path, manifest[key], seen, errors))
    return summary(manifest, seen, errors)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
