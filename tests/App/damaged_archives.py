#!/usr/bin/env python3
"""Damages generated archives of the real shape the way copies of real
exports get damaged, converts each copy to EML and to PDF as a script
would, and reads what came out:

    attachment  a byte in the middle of a picture attachment's data
    picture     the same, of a picture the body shows by cid: that the
                archive labels application/octet-stream
    cut50       the file cut at half its length
    cut97       the file cut at 97% of its length
    entry       a byte of a message's name in the central directory
    folder      a byte of a mail folder's name in the central directory
    offset      a message's local header offset in the central directory,
                7 bytes too far

The copy with the damaged attachment also goes to every other output type
(TXT, HTML, which saves the picture beside the document, TIFF, JPEG, DOC,
RTF, XPS, PST and vCard), from a small archive; the copy with the damaged
picture labelled as no picture to EML and to the types that show pictures.

Every run reaches its end (no crash, no hang, never exit code 4). Every
message is written, or the log names it; messages past the point where a
copy stops are covered by the error that names the archive. The exit code
is 8 whenever something was lost and 0 only when nothing was; a message
whose header is found by its name is written, with a warning (exit code 9).
A cut copy writes every message whose item lies whole before the cut. A
vCard run reads no attachment: it loses nothing and says nothing.

    damaged_archives.py WENDLORE MAKE_OLM
"""

import email
import html
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
from email import policy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manifest import marker_in  # noqa: E402

MESSAGE = re.compile(r"/message_\d+\.xml$")
URL = re.compile(r'<messageAttachment\b[^>]*>')
failures = []


def fail(run, text):
    failures.append("%s: %s" % (run, text))


class Archive:
    """What the undamaged archive holds: its messages (zip name, marker,
    where the item ends), their attachments, and its raw bytes."""

    def __init__(self, path):
        self.path = path
        self.bytes = open(path, "rb").read()
        z = zipfile.ZipFile(path)
        self.infos = {i.filename: i for i in z.infolist()}
        self.messages = []
        for i in z.infolist():
            if not MESSAGE.search(i.filename):
                continue
            xml = z.read(i).decode("utf-8")
            attachments = []
            for tag in URL.findall(xml):
                attrs = dict(re.findall(r'(\w+)="([^"]*)"', tag))
                attachments.append(attrs)
            self.messages.append({"name": i.filename, "marker": marker_in(xml), "end": self.end(i),
                                  "start": i.header_offset, "attachments": attachments})

    def end(self, info):
        """Where the item ends in the file: header, name, extra field, data
        and data descriptor."""
        n, x = struct.unpack("<HH", self.bytes[info.header_offset + 26:info.header_offset + 30])
        end = info.header_offset + 30 + n + x + info.compress_size
        return end + (16 if info.flag_bits & 8 else 0)

    def data_offset(self, info):
        n, x = struct.unpack("<HH", self.bytes[info.header_offset + 26:info.header_offset + 30])
        return info.header_offset + 30 + n + x

    def directory_name(self, name):
        """Where the central directory holds the item name (a whole record's
        name: the next record's signature follows it)."""
        at = self.bytes.rfind(name.encode("utf-8") + b"PK")
        assert at > 0, name
        return at


def relabelled(archive, path):
    """A copy of the archive in which the first picture a body shows by cid:
    is labelled application/octet-stream."""
    source = zipfile.ZipFile(archive.path)
    done = False
    with zipfile.ZipFile(path, "w") as out:
        for info in source.infolist():
            data = source.read(info)
            if not done and MESSAGE.search(info.filename):
                xml = data.decode("utf-8")
                for tag in URL.findall(xml):
                    if 'OPFAttachmentContentType="image/' in tag and re.search(r'OPFAttachmentContentID="[^"]', tag):
                        xml = xml.replace(tag, re.sub(r'OPFAttachmentContentType="[^"]*"',
                                                      'OPFAttachmentContentType="application/octet-stream"', tag))
                        data, done = xml.encode("utf-8"), True
                        break
            out.writestr(info, data, compress_type=info.compress_type)
    if not done:
        raise SystemExit("the archive has no picture shown by cid: to label")
    return Archive(path)


