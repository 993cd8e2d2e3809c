#!/usr/bin/env python3
"""Checks the senders and recipients of an archive made by
`make_olm.py recipients` after conversion, against its manifest.

    check_recipients.py eml FOLDER MANIFEST.json
        every .eml file read by Python's mail parser (default policy): no
        defect in the message or in any header of any of its parts (an
        attached message is the sender's, carried byte for byte as the
        archive holds it, and not checked so); From, To, Cc and Bcc give
        back each name and address in order (line breaks in names as
        blanks), a domain in other than ASCII in its IDNA form, an address a
        header can't hold as the name of an empty group ("Name <address>");
        the subject as the archive holds it, also when it looks like an
        encoded word; no line longer than 998 octets, no encoded word longer
        than 75 characters.
    check_recipients.py pst FOLDER MANIFEST.json
        the export of the PST file by pffexport (-t FOLDER): the sender and
        the recipient table (display name, address, type, in order) of each
        message and of the message attached to one, names (line breaks
        too) and addresses as the archive holds them.
"""

import json
import os
import re
import sys
from email import message_from_bytes, policy


ENCODED_WORD = re.compile(rb"=\?[^?\s]+\?[bBqQ]\?[^?\s]*\?=")


def header_form(name, addr):
    """What a header must give back for an archive's (name, address)."""
    name = re.sub(r"\r\n|\r|\n", " ", name)
    local, at, domain = addr.rpartition("@")
    if at and local and domain and local.isascii() and not any(ord(c) < 32 for c in local):
        if not domain.isascii():
            domain = domain.encode("idna").decode("ascii")
        return ["mailbox", name, local + "@" + domain]
    shown = name if not addr else addr if not name else "%s <%s>" % (name, addr)
    return ["group", shown]


def address_of(a):
    """A parsed mailbox's address, local part and domain as read."""
    return a.username + "@" + a.domain if a.domain else a.username


def read_header(header):
    out = []
    for g in header.groups if header is not None else []:
        if g.display_name is None:
            out += [["mailbox", a.display_name, address_of(a)] for a in g.addresses]
        elif not g.addresses:
            out.append(["group", g.display_name])
        else:
            out.append(["group+", g.display_name, [address_of(a) for a in g.addresses]])
    return out


def own_parts(msg):
    """The message's parts, those of the messages attached to it left out."""
    yield msg
    if msg.get_content_type() == "message/rfc822":
        return
    if msg.is_multipart():
        for part in msg.get_payload():
            yield from own_parts(part)


def defects(msg, path):
    found = []
    for part in own_parts(msg):
        found += ["%s: %r" % (path, d) for d in part.defects]
        for name in part.keys():
            try:
                value = part[name]
            except ValueError as e:  # a header the parser refuses outright
                found.append("%s: %s: %s" % (path, name, e))
                continue
            found += ["%s: %s: %r" % (path, name, d) for d in getattr(value, "defects", ())]
    return found


def check_lines(where, raw):
    errors = ["%s: a line of %d octets" % (where, len(line)) for line in raw.split(b"\r\n") if len(line) > 998]
    return errors + ["%s: an encoded word of %d characters" % (where, len(w))
                     for w in ENCODED_WORD.findall(raw) if len(w) > 75]


def check_addresses(where, msg, m):
    errors = []
    for field, key in (("From", "from"), ("To", "to"), ("Cc", "cc"), ("Bcc", "bcc"), ("Reply-To", "reply_to")):
        pairs = [m[key]] if key == "from" else m.get(key, [])
        try:
            header = msg[field]
        except ValueError:  # told with the defects
            header = None
        want, got = [header_form(*p) for p in pairs], read_header(header)
        if got != want:
            errors.append("%s: %s\n  got  %r\n  want %r" % (where, field, got, want))
    return errors


def check_eml(folder, manifest):
    errors, seen = [], set()
    for f in sorted(os.listdir(folder)):
        if not f.endswith(".eml"):
            continue
        path = os.path.join(folder, f)
        raw = open(path, "rb").read()
        msg = message_from_bytes(raw, policy=policy.default)
        errors += defects(msg, f) + check_lines(f, raw)
        m = manifest.get(str(msg["subject"]))
        if m is None or m.get("attached"):
            errors.append("%s: no message of that subject" % f)
            continue
        seen.add(m["subject"])
        errors += check_addresses(f, msg, m)
        inner = [p.get_payload(0) for p in msg.walk() if p.get_content_type() == "message/rfc822"]
        if len(inner) != (1 if "inner" in m else 0):
            errors.append("%s: %d attached messages" % (f, len(inner)))
        elif inner:
            seen.add(m["inner"])
            if manifest[m["inner"]]["stored"].encode("utf-8") not in raw:
                errors.append("%s: the attached message is not as the archive holds it" % f)
    return errors, seen


def fields(text, name):
    """The values of a field of pffexport's text; a value holding line breaks
    goes on over the lines up to the next field."""
    values, lines = [], text.split("\n")
    for i, line in enumerate(lines):
        m = re.match(r"%s:\t+(.*)$" % re.escape(name), line, re.S)
        if not m:
            continue
        value = m.group(1)
        for more in lines[i + 1:]:
            if not more or re.match(r"[^\t\r]+:\t", more):
                break
            value += "\n" + more
        values.append(value.strip())
    return values


def check_pst(folder, manifest):
    errors, seen = [], set()
    types = {"to": "To", "cc": "CC", "bcc": "BCC"}
    for root, _, files in os.walk(folder):
        if "OutlookHeaders.txt" not in files:
            continue
        head = open(os.path.join(root, "OutlookHeaders.txt"), encoding="utf-8", newline="").read()
        subject = (fields(head, "Subject") or [""])[0]
        m = manifest.get(subject)
        if m is None:
            continue
        seen.add(subject)
        sender = [fields(head, "Sender name"), fields(head, "Sender email address")]
        want_sender = [[m["from"][0] or m["from"][1]], [m["from"][1]]]
        if sender != want_sender:
            errors.append("%s: sender %r, want %r" % (subject, sender, want_sender))
        table = os.path.join(root, "Recipients.txt")
        text = open(table, encoding="utf-8", newline="").read() if os.path.exists(table) else ""
        got = list(zip(fields(text, "Display name"), fields(text, "Email address"), fields(text, "Recipient type")))
        want = [(n or a, a, types[k]) for k in ("to", "cc", "bcc") for n, a in m[k]]
        if got != want:
            errors.append("%s: recipients\n  got  %r\n  want %r" % (subject, got, want))
    return errors, seen


def main(mode, folder, manifest_path):
    manifest = {m["subject"]: m for m in json.load(open(manifest_path, encoding="utf-8"))}
    errors, seen = (check_eml if mode == "eml" else check_pst)(folder, manifest)
    errors += ["%s: not found" % s for s in sorted(set(manifest) - seen)]
    for e in errors:
        print(e if len(e) < 2000 else e[:2000] + " ...")
    print("%s: %d messages checked, %d problems" % (mode, len(seen), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
