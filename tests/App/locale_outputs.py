#!/usr/bin/env python3
"""Converts the real-shaped archive into every output type, alone and
combined where the type combines, with the program run under locales that
write numbers with a decimal comma (de_DE.UTF-8, fr_FR.UTF-8), and reads
every result back with a reader that is not ours. A file keeps its format's
own numbers ("13.5") whatever the locale; the user's own forms (the dates a
text page shows) stay the locale's.

    EML    Python's email parser; every Date header reads
    HTML   Python's HTML parser; no length written with a decimal comma
    TEXT   the dates in the locale's own form
    PDF    qpdf --check, pdftotext
    XPS    xmllint on every XML part, xpstopdf and mutool
    TIFF   tiffinfo
    JPEG   the JPEG markers at both ends
    DOC    xmllint on every XML part, python-docx
    RTF    every file an RTF document, no control word with a comma
    PST    pffinfo and pffexport
    VCard  python-vobject
    XLS    xmllint on every XML part, openpyxl (every row height and column
           width a number)
    EMF    the record chain from the header to the end-of-file record

    locale_outputs.py WENDLORE ARCHIVE [TYPE...]
"""

import concurrent.futures
import email
import email.policy
import email.utils
import html.parser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

LOCALES = ("de_DE.UTF-8", "fr_FR.UTF-8")


# type: (extension, combines, exit codes a run may end with). Contacts have
# no RTF or XLS form and calendar items no PST place: those runs skip them.
TYPES = {
    "EML": ("eml", False, (0,)),
    "HTML": ("html", True, (0,)),
    "TEXT": ("txt", True, (0,)),
    "PDF": ("pdf", True, (0,)),
    "XPS": ("xps", True, (0,)),
    "TIFF": ("tiff", True, (0,)),
    "JPEG": ("jpg", True, (0,)),
    "DOC": ("docx", True, (0,)),
    "RTF": ("rtf", True, (0, 8)),
    "PST": ("pst", False, (0, 9)),
    "VCard": ("vcf", True, (0,)),
    "XLS": ("xlsx", True, (0, 8)),
    "EMF": ("emf", True, (0,)),
}

# A number with a decimal comma where a format wants a point: an attribute
# value, a CSS length, an RTF control word's parameter.
COMMA_ATTRIBUTE = re.compile(r'="-?\d+,\d+"')
COMMA_LENGTH = re.compile(r"\b\d+,\d+(px|pt|em|in|cm|mm|%)")
COMMA_RTF = re.compile(r"\\[a-z]+-?\d+,\d")


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace")


def files(folder, ext):
    return sorted(os.path.join(r, n) for r, _, ns in os.walk(folder) for n in ns if n.lower().endswith("." + ext))


def xml_parts(path, problems, comma_attributes=True):
    """xmllint on every XML part of a ZIP package."""
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if not re.search(r"\.(xml|rels|fdoc|fdseq|fpage)$", name, re.I):
                continue
            data = z.read(name)
            p = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True)
            if p.returncode != 0:
                problems.append("%s: %s: %s" % (path, name, p.stderr.decode(errors="replace")[:300]))
            if comma_attributes and COMMA_ATTRIBUTE.search(data.decode("utf-8", "replace")):
                problems.append("%s: %s writes %s" % (path, name,
                                                      COMMA_ATTRIBUTE.search(data.decode("utf-8", "replace")).group(0)))


def check_eml(path, problems):
    with open(path, "rb") as f:
        m = email.message_from_binary_file(f, policy=email.policy.default)
    date = m["Date"]
    if date is not None and email.utils.parsedate_to_datetime(str(date)) is None:
        problems.append("%s: Date %r does not read" % (path, str(date)))


def check_html(path, problems):
    text = open(path, encoding="utf-8", errors="replace").read()
    html.parser.HTMLParser().feed(text)
    m = COMMA_LENGTH.search(text)
    if m:
        problems.append("%s: writes %s" % (path, m.group(0)))


def check_pdf(path, problems):
    p = run("qpdf", "--check", path)
    if p.returncode != 0 or "No syntax or stream encoding errors" not in p.stdout:
        problems.append("%s: qpdf --check: %s" % (path, (p.stdout + p.stderr)[-400:]))
    p = run("pdftotext", path, "-")
    if p.returncode != 0 or p.stderr.strip():
        problems.append("%s: pdftotext: %s" % (path, p.stderr[-400:]))


def check_xps(path, problems, work):
    xml_parts(path, problems, comma_attributes=False)
    pdf = os.path.join(work, "xps.pdf")
    p = run("xpstopdf", path, pdf)
    if p.returncode != 0 or p.stderr.strip():
        problems.append("%s: xpstopdf: %s" % (path, p.stderr[-400:]))
    p = run("mutool", "draw", "-q", "-o", os.path.join(work, "xps%d.png"), path, "1")
    said = [l for l in p.stderr.splitlines() if "ICC support is not available" not in l]
    if p.returncode != 0 or any("error" in l.lower() or "warning" in l.lower() for l in said):
        problems.append("%s: mutool: %s" % (path, p.stderr[-400:]))


def check_tiff(path, problems):
    p = run("tiffinfo", path)
    if p.returncode != 0 or p.stderr.strip():
        problems.append("%s: tiffinfo: %s" % (path, p.stderr[-400:]))


def check_jpeg(path, problems):
    data = open(path, "rb").read()
    if not (data.startswith(b"\xff\xd8") and data.rstrip(b"\0").endswith(b"\xff\xd9")):
        problems.append("%s: not a JPEG picture" % path)


