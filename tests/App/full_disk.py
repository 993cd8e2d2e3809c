#!/usr/bin/env python3
"""Runs the program into a real small file system that fills up during the
run: a tmpfs mounted in a private mount namespace (unshare -rm, so any user
may run it). A file-size limit is no stand-in: it binds the renderers too,
which then fail their messages instead of the disk failing the output.

Every output type (-c), plain and combined where the type combines, is run
once on an ordinary disk (the earlier run: what the run writes, and how
much) and then twice on a full disk:

    earlier     an earlier run's files under the names of every other file
                the run writes (a store: the earlier store itself), and room
                for the entries before the largest set of files (a message
                with its pages and pictures; a combined document) and half
                of it; a PDF or XPS document gets room for one and a half
                of it, so that the pass that stamps its headers and footers
                is the one that fails
    temporary   nothing earlier, room for half of the output, and TMPDIR
                and HOME on the same disk, so that the run's temporary
                files fill it too

Each run must end with state 4 and the system's reason ("No space left on
device"); leave nothing broken under a final name (each file read by a
reader that is not ours: qpdf, unzip and xmllint, tiffinfo, identify,
Python's email, pffinfo, and a walk of EMF records), no hidden file, and
no temporary file; leave every earlier file byte for byte as it was or
replaced by a whole one; and its XML log and text log must name exactly
what is on the disk: every file they name as written is there, every file
the run wrote is named, the file they say could not be written is not
there, and no file is named by a path it was written at before its name.

    full_disk.py WENDLORE ARCHIVE [TYPE[+combine] ...]

Exits 77 (skipped) where no private mount namespace can be made.
"""

import concurrent.futures
import email
import email.policy
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

SKIP = 77
INSIDE = "--inside-namespace"

# The types and whether each is run combined too (EML refuses to combine,
# PST writes one store either way).
TYPES = [("EML", False), ("HTML", True), ("TEXT", True), ("PDF", True), ("XPS", True), ("TIFF", True),
         ("JPEG", True), ("DOC", True), ("RTF", True), ("PST", False), ("VCard", True), ("XLS", True),
         ("EMF", True)]
EXT = {"EML": "eml", "HTML": "html", "TEXT": "txt", "PDF": "pdf", "XPS": "xps", "TIFF": "tiff", "JPEG": "jpg",
       "DOC": "docx", "RTF": "rtf", "PST": "pst", "VCard": "vcf", "XLS": "xlsx", "EMF": "emf"}
REASON = "No space left on device"


# ---- Readers that are not ours ------------------------------------------------

def tool(args):
    p = subprocess.run(args, capture_output=True, text=True, errors="replace")
    return p.returncode, p.stdout + p.stderr


def zip_parts_whole(path):
    rc, said = tool(["unzip", "-tq", path])
    if rc != 0:
        return "unzip -t: " + said.strip()[-300:]
    with zipfile.ZipFile(path) as z:
        parts = [(n, z.read(n)) for n in z.namelist() if re.search(r"\.(xml|rels|fpage|fdoc|fdseq)$", n, re.I)]
    for name, data in parts:
        x = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True)
        if x.returncode != 0:
            return "xmllint %s: %s" % (name, x.stderr.decode(errors="replace")[-300:])
    return ""


def emf_whole(path):
    data = open(path, "rb").read()
    at, first, last = 0, None, None
    while at + 8 <= len(data):
        kind, size = int.from_bytes(data[at:at + 4], "little"), int.from_bytes(data[at + 4:at + 8], "little")
        if size < 8 or size % 4 or at + size > len(data):
            return "a record runs past the end at %d" % at
        first = kind if first is None else first
        last = kind
        at += size
    if first != 1 or last != 14 or at != len(data):
        return "not one header ... end-of-file run of records"
    if int.from_bytes(data[48:52], "little") != len(data):
        return "the header's size is not the file's"
    return ""


def eml_whole(path):
    msg = email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)
    bad = [type(d).__name__ for part in msg.walk() for d in part.defects
           if "Boundary" in type(d).__name__ or "Truncated" in type(d).__name__]
    return "defects " + ", ".join(bad) if bad else ""


def rtf_whole(path):
    text = open(path, "rb").read()
    if not text.startswith(b"{\\rtf"):
        return "no RTF header"
    depth = 0
    for token in re.findall(rb"\\[\\{}]|[{}]", text):
        depth += {b"{": 1, b"}": -1}.get(token, 0)
    return "" if depth == 0 else "braces do not close"


