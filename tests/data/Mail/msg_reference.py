#!/usr/bin/env python3
"""Converts an Outlook .msg file with msgconvert into a private temporary
folder and prints, as JSON, what Python's email package reads from the
result: subject, From/To/Cc addresses, the plain body, and each attachment
with its name, content type, size and SHA-256 of its bytes (attached
messages are marked as such; msgconvert turns them into MIME messages)."""
import email, email.header, email.utils, hashlib, json, os, re, shutil, subprocess, sys, tempfile
from email import policy


def text(value):
    if value is None:
        return ""
    try:
        return str(email.header.make_header(email.header.decode_header(value)))
    except Exception:
        return str(value)


def addresses(msg, name):
    # msgconvert writes forms such as "a@b.c <a@b.c>" and "a@b.c <>", which the
    # strict address parser of newer Pythons refuses; read them plainly.
    out = []
    for value in msg.get_all(name, []):
        for piece in re.findall(r'(?:"[^"]*"|<[^>]*>|[^,])+', text(value)):
            m = re.search(r"<([^>]*)>\s*$", piece)
            display = piece[:m.start()].strip().strip('"') if m else ""
            addr = m.group(1).strip() if m else piece.strip()
            if not addr and "@" in display:
                addr, display = display, ""
            if display or addr:
                out.append([display, addr])
    return out


def main(path):
    folder = tempfile.mkdtemp()
    try:
        target = os.path.join(folder, "message.msg")
        shutil.copyfile(path, target)
        run = subprocess.run(["msgconvert", "--outfile", os.path.join(folder, "message.eml"), target],
                             capture_output=True, cwd=folder)
        if run.returncode != 0:
            print(json.dumps({"error": run.stderr.decode("utf-8", "replace")}))
            return
        with open(os.path.join(folder, "message.eml"), "rb") as f:
            msg = email.message_from_binary_file(f, policy=policy.compat32)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    body = None
    attaches = []

    def walk(part, top):
        nonlocal body
        ctype = part.get_content_type()
        if ctype == "message/rfc822" and not top:
            inner = part.get_payload()[0] if part.is_multipart() else None
            attaches.append({"name": text(part.get_filename() or ""), "type": ctype, "message": True,
                             "subject": text(inner.get("Subject")) if inner is not None else ""})
            return
        if part.is_multipart():
            for sub in part.get_payload():
                walk(sub, False)
            return
        disposition = part.get_content_disposition()
        name = part.get_filename()
        if disposition == "attachment" or name:
            data = part.get_payload(decode=True) or b""
            attaches.append({"name": text(name or ""), "type": ctype, "size": len(data),
                             "sha256": hashlib.sha256(data).hexdigest()})
            return
        if ctype == "text/plain" and body is None:
            data = part.get_payload(decode=True) or b""
            if b"\x00" in data:
                # msgconvert passes UTF-16 text stored in an 8-bit property through as it is.
                body = data[:len(data) - len(data) % 2].decode("utf-16-le", "replace")
            else:
                body = data.decode(part.get_content_charset() or "utf-8", "replace")

    walk(msg, True)
    print(json.dumps({
        "subject": text(msg.get("Subject")),
        "from": addresses(msg, "From"),
        "to": addresses(msg, "To"),
        "cc": addresses(msg, "Cc"),
        "body": body or "",
        "attaches": attaches,
    }, ensure_ascii=False))


main(sys.argv[1])
