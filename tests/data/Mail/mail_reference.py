#!/usr/bin/env python3
"""Prints, as JSON, what Python's email package reads from a mail file:
subject, From/To/Cc addresses, the date as a UTC timestamp, and the
attachment parts (every leaf except the first plain and the first HTML
body) with their names and decoded sizes."""
import email, email.header, email.utils, json, sys
from email import policy


def text(value):
    if value is None:
        return ""
    try:
        return str(email.header.make_header(email.header.decode_header(value)))
    except Exception:
        return str(value)


def addresses(msg, name):
    out = []
    for display, addr in email.utils.getaddresses(msg.get_all(name, [])):
        if not display and not addr:
            continue
        out.append([text(display), addr])
    return out


def leaves(part):
    if part.get_content_maintype() == "multipart" and part.is_multipart():
        for sub in part.get_payload():
            yield from leaves(sub)
    else:
        yield part


def main(path):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=policy.compat32)
    date = None
    if msg.get("Date"):
        try:
            date = email.utils.parsedate_to_datetime(msg.get("Date")).timestamp()
        except Exception:
            date = None
    seen = set()
    attaches = []
    for part in leaves(msg):
        ctype = part.get_content_type()
        name = part.get_filename()
        name = text(name) if name else ""
        if name == "" and part.get_content_disposition() != "attachment" and ctype in ("text/plain", "text/html") \
                and ctype not in seen:
            seen.add(ctype)
            continue
        if ctype == "message/disposition-notification":
            continue
        payload = None if part.is_multipart() else part.get_payload(decode=True)
        attaches.append({"name": name.rstrip(), "type": ctype,
                         "size": len(payload) if payload is not None else -1})
    print(json.dumps({
        "subject": text(msg.get("Subject")),
        "from": addresses(msg, "From"),
        "to": addresses(msg, "To"),
        "cc": addresses(msg, "Cc"),
        "date": date,
        "attaches": attaches,
    }))


main(sys.argv[1])
