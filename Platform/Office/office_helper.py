# Drives the office program for Wendlore: started by the program with the
# office executable, a private profile folder and a pipe name; reads one JSON
# request a line on standard input and answers one JSON line on standard
# output. Ends the office program when its input ends.
import errno
import io
import json
import os
import re
import signal
import struct
import subprocess
import sys
import time
import urllib.parse
import zipfile

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

HUNDREDTHS_MM_PER_INCH = 2540
# com.sun.star.text.HoriOrientation.FULL: a table as wide as its text area.
HORI_ORIENT_FULL = 6


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


class Office:
    def __init__(self, program, profile, pipe, start_timeout):
        args = [program, "-env:UserInstallation=" + url(profile), "--headless", "--invisible", "--nologo",
                "--norestore", "--nolockcheck", "--nodefault", "--nofirststartwizard",
                "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe]
        self.profile = profile
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        try:
            self.connect(pipe, start_timeout)
        except BaseException:
            self.process.kill()
            self.process.wait()
            raise

    def connect(self, pipe, start_timeout):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + start_timeout
        while True:
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except NoConnectException:
                if self.process.poll() is not None:
                    raise RuntimeError("the office program ended at start (code %d)%s"
                                       % (self.process.returncode, self.why_ended()))
                if time.monotonic() > deadline:
                    raise RuntimeError("the office program did not start in time")
                time.sleep(0.25)
        self.ctx = ctx
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

    def why_ended(self):
        # The office program says nothing of why it ended; a profile it
        # could not write, on a full disk, is the cause one can see.
        try:
            full = os.statvfs(self.profile).f_bavail == 0
        except OSError:
            full = False
        return ': %s in "%s"' % (os.strerror(errno.ENOSPC), self.profile) if full else ""

    def load(self, path, filter_name=""):
        # Documents never run macros and never update links.
        props = [prop("Hidden", True), prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0),
                 prop("ReadOnly", False)]
        if filter_name:
            props.append(prop("FilterName", filter_name))
        doc = self.desktop.loadComponentFromURL(url(path), "_blank", 0, tuple(props))
        if doc is None:
            raise RuntimeError("the office program could not open the document")
        return doc

    def new_document(self):
        return self.desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0,
                                                 (prop("Hidden", True),))

    def alive(self):
        # Whether the office program still answers over its bridge: when it
        # dies during a call, the call fails and the bridge is disposed.
        if self.process.poll() is not None:
            return False
        try:
            self.desktop.getFrames().getCount()
        except Exception:
            return False
        return self.process.poll() is None

    def quit(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def set_paper(doc, paper):
    # Sizes and margins in inches; every page style of the document.
    if not paper:
        return
    styles = doc.StyleFamilies.getByName("PageStyles")
    for name in styles.ElementNames:
        s = styles.getByName(name)
        s.IsLandscape = bool(paper.get("landscape", False))
        s.Width = round(paper["width"] * HUNDREDTHS_MM_PER_INCH)
        s.Height = round(paper["height"] * HUNDREDTHS_MM_PER_INCH)
        s.LeftMargin = round(paper["left"] * HUNDREDTHS_MM_PER_INCH)
        s.TopMargin = round(paper["top"] * HUNDREDTHS_MM_PER_INCH)
        s.RightMargin = round(paper["right"] * HUNDREDTHS_MM_PER_INCH)
        s.BottomMargin = round(paper["bottom"] * HUNDREDTHS_MM_PER_INCH)


def fit_tables(doc, paper):
    # A table wider than the text of the paper (a message's table of fixed
    # width) would run off the page: it takes the text's width, its columns
    # narrowed in proportion.
    room = (paper["width"] - paper["left"] - paper["right"]) * HUNDREDTHS_MM_PER_INCH
    tables = doc.TextTables
    for i in range(tables.Count):
        table = tables.getByIndex(i)
        if table.Width > room:
            table.HoriOrient = HORI_ORIENT_FULL


class WriteError(Exception):
    """The office program could not write the document; errno is the
    system's error where the office program's own code names it."""

    def __init__(self, text, error):
        super().__init__(text)
        self.errno = error


# The office program's error codes: 8 bits of code, 5 of class, then the
# area (0 for input and output). A failed store names its code in the
# text of the error: "... failed: 0x909(Error Area:Io Class:Space Code:9)".
ERRCODE_CLASS_SPACE = 9
ERRCODE_IN_TEXT = re.compile(r"failed: 0x([0-9a-fA-F]+)\(")


# Link targets. The office program's DOCX export decodes a target's escapes
# ("%22" becomes a quote, "%20" a blank) and writes it into a relationship
# or a field, where a quote or a blank makes another link of it; its HTML
# import drops targets that hold user information and decodes escapes of
# characters outside ASCII. So a target goes through the office program as
# a placeholder of plain ASCII, which it keeps as it is, and the stored
# DOCX or RTF gets the target itself, as a URI, in the placeholder's place.
# The page our program gives the office program holds its targets so
# (OfficeHtml.cpp writes them the same way).
LINK_PLACEHOLDER = "http://wendlore-link.invalid/"
# What a URI can hold ("|" too, which the office program's own jumps use
# and no field or relationship reads otherwise).
NOT_IN_URI = re.compile(r"[^A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%|]|%(?![0-9A-Fa-f]{2})")


def link_placeholder(target):
    return LINK_PLACEHOLDER + target.encode("utf-8", "surrogatepass").hex()


def placed_target(hex_digits):
    return bytes.fromhex(hex_digits.decode()).decode("utf-8", "surrogatepass")


def as_uri(target):
    """target with what a URI can't hold (quotes, blanks, "<", ">", "\\",
    characters outside ASCII, a "%" that begins no escape) percent-encoded
    as UTF-8; a URI stays as it is."""
    return NOT_IN_URI.sub(lambda m: "".join("%%%02X" % b for b in m.group().encode("utf-8", "surrogatepass")), target)


def link_holders(doc):
    """What carries a link in doc: the text of every link (body, tables,
    frames, headers, footers, notes; found in one search: walking the text
    over the bridge took a minute for a long body) and the pictures, frames
    and objects that are links."""
    search = doc.createSearchDescriptor()
    search.ValueSearch = False  # every link, whatever its target
    search.setSearchAttributes((prop("HyperLinkURL", ""),))
    found = doc.findAll(search)
    for i in range(found.Count):
        yield found.getByIndex(i)
    for objects in (doc.GraphicObjects, doc.TextFrames, doc.EmbeddedObjects):
        for i in range(objects.Count):
            yield objects.getByIndex(i)


def link_pictures_in_text(doc):
    # A picture that is a link is one in the text it stands in too: the
    # RTF export writes no picture's own link.
    as_character = uno.Enum("com.sun.star.text.TextContentAnchorType", "AS_CHARACTER")
    pictures = doc.GraphicObjects
    for i in range(pictures.Count):
        picture = pictures.getByIndex(i)
        if picture.HyperLinkURL and picture.AnchorType == as_character and not picture.Anchor.HyperLinkURL:
            place = picture.Anchor.Text.createTextCursorByRange(picture.Anchor)
            place.goRight(1, True)
            place.HyperLinkURL = picture.HyperLinkURL


# Jumps within the document. A bookmark is named by its name, not by a URI;
# the office program's DOCX export writes a jump's target with its escapes
# of ASCII decoded and left the others ("#x%41y" became "xAy", "#ü" the
# text "%C3%BC"), and its bookmark's name with "%" escaped ("x%2541y"); its
# RTF export writes the jump as a URI ("#%C3%BC"), where a Word field's jump
# is "\l" and the name. So a bookmark a jump leads to goes through the
# office program under a placeholder name, and its jumps lead to that; the
# stored DOCX or RTF gets the bookmark's own name in place of the
# placeholder, in the bookmark and in each jump alike (Places, put_targets).
# A DOCX's bookmark of letters, digits, "_", "-" and "." alone needs none:
# the export writes it as it is.
PLACE_PLACEHOLDER = "wendlore-place-"
PLAIN_PLACE = re.compile(r"[A-Za-z0-9_.\-]+")


def percent_decoded(text):
    try:
        return urllib.parse.unquote(text, errors="strict")
    except UnicodeDecodeError:
        return text


class Places:
    """The bookmarks of a document that its jumps lead to under a
    placeholder name, by placeholder."""

    def __init__(self, doc, every):
        """every: plain names too (an RTF's jumps are fields, a jump there
        is "\\l" and the name)."""
        self.every = every
        self.doc = doc
        self.names = None  # the bookmarks' names, read at the first jump
        self.held = {}  # placeholder: the bookmark's own name
        self.placeholders = {}  # the bookmark's own name: placeholder

    def jump(self, target):
        """The jump to target ("#name") as the office program is given it:
        to the placeholder of the bookmark it leads to, as a browser finds
        it (the name as written, else percent-decoded); None when that is
        not needed."""
        mark = target[1:]
        if self.names is None:
            self.names = set(self.doc.Bookmarks.ElementNames)
        for name in (mark, percent_decoded(mark)):
            if name in self.names or name in self.placeholders:
                break
        else:
            return None
        # Plain names come out of a DOCX as they are; the office program's
        # own jumps ("name|outline") and bookmarks ("__RefHeading__...")
        # are left to it.
        if (PLAIN_PLACE.fullmatch(name) and not self.every) or "|" in mark or name.startswith("__"):
            return None
        if name not in self.placeholders:
            n = len(self.held)
            while PLACE_PLACEHOLDER + str(n) in self.names:
                n += 1
            placeholder = PLACE_PLACEHOLDER + str(n)
            self.doc.Bookmarks.getByName(name).setName(placeholder)
            self.names.discard(name)
            self.names.add(placeholder)
            self.held[placeholder] = name
            self.placeholders[name] = placeholder
        return "#" + self.placeholders[name]


def set_link_targets(doc, held, placed, rtf=False):
    """Before doc is stored. held: its targets are placeholders (the page
    our program made). placed: the stored file gets the targets in place
    of the placeholders (put_targets), so every target becomes one; a jump
    within the document stays a jump, to a bookmark's placeholder (Places)
    or in the form of a URI (the RTF export writes it into a field as it
    is). Not placed, held targets become themselves again. The bookmarks
    under placeholders are answered."""
    places = Places(doc, rtf) if placed else None
    if not held and not placed:
        return places
    if placed:
        link_pictures_in_text(doc)
    for holder in link_holders(doc):
        written = getattr(holder, "HyperLinkURL", "")
        if not written:
            continue
        target = written
        if held and written.startswith(LINK_PLACEHOLDER):
            target = placed_target(written[len(LINK_PLACEHOLDER):].encode())
        if placed:
            if target.startswith("#"):
                target = places.jump(target) or as_uri(target)
            else:
                target = link_placeholder(target)
        if target != written:
            holder.HyperLinkURL = target
    return places


# The filters whose files get the targets in place of the placeholders,
# and where those files hold a link's target: a relationship's target in a
# DOCX package (the text of the document never stands there), the
# instruction of an RTF field (text never holds "\*\fldinst": its
# backslashes are doubled).
DOCX_FILTER = "MS Word 2007 XML"
RTF_FILTER = "Rich Text Format"
PLACED_TARGET = {
    DOCX_FILTER: re.compile(rb'(Target=")' + re.escape(LINK_PLACEHOLDER.encode()) + rb'([0-9a-f]*)(?=")'),
    RTF_FILTER: re.compile(rb'(\\\*\\fldinst\s*HYPERLINK\s+")' + re.escape(LINK_PLACEHOLDER.encode()) + rb'([0-9a-f]*)(?=")'),
}
# Where they hold a bookmark's name: a bookmark's and a jump's attribute in
# a DOCX part; a bookmark's destination and a jump's field in an RTF.
PLACED_NAME = {
    DOCX_FILTER: re.compile(rb'(w:(?:name|anchor)=")' + re.escape(PLACE_PLACEHOLDER.encode()) + rb'([0-9]+)(?=")'),
    RTF_FILTER: re.compile(rb'(\\\*\\bkmk(?:start|end) |\\\*\\fldinst\s*HYPERLINK\s+)"?#?'
                           + re.escape(PLACE_PLACEHOLDER.encode()) + rb'([0-9]+)("?)'),
}
# What a bookmark's name in a DOCX can't hold: characters XML can't, and
# blanks (Word's names have none; the office program writes "_").
NOT_IN_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")
# Word's longest bookmark name.
WORD_NAME_LENGTH = 40


def docx_name(name):
    name = NOT_IN_XML.sub("", name).replace(" ", "_")[:WORD_NAME_LENGTH]
    return name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;").encode()


def rtf_text(text):
    """text as RTF text: "\\", "{" and "}" escaped, what is not printable
    ASCII as "\\uN" with "?" for readers without Unicode."""
    out = []
    for c in text:
        if c in "\\{}":
            out.append("\\" + c)
        elif " " <= c <= "~":
            out.append(c)
        else:
            for unit in struct.unpack("<%dh" % (len(c.encode("utf-16-le")) // 2), c.encode("utf-16-le", "surrogatepass")):
                out.append("\\u%d?" % unit)
    return "".join(out).encode("ascii")


def put_targets(data, filter_name, places=None):
    """data with the target of each placeholder in its place, as a URI
    (an "&" written for XML in a DOCX), and the name of each bookmark under
    a placeholder (Places) in its place."""
    held = places.held if places else {}

    def target(m):
        uri = as_uri(placed_target(m.group(2)))
        return m.group(1) + (uri.replace("&", "&amp;") if filter_name == DOCX_FILTER else uri).encode()

    def name(m):
        own = held.get(PLACE_PLACEHOLDER + m.group(2).decode())
        if own is None:
            return m.group(0)
        if filter_name == DOCX_FILTER:
            return m.group(1) + docx_name(own)
        if m.group(1).startswith(b"\\*\\bkmk"):
            return m.group(1) + rtf_text(own)
        # A jump of a field: "\l" and the name, quoted as a field quotes.
        quoted = own.replace("\\", "\\\\").replace('"', '\\"')
        return m.group(1) + b'\\\\l "' + rtf_text(quoted) + b'"'

    if filter_name == RTF_FILTER:
        data = PLACED_TARGET[RTF_FILTER].sub(target, data)
        return PLACED_NAME[RTF_FILTER].sub(name, data) if held else data
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as parts, zipfile.ZipFile(out, "w") as placed:
        for item in parts.infolist():
            part = parts.read(item)
            if item.filename.endswith(".rels"):
                part = PLACED_TARGET[DOCX_FILTER].sub(target, part)
            elif held and item.filename.endswith(".xml"):
                part = PLACED_NAME[DOCX_FILTER].sub(name, part)
            placed.writestr(item, part)
    return out.getvalue()


def store(doc, dest, filter_name, held=False):
    """held: the link targets of doc are placeholders (set_link_targets)."""
    placed = filter_name in PLACED_TARGET
    places = set_link_targets(doc, held, placed, filter_name == RTF_FILTER)
    try:
        doc.storeToURL(url(dest), (prop("FilterName", filter_name), prop("Overwrite", True)))
    except Exception as e:
        text = getattr(e, "Message", "") or str(e)
        found = ERRCODE_IN_TEXT.search(text)
        code = int(found.group(1), 16) if found else 0
        # Out of space is the one cause its codes tell for certain; a
        # file-size limit, say, comes as a general write error.
        if code >> 13 == 0 and (code >> 8) & 0x1F == ERRCODE_CLASS_SPACE:
            raise WriteError(text, errno.ENOSPC) from e
        raise
    if placed:
        try:
            with open(dest, "rb") as f:
                data = f.read()
            with open(dest, "wb") as f:
                f.write(put_targets(data, filter_name, places))
        except OSError as e:
            raise WriteError(str(e), e.errno or errno.EIO) from e


def leave_out_pictures(doc):
    """Takes out of doc the pictures the office program could not read: a
    DOCX or DOC stores pictures of the same pixels once, under the first
    one's bytes, and every such picture has the same (no) pixels, so one
    would show another's bytes. Pictures of the same pixels that it read are
    one picture to a reader: they stay. Pictures are known by their names,
    which our program gives by their bytes (the same bytes, the same name).
    The names of those taken out, as the answer's "unreadable"."""
    objects = doc.GraphicObjects
    unreadable, gone = [], []
    for i in range(objects.Count):
        picture = objects.getByIndex(i)
        graphic = picture.Graphic
        if graphic is None or graphic.BitsPerPixel == 0:
            # A picture without a name is one of its own.
            unreadable.append(picture.Name or "#%d" % i)
            gone.append(picture)
    for picture in gone:
        picture.getAnchor().getText().removeTextContent(picture)
    return {"unreadable": list(dict.fromkeys(unreadable))} if unreadable else {}


def convert(office, req):
    doc = office.load(req["source"], req.get("infilter", ""))
    try:
        left_out = leave_out_pictures(doc)
        set_paper(doc, req.get("paper"))
        if req.get("paper"):
            fit_tables(doc, req["paper"])
        store(doc, req["dest"], req["filter"], req.get("heldlinks", False))
    finally:
        doc.close(True)
    return left_out


PART_STYLE = "Part Heading"


def part_heading_style(doc):
    styles = doc.StyleFamilies.getByName("ParagraphStyles")
    if not styles.hasByName(PART_STYLE):
        style = doc.createInstance("com.sun.star.style.ParagraphStyle")
        styles.insertByName(PART_STYLE, style)
        style.ParentStyle = "Heading 1"
    return styles


def merge(office, req):
    base = req.get("base")
    doc = office.load(base) if base else office.new_document()
    try:
        text = doc.Text
        cursor = text.createTextCursor()
        cursor.gotoEnd(False)
        headings = req.get("headings", [])
        styles = part_heading_style(doc)
        page_before = uno.Enum("com.sun.star.style.BreakType", "PAGE_BEFORE")
        no_break = uno.Enum("com.sun.star.style.BreakType", "NONE")
        toc = None
        if req.get("toc"):
            try:
                toc = doc.createInstance("com.sun.star.text.ContentIndex")
                toc.CreateFromOutline = True
                toc.Level = 3
                start = text.createTextCursor()
                start.gotoStart(False)
                text.insertTextContent(start, toc, False)
            except Exception:
                toc = None  # the merge goes on without contents
            cursor.gotoEnd(False)

        def heading(i):
            if i >= len(headings):
                return
            probe = text.createTextCursorByRange(text.End)
            probe.gotoStartOfParagraph(True)
            if probe.String != "":
                text.insertControlCharacter(cursor, 0, False)  # a new paragraph
            cursor.ParaStyleName = PART_STYLE
            cursor.BreakType = page_before if req.get("newpage") else no_break
            text.insertString(cursor, headings[i], False)
            text.insertControlCharacter(cursor, 0, False)
            cursor.ParaStyleName = "Standard"
            cursor.BreakType = no_break

        heading(0)
        for i, part in enumerate(req["parts"]):
            try:
                cursor.insertDocumentFromURL(url(part), (prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0)))
            except Exception:
                pass  # a part that can't be read leaves its heading only
            cursor.gotoEnd(False)
            heading(i + 1)
        left_out = leave_out_pictures(doc)
        if toc is not None:
            # The part headings are the first level of the contents, each
            # part's own headings one level below.
            for name in styles.ElementNames:
                style = styles.getByName(name)
                if name != PART_STYLE and style.OutlineLevel > 0:
                    style.OutlineLevel = min(style.OutlineLevel + 1, 10)
            styles.getByName(PART_STYLE).OutlineLevel = 1
            toc.update()
        store(doc, req["dest"], req["filter"])
    finally:
        doc.close(True)
    return left_out


def end_with_parent():
    # The helper ends (and closes the office program) when the program that
    # started it ends, however it ends.
    try:
        import ctypes
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except Exception:
        pass

    def stop(signum, frame):
        raise SystemExit(1)
    signal.signal(signal.SIGTERM, stop)


def main():
    end_with_parent()
    program, profile, pipe, start_timeout = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    out = sys.stdout
    office = None
    try:
        try:
            office = Office(program, profile, pipe, start_timeout)
        except Exception as e:
            out.write(json.dumps({"ok": False, "error": str(e)}) + "\n")
            out.flush()
            return 1
        out.write(json.dumps({"ok": True}) + "\n")
        out.flush()
        for line in sys.stdin:
            try:
                req = json.loads(line)
                answer = {"ok": True}
                answer.update({"convert": convert, "merge": merge}[req["op"]](office, req))
            except Exception as e:
                answer = {"ok": False, "error": getattr(e, "Message", "") or str(e) or type(e).__name__}
                if isinstance(e, WriteError):
                    answer["errno"] = e.errno
                if not office.alive():
                    # The office program is gone: the program starts a new
                    # helper for this request or the next.
                    answer["ended"] = True
            out.write(json.dumps(answer) + "\n")
            out.flush()
            if answer.get("ended") or office.process.poll() is not None:
                return 1
        return 0
    except SystemExit:
        return 1
    finally:
        if office is not None:
            office.quit()
        # Whatever the office program left in this process group goes too.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        try:
            os.killpg(0, signal.SIGTERM)
        except OSError:
            pass


if __name__ == "__main__":
    sys.exit(main())
