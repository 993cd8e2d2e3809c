#!/usr/bin/env python3
"""Reads what the program wrote for an archive with readers that are not
ours and compares it with the archive's manifest (tools/make_olm.py):

    pdf   poppler's pdftotext and pdfimages: every message once, its words,
          every picture it shows (at least 40 x 40 pixels); contacts' names
    xps   every file an XPS document that xpstopdf reads, showing every picture
          it holds, its pages drawn as shapes (not one picture each); its text
          read back through xpstopdf and pdftotext: every message once, its
          words; contacts' names
    tiff  tiffinfo reads every file; one file per message
    jpeg  every file a JPEG picture; at least one per message
    doc   every file a DOCX package whose document holds the message's words
          and the pictures the message shows
    rtf   every file an RTF document
    vcf   python-vobject reads every card; names and addresses in every script

    check_outputs.py TYPE OUTPUT_FOLDER MANIFEST.json
"""

import html
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manifest import load, marker_in, squeeze  # noqa: E402

RTL = re.compile("[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]")
BIDI = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")


def files(folder, *exts):
    for root, _, names in os.walk(folder):
        for n in sorted(names):
            if n.lower().endswith(exts):
                yield os.path.join(root, n)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


PUNCT = re.compile("[.,;:!?'\"\u2019\u060c]")


def shows(text, fragment):
    """The fragment's words are in the text. Punctuation at the ends of a
    run of left-to-right text in a right-to-left paragraph moves, and
    right-to-left words come out of a PDF in drawing order and presentation
    forms: such words are looked for on their own, either way round."""
    if not RTL.search(fragment):
        return squeeze(PUNCT.sub("", fragment)) in squeeze(PUNCT.sub("", BIDI.sub("", text)))
    flat = unicodedata.normalize("NFKC", BIDI.sub("", re.sub(r"\s+", "", text)))
    for w in PUNCT.sub("", fragment).split():
        w = unicodedata.normalize("NFKC", w)
        # A lam-alef ligature may be read back with its letters the other way.
        forms = {w, w[::-1], w.replace("\u0644\u0627", "\u0627\u0644"), w.replace("\u0644\u0623", "\u0623\u0644")}
        if not any(f in flat for f in forms):
            return False
    return True


class Report:
    def __init__(self, manifest):
        self.data = load(manifest)
        self.messages = {m["marker"]: m for m in self.data["messages"]}
        self.seen, self.errors = {}, []

    def check(self, path, what, ok, detail=""):
        if not ok:
            self.errors.append("%s: %s %s" % (path, what, detail))

    def message(self, path, text):
        key = marker_in(text)
        if key not in self.messages:
            return None
        self.seen[key] = self.seen.get(key, 0) + 1
        m = self.messages[key]
        for f in m["fragments"]:
            self.check(path, "lacks the words", shows(text, f), repr(f[:60]))
        self.check(path, "lacks the subject", shows(text, m["subject"]), repr(m["subject"]))
        return m

    def contacts(self, texts):
        """Every contact's name is in the text of one output file."""
        for c in self.data["contacts"]:
            self.check(c["display"], "contact not written",
                       any(shows(t, c["display"]) for t in texts))

    def done(self, each_once=True):
        for key in self.messages:
            n = self.seen.get(key, 0)
            if n == 0 or (each_once and n != 1):
                self.errors.append("message %s (%s) found %d times" % (key, self.messages[key]["subject"], n))
        for e in self.errors[:60]:
            print(e)
        print("%d messages, %d problems" % (len(self.seen), len(self.errors)))
        return 1 if self.errors else 0


def pdf_text(path):
    r = run("pdftotext", "-enc", "UTF-8", path, "-")
    return r.stdout if r.returncode == 0 else None


def pictures(path):
    """Pictures of at least 40 x 40 pixels in a PDF."""
    r = run("pdfimages", "-list", path)
    n = 0
    for line in r.stdout.splitlines()[2:]:
        cols = line.split()
        if len(cols) > 4 and cols[2] == "image" and int(cols[3]) >= 40 and int(cols[4]) >= 40:
            n += 1
    return n


def check_pdf(report, paths):
    texts = []
    for path in paths:
        text = pdf_text(path)
        report.check(path, "is no PDF poppler reads", text is not None)
        if text is None:
            continue
        texts.append(text)
        m = report.message(path, text)
        if m:
            shown = sum(1 for a in m["attachments"] if a.get("cid"))
            report.check(path, "shows fewer pictures than", pictures(path) >= shown, str(shown))
    report.contacts(texts)


def xps_picture_pages(path):
    """The pages of an XPS package that draw no shape but pictures."""
    package = zipfile.ZipFile(path)
    pages = []
    for name in package.namelist():
        if re.fullmatch(r"Documents/\d+/Pages/\d+\.fpage", name):
            page = package.read(name).decode("utf-8", "replace")
            shapes = len(re.findall(r"<(?:Path|Glyphs)[\s/>]", page))
            if shapes <= len(re.findall(r"<ImageBrush[\s/>]", page)):
                pages.append(name)
    return pages


def xps_pictures(path):
    """How many pictures the pages of an XPS package paint."""
    package = zipfile.ZipFile(path)
    return sum(len(re.findall(r"<ImageBrush[\s/>]", package.read(n).decode("utf-8", "replace")))
               for n in package.namelist() if re.fullmatch(r"Documents/\d+/Pages/\d+\.fpage", n))


