"""What messages hold, in the forms real mail takes: HTML as word processors
and mail programs write it (style sheets with print rules, conditional
comments, VML pictures with a fallback, Apple-style and web-mail markup),
plain text, pictures, attached messages, identifiers. All text is our own."""

import base64
import html as htmllib
import random
import struct
import uuid
import zlib
from email import policy
from email.message import EmailMessage
from email.utils import format_datetime
from datetime import datetime, timezone

# ---------------------------------------------------------------------------
# Pictures


def png(width, height, seed=1, level=9):
    """A PNG of bands and a diagonal, colours from the seed: large enough for
    a reader of pictures to see it, small enough to write quickly. level is
    the compression's: other levels give the same pixels in other bytes."""
    rnd = random.Random(seed)
    a = bytes(rnd.randrange(40, 256) for _ in range(3))
    b = bytes(rnd.randrange(0, 200) for _ in range(3))
    band = max(4, height // 6)
    rows = []
    for y in range(height):
        base = a if (y // band) % 2 == 0 else b
        row = bytearray(base * width)
        x = (y * width) // max(1, height)
        row[3 * x:3 * x + 3] = b"\x00\x00\x00"
        rows.append(b"\x00" + bytes(row))
    raw = zlib.compress(b"".join(rows), level)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def png_chunk(kind, data, crc=None):
    """A PNG chunk; crc, when given, is written instead of the right one."""
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def with_bad_zlib_checksum(picture):
    """A PNG whose image data fails the checksum that ends its zlib stream,
    the checksum in an IDAT chunk of its own (each chunk's CRC right): the
    rows are whole before it comes, so readers of PNG warn and show them."""
    at = picture.index(b"IDAT") - 4
    size = struct.unpack(">I", picture[at:at + 4])[0]
    data = picture[at + 8:at + 8 + size]
    return (picture[:at] + png_chunk(b"IDAT", data[:-4]) + png_chunk(b"IDAT", b"\xde\xad\xbe\xef")
            + picture[at + 12 + size:])


def svg(width, height, colour):
    """A drawing of width by height: a rectangle of colour with a circle."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d"><rect width="%d" height="%d" fill="%s"/>'
            '<circle cx="%d" cy="%d" r="%d" fill="#d42"/></svg>'
            % (width, height, width, height, colour, width // 2, height // 2, min(width, height) // 3)).encode()


def gif(width, height, seed=1):
    """A GIF of four colours in diagonal bands. Its LZW codes stay 3 bits
    wide: a clear code before every second pixel keeps the table small."""
    rnd = random.Random(seed)
    palette = bytes(rnd.randrange(256) for _ in range(12))
    codes = []
    for i in range(width * height):
        if i % 2 == 0:
            codes.append(4)
        codes.append((i % width + i // width + seed) % 4)
    codes.append(5)
    data, bits, count = bytearray(), 0, 0
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits)
    return gif_with_data(width, height, palette, bytes(data))


def gif_with_data(width, height, palette, lzw):
    """A GIF89a of one image whose LZW data (minimum code size 2) is lzw."""
    blocks = b"".join(bytes([len(lzw[i:i + 255])]) + lzw[i:i + 255] for i in range(0, len(lzw), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) + palette
            + b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks + b"\x00;")


# A JPEG of 12 by 10 pixels, a gradient from red to blue.
JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb00430006040506050406060506070706080a100a0a09090a140e"
    "0f0c1017141818171416161a1d251f1a1b231c1616202c20232627292a29191f2d302d283025282928ffdb0043010707"
    "070a080a130a0a13281a161a282828282828282828282828282828282828282828282828282828282828282828282828"
    "2828282828282828282828282828ffc0001108000a000c03012200021101031101ffc400160001010100000000000000"
    "000000000000000607ffc400191000020301000000000000000000000000000111155161ffc400150101010000000000"
    "0000000000000000000607ffc40019110002030100000000000000000000000000160451a105ffda000c030100021103"
    "11003f00c8acfa2cfa4ccbd625eb2a289ceac10b9cfbd3ffd9")


def damaged_pictures():
    """Pictures as mail damages them, among good ones, as (file name, bytes)
    in the order a message shows them. The two PNGs with a colour profile
    (iCCP) have the same pixels: one profile has no tags, the other is
    garbage. The others: a PNG whose image data fails its CRC, a GIF whose
    LZW codes name entries its table does not have, a JPEG cut short."""
    def with_profile(picture, name, profile):
        # The profile's chunk comes after the header's (8 + 25 bytes).
        return picture[:33] + png_chunk(b"iCCP", name + b"\x00\x00" + zlib.compress(profile)) + picture[33:]
    header = bytearray(128)
    struct.pack_into(">I", header, 0, 132)
    header[36:40] = b"acsp"
    profiled = png(24, 14, seed=31)
    bad_crc = png(23, 14, seed=32)
    crc_at = bad_crc.index(b"IEND") - 8
    palette = bytes(range(30, 42))
    return [("good.png", png(20, 14, seed=30)),
            ("iccp-notags.png", with_profile(profiled, b"empty", bytes(header) + b"\x00\x00\x00\x00")),
            ("iccp-garbage.png", with_profile(profiled, b"junk", bytes(range(7, 200)))),
            ("badcrc.png", bad_crc[:crc_at] + b"\xde\xad\xbe\xef" + bad_crc[crc_at + 4:]),
            ("good.gif", gif(8, 6, seed=33)),
            ("badlzw.gif", gif_with_data(8, 6, palette, b"\xff" * 16)),
            ("good.jpg", JPEG),
            ("cut.jpg", JPEG[:len(JPEG) // 2])]


# A one-pixel PNG for the container fixtures, where the bytes matter and the
# picture doesn't.
PIXEL = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de"
                      "0000000c4944415408d763f8cfc000000301010018dd8db00000000049454e44ae426082")


def pdf_document(title, lines):
    """A small valid PDF of one page of text."""
    text = "BT /F1 14 Tf 72 760 Td 18 TL " + " ".join(
        "(%s) '" % l.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") for l in [title] + lines) + " ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n" % len(text) + text.encode("latin-1") + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


# ---------------------------------------------------------------------------
# Identifiers


class Ids:
    """Identifiers from a seeded generator, so archives are the same on every run."""

    def __init__(self, seed):
        self.rnd = random.Random(seed)

    def guid(self):
        return str(uuid.UUID(int=self.rnd.getrandbits(128), version=4)).upper()

    def message_id(self, host="harbour.example"):
        return "%s@%s" % (self.guid(), host)

    def content_id(self, name):
        return "%s@%08X.%08X" % (name, self.rnd.getrandbits(32), self.rnd.getrandbits(32))

    def thread_index(self, replies=0):
        """Base64 of a conversation index: 22 bytes, and 5 per reply."""
        return base64.b64encode(bytes(self.rnd.getrandbits(8) for _ in range(22 + 5 * replies))).decode()

    def attachment_item(self, folder_path, n):
        return "%s/com.microsoft.__Attachments/%s@harbour.example_%04d" % (folder_path, self.guid(), n)


# ---------------------------------------------------------------------------
# Text in several scripts (our own sentences)

ENGLISH = [
    "The summer ferry schedule starts on the first Monday of June.",
    "Please check the tide tables before the boats leave the inner harbour.",
    "The lantern on the north pier was repaired on Tuesday and is lit again.",
    "Minutes of the harbour committee are attached; comments by Friday, please.",
    "The fuel dock closes at six during the week and at four on Sundays.",
    "Two moorings on the east quay are free from the fifteenth.",
    "We still need volunteers for the regatta on the last weekend of August.",
    "The invoice for the winter storage is enclosed with this message.",
]
CYRILLIC = [
    "Расписание парома на лето начинается в первый понедельник июня.",
    "Пожалуйста, проверьте таблицу приливов перед выходом лодок.",
    "Фонарь на северном причале починили во вторник.",
]
GREEK = [
    "Το θερινό πρόγραμμα του πλοίου ξεκινά την πρώτη Δευτέρα του Ιουνίου.",
    "Παρακαλώ ελέγξτε τον πίνακα παλίρροιας πριν φύγουν οι βάρκες.",
    "Ο φανός στην βόρεια προβλήτα επισκευάστηκε την Τρίτη.",
]
CJK = [
    "夏季渡轮时刻表从六月的第一个星期一开始。",
    "船只离港前请查看潮汐表。",
    "北码头的灯塔已于星期二修好。",
    "夏のフェリー時刻表を添付します。",
]
ARABIC = [
    "يبدأ جدول العبارة الصيفي في أول يوم اثنين من شهر يونيو.",
    "يرجى مراجعة جدول المد والجزر قبل مغادرة القوارب.",
    "تم إصلاح الفانوس على الرصيف الشمالي يوم الثلاثاء.",
]
SCRIPTS = {"latin": ENGLISH, "cyrillic": CYRILLIC, "greek": GREEK, "cjk": CJK, "arabic": ARABIC}


# ---------------------------------------------------------------------------
# HTML as mail programs write it

WORD_HEAD = """<html xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" \
xmlns:w="urn:schemas-microsoft-com:office:word" xmlns:m="http://schemas.microsoft.com/office/2004/12/omml" \
xmlns="http://www.w3.org/TR/REC-html40">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<!--[if !mso]><style>v\\:* {behavior:url(#default#VML);}
o\\:* {behavior:url(#default#VML);}
w\\:* {behavior:url(#default#VML);}
.shape {behavior:url(#default#VML);}
</style><![endif]--><style><!--
/* Font Definitions */
@font-face
\t{font-family:"Cambria Math";
\tpanose-1:2 4 5 3 5 4 6 3 2 4;}
@font-face
\t{font-family:Calibri;
\tpanose-1:2 15 5 2 2 2 4 3 2 4;}
/* Style Definitions */
p.MsoNormal, li.MsoNormal, div.MsoNormal
\t{margin:0in;
\tfont-size:11.0pt;
\tfont-family:"Calibri",sans-serif;}
a:link, span.MsoHyperlink
\t{mso-style-priority:99;
\tcolor:#0563C1;
\ttext-decoration:underline;}
span.EmailStyle17
\t{mso-style-type:personal-compose;
\tfont-family:"Calibri",sans-serif;
\tcolor:windowtext;}
.MsoChpDefault
\t{mso-style-type:export-only;
\tfont-family:"Calibri",sans-serif;}
@page WordSection1
\t{size:8.5in 11.0in;
\tmargin:1.0in 1.0in 1.0in 1.0in;}
div.WordSection1
\t{page:WordSection1;}
--></style><!--[if gte mso 9]><xml>
<o:shapedefaults v:ext="edit" spidmax="1026" />
</xml><![endif]--><!--[if gte mso 9]><xml>
<o:shapelayout v:ext="edit">
<o:idmap v:ext="edit" data="1" />
</o:shapelayout></xml><![endif]-->
</head>
<body lang=EN-US link="#0563C1" vlink="#954F72" style='word-wrap:break-word'>
<div class=WordSection1>
"""
WORD_TAIL = "</div>\n</body>\n</html>\n"


def word_paragraph(text, rtl=False):
    t = htmllib.escape(text, quote=False)
    if rtl:
        return ("<p class=MsoNormal dir=RTL style='text-align:right;direction:rtl;unicode-bidi:embed'>"
                "<span lang=AR-SA>%s</span><o:p></o:p></p>\n" % t)
    return "<p class=MsoNormal>%s<o:p></o:p></p>\n" % t


def word_picture(cid, width, height, n, vml=False):
    """A picture as word processors write it; with vml, the VML shape for
    their own readers and the <img> fallback for everyone else."""
    img = "<img width=%d height=%d style='width:%.4fin;height:%.4fin' id=\"Picture_x0020_%d\" src=\"cid:%s\" alt=\"Picture %d\">" % (
        width, height, width / 96, height / 96, n, cid, n)
    if not vml:
        return "<p class=MsoNormal>%s<o:p></o:p></p>\n" % img
    return ("<p class=MsoNormal><!--[if gte vml 1]><v:shape id=\"Picture_x0020_%d\" o:spid=\"_x0000_i10%02d\" "
            "type=\"#_x0000_t75\" style='width:%dpt;height:%dpt'><v:imagedata src=\"cid:%s\" o:title=\"\"/>"
            "</v:shape><![endif]--><![if !vml]>%s<![endif]><o:p></o:p></p>\n"
            % (n, n, width * 3 // 4, height * 3 // 4, cid, img.replace(" id=\"Picture_x0020_%d\"" % n,
                                                                      " v:shapes=\"Picture_x0020_%d\"" % n)))


# A page break of the author's, as word processors write it: the first
# section ends, a break asks for a new page, and the next section has its own
# named page.
WORD_SECTION_BREAK = ("</div>\n<span style='font-size:11.0pt;font-family:\"Calibri\",sans-serif'>"
                      "<br clear=all style='mso-special-character:line-break;page-break-before:always'>\n"
                      "</span>\n<div class=WordSection2>\n")
WORD_SECTION2 = """@page WordSection2
\t{size:8.5in 11.0in;
\tmargin:1.0in 1.25in 1.0in 1.25in;}
div.WordSection2
\t{page:WordSection2;}
"""


def word_html(paragraphs, pictures=(), rtl=False, signature=None, new_section_at=None):
    """paragraphs: texts; pictures: (cid, width, height, vml) shown after
    the paragraphs, in order; new_section_at: the paragraph before which
    the author put a page break."""
    body = [word_paragraph(p, rtl) for p in paragraphs]
    head = WORD_HEAD
    if new_section_at is not None:
        body.insert(new_section_at, WORD_SECTION_BREAK)
        head = head.replace("--></style>", WORD_SECTION2 + "--></style>", 1)
    body.append("<p class=MsoNormal><o:p>&nbsp;</o:p></p>\n")
    for n, (cid, w, h, vml) in enumerate(pictures, 1):
        body.append(word_picture(cid, w, h, n, vml))
    if signature:
        body.append("<p class=MsoNormal><span style='font-size:9.0pt;color:gray'>%s</span><o:p></o:p></p>\n"
                    % htmllib.escape(signature, quote=False))
    return head + "".join(body) + WORD_TAIL


def apple_html(paragraphs, quoted=None, quoted_header=None, data_picture=None):
    """HTML as Apple-style and web mail programs write it: a left-to-right
    div, the quoted message in a cite blockquote, pictures inline as data."""
    body = "".join("<div dir=\"ltr\">%s</div>" % htmllib.escape(p, quote=False) for p in paragraphs)
    if data_picture:
        body += "<div><img src=\"data:image/png;base64,%s\" width=\"%d\" height=\"%d\" alt=\"inline\"></div>" % data_picture
    if quoted:
        body += "<div><br><blockquote type=\"cite\"><div>%s</div>%s</blockquote></div>" % (
            htmllib.escape(quoted_header or "", quote=False),
            "".join("<div>%s</div>" % htmllib.escape(q, quote=False) for q in quoted))
    return ("<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>"
            "<body style=\"word-wrap: break-word; -webkit-nbsp-mode: space; line-break: after-white-space;\">"
            "%s</body></html>" % body)


def plain_text(paragraphs):
    """Plain mail: paragraphs separated by empty lines, line breaks kept."""
    return "\n\n".join(paragraphs) + "\n"


# ---------------------------------------------------------------------------
# Attached messages


def attached_message(subject, sender, to, date_iso, text, ids, attachment=None):
    """A message/rfc822 item as mail programs attach it: text and HTML
    alternatives, optionally with a file of its own. Returns (bytes, message id)."""
    msg = EmailMessage(policy=policy.SMTP)
    msg["Subject"] = subject
    msg["From"] = "%s <%s>" % sender
    msg["To"] = ", ".join("%s <%s>" % p for p in to)
    msg["Date"] = format_datetime(datetime.fromisoformat(date_iso).replace(tzinfo=timezone.utc))
    mid = ids.message_id("lanternworks.example")
    msg["Message-ID"] = "<%s>" % mid
    msg.set_content(text)
    msg.add_alternative("<html><body><p>%s</p></body></html>" % htmllib.escape(text).replace("\n", "<br>"),
                        subtype="html")
    if attachment:
        name, ctype, data = attachment
        maintype, subtype = ctype.split("/")
        msg.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
    return msg.as_bytes(), mid


__all__ = ["png", "with_bad_zlib_checksum", "svg", "gif", "JPEG", "damaged_pictures", "PIXEL", "pdf_document", "Ids", "SCRIPTS", "ENGLISH", "CYRILLIC", "GREEK", "CJK",
           "ARABIC", "word_html", "apple_html", "plain_text", "attached_message"]