def damage(archive, kind):
    """The damaged bytes, what the damage is expected to lose, and the names
    the log must give."""
    data = bytearray(archive.bytes)
    if kind in ("attachment", "picture"):
        label = "image/" if kind == "attachment" else "application/octet-stream"
        for m in archive.messages:
            pictures = [a for a in m["attachments"] if a.get("OPFAttachmentContentType", "").startswith(label)
                        and a.get("OPFAttachmentContentID")]
            if pictures:
                info = archive.infos[pictures[0]["OPFAttachmentURL"]]
                data[archive.data_offset(info) + info.compress_size // 2] ^= 0x55
                return bytes(data), {"lost": True, "names": [info.filename], "attachment": (m["marker"], pictures[0])}
        raise SystemExit("the archive has no picture attachment to damage")
    if kind.startswith("cut"):
        cut = len(data) * int(kind[3:]) // 100
        return bytes(data[:cut]), {"cut": cut, "lost": None, "names": []}
    if kind == "offset":
        m = next(m for m in archive.messages if "/Inbox/" in m["name"])
        at = archive.directory_name(m["name"]) - 4
        (offset,) = struct.unpack("<I", data[at:at + 4])
        data[at:at + 4] = struct.pack("<I", offset + 7)
        return bytes(data), {"lost": False, "names": [], "warned": [m["name"]]}
    if kind in ("entry", "folder"):
        # A message of the Inbox ("Inbox" becomes "Inbcx"), or the folder
        # entry of "Sent Items" ("Sdnt Items").
        if kind == "entry":
            name = next(m["name"] for m in archive.messages if "/Inbox/" in m["name"])
            k = name.index("/Inbox/") + 3
        else:
            name = next(n for n in archive.infos if n.endswith("/Sent Items/"))
            k = name.index("/Sent Items/") + 2
        data[archive.directory_name(name) + k] ^= 0x01
        changed = name[:k] + chr(ord(name[k]) ^ 0x01) + name[k + 1:]
        return bytes(data), {"lost": False, "names": [changed.rstrip("/")]}
    raise ValueError(kind)


# Output types whose documents are pictures: a message is one document
# (a JPEG page after the first ends with its number).
PICTURES = {"TIFF": (".tiff", ".tif"), "JPEG": (".jpg",), "XPS": (".xps",)}


def markup_text(markup):
    return html.unescape(re.sub(r"<[^>]+>", " ", markup))


def eml_text(path, parts):
    """The text of an EML file; its attachments (name, size) go to parts."""
    msg = email.message_from_binary_file(open(path, "rb"), policy=policy.default)
    text = ""
    for part in msg.walk():
        if part.get_content_type() in ("text/plain", "text/html"):
            text += part.get_content()
    parts[marker_in(text)] = [(p.get_filename(), len(p.get_payload(decode=True) or b""))
                              for p in msg.walk() if p.get_filename()]
    return text


def document_text(kind, path, parts):
    """The text of one output document, or None when it is not one of kind's."""
    n = path.lower()
    if kind == "EML" and n.endswith(".eml"):
        return eml_text(path, parts)
    if kind == "PDF" and n.endswith(".pdf"):
        return subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, text=True).stdout
    if kind == "TXT" and n.endswith(".txt"):
        data = open(path, "rb").read()
        return data.decode("utf-16" if data.startswith(b"\xff\xfe") else "utf-8-sig", errors="replace")
    if kind == "HTML" and n.endswith((".html", ".htm")):
        return markup_text(open(path, encoding="utf-8", errors="replace").read())
    if kind == "RTF" and n.endswith(".rtf"):
        return open(path, encoding="latin-1").read()
    if kind == "DOC" and n.endswith(".docx"):
        return markup_text(zipfile.ZipFile(path).read("word/document.xml").decode("utf-8"))
    return None


