#!/usr/bin/python3
"""Prints the live link targets of a document, one a line, read with
readers that are not ours:

    pdf   qpdf --json: the /URI of every link annotation's action
    xps   the package's pages (zipfile, XML parser): every FixedPage.NavigateUri
    docx  python-docx: the targets of the document's hyperlink relationships
    rtf   the HYPERLINK fields' targets
    html  html.parser: the href of every a and area element
    office  a DOCX or RTF as the office program reads it: the document
          written as ODT by soffice, the xlink:href of every text:a and
          draw:a of its content and styles

    check_links.py TYPE FILE

With "jumps", prints the jumps within a DOCX, RTF or (office) either as the
office program reads it, one a line: the name of the bookmark it leads to,
as the format names it (a DOCX's w:anchor, an RTF field's "\\l" place, the
ODT's "#" target), a TAB and "place" when the document has a bookmark of
that name, else "nowhere"; an RTF field whose target is a "#" address is
the address and "address".

    check_links.py jumps TYPE FILE
"""

import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from html.parser import HTMLParser


def pdf_links(path):
    doc = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", path], capture_output=True,
                                    check=True, text=True).stdout)
    objects = doc["qpdf"][1]
    out = []
    for obj in objects.values():
        value = obj.get("value") if isinstance(obj, dict) else None
        if not isinstance(value, dict):
            continue
        action = value.get("/A")
        if isinstance(action, str) and action.endswith(" R"):
            action = objects.get("obj:" + action, {}).get("value")
        if isinstance(action, dict) and action.get("/S") == "/URI":
            uri = action.get("/URI", "")
            out.append(uri[2:] if uri.startswith("u:") else uri)
    return out


def xps_links(path):
    out = []
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if not name.lower().endswith(".fpage"):
                continue
            for el in ET.fromstring(z.read(name)).iter():
                for key, value in el.attrib.items():
                    if key.endswith("NavigateUri"):
                        out.append(value)
    return out


def docx_links(path):
    import docx
    from docx.opc.constants import RELATIONSHIP_TYPE as RT
    return [r.target_ref for r in docx.Document(path).part.rels.values() if r.reltype == RT.HYPERLINK]


def rtf_links(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    return [m.group(1).replace("\\\\", "\\") for m in re.finditer(r'HYPERLINK\s+"((?:[^"\\]|\\.)*)"', text)]


TEXT_NS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
DRAW_NS = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"


def odt_parts(path, names):
    """The XML parts names of the ODT soffice writes of the document path."""
    # A profile, HOME and temporary folder of its own: readers that run
    # side by side, or an office program of the user's, never meet.
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, HOME=folder, TMPDIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=folder)
        subprocess.run(["soffice", "-env:UserInstallation=" + pathlib.Path(folder, "profile").as_uri(), "--headless",
                        "--norestore", "--convert-to", "odt", "--outdir", os.path.join(folder, "out"), path],
                       env=env, capture_output=True, check=True)
        with zipfile.ZipFile(os.path.join(folder, "out", pathlib.Path(path).stem + ".odt")) as z:
            return [ET.fromstring(z.read(name)) for name in names]


def office_links(path):
    out = []
    for part in odt_parts(path, ("content.xml", "styles.xml")):
        for el in part.iter():
            if el.tag in ("{%s}a" % TEXT_NS, "{%s}a" % DRAW_NS):
                out.append(el.get("{http://www.w3.org/1999/xlink}href", ""))
    return out


def rtf_text(text):
    """RTF text as it reads: its escapes of characters decoded (an "\\'hh"
    in Windows-1252, a "\\uN" and the one character that stands for it),
    other control words left out."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if text[i + 1] in "\\{}":
            out.append(text[i + 1])
            i += 2
        elif text[i + 1] == "'":
            out.append(bytes([int(text[i + 2:i + 4], 16)]).decode("cp1252"))
            i += 4
        else:
            m = re.match(r"\\([a-z]+)(-?\d+)? ?", text[i:])
            if not m:
                i += 2
                continue
            i += m.end()
            if m.group(1) == "u":
                out.append(chr(int(m.group(2)) & 0xFFFF))
                i += 4 if text[i] == "\\" else 1  # its stand-in
    return "".join(out).encode("utf-16", "surrogatepass").decode("utf-16")


def field_arguments(instruction):
    """The words of a Word field's instruction, quotes read as a field reads
    them (a backslash takes the next character as it is)."""
    words, i = [], 0
    while i < len(instruction):
        if instruction[i].isspace():
            i += 1
        elif instruction[i] == '"':
            word, i = [], i + 1
            while i < len(instruction) and instruction[i] != '"':
                if instruction[i] == "\\" and i + 1 < len(instruction):
                    i += 1
                word.append(instruction[i])
                i += 1
            words.append("".join(word))
            i += 1
        else:
            j = i
            while j < len(instruction) and not instruction[j].isspace():
                j += 1
            words.append(instruction[i:j])
            i = j
    return words


def docx_jumps(path):
    with zipfile.ZipFile(path) as z:
        body = ET.fromstring(z.read("word/document.xml"))
    w = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
    places = {el.get(w + "name") for el in body.iter(w + "bookmarkStart")}
    return [(el.get(w + "anchor"), el.get(w + "anchor") in places) for el in body.iter(w + "hyperlink")
            if el.get(w + "anchor") is not None]


def rtf_jumps(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    places = {rtf_text(m.group(1)) for m in re.finditer(r"\{\\\*\\bkmkstart ((?:[^}\\]|\\.)*)\}", text)}
    out = []
    for m in re.finditer(r"\\\*\\fldinst\s*((?:[^}\\]|\\.)*)\}", text):
        words = field_arguments(rtf_text(m.group(1)))
        if not words or words[0] != "HYPERLINK":
            continue
        if "\\l" in words[1:-1]:
            place = words[words.index("\\l") + 1]
            out.append((place, place in places))
        elif len(words) > 1 and words[1].startswith("#"):
            out.append((words[1], None))
    return out


def office_jumps(path):
    content = odt_parts(path, ("content.xml",))[0]
    places = {el.get("{%s}name" % TEXT_NS) for el in content.iter()
              if el.tag in ("{%s}bookmark" % TEXT_NS, "{%s}bookmark-start" % TEXT_NS)}
    jumps = [el.get("{http://www.w3.org/1999/xlink}href", "")[1:] for el in content.iter()
             if el.tag in ("{%s}a" % TEXT_NS, "{%s}a" % DRAW_NS)
             and el.get("{http://www.w3.org/1999/xlink}href", "").startswith("#")]
    return [(name, name in places) for name in jumps]


class Links(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []

    def handle_starttag(self, tag, attrs):
        if tag in ("a", "area"):
            self.links += [v for k, v in attrs if k == "href" and v is not None]


def html_links(path):
    p = Links()
    with open(path, encoding="utf-8", errors="replace") as f:
        p.feed(f.read())
    return p.links


def main(argv):
    if argv[1] == "jumps":
        for name, found in {"docx": docx_jumps, "rtf": rtf_jumps, "office": office_jumps}[argv[2]](argv[3]):
            print("%s\t%s" % (name, "address" if found is None else "place" if found else "nowhere"))
        return 0
    kind, path = argv[1], argv[2]
    readers = {"pdf": pdf_links, "xps": xps_links, "docx": docx_links, "rtf": rtf_links, "html": html_links,
               "office": office_links}
    for link in readers[kind](path):
        print(link)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