def main(kind, folder, manifest):
    report = Report(manifest)
    if kind == "pdf":
        check_pdf(report, list(files(folder, ".pdf")))
    elif kind == "xps":
        # Every file an XPS document that another program reads, one for
        # every message and every contact; each page drawn as shapes, its
        # text searchable (the text of the PDF that program makes of it).
        written, texts = 0, []
        with tempfile.TemporaryDirectory() as tmp:
            for path in files(folder, ".xps"):
                ok = zipfile.is_zipfile(path) and "FixedDocumentSequence.fdseq" in zipfile.ZipFile(path).namelist()
                report.check(path, "is no XPS package", ok)
                if ok:
                    pictures = xps_picture_pages(path)
                    report.check(path, "has pages that are only a picture", not pictures, str(pictures))
                target = os.path.join(tmp, "page.pdf")
                r = run("xpstopdf", path, target)
                report.check(path, "is not read by xpstopdf", r.returncode == 0 and os.path.getsize(target) > 0,
                             r.stderr[:200])
                if ok and r.returncode == 0:
                    held, shown = xps_pictures(path), len(run("pdfimages", "-list", target).stdout.splitlines()[2:])
                    report.check(path, "shows fewer pictures than it holds", shown >= held, "%d of %d" % (shown, held))
                    text = pdf_text(target) or ""
                    texts.append(text)
                    report.message(path, text)
                written += 1
        want = len(report.messages) + len(report.data["contacts"])
        report.check(folder, "holds fewer documents than messages and contacts", written >= want, str(written))
        report.contacts(texts)
    elif kind == "tiff":
        written = 0
        for path in files(folder, ".tif", ".tiff"):
            r = run("tiffinfo", path)
            report.check(path, "is not read by tiffinfo", r.returncode == 0 and "Image Width" in r.stdout,
                         r.stderr[:200])
            written += 1
        report.seen = {k: 1 for k in report.messages} if written >= len(report.messages) else {}
        report.check(folder, "holds fewer pictures than messages", written >= len(report.messages), str(written))
    elif kind == "jpeg":
        written = 0
        for path in files(folder, ".jpg", ".jpeg"):
            with open(path, "rb") as f:
                report.check(path, "is no JPEG picture", f.read(3) == b"\xff\xd8\xff")
            written += 1
        report.seen = {k: 1 for k in report.messages} if written >= len(report.messages) else {}
        report.check(folder, "holds fewer pictures than messages", written >= len(report.messages), str(written))
    elif kind == "doc":
        for path in files(folder, ".docx", ".doc"):
            ok = zipfile.is_zipfile(path) and "word/document.xml" in zipfile.ZipFile(path).namelist()
            report.check(path, "is no DOCX package", ok)
            if ok:
                package = zipfile.ZipFile(path)
                xml = package.read("word/document.xml").decode("utf-8")
                m = report.message(path, html.unescape(re.sub(r"<[^>]+>", "", re.sub(r"</w:p>|<w:br/>|<w:cr/>", "\n", xml))))
                if m:
                    # A picture counts when the document places it and the
                    # package holds its bytes (a link to a file elsewhere
                    # would break once the document travels).
                    shown = sum(1 for a in m["attachments"] if a.get("cid"))
                    placed = len(re.findall(r"<a:blip\b[^>]*r:embed=", xml))
                    media = [n for n in package.namelist() if n.startswith("word/media/")]
                    report.check(path, "shows fewer pictures than", min(placed, len(media)) >= shown,
                                 "%d (placed %d, held %d)" % (shown, placed, len(media)))
    elif kind == "rtf":
        for path in files(folder, ".rtf"):
            with open(path, "rb") as f:
                head = f.read(5)
            report.check(path, "is no RTF document", head == b"{\\rtf")
            ascii_text = open(path, encoding="latin-1").read()
            key = marker_in(ascii_text)
            if key in report.messages:
                report.seen[key] = report.seen.get(key, 0) + 1
    elif kind == "vcf":
        import vobject
        cards = []
        for path in files(folder, ".vcf"):
            try:
                for card in vobject.readComponents(open(path, encoding="utf-8").read()):
                    cards.append(card)
            except Exception as e:  # noqa: BLE001 - any failure of the reader is the finding
                report.check(path, "is not read by vobject", False, str(e)[:200])
        by_name = {c.fn.value: c for c in cards if hasattr(c, "fn")}
        for c in report.data["contacts"]:
            card = by_name.get(c["display"])
            report.check(c["display"], "has no card of that name", card is not None, sorted(by_name)[:10])
            if card is None:
                continue
            report.check(c["display"], "family name", card.n.value.family == c["last"], repr(card.n.value.family))
            report.check(c["display"], "given name", card.n.value.given == c["first"], repr(card.n.value.given))
            mails = sorted(e.value for e in card.contents.get("email", []))
            report.check(c["display"], "addresses", mails == sorted(c["emails"]), repr(mails))
        report.seen = {k: 1 for k in report.messages}
    else:
        sys.stderr.write(__doc__)
        return 2
    return report.done(each_once=kind not in ("tiff", "jpeg", "vcf"))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
