#!/usr/bin/env python3
"""Runs the program as a script would on a disk that can't take the whole
output: a file-size limit (with SIGXFSZ ignored, a write that crosses it
fails with EFBIG, "File too large", as a write to a full disk fails with
ENOSPC) set for the run. What is left is read by readers that are not ours.

    combined    -c PDF, XPS and TIFF -combine on an archive whose combined
                document passes the limit (the layout engine needs a few
                megabytes of its own, so the limit is 6 MB and the
                messages carry pictures no compression makes smaller)
    store       -c PST into a new store, and into one an earlier run wrote
    pages       -c JPEG with a folder where a page's file goes
    single      -c EML and -c HTML, one file passing the limit

Every run that can't write its output ends with state 4 and names the
system's reason ("File too large"), never "Unknown error"; nothing is left
under a final name that is not whole (and no hidden file of the writer);
a file that was there before stays as it was; the XML log records no entry
as a success that is not on the disk, and names no file that is not there.

    full_disk.py WENDLORE MAKE_OLM
"""

import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

failures = []
LIMIT_COMBINED = 6 << 20


def fail(run, text):
    failures.append("%s: %s" % (run, text))


def run(wendlore, args, limit=None):
    """The exit code and what the program printed, run with a file-size
    limit of limit bytes when one is given."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        if limit:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        p = subprocess.run([wendlore] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           errors="replace", timeout=900, preexec_fn=limited)
    except subprocess.TimeoutExpired:
        return -1, "did not end within 900 s"
    return p.returncode, p.stdout + p.stderr


def noise_png(seed, side):
    """A picture of noise: it stays as large in every output."""
    rnd = random.Random(seed)
    raw = b"".join(b"\x00" + rnd.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def write_archive(tools, path, messages):
    """messages: (subject, body paragraphs, pictures) per message, each
    picture the bytes of a PNG the body shows."""
    sys.path.insert(0, tools)
    from olmgen.archives import mail_archive
    z, w = mail_archive(path, 7)
    for i, (subject, paragraphs, pictures) in enumerate(messages):
        files = [{"name": "picture%d.png" % k, "type": "image/png", "data": data, "cid": "p%d.%d@harbour" % (i, k)}
                 for k, data in enumerate(pictures)]
        html = "<html><body>%s%s</body></html>" % (
            "".join("<p>%s</p>" % p for p in paragraphs),
            "".join('<img src="cid:%s" width="500" height="500">' % f["cid"] for f in files))
        w.add("Inbox", subject, ("Mira Kalden", "mira@harbour.example"), [("Odile Ferrand", "odile@harbour.example")],
              "2021-03-%02dT09:15:30" % (i + 1), "html", html=html, files=files)
    z.close()


def xml_entries(path):
    """(path, result, reason, the files the entry is recorded as written to)
    of every entry of the XML log."""
    entries = []
    try:
        text = open(path, encoding="utf-8").read()
        # Its groups ("files", "combine") are the elements at the top.
        root = ET.fromstring("<log>%s</log>" % re.sub(r"^<\?xml[^>]*\?>", "", text.lstrip()))
    except (OSError, ET.ParseError) as e:
        return None, str(e)
    for group in root:
        combined = [f.get("path") for f in group.findall("destination/file")] if group.tag == "combine" else []
        records = group.findall("source/file") if group.tag == "combine" else group.findall("file")
        for f in records:
            written = combined + [f.get("destination")] + [d.get("path") for d in f.findall("destination")]
            entries.append((f.get("path"), f.get("result"), f.get("reason") or "", [w for w in written if w]))
    return entries, ""


def hidden_files(folder):
    return [os.path.join(r, n) for r, _, ns in os.walk(folder) for n in ns if n.startswith(".") and n.endswith(".part")]


def check_failed_run(name, rc, output, log, xml, folder, lost):
    """What every run that could not write an output must show. lost: the
    outputs that must not be on the disk."""
    said = output + (open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else "")
    if rc != 4:
        fail(name, "exit code %d, not 4 (an output that can't be written ends the run)" % rc)
    if "File too large" not in said and "Is a directory" not in said:
        fail(name, "the system's reason is not named:\n" + said[-2000:])
    for words in ("Unknown error", "Bogus message", "Invalid file structure"):
        if words in said:
            fail(name, "says %r rather than the system's reason" % words)
    for path in lost:
        if os.path.exists(path):
            fail(name, "%s is there" % path)
    if hidden_files(folder):
        fail(name, "left %s" % hidden_files(folder))
    entries, error = xml_entries(xml)
    if entries is None:
        fail(name, "the XML log does not read: " + error)
        return []
    for path, result, reason, written in entries:
        for w in written:
            if not os.path.exists(w):
                fail(name, "the XML log names %s for %s, which is not there" % (w, path))
        if result == "success" and not written:
            fail(name, "the XML log records %s as a success with no output" % path)
        if result == "success" and any(w in lost for w in written):
            fail(name, "the XML log records %s as a success into a lost output" % path)
    return entries


def text_log(path):
    """(kind, file) of each entry of the text log, in order."""
    found = []
    if not os.path.exists(path):
        return found
    for m in re.finditer(r'^(success|error|warning)\t[^\t]*\t"([^"]*)"', open(path, encoding="utf-8").read(), re.M):
        found.append((m.group(1), m.group(2).strip()))
    return found


def readpst_count(pst, work):
    export = tempfile.mkdtemp(dir=work)
    p = subprocess.run(["readpst", "-q", "-e", "-o", export, pst], capture_output=True, text=True)
    count = sum(1 for r, _, ns in os.walk(export) for n in ns if n.endswith(".eml"))
    return p.returncode, count


def combined(wendlore, work, archive):
    for kind in ("PDF", "XPS", "TIFF"):
        ext = kind.lower()
        name = "-c %s -combine" % kind
        # Without a limit the document is whole, and larger than the limit.
        ok = os.path.join(work, "combined-" + ext)
        rc, output = run(wendlore, ["root", os.path.join(ok, "x." + ext), "-olm", archive, "-c", kind, "-combine"])
        whole = os.path.join(ok, "x." + ext)
        if rc != 0 or not os.path.exists(whole) or os.path.getsize(whole) <= LIMIT_COMBINED:
            fail(name, "the run without a limit did not write a document larger than the limit (%d):\n%s"
                 % (rc, output[-2000:]))
            continue
        # With it, no document; a document of an earlier run stays.
        for before in (False, True):
            out = os.path.join(work, "combined-%s-%s" % (ext, "again" if before else "new"))
            os.makedirs(out)
            target = os.path.join(out, "x." + ext)
            if before:
                shutil.copy(whole, target)
            log, xml = out + ".log", out + ".xml"
            rc, output = run(wendlore, ["root", target, "-olm", archive, "-c", kind, "-combine", "-fo",
                                        "-log", log, "-xmllog", xml], LIMIT_COMBINED)
            run_name = name + (" over an earlier document" if before else "")
            check_failed_run(run_name, rc, output, log, xml, out, [] if before else [target])
            if before and (not os.path.exists(target) or open(target, "rb").read() != open(whole, "rb").read()):
                fail(run_name, "the earlier document was changed")
            entries, _ = xml_entries(xml)
            if entries is not None and not entries:
                fail(run_name, "the XML log lists no entry")
        print(name + ": done")


def store(wendlore, work, archive):
    name = "-c PST"
    # A new store: none is left.
    out = os.path.join(work, "store-new")
    target = os.path.join(out, "x.pst")
    log, xml = out + ".log", out + ".xml"
    rc, output = run(wendlore, ["root", target, "-olm", archive, "-c", "PST", "-log", log, "-xmllog", xml], 96 << 10)
    check_failed_run(name + " into a new store", rc, output, log, xml, out, [target])
    # An earlier store stays as it was, with its messages; every entry told
    # as written into the lost store is told as not written after it.
    out = os.path.join(work, "store-again")
    target = os.path.join(out, "x.pst")
    rc, output = run(wendlore, ["root", target, "-olm", archive, "-c", "PST", "-limit", "3"])
    code, count = readpst_count(target, work) if rc == 0 else (rc, 0)
    if rc != 0 or count != 3:
        fail(name, "the first run did not write a store of 3 messages (%d, %d):\n%s" % (rc, count, output[-2000:]))
        return
    before = open(target, "rb").read()
    log, xml = out + ".log", out + ".xml"
    rc, output = run(wendlore, ["root", target, "-olm", archive, "-c", "PST", "-log", log, "-xmllog", xml],
                     len(before) + (64 << 10))
    check_failed_run(name + " into an earlier store", rc, output, log, xml, out, [])
    if open(target, "rb").read() != before:
        fail(name + " into an earlier store", "the store was changed")
    code, count = readpst_count(target, work)
    if code != 0 or count != 3:
        fail(name + " into an earlier store", "readpst reads %d messages (exit %d), not 3" % (count, code))
    last = {}
    for kind, path in text_log(log):
        last[path] = kind
    told = [p for p, k in last.items() if k == "success"]
    if told:
        fail(name + " into an earlier store", "the text log leaves %s as written" % told)
    print(name + ": done")


def pages(wendlore, work, archive):
    name = "-c JPEG"
    ok = os.path.join(work, "pages-ok") + os.sep
    rc, output = run(wendlore, ["root", ok, "-olm", archive, "-c", "JPEG", "-limit", "4"])
    second = sorted(os.path.relpath(os.path.join(r, n), ok) for r, _, ns in os.walk(ok) for n in ns if n.endswith("2.jpg"))
    if rc != 0 or not second:
        fail(name, "the run without a folder in the way wrote no second page (%d):\n%s" % (rc, output[-2000:]))
        return
    # A folder where the second page of a message goes: the page can't be
    # written, and the message's first page goes too.
    out = os.path.join(work, "pages") + os.sep
    os.makedirs(os.path.join(out, second[0]))
    first = os.path.join(out, second[0][:-len("2.jpg")] + ".jpg")
    log, xml = out.rstrip(os.sep) + ".log", out.rstrip(os.sep) + ".xml"
    rc, output = run(wendlore, ["root", out, "-olm", archive, "-c", "JPEG", "-limit", "4", "-log", log,
                                "-xmllog", xml])
    entries = check_failed_run(name, rc, output, log, xml, out, [first])
    if not any(result != "success" and "Is a directory" in reason for _, result, reason, _ in entries):
        fail(name, "no entry of the XML log fails with the page's reason")
    if any(kind == "warning" and "could not be created" in path for kind, path in text_log(log)):
        fail(name, "the page is told as a warning")
    print(name + ": done")


def single(wendlore, work, tools):
    # A message whose text passes the limit, after one that does not; its
    # picture is written beside its HTML document before the document is.
    archive = os.path.join(work, "single.olm")
    long_text = ["Paragraph %d of the long survey: %s" % (i, "tide and lantern " * 20) for i in range(600)]
    write_archive(tools, archive, [("Short note", ["A short note."], []),
                                   ("Long survey", long_text, [noise_png(3, 16)])])
    for kind in ("EML", "HTML"):
        name = "-c " + kind
        out = os.path.join(work, "single-" + kind.lower()) + os.sep
        log, xml = out.rstrip(os.sep) + ".log", out.rstrip(os.sep) + ".xml"
        rc, output = run(wendlore, ["root", out, "-olm", archive, "-c", kind, "-log", log, "-xmllog", xml], 160 << 10)
        files = sorted(os.path.relpath(os.path.join(r, n), out) for r, _, ns in os.walk(out) for n in ns)
        entries = check_failed_run(name, rc, output, log, xml, out, [])
        if any("Long survey" in f or f.endswith(".png") for f in files):
            fail(name, "files of the message that failed are there: %s" % files)
        if not any("Short note" in f for f in files):
            fail(name, "the message before it is not there: %s" % files)
        if not any(result == "skip" and "File too large" in reason for _, result, reason, _ in entries):
            fail(name, "no entry of the XML log fails with the system's reason")
        print(name + ": done")


def main(wendlore, make_olm):
    tools = os.path.dirname(os.path.abspath(make_olm))
    work = tempfile.mkdtemp(prefix="wendlore-full-disk-")
    bulk = os.path.join(work, "bulk.olm")
    subprocess.run([sys.executable, make_olm, "bulk", bulk, "25", bulk + ".json"], check=True,
                   stdout=subprocess.DEVNULL)
    pictures = os.path.join(work, "pictures.olm")
    write_archive(tools, pictures, [("Survey %d" % i, ["Survey sheet %d." % i], [noise_png(i, 700)]) for i in range(10)])
    combined(wendlore, work, pictures)
    store(wendlore, work, bulk)
    pages(wendlore, work, bulk)
    single(wendlore, work, tools)
    if failures:
        print("\n".join(failures))
        print("the runs are in " + work)
        return 1
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
