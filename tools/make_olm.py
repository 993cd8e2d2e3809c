#!/usr/bin/env python3
"""Writes synthetic .olm archives: a ZIP with the folder layout and item XML
of a mail export (message folders with one XML file per message, attachment
folders, a contacts folder with Contacts.xml and a calendar folder with
Calendar.xml). All content is invented.

    make_olm.py sample OUT.olm     the small demo archive
    make_olm.py fixtures DIR       the archives (and mail files) the tests read
    make_olm.py bulk OUT.olm N MANIFEST.json
                                   N messages with attachments, and a manifest of
                                   what each holds (for round trips and benchmarks)

The ZIP writer is our own so that the archives can hold what real exports
hold and common writers refuse: repeated directory entries, names that differ
only in letter case, data descriptors, ZIP64 records, and damaged items.
"""

import base64
import os
import random
import struct
import sys
import zlib
from xml.sax.saxutils import escape, quoteattr

MESSAGES = "com.microsoft.__Messages"
ATTACHMENTS = "com.microsoft.__Attachments"


class ZipWriter:
    """A minimal ZIP writer: stored or deflated items, optional data
    descriptors, optional ZIP64 records for any item or for the end record."""

    def __init__(self, path):
        self.f = open(path, "wb")
        self.entries = []

    def _local(self, name, flags, method, crc, csize, usize, extra=b""):
        return struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if extra else 20, flags, method,
                           0, 0x5021, crc, csize, usize, len(name), len(extra)) + name + extra

    def add_dir(self, name):
        if not name.endswith("/"):
            name += "/"
        self.add(name, b"", method=0, is_dir=True)

    def add(self, name, data, method=8, descriptor=False, zip64=False, is_dir=False,
            corrupt_crc=False):
        raw = name.encode("utf-8")
        flags = 0x800 | (0x08 if descriptor else 0)
        crc = zlib.crc32(data) & 0xFFFFFFFF
        if corrupt_crc:
            crc ^= 0x5A5A5A5A
        if method == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            payload = c.compress(data) + c.flush()
        else:
            payload = data
        offset = self.f.tell()
        if zip64:
            extra = struct.pack("<HHQQ", 1, 16, len(data), len(payload))
            header = self._local(raw, flags, method, 0 if descriptor else crc,
                                 0xFFFFFFFF, 0xFFFFFFFF, extra)
        elif descriptor:
            header = self._local(raw, flags, method, 0, 0, 0)
        else:
            header = self._local(raw, flags, method, crc, len(payload), len(data))
        self.f.write(header)
        self.f.write(payload)
        if descriptor:
            if zip64:
                self.f.write(struct.pack("<IIQQ", 0x08074B50, crc, len(payload), len(data)))
            else:
                self.f.write(struct.pack("<IIII", 0x08074B50, crc, len(payload), len(data)))
        self.entries.append(dict(name=raw, flags=flags, method=method, crc=crc,
                                 csize=len(payload), usize=len(data), offset=offset,
                                 zip64=zip64, is_dir=is_dir))

    def close(self, zip64_end=False):
        start = self.f.tell()
        for e in self.entries:
            if e["zip64"]:
                extra = struct.pack("<HHQQQ", 1, 24, e["usize"], e["csize"], e["offset"])
                csize = usize = offset = 0xFFFFFFFF
            else:
                extra = b""
                csize, usize, offset = e["csize"], e["usize"], e["offset"]
            attrs = (0o40755 << 16) | 0x10 if e["is_dir"] else (0o100644 << 16)
            self.f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45,
                                     45 if e["zip64"] else 20, e["flags"], e["method"], 0, 0x5021,
                                     e["crc"], csize, usize, len(e["name"]), len(extra), 0, 0, 0,
                                     attrs, offset))
            self.f.write(e["name"] + extra)
        size = self.f.tell() - start
        count = len(self.entries)
        if zip64_end:
            end64 = self.f.tell()
            self.f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, (3 << 8) | 45, 45, 0, 0,
                                     count, count, size, start))
            self.f.write(struct.pack("<IIQI", 0x07064B50, 0, end64, 1))
            self.f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF,
                                     0xFFFFFFFF, 0xFFFFFFFF, 0))
        else:
            self.f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, start, 0))
        self.f.close()


