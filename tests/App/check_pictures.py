#!/usr/bin/python3
"""Prints what a Word document shows of each picture of damagedpictures.olm
(tools/olmgen, damaged_picture_messages): the picture after each line
"Picture <name>:", up to the next line of text. One line a picture:

    message index, TAB, the picture as the log names it, TAB, what the
    document must show, TAB, what it shows

where what is shown is, for each picture there (blank-separated):

    same   a picture whose pixels are the pixels the picture must show
    WxH    a picture of that size (a drawing: the size it must show)
    other  a picture of other pixels
    none   no picture at all

Pictures are read with readers that are not ours: the package with
zipfile, or the documents as the office program reads them (written as ODT
by soffice, with a profile and HOME of its own); pixels are decoded by
ImageMagick. A picture of a message the document does not hold is not
printed; a document's pictures before those of the next one.

    check_pictures.py docx|office TOOLS_FOLDER DOCUMENT...
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile


def pixels(data):
    """The size and RGBA pixels of a picture's bytes, as ImageMagick decodes
    them (its first frame); None when it can't."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        size = subprocess.run(["identify", "-format", "%wx%h\n", f.name], capture_output=True, text=True)
        rgba = subprocess.run(["convert", f.name + "[0]", "-depth", "8", "rgba:-"], capture_output=True)
    if size.returncode != 0 or rgba.returncode != 0 or not size.stdout:
        return None
    return size.stdout.split()[0], rgba.stdout


def docx_shown(paths):
    """(paragraph text, [picture bytes]) of each paragraph of the body of
    each of paths in turn."""
    for path in paths:
        yield from docx_paragraphs(path)


def docx_paragraphs(path):
    with zipfile.ZipFile(path) as docx:
        rels = {m.group(1): m.group(2) for m in re.finditer(
            r'<Relationship[^>]*?Id="([^"]+)"[^>]*?Target="([^"]+)"',
            docx.read("word/_rels/document.xml.rels").decode())}
        for p in re.findall(r"<w:p[ >].*?</w:p>|<w:p/>", docx.read("word/document.xml").decode(), re.S):
            text = "".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", p))
            yield text, [docx.read("word/" + rels[rid]) for rid in re.findall(r'r:embed="([^"]+)"', p)]


TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
DRAW = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
XLINK = "{http://www.w3.org/1999/xlink}href"


def office_shown(paths):
    """As docx_shown, for each of paths in turn, the documents as the
    office program reads them (one start of it for all)."""
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, HOME=folder, TMPDIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=folder)
        out = os.path.join(folder, "out")
        subprocess.run(["soffice", "-env:UserInstallation=" + pathlib.Path(folder, "profile").as_uri(), "--headless",
                        "--norestore", "--convert-to", "odt", "--outdir", out] + paths,
                       env=env, capture_output=True, check=True)
        for path in paths:
            with zipfile.ZipFile(os.path.join(out, pathlib.Path(path).stem + ".odt")) as odt:
                for p in ET.fromstring(odt.read("content.xml")).iter():
                    if p.tag not in (TEXT + "p", TEXT + "h"):
                        continue
                    # The text of the paragraph itself, not of the frames in it.
                    text = "".join(t for t in paragraph_text(p))
                    images = [odt.read(i.get(XLINK)) for i in p.iter(DRAW + "image") if i.get(XLINK)]
                    yield text, images


def paragraph_text(element):
    if element.text:
        yield element.text
    for child in element:
        if child.tag not in (DRAW + "frame", DRAW + "a"):
            yield from paragraph_text(child)
        if child.tail:
            yield child.tail


def main(argv):
    kind, tools, paths = argv[1], argv[2], argv[3:]
    sys.path.insert(0, tools)
    from olmgen.archives import damaged_picture_messages
    shown, name = {}, None
    for text, images in (docx_shown if kind == "docx" else office_shown)(paths):
        line = re.fullmatch(r"Picture (\S+):", text.strip())
        if line:
            name = line.group(1)
            shown[name] = []
        elif text.strip():
            name = None
        if name is not None:
            shown[name] += images
    for index, (_, pictures) in enumerate(damaged_picture_messages()):
        for p in pictures:
            if p["name"] not in shown:
                continue
            want = p["looks"]
            verdicts = []
            for data in shown[p["name"]]:
                got = pixels(data)
                if got is None:
                    verdicts.append("unreadable")
                elif isinstance(want, str):
                    verdicts.append(got[0])
                else:
                    verdicts.append("same" if want is not None and got == pixels(want) else "other")
            logged = p["name"] if p["source"] == "cid" else "data:" + p["source"]
            expected = "none" if want is None else want if isinstance(want, str) else "same"
            print("%d\t%s\t%s\t%s" % (index, logged, expected, " ".join(verdicts) or "none"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