def text_whole(path):
    data = open(path, "rb").read()
    for bom, codec in ((b"\xef\xbb\xbf", "utf-8"), (b"\xff\xfe", "utf-16-le")):
        if data.startswith(bom):
            try:
                data[len(bom):].decode(codec)
            except UnicodeDecodeError as e:
                return str(e)
    return ""


def html_whole(path):
    # A message's document is its head and the message in a division.
    text = open(path, "rb").read().decode("utf-8", "replace").strip().lower()
    return "" if text.startswith("<") and re.search(r"</(div|html)>$", text) else "cut short"


def vcf_whole(path):
    text = open(path, "rb").read().decode("utf-8", "replace")
    if text.count("BEGIN:VCARD") != text.count("END:VCARD") or not text.rstrip().endswith("END:VCARD"):
        return "cards do not close"
    return ""


def run_ok(args):
    def check(path):
        rc, said = tool(args + [path])
        return "" if rc == 0 else "%s: %s" % (args[0], said.strip()[-300:])
    return check


def pst_whole(path):
    rc, said = tool(["pffinfo", path])
    return "" if rc == 0 else "pffinfo: " + said.strip()[-300:]


READERS = {"pdf": run_ok(["qpdf", "--check"]), "xps": zip_parts_whole, "docx": zip_parts_whole,
           "xlsx": zip_parts_whole, "tif": run_ok(["tiffinfo"]), "tiff": run_ok(["tiffinfo"]),
           "jpg": run_ok(["identify", "-regard-warnings"]), "png": run_ok(["identify", "-regard-warnings"]),
           "emf": emf_whole, "eml": eml_whole, "rtf": rtf_whole, "txt": text_whole, "html": html_whole,
           "vcf": vcf_whole, "pst": pst_whole}


def whole(path):
    """Why the file is not whole, as a reader of its type sees it; empty
    when it is, or when no reader knows its type."""
    ext = os.path.splitext(path)[1][1:].lower()
    reader = READERS.get(ext)
    try:
        return reader(path) if reader else ""
    except (OSError, ValueError) as e:
        return str(e)


# ---- Runs and what they leave -------------------------------------------------

class Row:
    def __init__(self, kind, combine):
        self.kind, self.combine = kind, combine
        self.name = "-c %s%s" % (kind, " -combine" if combine else "")
        self.failures = []

    def fail(self, variant, text):
        self.failures.append("%s (%s): %s" % (self.name, variant, text))

    def destination(self, folder):
        """The destination argument for an output folder."""
        return os.path.join(folder, "all." + EXT[self.kind]) if self.combine else folder + os.sep


def run(wendlore, args, env_extra=None):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.update(env_extra or {})
    try:
        p = subprocess.run([wendlore] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           errors="replace", timeout=1800)
    except subprocess.TimeoutExpired:
        return -1, "did not end within 30 minutes"
    return p.returncode, p.stdout + p.stderr


def files_below(folder):
    """Every file below folder (links too), by its path below it."""
    found = set()
    for root, dirs, names in os.walk(folder):
        for n in names + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            found.add(os.path.relpath(os.path.join(root, n), folder))
    return found


def hidden_below(folder):
    return sorted(os.path.relpath(os.path.join(r, n), folder) for r, ds, ns in os.walk(folder) for n in ds + ns
                  if n.startswith("."))


def xml_log(path):
    """(entries: [(source, result, reason)], the files the log names as written)."""
    text = open(path, encoding="utf-8").read()
    root = ET.fromstring("<log>%s</log>" % re.sub(r"^<\?xml[^>]*\?>", "", text.lstrip()))
    entries, named = [], set()
    for f in root.iter("file"):
        if f.get("path") is not None and f.get("result") is not None:
            entries.append((f.get("path"), f.get("result"), f.get("reason") or ""))
        if f.get("destination"):
            named.add(f.get("destination"))
    for d in root.iter("destination"):
        for p in [d.get("path")] + [x.get("path") for x in d.findall("file")]:
            if p:
                named.add(p)
    return entries, named


def pages_kb(path):
    """The room a file takes on the disk: whole pages of 4 KiB."""
    return (os.path.getsize(path) + 4095) // 4096 * 4


def entry_files(ref, xml):
    """The files of each entry of the earlier run, in the run's order, by
    their paths below ref."""
    text = open(xml, encoding="utf-8").read()
    root = ET.fromstring("<log>%s</log>" % re.sub(r"^<\?xml[^>]*\?>", "", text.lstrip()))
    entries = []
    for f in root.iter("file"):
        paths = [f.get("destination")] + [d.get("path") for d in f.findall("destination")]
        rels = [os.path.relpath(p, ref) for p in paths if p and os.path.isfile(p)]
        if rels:
            entries.append(rels)
    return entries