# ---------------------------------------------------------------------------
# Item XML

def addresses(tag, people):
    inner = "".join("<emailAddress OPFContactEmailAddressAddress=%s OPFContactEmailAddressName=%s/>"
                    % (quoteattr(mail), quoteattr(name)) for name, mail in people)
    return "<%s>%s</%s>" % (tag, inner, tag)


def message_xml(subject, sent, sender, to, html, attachments=(), modified=None, cc=(), text=None):
    parts = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails>\n<email>"]
    parts.append("<OPFMessageCopySubject>%s</OPFMessageCopySubject>" % escape(subject))
    parts.append("<OPFMessageCopySentTime>%s</OPFMessageCopySentTime>" % sent)
    if modified:
        parts.append("<OPFMessageCopyModDate>%s</OPFMessageCopyModDate>" % modified)
    if sender:
        parts.append(addresses("OPFMessageCopyFromAddresses", [sender]))
    if to:
        parts.append(addresses("OPFMessageCopyToAddresses", to))
    if cc:
        parts.append(addresses("OPFMessageCopyCCAddresses", cc))
    if text is not None:
        parts.append("<OPFMessageCopyBody>%s</OPFMessageCopyBody>" % escape(text))
    parts.append("<OPFMessageCopyUnknownField>ignored</OPFMessageCopyUnknownField>")
    parts.append("<OPFMessageCopyHTMLBody>%s</OPFMessageCopyHTMLBody>" % escape(html))
    if attachments:
        inner = "".join("<messageAttachment OPFAttachmentURL=%s OPFAttachmentName=%s "
                        "OPFAttachmentContentType=%s/>" % (quoteattr(url), quoteattr(name), quoteattr(ctype))
                        for url, name, ctype in attachments)
        parts.append("<OPFMessageCopyAttachmentList>%s</OPFMessageCopyAttachmentList>" % inner)
    parts.append("</email>\n</emails>\n")
    return "".join(parts).encode("utf-8")


def contact_xml(uid, fields, picture=None):
    inner = "".join("<%s>%s</%s>" % (tag, escape(value), tag) for tag, value in fields)
    if picture:
        inner += "<OPFContactAddPicture>%s</OPFContactAddPicture>" % picture
    return "<contact OPFContactCopyRecordID=\"%s\">%s</contact>\n" % (uid, inner)


def contacts_doc(contacts):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<contacts elementCount=\"%d\">\n%s</contacts>\n"
            % (len(contacts), "".join(contacts))).encode("utf-8")


def appointment_xml(uid, fields, attendees=None):
    inner = "".join("<%s>%s</%s>" % (tag, escape(value), tag) for tag, value in fields)
    if attendees is not None:
        inner += "<OPFCalendarEventCopyAttendeeList>%s</OPFCalendarEventCopyAttendeeList>" % "".join(
            "<appointmentAttendee OPFCalendarAttendeeAddress=%s OPFCalendarAttendeeName=%s/>"
            % (quoteattr(mail), quoteattr(name)) for name, mail in attendees)
    return "<appointment OPFCalendarEventCopyRecordID=\"%s\">%s</appointment>\n" % (uid, inner)


def calendar_doc(appointments):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appointments elementCount=\"%d\">\n%s</appointments>\n"
            % (len(appointments), "".join(appointments))).encode("utf-8")


# A tiny PNG (1x1, one red pixel) for contact pictures and image attachments.
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de"
                    "0000000c4944415408d763f8cfc000000301010018dd8db00000000049454e44ae426082")