def check_doc(path, problems):
    xml_parts(path, problems)
    p = run("/usr/bin/python3", "-c", "import docx, sys; d = docx.Document(sys.argv[1]); "
            "[s.page_width for s in d.sections]; print(len(d.paragraphs))", path)
    if p.returncode != 0:
        problems.append("%s: python-docx: %s" % (path, p.stderr[-400:]))


def check_rtf(path, problems):
    text = open(path, "rb").read().decode("latin-1")
    if not text.startswith("{\\rtf"):
        problems.append("%s: not an RTF document" % path)
    m = COMMA_RTF.search(text)
    if m:
        problems.append("%s: writes %s" % (path, m.group(0)))


def check_pst(path, problems, work):
    p = run("pffinfo", path)
    if p.returncode != 0:
        problems.append("%s: pffinfo: %s" % (path, (p.stdout + p.stderr)[-400:]))
    p = run("pffexport", "-q", "-t", os.path.join(work, "pffexport"), path)
    if p.returncode != 0:
        problems.append("%s: pffexport: %s" % (path, (p.stdout + p.stderr)[-400:]))


def check_vcf(path, problems):
    p = run("/usr/bin/python3", "-c", "import vobject, sys; n = sum(1 for _ in vobject.readComponents("
            "open(sys.argv[1], encoding='utf-8').read())); assert n > 0", path)
    if p.returncode != 0:
        problems.append("%s: python-vobject: %s" % (path, p.stderr[-400:]))


def check_xlsx(path, problems):
    xml_parts(path, problems)
    p = run("/usr/bin/python3", "-c", """
import openpyxl, sys
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    for d in list(sheet.row_dimensions.values()) + list(sheet.column_dimensions.values()):
        for v in (getattr(d, "ht", None), getattr(d, "width", None)):
            assert v is None or isinstance(v, (int, float)), v
    for row in sheet.iter_rows():
        [c.value for c in row]
""", path)
    if p.returncode != 0:
        problems.append("%s: openpyxl: %s" % (path, p.stderr[-400:]))


def check_emf(path, problems):
    data = open(path, "rb").read()
    if len(data) < 88 or struct.unpack_from("<I", data, 0)[0] != 1 or data[40:44] != b" EMF":
        problems.append("%s: no EMF header" % path)
        return
    if struct.unpack_from("<I", data, 48)[0] != len(data):
        problems.append("%s: the header's size is not the file's" % path)
    pos, last = 0, None
    while pos + 8 <= len(data):
        last, size = struct.unpack_from("<II", data, pos)
        if size < 8 or size % 4:
            problems.append("%s: a record of %d bytes at %d" % (path, size, pos))
            return
        pos += size
    if pos != len(data) or last != 14:
        problems.append("%s: the records do not end with the end-of-file record" % path)


CHECKS = {
    "eml": check_eml, "html": check_html, "txt": None, "pdf": check_pdf, "xps": check_xps, "tiff": check_tiff,
    "jpg": check_jpeg, "docx": check_doc, "rtf": check_rtf, "pst": check_pst, "vcf": check_vcf,
    "xlsx": check_xlsx, "emf": check_emf,
}


def convert(wendlore, archive, work, loc, kind, combine):
    """Problems of one run, as texts."""
    ext, _, codes = TYPES[kind]
    name = "%s %s%s" % (loc, kind, " -combine" if combine else "")
    base = os.path.join(work, "%s-%s%s" % (loc.split(".")[0], kind, "-combine" if combine else ""))
    out = base + "/"
    dest = out + "mail.pst" if kind == "PST" else out
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
    env.update(LANG=loc, QT_QPA_PLATFORM="offscreen")
    args = [wendlore, "root", dest, "-olm", archive, "-c", kind, "-log", base + ".log"]
    if combine:
        args.append("-combine")
    try:
        p = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           errors="replace", timeout=900)
    except subprocess.TimeoutExpired:
        return ["%s: did not end within 900 s" % name]
    problems = []
    if p.returncode not in codes:
        log = open(base + ".log", encoding="utf-8", errors="replace").read() if os.path.exists(base + ".log") else ""
        problems.append("exit code %d\n%s%s" % (p.returncode, (p.stdout + p.stderr)[-1500:], log[-1500:]))
    outputs = files(out, ext)
    if not outputs:
        problems.append("wrote no .%s file" % ext)
    scratch = tempfile.mkdtemp(dir=work)
    for path in outputs:
        check = CHECKS[ext]
        try:
            if check in (check_xps, check_pst):
                check(path, problems, scratch)
            elif check:
                check(path, problems)
        except Exception as e:  # a reader that raises has refused the file
            problems.append("%s: %s" % (path, e))
    if kind == "TEXT" and not combine and loc.startswith("de_DE"):
        # The user's dates stay in the user's form: "04.03.21", not "3/4/2021".
        text = "".join(open(f, encoding="utf-8", errors="replace").read() for f in outputs)
        if not re.search(r"\b\d\d\.\d\d\.\d\d\b", text):
            problems.append("no date of the German form in the text pages")
    shutil.rmtree(scratch, ignore_errors=True)
    return ["%s: %s" % (name, t) for t in problems]


def main(wendlore, archive, *kinds):
    kinds = kinds or tuple(TYPES)
    runs = [(loc, k, c) for loc in LOCALES for k in kinds for c in ((False, True) if TYPES[k][1] else (False,))]
    work = tempfile.mkdtemp(prefix="wendlore-locales-")
    failures = []
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        for (loc, k, c), problems in zip(runs, pool.map(lambda r: convert(wendlore, archive, work, *r), runs)):
            print("%s %s%s: %s" % (loc, k, " -combine" if c else "", "problems" if problems else "ok"), flush=True)
            failures += problems
    if failures:
        print("\n".join(failures))
        print("the runs are in " + work)
        return 1
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