def written(kind, folder):
    """Marker -> how often it was written, or for picture types the number
    of documents; the EML files' attachments."""
    seen, parts, documents = {}, {}, set()
    if kind == "PST":
        # readpst writes each message of the store as an EML file.
        export = folder.rstrip(os.sep) + "-readpst"
        os.makedirs(export, exist_ok=True)
        for pst in (os.path.join(r, n) for r, _, ns in os.walk(folder) for n in ns if n.endswith(".pst")):
            subprocess.run(["readpst", "-q", "-j", "0", "-e", "-o", export, pst], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        kind, folder = "EML", export
    for root, _, names in os.walk(folder):
        for n in sorted(names):
            path = os.path.join(root, n)
            if kind in PICTURES:
                stem, ext = os.path.splitext(path)
                if ext.lower() in PICTURES[kind]:
                    documents.add(stem.rstrip("0123456789") if kind == "JPEG" else stem)
                continue
            marker = marker_in(document_text(kind, path, parts))
            if marker:
                seen[marker] = seen.get(marker, 0) + 1
    return (len(documents) if kind in PICTURES else seen), parts


def unquote(field):
    return field[1:-1] if len(field) >= 2 and field[0] == field[-1] == '"' else field


def log_entries(path):
    """(kind, file name, text) of every entry of the text log."""
    if not os.path.exists(path):
        return []
    text = open(path, encoding="utf-8", errors="replace").read()
    entries = []
    for block in re.split(r"\r?\n(?=(?:error|warning|message|success|debug)\t)", text):
        fields = block.split("\t", 3)
        if len(fields) == 4:
            entries.append((fields[0], unquote(fields[2]), unquote(fields[3].rstrip())))
    return entries


def named(entries, zip_name):
    forms = {zip_name, zip_name.replace("/", "\\")}
    return any(f in e[1] or f in e[2] for e in entries for f in forms)


def check(run, archive, expect, kind, rc, src, out, log):
    if rc not in (0, 8, 9):
        fail(run, "ended with exit code %d" % rc)
        return
    entries = log_entries(log)
    errors = [e for e in entries if e[0] == "error"]
    warnings = [e for e in entries if e[0] == "warning"]
    if kind == "VCard":
        # People, not messages: nothing it reads is damaged.
        if rc != 0 or errors or warnings:
            fail(run, "a vCard run that reads no attachment ended with exit code %d" % rc)
        if not any(n.endswith(".vcf") for _, _, ns in os.walk(out) for n in ns):
            fail(run, "no vCard written")
        return
    seen, parts = written(kind, out)
    if not isinstance(seen, dict):
        # One document a message, the one with the damaged attachment too.
        if seen != len(archive.messages):
            fail(run, "%d documents for %d messages" % (seen, len(archive.messages)))
        seen = {m["marker"]: 1 for m in archive.messages}
    for marker, count in seen.items():
        if count != 1:
            fail(run, "%s written %d times" % (marker, count))
    cut = expect.get("cut")
    lost = bool(expect["lost"])
    if cut is not None:
        # Whatever lies past the cut is lost; past a cut inside the central
        # directory nothing is.
        lost = any(archive.end(i) > cut for i in archive.infos.values())
        if lost and not any(e[1] == src for e in errors):
            fail(run, "no error names the archive, whose end is lost")
    for m in archive.messages:
        if m["marker"] in seen:
            continue
        lost = True
        if cut is not None and m["end"] <= cut:
            fail(run, "%s lies whole before the cut at %d and was not written" % (m["name"], cut))
        elif not named(entries, m["name"]) and cut is None:
            fail(run, "%s was neither written nor named in the log" % m["name"])
    for name in expect["names"]:
        if not named(errors, name):
            fail(run, "no error names %s" % name)
    for name in expect.get("warned", []):
        if not named(warnings, name):
            fail(run, "no warning names %s" % name)
        if rc != 9:
            fail(run, "%s was read with a warning but the exit code is %d" % (name, rc))
    if lost and rc != 8:
        fail(run, "something was lost but the exit code is %d" % rc)
    if rc == 0 and errors:
        fail(run, "exit code 0 although errors were logged")
    if kind == "EML" and expect.get("attachment"):
        marker, picture = expect["attachment"]
        if (picture["OPFAttachmentName"], 0) not in parts.get(marker, []):
            fail(run, "the damaged attachment %s is not in its message, empty" % picture["OPFAttachmentName"])
    if kind == "HTML" and expect.get("attachment"):
        # The picture the body shows is saved beside the document, empty.
        picture = expect["attachment"][1]["OPFAttachmentName"]
        saved = [os.path.join(r, n) for r, _, ns in os.walk(out) for n in ns if n == picture]
        if not saved or any(os.path.getsize(p) for p in saved):
            fail(run, "the damaged attachment %s is not saved beside its message, empty" % picture)


def main(wendlore, make_olm):
    work = tempfile.mkdtemp()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    archives = {}
    # Few messages for PDF, which is slow to write; more for EML.
    for kind, count in (("EML", 36), ("PDF", 5)):
        path = os.path.join(work, "%s.olm" % kind.lower())
        subprocess.run([sys.executable, make_olm, "bulk", path, str(count), path + ".json"], check=True,
                       stdout=subprocess.DEVNULL)
        archives[kind] = Archive(path)
    archives["picture"] = relabelled(archives["PDF"], os.path.join(work, "picture.olm"))
    runs = [(kind, threads, what) for kind, threads in (("EML", "1"), ("EML", "0"), ("PDF", "0"))
            for what in ["none", "attachment", "cut50", "cut97", "entry", "folder", "offset"]
            if what != "none" or kind != "PDF"]
    # Every other output type past the damaged attachment, on the small archive.
    runs += [(kind, "0", "attachment") for kind in ("TXT", "HTML", "TIFF", "JPEG", "DOC", "RTF", "XPS", "PST", "VCard")]
    runs += [(kind, "0", "picture") for kind in ("EML", "PDF", "TXT", "HTML", "JPEG", "TIFF", "XPS")]
    for kind, threads, what in runs:
        archive = archives["picture" if what == "picture" else "EML" if kind == "EML" else "PDF"]
        run = "%s -threads %s, %s" % (kind, threads, what)
        if what == "none":
            data, expect = archive.bytes, {"lost": False, "names": []}
        else:
            data, expect = damage(archive, what)
        tag = "%s-%s-%s" % (kind, threads, what)
        src = os.path.join(work, tag + ".olm")
        open(src, "wb").write(data)
        out = os.path.join(work, tag) + os.sep
        log = os.path.join(work, tag + ".log")
        try:
            rc = subprocess.run([wendlore, "root", out, "-olm", src, "-c", kind, "-threads", threads,
                                 "-log", log], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=300).returncode
        except subprocess.TimeoutExpired:
            fail(run, "did not end within 300 s")
            continue
        check(run, archive, expect, kind, rc, src, out, log)
        print("%s: exit code %d" % (run, rc))
    if failures:
        print("\n".join(failures))
        print("the runs are in " + work)
        return 1
    subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