def pseudo_random(n, seed=7):
    """Bytes that do not compress, from a fixed seed."""
    return random.Random(seed).randbytes(n)


# ---------------------------------------------------------------------------
# Archives

def write_fixture(path, zip64=False):
    """The archive the tests read. Its layout:

    Local/com.microsoft.__Messages/Inbox            5 messages (one damaged), attachments
    Local/com.microsoft.__Messages/Inbox/Projects   1 message
    Local/com.microsoft.__Messages/INBOX            the Inbox again in capitals: 1 message
    Accounts/Harbour Mail/com.microsoft.__Messages/Sent Items   1 message (data descriptor)
    Local/Address Book                              Contacts.xml with 3 contacts
    Local/Calendar                                  Calendar.xml with 2 appointments
    Local/Notes                                     a plain folder
    """
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att, inbox + "/Projects", "Local/Address Book",
              "Local/Calendar", "Local/Notes", "Accounts", "Accounts/Harbour Mail",
              "Accounts/Harbour Mail/" + MESSAGES, "Accounts/Harbour Mail/%s/Sent Items" % MESSAGES]:
        z.add_dir(d)
    # Exports repeat directory entries.
    z.add_dir(inbox)
    z.add_dir("Local/" + MESSAGES)

    text = b"Quarterly figures, line by line.\n" * 300          # 10,200 bytes, compresses well
    exact = pseudo_random(1048576, 11)                           # exactly 1 MiB
    larger = pseudo_random(1048577, 13)                          # one byte more
    z.add(att + "/figures.txt", text, zip64=zip64)
    z.add(att + "/pixel.png", PNG, method=0, zip64=zip64)
    z.add(att + "/exact.bin", exact, zip64=zip64)
    z.add(att + "/larger.bin", larger, zip64=zip64)
    # Two attachments whose names differ only in letter case, with different bytes.
    z.add(att + "/Notes.txt", b"upper-case notes", zip64=zip64)
    z.add(att + "/notes.txt", b"lower-case notes, other bytes", zip64=zip64)
    rfc822 = (b"From: Odile Ferrand <odile@harbour.example>\r\nTo: mira@harbour.example\r\n"
              b"Subject: Forwarded tide table\r\n\r\nHigh tide at six.\r\n")
    z.add(att + "/forward.eml", rfc822, zip64=zip64)

    mira = ("Mira Kalden", "mira@harbour.example")
    odile = ("Odile Ferrand", "odile@harbour.example")
    tobin = ("Tobin Ashgrove", "tobin@lanternworks.example")
    a = lambda n: "%s/%s" % (att, n)
    z.add(inbox + "/message_00001.xml", message_xml(
        "Quarterly figures", "2021-03-04T09:15:30", odile, [mira, tobin],
        "<html><body><p>Figures attached &amp; one picture.</p></body></html>",
        [(a("figures.txt"), "figures.txt", "text/plain"), (a("pixel.png"), "pixel.png", "image/png"),
         (a("Notes.txt"), "Notes.txt", "text/plain"), (a("notes.txt"), "notes.txt", "text/plain")],
        modified="2021-03-05T10:00:00"), zip64=zip64)
    z.add(inbox + "/message_00002.xml", message_xml(
        "Ünïcødé – 日本語 ✓", "2021-03-06T18:00:00", tobin, [mira],
        "<p>Grüße aus Lanternworks — 你好</p>",
        [(a("exact.bin"), "exact.bin", "application/octet-stream"),
         (a("larger.bin"), "larger.bin", "application/octet-stream"),
         (a("forward.eml"), "forward.eml", "MESSAGE/RFC822"),
         (a("missing.bin"), "missing.bin", "application/octet-stream")]), zip64=zip64)
    z.add(inbox + "/message_00003.xml", message_xml(
        "No sender, no attachments", "not a date", None, [mira], "<p>Anonymous note.</p>"),
        method=0, zip64=zip64)
    # A damaged message: the XML stops in the middle of an element.
    z.add(inbox + "/message_00004.xml", message_xml(
        "Damaged", "2021-03-07T07:07:07", odile, [mira], "<p>cut</p>")[:150], zip64=zip64)
    z.add(inbox + "/message_00005.xml",
          b"<?xml version=\"1.0\"?><other><email/></other>", zip64=zip64)
    z.add(inbox + "/Projects/message_00001.xml", message_xml(
        "Project kickoff", "2021-04-01T08:00:00", mira, [odile], "<p>Kickoff on Monday.</p>"), zip64=zip64)
    # The same folder spelt in capitals, holding a message of the same file name.
    z.add_dir("Local/%s/INBOX" % MESSAGES)
    z.add("Local/%s/INBOX/message_00001.xml" % MESSAGES, message_xml(
        "Capital inbox", "2021-05-01T12:00:00", tobin, [mira], "<p>From the other spelling.</p>"),
        zip64=zip64)
    z.add("Accounts/Harbour Mail/%s/Sent Items/message_00001.xml" % MESSAGES, message_xml(
        "Sent with a data descriptor", "2021-06-01T06:30:00", mira, [odile, tobin],
        "<p>Sent.</p>"), descriptor=True, zip64=zip64)

    contacts = [
        contact_xml("c1", [("OPFContactCopyDisplayName", "Odile Ferrand"),
                           ("OPFContactCopyFirstName", "Odile"), ("OPFContactCopyLastName", "Ferrand"),
                           ("OPFContactCopyBusinessCompany", "Harbour Office"),
                           ("OPFContactCopyBusinessTitle", "Harbour Master"),
                           ("OPFContactCopyBusinessDepartment", "Tides"),
                           ("OPFContactCopyBusinessCity", "Saltmere"), ("OPFContactCopyBusinessZip", "40021"),
                           ("OPFContactCopyBusinessCountry", "Nowhere"),
                           ("OPFContactCopyBusinessPhone", "+00 111 2222"), ("OPFContactCopyBusinessFax", "+00 111 2223"),
                           ("OPFContactCopyHomePhone", "+00 555 0101"), ("OPFContactCopyHomePhone", "+00 555 0102"),
                           ("OPFContactCopyCellPhone", "+00 777 0001"),
                           ("OPFContactCopyHomeWebPage", "https://odile.example/"),
                           ("OPFContactCopyBirthday", "1980-02-29"),
                           ("OPFContactCopyNotes", "Prefers <b>tea</b> & biscuits.")],
                    picture=base64.b64encode(PNG).decode()),
        contact_xml("c2", [("OPFContactCopyDisplayName", "Tobin Ashgrove"),
                           ("OPFContactCopyBusinessCompany", "Lanternworks"),
                           ("OPFContactCopyEmailAddressList", "tobin@lanternworks.example")]),
        "<CONTACT OPFContactCopyRecordID=\"c3\"><OPFContactCopyDisplayName>Mira Kalden"
        "</OPFContactCopyDisplayName><OPFContactCopyNotes>unterminated</contact>\n",
    ]
    doc = contacts_doc(contacts)
    doc = doc.replace(b'elementCount="3"', b'elementCount="12"')   # announced count differs
    z.add("Local/Address Book/Contacts.xml", doc, zip64=zip64)
    appointments = [
        appointment_xml("a1", [("OPFCalendarEventCopySummary", "Tide table review"),
                               ("OPFCalendarEventCopyLocation", "Pier 4"),
                               ("OPFCalendarEventCopyStartTime", "2021-07-01T09:00:00Z"),
                               ("OPFCalendarEventCopyEndTime", "2021-07-01T10:30:00Z"),
                               ("OPFCalendarEventCopyModDate", "2021-06-20T08:00:00"),
                               ("OPFCalendarEventCopyOrganizer", "odile@harbour.example"),
                               ("OPFCalendarEventCopyDescription", "<p>Bring the charts.</p>"),
                               ("OPFCalendarEventCopyTimeZone", "Saltmere Standard Time")],
                        attendees=[mira, tobin]),
        appointment_xml("a2", [("OPFCalendarEventCopySummary", "Lantern inspection"),
                               ("OPFCalendarEventCopyStartTime", "2021-08-02T14:00:00")]),
    ]
    z.add("Local/Calendar/Calendar.xml", calendar_doc(appointments), zip64=zip64)
    z.add("Local/Notes/readme.txt", b"not a message", zip64=zip64)
    z.close(zip64_end=zip64)


