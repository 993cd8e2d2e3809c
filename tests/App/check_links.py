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


def office_links(path):
    # A profile, HOME and temporary folder of its own: readers that run
    # side by side, or an office program of the user's, never meet.
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, HOME=folder, TMPDIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=folder)
        subprocess.run(["soffice", "-env:UserInstallation=" + pathlib.Path(folder, "profile").as_uri(), "--headless",
                        "--norestore", "--convert-to", "odt", "--outdir", os.path.join(folder, "out"), path],
                       env=env, capture_output=True, check=True)
        odt = os.path.join(folder, "out", pathlib.Path(path).stem + ".odt")
        out = []
        with zipfile.ZipFile(odt) as z:
            for name in ("content.xml", "styles.xml"):
                for el in ET.fromstring(z.read(name)).iter():
                    if el.tag in ("{%s}a" % TEXT_NS, "{%s}a" % DRAW_NS):
                        out.append(el.get("{http://www.w3.org/1999/xlink}href", ""))
        return out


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
    kind, path = argv[1], argv[2]
    readers = {"pdf": pdf_links, "xps": xps_links, "docx": docx_links, "rtf": rtf_links, "html": html_links,
               "office": office_links}
    for link in readers[kind](path):
        print(link)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