def write_earlier(ref, out, kind):
    """An earlier run's outputs under the names this run gives every other
    file: small files of their own (the earlier run wrote other messages
    under those names), so that each new file takes room of its own. A
    store is the earlier run's own store (a run adds to it). Answers the
    names given."""
    given = set()
    for i, rel in enumerate(sorted(files_below(ref))):
        if i % 2 and kind != "PST":
            continue
        os.makedirs(os.path.dirname(os.path.join(out, rel)), exist_ok=True)
        if kind == "PST":
            shutil.copy(os.path.join(ref, rel), os.path.join(out, rel))
        else:
            open(os.path.join(out, rel), "w").write("earlier " + rel)
        given.add(rel)
    return given


def room_to_fail(row, ref, earlier):
    """Free room, in KiB, with which the run fails in the middle of its
    largest set of files (an entry's document, pages and pictures; a
    combined document): the entries before it fit, and half of it. A PDF
    or XPS document fits once but not twice, so that the pass that stamps
    its headers and footers is the one that fails."""
    entries = [sorted(files_below(ref))] if row.combine else entry_files(ref, ref + ".xml")
    target = max(range(len(entries)), key=lambda i: (len(entries[i]), sum(pages_kb(os.path.join(ref, r)) for r in entries[i])))
    before = sum(pages_kb(os.path.join(ref, r)) - (4 if r in earlier and row.kind != "PST" else 0)
                 for e in entries[:target] for r in e)
    largest = sum(pages_kb(os.path.join(ref, r)) for r in entries[target])
    if row.kind == "PST":
        return largest // 2
    return before + (largest * 3 // 2 if EXT[row.kind] in ("pdf", "xps") else largest // 2)


def mount_tmpfs(folder, kb):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk,mode=0755" % max(kb, 4), "tmpfs", folder], check=True)


def used_kb(folder):
    st = os.statvfs(folder)
    return (st.f_blocks - st.f_bfree) * st.f_frsize // 1024


def check_run(row, variant, rc, said, out, log, xml, earlier, ref):
    """What every run on a full disk must show. earlier: the earlier outputs'
    copy (their paths below out), or None."""
    told = said + (open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else "")
    if rc != 4:
        row.fail(variant, "exit code %d, not 4:\n%s" % (rc, said[-1500:]))
    if REASON not in told:
        row.fail(variant, "the system's reason is not told:\n%s" % told[-1500:])
    for words in ("Unknown error", "Invalid file structure", "Bogus message"):
        if words in told:
            row.fail(variant, "says %r" % words)
    if ".wendlore." in told or ".part" in told:
        row.fail(variant, "the logs name a file by a path it was written at before its name")
    left = hidden_below(out)
    if left:
        row.fail(variant, "hidden files are left: %s" % left)
    on_disk = files_below(out)
    before = files_below(earlier) if earlier else set()
    changed = set()
    for rel in sorted(on_disk):
        path = os.path.join(out, rel)
        if rel in before and filecmp.cmp(path, os.path.join(earlier, rel), shallow=False):
            continue
        changed.add(rel)
        why = whole(path)
        if not why and not READERS.get(os.path.splitext(rel)[1][1:].lower()):
            # A file no reader knows (a saved attachment) is the earlier run's.
            reference = os.path.join(ref, rel)
            if not os.path.exists(reference) or not filecmp.cmp(path, reference, shallow=False):
                why = "not the file the earlier run wrote"
        if why:
            row.fail(variant, "%s is broken: %s" % (rel, why))
    for rel in before - on_disk:
        row.fail(variant, "the earlier %s is gone" % rel)
    try:
        entries, named = xml_log(xml)
    except (OSError, ET.ParseError) as e:
        row.fail(variant, "the XML log does not read: %s" % e)
        return
    named_rel = {os.path.relpath(p, out) for p in named}
    for rel in sorted(named_rel - on_disk):
        row.fail(variant, "the XML log names %s, which is not there" % rel)
    for rel in sorted(changed - named_rel):
        row.fail(variant, "%s was written but the XML log does not name it" % rel)
    if not any(result == "skip" and REASON in reason for _, result, reason in entries):
        row.fail(variant, "no entry of the XML log fails with the system's reason")
    if any(result == "success" and REASON in reason for _, result, reason in entries):
        row.fail(variant, "an entry is a success with the reason")
    # The text log names what failed: that file is not there under its name
    # (or is the earlier one), and it names no file by another path.
    for path in re.findall(r'Cannot write file "([^"]*)"', told):
        rel = os.path.relpath(path, out)
        if rel in changed:
            row.fail(variant, "the text log says %s was not written, but it was" % rel)


def keep_for_reading(row, out, copy, said):
    """What a failed run left (the disk goes with the namespace), and what
    it printed, beside its logs."""
    if row.failures:
        shutil.copytree(out, copy, symlinks=True)
        open(copy + ".out", "w").write(said)


def run_row(wendlore, archive, work, row):
    ext = EXT[row.kind]
    base = os.path.join(work, row.kind + ("-combined" if row.combine else ""))
    # The earlier run, on an ordinary disk.
    ref = base + "-earlier"
    os.makedirs(ref)
    args = ["-olm", archive, "-c", row.kind] + (["-combine"] if row.combine else [])
    rc, said = run(wendlore, ["root", row.destination(ref)] + args + ["-xmllog", ref + ".xml"])
    if rc not in (0, 8, 9) or not files_below(ref):
        row.fail("earlier run", "exit code %d, files %s:\n%s" % (rc, sorted(files_below(ref)), said[-1500:]))
        return row
    # With the earlier outputs in the destination.
    disk = base + "-disk"
    mount_tmpfs(disk, 1 << 20)
    out = os.path.join(disk, "out")
    earlier = base + "-earlier-files"
    free = room_to_fail(row, ref, write_earlier(ref, earlier, row.kind))
    shutil.copytree(earlier, out)
    subprocess.run(["mount", "-o", "remount,size=%dk" % (used_kb(disk) + free), disk], check=True)
    log, xml = base + "-earlier-run.log", base + "-earlier-run.xml"
    rc, said = run(wendlore, ["root", row.destination(out)] + args + ["-fo", "-log", log, "-xmllog", xml])
    check_run(row, "earlier outputs", rc, said, out, log, xml, earlier, ref)
    keep_for_reading(row, out, base + "-earlier-run-left", said)

    # Nothing earlier, the temporary files on the same disk.
    free = sum(pages_kb(os.path.join(ref, rel)) for rel in files_below(ref)) // 2
    disk = base + "-temp-disk"
    mount_tmpfs(disk, free)
    out, home, temp = (os.path.join(disk, n) for n in ("out", "home", "tmp"))
    for d in (home, temp, home + "/run"):
        os.makedirs(d, mode=0o700)
    env = {"TMPDIR": temp, "HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_CACHE_HOME": home + "/.cache",
           "XDG_DATA_HOME": home + "/.local/share", "XDG_STATE_HOME": home + "/.local/state",
           "XDG_RUNTIME_DIR": home + "/run"}
    log, xml = base + "-temp-run.log", base + "-temp-run.xml"
    rc, said = run(wendlore, ["root", row.destination(out)] + args + ["-log", log, "-xmllog", xml], env)
    check_run(row, "temporary files on the disk", rc, said, out, log, xml, None, ref)
    keep_for_reading(row, out, base + "-temp-run-left", said)
    left = [n for n in os.listdir(temp)]
    if left:
        row.fail("temporary files on the disk", "the temporary folder keeps %s" % left)
    return row


def inside(wendlore, archive, selected):
    rows = [Row(kind, False) for kind, _ in TYPES] + [Row(kind, True) for kind, combine in TYPES if combine]
    if selected:
        rows = [r for r in rows if (r.kind + ("+combine" if r.combine else "")) in selected]
    work = tempfile.mkdtemp(prefix="wendlore-full-disk-")
    # Two at a time: a machine of two cores runs the suite in reasonable time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        done = list(pool.map(lambda r: run_row(wendlore, archive, work, r), rows))
    failed = [r for r in done if r.failures]
    for r in done:
        print("%-22s %s" % (r.name, "FAILED" if r.failures else "ok"))
    if failed:
        print("\n".join(f for r in failed for f in r.failures))
        print("the runs are in " + work)
        return 1
    for r in done:
        for d in ("-disk", "-temp-disk"):
            subprocess.run(["umount", os.path.join(work, r.kind + ("-combined" if r.combine else "") + d)])
    shutil.rmtree(work, ignore_errors=True)
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == INSIDE:
        return inside(argv[2], argv[3], argv[4:])
    wendlore, archive = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print("skipped: no private mount namespace (%s)" % probe.stderr.strip())
        return SKIP
    p = subprocess.run(["unshare", "-rm", "--", sys.executable, os.path.abspath(__file__), INSIDE, wendlore, archive]
                       + argv[3:])
    return p.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