def write_scan_trap(path):
    """An item of deferred size whose data looks like a local header with a
    huge size: a scan by signature steps over the headers behind it."""
    z = ZipWriter(path)
    fake = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, 0, 0x7FFFFFF0, 0, 4, 0) + b"fake"
    z.add("trap.bin", b"before" + fake + b"after", method=0, descriptor=True)
    z.add("behind.txt", b"found behind the trap " * 10)
    z.close()


def write_sample(path):
    """The small demo archive."""
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    sent = "Local/%s/Sent Items" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att, sent, "Local/Address Book", "Local/Calendar"]:
        z.add_dir(d)
    people = [("Mira Kalden", "mira@harbour.example"), ("Odile Ferrand", "odile@harbour.example"),
              ("Tobin Ashgrove", "tobin@lanternworks.example"), ("Wren Halloway", "wren@saltmere.example")]
    schedule = (b"Ferry schedule\n\nMon-Fri 07:10 09:40 12:15 17:30\nSat-Sun 09:00 15:00\n")
    z.add(att + "/schedule.txt", schedule)
    z.add(att + "/lantern.png", PNG, method=0)
    z.add(att + "/minutes.html", b"<html><body><h1>Minutes</h1><p>All lanterns lit on time.</p></body></html>")
    msgs = [
        ("Ferry schedule for the summer", "2022-05-02T08:12:00", people[1], [people[0]],
         "<html><body><p>Hello Mira,</p><p>the summer ferry schedule is attached.</p>"
         "<p>Odile</p></body></html>",
         [(att + "/schedule.txt", "schedule.txt", "text/plain")]),
        ("Lantern photo", "2022-05-03T16:45:10", people[2], [people[0], people[3]],
         "<html><body><p>The new lantern, as promised.</p></body></html>",
         [(att + "/lantern.png", "lantern.png", "image/png")]),
        ("Meeting minutes", "2022-05-04T11:00:00", people[3], [people[0]],
         "<html><body><p>Minutes of Tuesday's meeting attached.</p></body></html>",
         [(att + "/minutes.html", "minutes.html", "text/html")]),
        ("Tide tables — corrections", "2022-05-05T07:30:00", people[1], [people[0], people[2]],
         "<html><body><p>Two corrections for June: the 14th is 06:12, not 06:21.</p></body></html>", []),
    ]
    for i, (subject, sent_at, sender, to, html, attachments) in enumerate(msgs, 1):
        z.add("%s/message_%05d.xml" % (inbox, i), message_xml(subject, sent_at, sender, to, html, attachments))
    z.add(sent + "/message_00001.xml", message_xml(
        "Re: Ferry schedule for the summer", "2022-05-02T09:01:00", people[0], [people[1]],
        "<html><body><p>Thank you, Odile!</p></body></html>"))
    contacts = [
        contact_xml("s1", [("OPFContactCopyDisplayName", "Odile Ferrand"), ("OPFContactCopyFirstName", "Odile"),
                           ("OPFContactCopyLastName", "Ferrand"), ("OPFContactCopyBusinessCompany", "Harbour Office"),
                           ("OPFContactCopyBusinessTitle", "Harbour Master"),
                           ("OPFContactCopyBusinessPhone", "+00 111 2222")]),
        contact_xml("s2", [("OPFContactCopyDisplayName", "Tobin Ashgrove"), ("OPFContactCopyFirstName", "Tobin"),
                           ("OPFContactCopyLastName", "Ashgrove"), ("OPFContactCopyBusinessCompany", "Lanternworks"),
                           ("OPFContactCopyCellPhone", "+00 777 0002")]),
        contact_xml("s3", [("OPFContactCopyDisplayName", "Wren Halloway"), ("OPFContactCopyFirstName", "Wren"),
                           ("OPFContactCopyLastName", "Halloway"), ("OPFContactCopyBirthday", "1990-11-05")]),
    ]
    z.add("Local/Address Book/Contacts.xml", contacts_doc(contacts))
    appointments = [
        appointment_xml("s1", [("OPFCalendarEventCopySummary", "Harbour committee"),
                               ("OPFCalendarEventCopyLocation", "Harbour Office"),
                               ("OPFCalendarEventCopyStartTime", "2022-05-10T10:00:00"),
                               ("OPFCalendarEventCopyEndTime", "2022-05-10T11:00:00"),
                               ("OPFCalendarEventCopyOrganizer", "odile@harbour.example")],
                        attendees=[people[0], people[3]]),
        appointment_xml("s2", [("OPFCalendarEventCopySummary", "Lantern inspection"),
                               ("OPFCalendarEventCopyLocation", "Pier 4"),
                               ("OPFCalendarEventCopyStartTime", "2022-05-12T14:00:00"),
                               ("OPFCalendarEventCopyEndTime", "2022-05-12T15:30:00")]),
    ]
    z.add("Local/Calendar/Calendar.xml", calendar_doc(appointments))
    z.close()


def write_bulk(path, count, manifest_path):
    """COUNT messages over a few folders, most with attachments, in the
    shapes real mail takes: replies, long and foreign subjects, names with
    commas, copies, repeated attachment names, text and HTML bodies. The
    manifest lists, per message, what a converted copy must hold."""
    import hashlib
    import json
    rnd = random.Random(20261214)
    z = ZipWriter(path)
    folders = ["Inbox", "Inbox/Projects", "Sent Items", "Archive/2019"]
    for d in ["Local", "Local/" + MESSAGES] + ["Local/%s/%s" % (MESSAGES, f) for f in folders] + [
            "Local/%s/Archive" % MESSAGES]:
        z.add_dir(d)
    att_dir = "Local/%s/Inbox/%s" % (MESSAGES, ATTACHMENTS)
    z.add_dir(att_dir)
    people = [("Mira Kalden", "mira@harbour.example"), ("Odile Ferrand", "odile@harbour.example"),
              ("Tobin Ashgrove", "tobin@lanternworks.example"), ("Wren Halloway", "wren@saltmere.example"),
              ("Kalden, Mira", "mira.k@harbour.example"), ("Jürgen Størmer", "js@fjord.example"),
              ("山田 太郎", "taro@yamada.example"), ("", "noname@harbour.example")]
    subjects = ["Ferry schedule", "Re: Fwd: Budget", "Tide tables — corrections", "日本語の件名 ✓",
                "Lanterns 🚢 and boats", "Path/with\\slashes and ..", "  spaced   out  ", "A" * 300,
                "Minutes", "Re: Minutes"]
    kinds = [("notes.txt", "text/plain", lambda n: (b"Line of notes.\n" * (n // 15 + 1))[:n]),
             ("photo.png", "image/png", lambda n: PNG),
             ("report.pdf", "application/pdf", lambda n: b"%PDF-1.4\n" + rnd.randbytes(n)),
             ("Grüße ünd Smørrebrød.docx", "application/octet-stream", lambda n: rnd.randbytes(n)),
             ("data.bin", "application/octet-stream", lambda n: rnd.randbytes(n))]
    manifest = []
    per_folder = {}
    for i in range(count):
        folder = folders[i % len(folders)]
        per_folder[folder] = per_folder.get(folder, 0) + 1
        subject = subjects[i % len(subjects)]
        sender = people[i % len(people)]
        to = [people[(i + 1) % len(people)]]
        cc = [people[(i + 2) % len(people)], people[(i + 3) % len(people)]] if i % 3 == 0 else []
        sent = "20%02d-%02d-%02dT%02d:%02d:%02d" % (10 + i % 12, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60)
        marker = "m%06d" % i
        html = "<html><body><p>Message %s &amp; more: Grüße, 你好, 🚢.</p><!-- %s --></body></html>" % (marker, marker)
        text = "Message %s & more: Grüße, 你好, 🚢.\r\nSecond line." % marker if i % 2 == 0 else None
        attachments = []
        for k in range(i % 4):
            name, ctype, make = kinds[(i + k) % len(kinds)]
            if k == 2:
                name = attachments[0]["name"]  # the same name twice in one message
            data = make(200 + (i * 37 + k * 101) % 3000)
            item = "%s/att_%06d_%d" % (att_dir, i, k)
            z.add(item, data, method=8 if i % 2 else 0)
            attachments.append({"name": name, "type": ctype, "item": item,
                                "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
        xml_name = "Local/%s/%s/message_%05d.xml" % (MESSAGES, folder, per_folder[folder])
        z.add(xml_name, message_xml(subject, sent, sender, to, html,
                                    [(a["item"], a["name"], a["type"]) for a in attachments], cc=cc, text=text))
        manifest.append({"marker": marker, "folder": folder, "subject": subject,
                         "from": list(sender), "to": [list(p) for p in to], "cc": [list(p) for p in cc],
                         "date": sent, "html": html, "text": text or "",
                         "attachments": [{k: a[k] for k in ("name", "sha256", "size")} for a in attachments]})
    # More items than the classic end record can count need the ZIP64 one.
    z.close(zip64_end=len(z.entries) > 65000)
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=0)


def tiff_pages(pages, width=4, height=3):
    """A multi-page RGB TIFF, uncompressed, one solid colour per page."""
    out = bytearray(b"II*\x00" + struct.pack("<I", 0))
    last_next = 4           # where the offset of the next directory goes
    for r, g, b in pages:
        data_off = len(out)
        out += bytes((r, g, b)) * (width * height)
        bps_off = len(out)
        out += struct.pack("<HHH", 8, 8, 8)
        if len(out) % 2:
            out += b"\x00"
        ifd_off = len(out)
        entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, bps_off), (259, 3, 1, 1),
                   (262, 3, 1, 2), (273, 4, 1, data_off), (277, 3, 1, 3), (278, 3, 1, height),
                   (279, 4, 1, width * height * 3)]
        out += struct.pack("<H", len(entries))
        for tag, typ, count, value in entries:
            packed = struct.pack("<H", value) + b"\x00\x00" if typ == 3 and count == 1 else struct.pack("<I", value)
            out += struct.pack("<HHI", tag, typ, count) + packed
        out += struct.pack("<I", 0)
        struct.pack_into("<I", out, last_next, ifd_off)
        last_next = len(out) - 4
    return bytes(out)


def attachment_parts():
    """What the attachment fixtures hold: a ZIP (a member in a folder, one
    whose path climbs out, a picture), a TIFF of three pages, and a picture
    the HTML body shows."""
    import io
    import zipfile
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr(zipfile.ZipInfo("docs/readme.txt", (2020, 1, 1, 0, 0, 0)), b"Read me first.\n")
        zf.writestr(zipfile.ZipInfo("../../escape.txt", (2020, 1, 1, 0, 0, 0)), b"Stays in its folder.\n")
        zf.writestr(zipfile.ZipInfo("pictures/", (2020, 1, 1, 0, 0, 0)), b"")
        zf.writestr(zipfile.ZipInfo("pictures/inside.png", (2020, 1, 1, 0, 0, 0)), PNG)
    tiff = tiff_pages([(255, 0, 0), (0, 255, 0), (0, 0, 255)])
    return buf.getvalue(), tiff


def write_attachment_fixtures(out):
    """attachments.eml: an HTML body that shows a picture by "cid:", with a
    ZIP and a three-page TIFF attached. attachments.olm: one message with the
    same ZIP and TIFF, a picture the body shows by its name, and the .eml
    attached as a message."""
    from email import policy
    from email.mime.application import MIMEApplication
    from email.mime.image import MIMEImage
    from email.mime.multipart import MIMEMultipart
    from email.mime.text import MIMEText
    zipped, tiff = attachment_parts()
    mixed = MIMEMultipart("mixed", boundary="mixed-boundary")
    mixed["Subject"] = "Pictures and papers"
    mixed["From"] = "Odile Ferrand <odile@harbour.example>"
    mixed["To"] = "Mira Kalden <mira@harbour.example>"
    mixed["Date"] = "Thu, 04 Mar 2021 09:15:30 +0000"
    related = MIMEMultipart("related", boundary="related-boundary")
    related.attach(MIMEText("<html><body><p>The lantern:</p><img src=\"cid:lantern@harbour\" alt=\"x\">"
                            "<p>Papers attached.</p></body></html>", "html", "utf-8"))
    picture = MIMEImage(PNG, "png")
    picture.add_header("Content-ID", "<lantern@harbour>")
    picture.add_header("Content-Disposition", "inline", filename="lantern.png")
    related.attach(picture)
    mixed.attach(related)
    part = MIMEApplication(zipped, "zip")
    part.add_header("Content-Disposition", "attachment", filename="papers.zip")
    mixed.attach(part)
    part = MIMEImage(tiff, "tiff")
    part.add_header("Content-Disposition", "attachment", filename="scan.tif")
    mixed.attach(part)
    eml = mixed.as_bytes(policy=policy.SMTP)
    with open(os.path.join(out, "attachments.eml"), "wb") as f:
        f.write(eml)

    z = ZipWriter(os.path.join(out, "attachments.olm"))
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att]:
        z.add_dir(d)
    z.add(att + "/papers.zip", zipped, method=0)
    z.add(att + "/scan.tif", tiff)
    z.add(att + "/lantern.png", PNG, method=0)
    z.add(att + "/forward.eml", eml)
    z.add(inbox + "/message_00001.xml", message_xml(
        "Pictures and papers", "2021-03-04T09:15:30", ("Odile Ferrand", "odile@harbour.example"),
        [("Mira Kalden", "mira@harbour.example")],
        "<html><body><p>The lantern:</p><img src=\"lantern.png\"><p>Papers attached.</p></body></html>",
        [(att + "/papers.zip", "papers.zip", "application/zip"), (att + "/scan.tif", "scan.tif", "image/tiff"),
         (att + "/lantern.png", "lantern.png", "image/png"), (att + "/forward.eml", "forward.eml", "message/rfc822")]))
    z.close()


def main(argv):
    if len(argv) == 3 and argv[1] == "sample":
        write_sample(argv[2])
    elif len(argv) == 5 and argv[1] == "bulk":
        write_bulk(argv[2], int(argv[3]), argv[4])
    elif len(argv) == 3 and argv[1] == "fixtures":
        out = argv[2]
        os.makedirs(out, exist_ok=True)
        write_fixture(os.path.join(out, "basic.olm"))
        write_fixture(os.path.join(out, "zip64.olm"), zip64=True)
        write_scan_trap(os.path.join(out, "scantrap.olm"))
        write_attachment_fixtures(out)
        with open(os.path.join(out, "basic.olm"), "rb") as f:
            data = f.read()
        with open(os.path.join(out, "truncated.olm"), "wb") as f:
            f.write(data[: len(data) // 2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
