"""Whole archives: the container fixtures the tests read, the demo archive,
and bulk archives of real-shaped mail with a manifest of what each message
holds."""

import base64
import os
import hashlib
import io
import json
import random
import struct
import zipfile
from datetime import datetime, timedelta

from .content import (ARABIC, CJK, CYRILLIC, ENGLISH, GREEK, PIXEL, Ids, apple_html, attached_message,
                      damaged_pictures, gif, pdf_document, plain_text, png, svg, with_bad_zlib_checksum,
                      word_html)
from .items import (ATTACHMENTS, MESSAGES, appointment_xml, calendar_doc, categories_doc, contact_xml,
                    contacts_doc, message_xml)
from .msgfile import filetime, rtf_compressed, rtf_only_message, rtf_uncompressed
from .zipwriter import ZipWriter


def pseudo_random(n, seed=7):
    """Bytes that do not compress, from a fixed seed."""
    return random.Random(seed).randbytes(n)


def sha(data):
    return hashlib.sha256(data).hexdigest()


# ---------------------------------------------------------------------------
# Container fixtures


def write_fixture(path, zip64=False):
    """The archive the container and reader tests read. Its layout:

    Categories.xml
    Local/com.microsoft.__Messages/Inbox            5 messages (one damaged), attachments
    Local/com.microsoft.__Messages/Inbox/Projects   1 message
    Local/com.microsoft.__Messages/INBOX            the Inbox again in capitals: 1 message
    Accounts/Harbour Mail/com.microsoft.__Messages/Sent Items   1 message (data descriptor)
    Local/Address Book                              Contacts.xml with 3 contacts
    Local/Calendar                                  Calendar.xml with 2 appointments
    Local/Notes                                     a plain folder
    Local/Tasks                                     an empty folder
    """
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    z.add("Categories.xml", categories_doc([("Harbour", "#3F7FBF"), ("Family", "#BF3F3F")]), zip64=zip64)
    for d in ["Local", "Local/" + MESSAGES, inbox, att, "Accounts", inbox + "/Projects", "Local/Address Book",
              "Local/Calendar", "Local/Notes", "Local/Tasks", "Accounts/Harbour Mail",
              "Accounts/Harbour Mail/" + MESSAGES, "Accounts/Harbour Mail/%s/Sent Items" % MESSAGES]:
        z.add_dir(d)
    # Exports repeat directory entries, interleaved with others.
    z.add_dir(inbox)
    z.add_dir("Accounts")
    z.add_dir("Local/" + MESSAGES)

    text = b"Quarterly figures, line by line.\n" * 300          # 10,200 bytes, compresses well
    exact = pseudo_random(1048576, 11)                           # exactly 1 MiB
    larger = pseudo_random(1048577, 13)                          # one byte more
    z.add(att + "/figures.txt", text, zip64=zip64)
    z.add(att + "/pixel.png", PIXEL, method=0, zip64=zip64)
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

    def a(name, ctype, cid=None, declared=None):
        return {"url": "%s/%s" % (att, name), "name": name, "type": ctype, "cid": cid,
                "ext": name.rpartition(".")[2], "declared": declared}
    html = "<html><body><p>Figures attached &amp; one picture.</p></body></html>"
    z.add(inbox + "/message_00001.xml", message_xml(
        "Quarterly figures", "2021-03-04T09:15:30", odile, [mira, tobin], html,
        [a("figures.txt", "text/plain", declared=10000), a("pixel.png", "image/png", "pixel.png@01D71234.ABCDEF00", 70),
         a("Notes.txt", "text/plain"), a("notes.txt", "text/plain")],
        modified="2021-03-05T10:00:00", text=html, message_id="6F1D2C3B-0A1B-4C2D-9E8F-112233445566@harbour.example",
        thread_topic="Quarterly figures", thread_index="AdcQ5Qx2Yk2b3n4m5l6k7j8h9g=="), zip64=zip64)
    html = "<p>Grüße aus Lanternworks — 你好</p>"
    z.add(inbox + "/message_00002.xml", message_xml(
        "Ünïcødé – 日本語 ✓", "2021-03-06T18:00:00", tobin, [mira], html,
        [a("exact.bin", "application/octet-stream", declared=1.21789E5), a("larger.bin", "application/octet-stream"),
         a("forward.eml", "MESSAGE/RFC822"), a("missing.bin", "application/octet-stream")], text=html), zip64=zip64)
    z.add(inbox + "/message_00003.xml", message_xml(
        "No sender, no attachments", "not a date", None, [mira], "<p>Anonymous note.</p>",
        text="<p>Anonymous note.</p>"), method=0, zip64=zip64)
    # A damaged message: the XML stops in the middle of an element.
    z.add(inbox + "/message_00004.xml", message_xml(
        "Damaged", "2021-03-07T07:07:07", odile, [mira], "<p>cut</p>")[:150], zip64=zip64)
    z.add(inbox + "/message_00005.xml",
          b"<?xml version=\"1.0\"?><other><email/></other>", zip64=zip64)
    z.add(inbox + "/Projects/message_00001.xml", message_xml(
        "Project kickoff", "2021-04-01T08:00:00", mira, [odile], "<p>Kickoff on Monday.</p>",
        text="<p>Kickoff on Monday.</p>"), zip64=zip64)
    # The same folder spelt in capitals, holding a message of the same file name.
    z.add_dir("Local/%s/INBOX" % MESSAGES)
    z.add("Local/%s/INBOX/message_00001.xml" % MESSAGES, message_xml(
        "Capital inbox", "2021-05-01T12:00:00", tobin, [mira], "<p>From the other spelling.</p>",
        text="<p>From the other spelling.</p>"), zip64=zip64)
    z.add("Accounts/Harbour Mail/%s/Sent Items/message_00001.xml" % MESSAGES, message_xml(
        "Sent with a data descriptor", "2021-06-01T06:30:00", mira, [odile, tobin],
        "<p>Sent.</p>", text="<p>Sent.</p>", outgoing=True), descriptor=True, zip64=zip64)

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
                    picture=base64.b64encode(PIXEL).decode()),
        contact_xml("c2", [("OPFContactCopyDisplayName", "Tobin Ashgrove"),
                           ("OPFContactCopyBusinessCompany", "Lanternworks")],
                    emails=["tobin@lanternworks.example"]),
        "<CONTACT OPFContactCopyRecordID=\"c3\"><OPFContactCopyDisplayName xml:space=\"preserve\">Mira Kalden"
        "</OPFContactCopyDisplayName><OPFContactCopyNotes xml:space=\"preserve\">unterminated</contact>\n",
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


def write_unreadable_fixture(path):
    """Messages whose attachments cannot be read, for the runs that must tell
    each error the same way on one thread and on several. Inbox, in order:

    1 "Harbour report"        a readable attachment, report.txt
    2 "Tide tables forwarded" a readable attached message, an attached
                              message whose bytes hold no message, report.txt
    3 "Scanned chart"         an attachment whose stored checksum is wrong,
                              report.txt
    4 "Weekly digest"         from Tobin, not Odile (a sender filter of
                              "Odile" drops it), with an attached message
                              that holds no message and an attachment
                              without data
    5 "Closing note"          report.txt once more
    """
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att]:
        z.add_dir(d)
    z.add(att + "/report.txt", b"Berths free: 4.\n")
    z.add(att + "/forward.eml", b"From: Odile Ferrand <odile@harbour.example>\r\nTo: mira@harbour.example\r\n"
                                b"Subject: Tide table\r\nDate: Mon, 06 Sep 2021 09:00:00 +0000\r\n\r\n"
                                b"High tide at six.\r\n")
    # Bytes no mail reader takes for a message.
    z.add(att + "/minutes.eml", b"")
    z.add(att + "/chart.png", PIXEL, method=0, corrupt_crc=True)
    z.add(att + "/digest.eml", b"")

    odile = ("Odile Ferrand", "odile@harbour.example")
    tobin = ("Tobin Ashgrove", "tobin@lanternworks.example")
    mira = [("Mira Kalden", "mira@harbour.example")]
    report = (att + "/report.txt", "report.txt", "text/plain")
    messages = [
        ("Harbour report", odile, [report]),
        ("Tide tables forwarded", odile, [(att + "/forward.eml", "forward.eml", "message/rfc822"),
                                          (att + "/minutes.eml", "minutes.eml", "message/rfc822"), report]),
        ("Scanned chart", odile, [(att + "/chart.png", "chart.png", "image/png"), report]),
        ("Weekly digest", tobin, [(att + "/digest.eml", "digest.eml", "message/rfc822"),
                                  (att + "/gone.bin", "gone.bin", "application/octet-stream")]),
        ("Closing note", odile, [report]),
    ]
    for i, (subject, sender, attachments) in enumerate(messages, 1):
        html = "<html><body><p>%s.</p></body></html>" % subject
        z.add(inbox + "/message_%05d.xml" % i, message_xml(
            subject, "2021-09-%02dT10:00:00" % i, sender, mira, html, attachments, text=html))
    z.close()


def write_scan_trap(path):
    """An item of deferred size whose data looks like a local header with a
    huge size: a scan by signature steps over the headers behind it."""
    z = ZipWriter(path)
    fake = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, 0, 0x7FFFFFF0, 0, 4, 0) + b"fake"
    z.add("trap.bin", b"before" + fake + b"after", method=0, descriptor=True)
    z.add("behind.txt", b"found behind the trap " * 10)
    z.close()


# ---------------------------------------------------------------------------
# Real-shaped mail: one message at a time, with its manifest entry


class MailWriter:
    """Adds messages in the shape of real exports to a ZipWriter and keeps
    the manifest: per message, what a converted copy must hold."""

    def __init__(self, z, ids):
        self.z, self.ids = z, ids
        self.manifest = []
        self.counts = {}
        self.dirs = set()
        self.items = 0

    def folder_dir(self, folder, account=None):
        """The archive directory of a mail folder ("Inbox/Projects")."""
        root = "Accounts/%s/%s" % (account, MESSAGES) if account else "Local/%s" % MESSAGES
        path = root + "/" + folder
        if path not in self.dirs:
            parts = path.split("/")
            for i in range(1, len(parts) + 1):
                d = "/".join(parts[:i])
                if d not in self.dirs:
                    self.z.add_dir(d)
                    self.dirs.add(d)
        return path

    def attachment_dir(self, folder_dir):
        d = folder_dir + "/" + ATTACHMENTS
        if d not in self.dirs:
            self.z.add_dir(d)
            self.dirs.add(d)
        return d

    def add(self, folder, subject, sender, to, sent, kind, html=None, text=None, fragments=(),
            files=(), cc=(), account=None, received=None, replies=0, outgoing=False, level=6,
            thread_topic=None):
        """kind: "html" (the same HTML in both body elements) or "plain"
        (the same text in both). files: dicts with name, type, data and,
        for pictures the HTML shows, cid; an "inner" key marks an attached
        message (its subject)."""
        d = self.folder_dir(folder, account)
        self.counts[d] = self.counts.get(d, 0) + 1
        atts, listed = [], []
        if files:
            adir = self.attachment_dir(d)
        for f in files:
            self.items += 1
            item = "%s/%s@harbour.example_%04d" % (adir, self.ids.guid(), self.items % 10000)
            self.z.add(item, f["data"], level=1 if f["type"].startswith(("image/", "application/")) else level)
            ext = f["name"].rpartition(".")[2] if "." in f["name"] else ""
            # Exports declare a size that is not the item's.
            atts.append({"url": item, "name": f["name"], "type": f["type"], "cid": f.get("cid"), "ext": ext,
                         "declared": len(f["data"]) + 117})
            listed.append({"name": f["name"], "sha256": sha(f["data"]), "size": len(f["data"]),
                           "type": f["type"], "cid": f.get("cid") or "", "inner": f.get("inner")})
        body = html if kind == "html" else text
        mid = self.ids.message_id()
        topic = subject.split(": ", 1)[-1] if thread_topic is None else thread_topic
        index = self.ids.thread_index(replies)
        self.z.add("%s/message_%05d.xml" % (d, self.counts[d]), message_xml(
            subject, sent, sender, to, body, atts, cc=cc, text=body, received=received, message_id=mid,
            thread_topic=topic, thread_index=index, outgoing=outgoing, modified=sent), level=level)
        marker = "m%06d" % len(self.manifest)
        entry = {"marker": marker, "folder": (account + "/" + MESSAGES + "/" if account else "") + folder,
                 "subject": subject, "from": list(sender), "to": [list(p) for p in to],
                 "cc": [list(p) for p in cc], "date": sent, "kind": kind,
                 "html": html if kind == "html" else "", "text": text if kind == "plain" else "",
                 "html_sha256": sha(html.encode("utf-8")) if kind == "html" else "",
                 "fragments": list(fragments), "message_id": mid, "thread_topic": topic, "thread_index": index,
                 "attachments": listed}
        self.manifest.append(entry)
        return entry

    def write_manifest(self, path, extra=None):
        with open(path, "w", encoding="utf-8") as f:
            json.dump(extra or self.manifest, f, ensure_ascii=False, indent=0)


PEOPLE = [("Mira Kalden", "mira@harbour.example"), ("Odile Ferrand", "odile@harbour.example"),
          ("Tobin Ashgrove", "tobin@lanternworks.example"), ("Wren Halloway", "wren@saltmere.example"),
          ("Kalden, Mira", "mira.k@harbour.example"), ("Jürgen Størmer", "js@fjord.example"),
          ("山田 太郎", "taro@yamada.example"), ("Олег Смирнов", "oleg@pristan.example"),
          ("Ελένη Παπαδοπούλου", "eleni@limani.example"), ("ليلى حداد", "layla@marsa.example"),
          ("", "noname@harbour.example")]


def marker_line(n):
    """The first paragraph of every generated message: finds the message in
    any output (its text, HTML, PDF or MIME form)."""
    return "Message m%06d of the harbour office." % n


# ---------------------------------------------------------------------------
# The demo archive


def write_sample(path, manifest_path=None):
    """The demo archive: a small archive in the shape of a real export, with
    the kinds of mail people have - word-processor HTML with pictures, a
    newsletter of twelve pictures, plain text, an Apple-style reply, a
    forwarded message attached, text in four scripts - plus contacts in those
    scripts, a calendar, categories and the empty folders exports hold."""
    z = ZipWriter(path)
    ids = Ids(20220502)
    w = MailWriter(z, ids)
    z.add("Categories.xml", categories_doc([("Harbour", "#3F7FBF"), ("Ferries", "#3FBF5F"), ("Family", "#BF3F3F")]))
    for d in ["Local", "Accounts", "Local/" + MESSAGES]:
        z.add_dir(d)
        w.dirs.add(d)
    mira, odile, tobin, wren = PEOPLE[0], PEOPLE[1], PEOPLE[2], PEOPLE[3]

    def picture(name, width, height, seed, vml=False):
        return {"name": name, "type": "image/png", "data": png(width, height, seed),
                "cid": ids.content_id(name), "w": width, "h": height, "vml": vml}

    def pics(files):
        return [(f["cid"], f["w"], f["h"], f["vml"]) for f in files if f.get("cid")]

    def message(folder, subject, sender, to, sent, paragraphs, files=(), kind="word", **kw):
        n = len(w.manifest)
        paragraphs = [marker_line(n)] + list(paragraphs)
        if kind == "plain":
            return w.add(folder, subject, sender, to, sent, "plain", text=plain_text(paragraphs),
                         fragments=paragraphs, files=files, **kw)
        if kind == "apple":
            html = apple_html(paragraphs, **kw.pop("apple", {}))
        else:
            html = word_html(paragraphs, pics(files), rtl=kw.pop("rtl", False),
                             signature="Harbour Office, Saltmere")
        return w.add(folder, subject, sender, to, sent, "html", html=html, fragments=paragraphs,
                     files=files, **kw)

    schedule = b"Ferry schedule\n\nMon-Fri 07:10 09:40 12:15 17:30\nSat-Sun 09:00 15:00\n"
    logo = picture("image001.png", 160, 60, 1)
    message("Inbox", "Ferry schedule for the summer", odile, [mira], "2022-05-02T08:12:00",
            [ENGLISH[0], "Hello Mira, the summer ferry schedule is attached. " + ENGLISH[1]],
            [logo, {"name": "schedule.txt", "type": "text/plain", "data": schedule}], cc=[wren])
    news = [picture("image%03d.png" % (i + 1), 120 + 20 * (i % 4), 80 + 10 * (i % 3), 100 + i, vml=(i % 4 == 0))
            for i in range(12)]
    message("Inbox", "Harbour newsletter — spring", wren, [mira, odile], "2022-05-03T16:45:10",
            [ENGLISH[2], ENGLISH[5], ENGLISH[6]], news)
    message("Inbox", "Tide tables — corrections", odile, [mira, tobin], "2022-05-05T07:30:00",
            ["Two corrections for June:", "- the 14th is 06:12, not 06:21\n- the 28th is 07:40, not 07:04",
             "Odile"], kind="plain")
    lantern = png(64, 64, 7)
    message("Inbox", "Re: Lantern photo", tobin, [mira], "2022-05-06T10:05:00",
            ["Here is the new lantern, as promised.", "Tobin"], kind="apple", replies=1,
            apple={"quoted": ["Could you send a photo of the new lantern?", "Mira"],
                   "quoted_header": "On 5 May 2022, at 18:02, Mira Kalden <mira@harbour.example> wrote:",
                   "data_picture": (base64.b64encode(lantern).decode(), 64, 64)})
    inner, inner_id = attached_message(
        "Pier 4 lease", tobin, [odile], "2022-04-28T14:00:00",
        "The lease for pier 4 runs until the end of the year.\nThe signed copy is attached.", ids,
        ("lease.pdf", "application/pdf", pdf_document("Pier 4 lease", ["Signed by both parties."])))
    message("Inbox", "Fwd: Pier 4 lease", odile, [mira], "2022-05-07T09:00:00",
            ["Forwarding Tobin's message about the lease, with its attachment.", ENGLISH[7]],
            [{"name": "Pier 4 lease.eml", "type": "message/rfc822", "data": inner, "inner": "Pier 4 lease"}])
    message("Inbox", "Minutes and invoice", wren, [mira], "2022-05-08T11:00:00",
            [ENGLISH[3], ENGLISH[7]],
            [{"name": "minutes.html", "type": "text/html",
              "data": b"<html><body><h1>Minutes</h1><p>All lanterns lit on time.</p></body></html>"},
             {"name": "invoice.pdf", "type": "application/pdf",
              "data": pdf_document("Invoice 2022-17", ["Winter storage: 4 boats", "Total due: 240.00"])},
             {"name": "lantern.png", "type": "image/png", "data": lantern}])
    message("Inbox", "Расписание парома", PEOPLE[7], [mira], "2022-05-09T12:00:00", CYRILLIC)
    message("Inbox", "Πρόγραμμα πλοίου", PEOPLE[8], [mira], "2022-05-10T12:30:00", GREEK)
    message("Inbox", "渡轮时刻表 ✓", PEOPLE[6], [mira], "2022-05-11T13:00:00", CJK)
    message("Inbox", "جدول العبارة", PEOPLE[9], [mira], "2022-05-12T13:30:00", ARABIC, rtl=True)
    message("Inbox", "Regatta volunteers", wren, [mira, odile], "2022-05-12T18:20:00",
            [ENGLISH[6], "Sign up at the harbour office or answer this message.", "Wren"], kind="apple")
    message("Inbox/Harbour committee", "Agenda for Tuesday", odile, [mira, wren], "2022-05-13T08:00:00",
            [ENGLISH[3], "1. Moorings\n2. Regatta\n3. Any other business"], kind="plain")
    message("Sent Items", "Re: Ferry schedule for the summer", mira, [odile], "2022-05-02T09:01:00",
            ["Thank you, Odile!", ENGLISH[4]], outgoing=True, replies=1)
    message("Inbox", "Mooring fees 2022", tobin, [mira], "2022-05-14T15:00:00",
            [ENGLISH[5], ENGLISH[4]], account="Harbour Mail")
    # Folders exports hold without items.
    for d in ["Local/%s/Deleted Items" % MESSAGES, "Local/%s/Drafts" % MESSAGES, "Local/Tasks", "Local/Notes",
              "Local/Calendar", "Local/Address Book",
              "Local/Address Book/Address Book (Harbour Archive_2019 OLM)"]:
        z.add_dir(d)
    z.add_dir("Accounts")   # repeated, as exports do

    contacts = sample_contacts()
    z.add("Local/Address Book/Contacts.xml", contacts_doc([c[0] for c in contacts[:-1]]))
    z.add("Local/Address Book/Address Book (Harbour Archive_2019 OLM)/Contacts.xml",
          contacts_doc([contacts[-1][0]]))
    appointments = [
        appointment_xml("s1", [("OPFCalendarEventCopySummary", "Harbour committee"),
                               ("OPFCalendarEventCopyLocation", "Harbour Office"),
                               ("OPFCalendarEventCopyStartTime", "2022-05-10T10:00:00"),
                               ("OPFCalendarEventCopyEndTime", "2022-05-10T11:00:00"),
                               ("OPFCalendarEventCopyModDate", "2022-05-01T10:00:00"),
                               ("OPFCalendarEventCopyOrganizer", "odile@harbour.example")],
                        attendees=[mira, wren]),
        appointment_xml("s2", [("OPFCalendarEventCopySummary", "Lantern inspection"),
                               ("OPFCalendarEventCopyLocation", "Pier 4"),
                               ("OPFCalendarEventCopyStartTime", "2022-05-12T14:00:00"),
                               ("OPFCalendarEventCopyEndTime", "2022-05-12T15:30:00")]),
    ]
    z.add("Local/Calendar/Calendar.xml", calendar_doc(appointments))
    z.close()
    if manifest_path:
        w.write_manifest(manifest_path, {
            "messages": w.manifest,
            "contacts": [c[1] for c in contacts],
            "appointments": [{"subject": "Harbour committee", "start": "2022-05-10T10:00:00"},
                             {"subject": "Lantern inspection", "start": "2022-05-12T14:00:00"}]})


def mail_archive(path, seed):
    """A new archive with its local message tree, and the MailWriter that
    fills it."""
    z = ZipWriter(path)
    w = MailWriter(z, Ids(seed))
    for d in ["Local", "Local/" + MESSAGES]:
        z.add_dir(d)
        w.dirs.add(d)
    return z, w


def write_page_shapes(path, manifest_path):
    """The shapes of real HTML mail that paged outputs must show as mail
    programs show them: word-processor HTML with its print rules (a named
    page of Letter size, a page break of the author's), conditional
    comments, a VML picture with its fallback, Apple-style HTML with a data
    picture and a quoted reply, right-to-left text, and a letter of several
    pages. The manifest says, per message, how many pictures it shows and
    how many pages it takes ("pages": exactly, "min_pages": at least)."""
    z, w = mail_archive(path, 20261214)
    ids = w.ids
    mira, odile = PEOPLE[0], PEOPLE[1]

    def message(subject, paragraphs, files=(), kind="word", pages=1, pictures=0, **kw):
        n = len(w.manifest)
        paragraphs = [marker_line(n)] + list(paragraphs)
        if kind == "apple":
            html = apple_html(paragraphs, **kw)
        else:
            html = word_html(paragraphs, [(f["cid"], f["w"], f["h"], f["vml"]) for f in files if f.get("cid")],
                             **kw)
        sent = "2022-06-%02dT09:00:00" % (n + 1)
        e = w.add("Inbox", subject, odile, [mira], sent, "html", html=html, fragments=paragraphs[:2], files=files)
        e["pictures"] = pictures
        e["min_pages" if pages > 1 else "pages"] = pages

    def picture(name, seed, vml):
        return {"name": name, "type": "image/png", "data": png(150, 100, seed), "cid": ids.content_id(name),
                "w": 150, "h": 100, "vml": vml}

    message("One paragraph", [])
    message("VML picture", [ENGLISH[1]], [picture("image001.png", 11, True)], pictures=1)
    message("Pictures with and without VML", [ENGLISH[2]],
            [picture("image001.png", 12, True), picture("image002.png", 13, False)], pictures=2)
    message("Page break of the author", [ENGLISH[3], ENGLISH[4]], new_section_at=2)
    message("Apple reply", [ENGLISH[5], "Wren"], kind="apple", pictures=1,
            quoted=[ENGLISH[6]], quoted_header="On 1 June 2022, Mira Kalden wrote:",
            data_picture=(base64.b64encode(png(64, 48, 14)).decode(), 64, 48))
    message("Right to left", ARABIC, rtl=True)
    message("Long letter", [ENGLISH[i % len(ENGLISH)] for i in range(160)], pages=3)
    z.close()
    w.write_manifest(manifest_path, {"messages": w.manifest})


def write_times(path, manifest_path):
    """The archive whose times must name the same moments in every time
    zone: a message sent on a leap day just before midnight and received
    just after it, one sent and received in the hour clocks on the American
    west coast are set back (1:30 twice, an hour apart), an appointment with a place that holds a comma, an
    organizer given as "Name <address>", attendees (one at a domain in
    another script) and a description of two lines, and a contact. The
    manifest gives each time as the archive has it (UTC)."""
    z, w = mail_archive(path, 20200229)
    mira, odile, tobin = PEOPLE[0], PEOPLE[1], PEOPLE[2]
    messages = [{"subject": "Leap day", "sent": "2020-02-29T23:59:00", "received": "2020-03-01T00:01:00"},
                {"subject": "Clock set back", "sent": "2021-11-07T08:30:00", "received": "2021-11-07T09:30:00",
                 "attached": {"subject": "Earlier", "sent": "2021-11-07T08:40:00"}}]
    for m in messages:
        files = []
        if m.get("attached"):
            a = m["attached"]
            inner, _ = attached_message(a["subject"], tobin, [odile], a["sent"], "Forwarded.", w.ids)
            files.append({"name": a["subject"] + ".eml", "type": "message/rfc822", "data": inner, "inner": a["subject"]})
        w.add("Inbox", m["subject"], odile, [mira], m["sent"], "plain", text="Sent and received.\nTwo lines.\n",
              received=m["received"], files=files)
    appointment = {"subject": "Harbour board", "start": "2022-05-10T17:00:00", "end": "2022-05-10T18:00:00",
                   "modified": "2022-05-01T06:30:00", "location": "Room 4, Pier",
                   "organizer": list(odile),
                   "attendees": [list(mira), list(tobin), ["Jörg Brücke", "joerg@brücke.example"]],
                   "description": ["Bring the tide tables.", "Coffee at five."]}
    z.add_dir("Local/Calendar")
    z.add("Local/Calendar/Calendar.xml", calendar_doc([appointment_xml("t1", [
        ("OPFCalendarEventCopySummary", appointment["subject"]),
        ("OPFCalendarEventCopyLocation", appointment["location"]),
        ("OPFCalendarEventCopyStartTime", appointment["start"]),
        ("OPFCalendarEventCopyEndTime", appointment["end"]),
        ("OPFCalendarEventCopyModDate", appointment["modified"]),
        ("OPFCalendarEventCopyOrganizer", "%s <%s>" % tuple(appointment["organizer"])),
        ("OPFCalendarEventCopyDescription", "\n".join(appointment["description"]))],
        attendees=[tuple(a) for a in appointment["attendees"]])]))
    contact = {"display": "Wren Halloway", "email": "wren@saltmere.example"}
    z.add_dir("Local/Address Book")
    z.add("Local/Address Book/Contacts.xml", contacts_doc([contact_xml(
        "t1", [("OPFContactCopyDisplayName", contact["display"]), ("OPFContactCopyFirstName", "Wren"),
               ("OPFContactCopyLastName", "Halloway")], emails=[contact["email"]])]))
    z.close()
    w.write_manifest(manifest_path, {"messages": messages,
                                     "appointment": appointment, "contact": contact})


def sample_contacts():
    """(XML, manifest entry) of the demo's contacts: names in four scripts."""
    people = [
        ("s1", "Odile Ferrand", "Odile", "Ferrand", ["odile@harbour.example"], "Harbour Office", "+00 111 2222"),
        ("s2", "Tobin Ashgrove", "Tobin", "Ashgrove", ["tobin@lanternworks.example", "tobin@home.example"],
         "Lanternworks", "+00 777 0002"),
        ("s3", "Олег Смирнов", "Олег", "Смирнов", ["oleg@pristan.example"], "Пристань", "+00 222 3333"),
        ("s4", "Ελένη Παπαδοπούλου", "Ελένη", "Παπαδοπούλου", ["eleni@limani.example"], "Λιμάνι", "+00 333 4444"),
        ("s5", "山田 太郎", "太郎", "山田", ["taro@yamada.example"], "山田海運", "+00 444 5555"),
        ("s6", "ليلى حداد", "ليلى", "حداد", ["layla@marsa.example"], "المرسى", "+00 555 6666"),
        ("s7", "Wren Halloway", "Wren", "Halloway", ["wren@saltmere.example"], "", ""),
    ]
    out = []
    for uid, display, first, last, emails, company, phone in people:
        fields = [("OPFContactCopyDisplayName", display), ("OPFContactCopyFirstName", first),
                  ("OPFContactCopyLastName", last)]
        if company:
            fields.append(("OPFContactCopyBusinessCompany", company))
        if uid == "s1":
            fields.append(("OPFContactCopyBusinessTitle", "Harbour Master"))
        if phone:
            fields.append(("OPFContactCopyBusinessPhone", phone))
        if uid == "s7":
            fields.append(("OPFContactCopyBirthday", "1990-11-05"))
        out.append((contact_xml(uid, fields, emails=emails),
                    {"display": display, "first": first, "last": last, "emails": emails, "company": company}))
    return out


# ---------------------------------------------------------------------------
# Bulk archives


def bulk_folders(count):
    """The mail folders of a bulk archive: the usual four, and for larger
    counts a tree of project folders three levels deep."""
    folders = ["Inbox", "Inbox/Projects", "Sent Items", "Archive/2019"]
    n = 0
    while len(folders) < count:
        folders.append("Projects/Group %02d/Folder %05d" % (n // 100, n))
        n += 1
    return folders[:max(1, count)]


def bulk_contacts(count, rnd):
    """COUNT contacts of an address book as exports hold them: names in
    several scripts, companies, titles, phones, one or two addresses, and a
    small picture for every fifth."""
    firsts = ["Odile", "Tobin", "Олег", "Ελένη", "太郎", "ليلى", "Wren", "Mira", "Jörg", "Siân"]
    lasts = ["Ferrand", "Ashgrove", "Смирнов", "Παπαδοπούλου", "山田", "حداد", "Halloway", "Kalden", "Öztürk"]
    out = []
    for i in range(count):
        first, last = firsts[i % len(firsts)], lasts[(i // len(firsts)) % len(lasts)]
        display = "%s %s %d" % (first, last, i)
        fields = [("OPFContactCopyDisplayName", display), ("OPFContactCopyFirstName", first),
                  ("OPFContactCopyLastName", last),
                  ("OPFContactCopyBusinessCompany", "Harbour Company %d" % (i % 97)),
                  ("OPFContactCopyBusinessTitle", "Pilot" if i % 2 else "Harbour Master"),
                  ("OPFContactCopyBusinessPhone", "+00 %03d %04d" % (i % 1000, rnd.randrange(10000)))]
        emails = ["c%d@harbour.example" % i] + (["c%d@home.example" % i] if i % 3 == 0 else [])
        picture = base64.b64encode(png(48, 48, 900 + i % 50)).decode() if i % 5 == 0 else None
        out.append(contact_xml("b%d" % i, fields, picture=picture, emails=emails))
    return out


def write_address_books(path):
    """The archive of the window's contact lists: an address book of 2000
    contacts, three small ones whose XML claims fewer items than it holds,
    none, and more, one whose XML is damaged (its CRC is wrong), and a
    calendar of 300 appointments."""
    rnd = random.Random(5)
    z = ZipWriter(path)
    books = [("Local/Address Book", 2000, None, False), ("Local/Address Book/Claims fewer", 30, 5, False),
             ("Local/Address Book/Claims none", 12, -1, False), ("Local/Address Book/Claims more", 3, 8, False),
             ("Local/Address Book/Damaged", 4, None, True)]
    for d in ["Local", "Local/" + MESSAGES, "Local/Calendar"] + [b[0] for b in books]:
        z.add_dir(d)
    for folder, count, announced, damaged in books:
        z.add(folder + "/Contacts.xml", contacts_doc(bulk_contacts(count, rnd), announced), corrupt_crc=damaged)
    z.add("Local/Calendar/Calendar.xml", calendar_doc(bulk_appointments(300, rnd)))
    z.close()


def bulk_appointments(count, rnd):
    """COUNT appointments of a calendar, a few with attendees."""
    out = []
    for i in range(count):
        start = datetime(2020, 1, 1, 8) + timedelta(hours=rnd.randrange(0, 5 * 365 * 24))
        fields = [("OPFCalendarEventCopySummary", "Meeting %d" % i),
                  ("OPFCalendarEventCopyLocation", "Room %d" % (i % 40)),
                  ("OPFCalendarEventCopyStartTime", start.strftime("%Y-%m-%dT%H:%M:%S")),
                  ("OPFCalendarEventCopyEndTime", (start + timedelta(hours=1)).strftime("%Y-%m-%dT%H:%M:%S")),
                  ("OPFCalendarEventCopyOrganizer", "c%d@harbour.example" % (i % 50))]
        attendees = [("Odile Ferrand", "odile@harbour.example"), ("Tobin Ashgrove", "tobin@lanternworks.example")]
        out.append(appointment_xml("a%d" % i, fields, attendees if i % 4 == 0 else None))
    return out


EXPORT_FOLDERS = ["Inbox", "Inbox", "Inbox", "Inbox", "Inbox", "Inbox/Harbour committee", "Sent Items",
                  "Sent Items", "Archive/2019", "Drafts", "Inbox"]


def write_bulk(path, count, manifest_path, folder_count=4, seed=20261214, contacts=0, appointments=0,
               per_export=0):
    """COUNT real-shaped messages: word-processor HTML bodies of 2 to 50 KB
    held in both body elements, Apple-style replies and plain mail, 0 to 12
    attachments with pictures the HTML shows by cid, attached messages,
    identifiers and thread elements, subjects and names in several scripts.
    With more than four folders, half the messages are in the Inbox and the
    rest spread over the others. With PER_EXPORT, the shape of one export
    of that many messages repeated: each copy has its own Inbox, Sent
    Items and so on under a parent folder of its own (many small folders),
    and FOLDER_COUNT is not used. CONTACTS and APPOINTMENTS, when given,
    fill an address book and a calendar of that many items. The manifest
    lists, per message, what a converted copy must hold."""
    rnd = random.Random(seed)
    z = ZipWriter(path)
    ids = Ids(seed)
    w = MailWriter(z, ids)
    for d in ["Local", "Local/" + MESSAGES]:
        z.add_dir(d)
        w.dirs.add(d)
    folders = bulk_folders(folder_count) if not per_export else []
    for f in folders:
        w.folder_dir(f)
    z.add("Categories.xml", categories_doc([("Harbour", "#3F7FBF"), ("Ferries", "#3FBF5F")]))
    pictures = [png(40 + 8 * (i % 20), 40 + 6 * (i % 13), 500 + i) for i in range(24)]
    subjects = ["Ferry schedule", "Re: Fwd: Budget", "Tide tables — corrections", "日本語の件名 ✓",
                "Lanterns 🚢 and boats", "Path/with\\slashes and ..", "  spaced   out  ", "A" * 300,
                "Minutes", "Re: Minutes", "Расписание", "Πρόγραμμα", "جدول العبارة"]
    pools = [ENGLISH, ENGLISH, ENGLISH, CYRILLIC, GREEK, CJK, ARABIC]
    spread = 0
    for i in range(count):
        if per_export:
            folder = "Export %04d/%s" % (i // per_export, EXPORT_FOLDERS[i % per_export % len(EXPORT_FOLDERS)])
        elif len(folders) > 4 and i % 2 == 0:
            folder = folders[0]
        else:
            folder = folders[spread % len(folders)]
            spread += 1
        sender = PEOPLE[i % len(PEOPLE)]
        to = [PEOPLE[(i + 1) % len(PEOPLE)]]
        cc = [PEOPLE[(i + 2) % len(PEOPLE)], PEOPLE[(i + 3) % len(PEOPLE)]] if i % 3 == 0 else []
        sent = datetime(2010, 1, 1) + timedelta(seconds=rnd.randrange(0, 15 * 365 * 86400))
        sent = sent.strftime("%Y-%m-%dT%H:%M:%S")
        pool = pools[i % len(pools)]
        target = rnd.choice([2, 4, 8, 12, 20, 30, 50]) * 1024
        paragraphs = [marker_line(i)]
        size = 0
        while size < target:
            p = " ".join(rnd.choice(pool) for _ in range(rnd.randrange(1, 5)))
            paragraphs.append(p)
            size += len(p.encode("utf-8")) + 60
        files = []
        shape = rnd.random()
        nfiles = 0 if shape < 0.4 else rnd.randrange(1, 3) if shape < 0.7 else rnd.randrange(3, 6) \
            if shape < 0.9 else rnd.randrange(6, 13)
        kind = "plain" if i % 7 == 3 else "apple" if i % 7 == 5 else "word"
        for k in range(nfiles):
            r = rnd.random()
            if r < 0.5 and kind == "word":
                data = pictures[(i + k) % len(pictures)]
                name = "image%03d.png" % (k + 1)
                files.append({"name": name, "type": "image/png", "data": data, "cid": ids.content_id(name),
                              "w": 40 + 8 * ((i + k) % 20), "h": 40 + 6 * ((i + k) % 13), "vml": k == 0})
            elif r < 0.65:
                files.append({"name": "report %d.pdf" % k, "type": "application/pdf",
                              "data": pdf_document("Report %d" % k, [ENGLISH[k % len(ENGLISH)][:60]])})
            elif r < 0.8:
                files.append({"name": "Grüße ünd Smørrebrød.docx", "type":
                              "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                              "data": rnd.randbytes(rnd.randrange(2000, 60000))})
            elif r < 0.95:
                files.append({"name": "notes.txt", "type": "text/plain",
                              "data": ("\n".join(paragraphs[:3]) + "\n").encode("utf-8")})
            else:
                inner, _ = attached_message("Attached note %d" % i, PEOPLE[(i + 4) % len(PEOPLE)], [sender],
                                            sent, pool[0], ids)
                files.append({"name": "Attached note %d.eml" % i, "type": "message/rfc822", "data": inner,
                              "inner": "Attached note %d" % i})
        subject = subjects[i % len(subjects)]
        if kind == "plain":
            w.add(folder, subject, sender, to, sent, "plain", text=plain_text(paragraphs), fragments=paragraphs[:3],
                  files=files, cc=cc)
        else:
            html = (word_html(paragraphs, [(f["cid"], f["w"], f["h"], f["vml"]) for f in files if f.get("cid")])
                    if kind == "word" else apple_html(paragraphs, quoted=[pool[1]], quoted_header="Earlier:"))
            w.add(folder, subject, sender, to, sent, "html", html=html, fragments=paragraphs[:3], files=files,
                  cc=cc, replies=subject.count("Re:"))
    if contacts:
        z.add_dir("Local/Address Book")
        z.add("Local/Address Book/Contacts.xml", contacts_doc(bulk_contacts(contacts, rnd)))
    if appointments:
        z.add_dir("Local/Calendar")
        z.add("Local/Calendar/Calendar.xml", calendar_doc(bulk_appointments(appointments, rnd)))
    # More items than the classic end record can count need the ZIP64 one.
    z.close(zip64_end=len(z.entries) > 65000)
    # The bodies themselves would make the manifest of a large archive as
    # large as the archive: their digests stand in for them.
    for m in w.manifest:
        m["html"] = ""
    w.write_manifest(manifest_path)


# ---------------------------------------------------------------------------
# Attachment fixtures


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
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr(zipfile.ZipInfo("docs/readme.txt", (2020, 1, 1, 0, 0, 0)), b"Read me first.\n")
        zf.writestr(zipfile.ZipInfo("../../escape.txt", (2020, 1, 1, 0, 0, 0)), b"Stays in its folder.\n")
        zf.writestr(zipfile.ZipInfo("pictures/", (2020, 1, 1, 0, 0, 0)), b"")
        zf.writestr(zipfile.ZipInfo("pictures/inside.png", (2020, 1, 1, 0, 0, 0)), PIXEL)
    tiff = tiff_pages([(255, 0, 0), (0, 255, 0), (0, 0, 255)])
    return buf.getvalue(), tiff


def write_attachment_fixtures(out):
    """attachments.eml: an HTML body that shows a picture by "cid:", with a
    ZIP and a three-page TIFF attached. attachments.olm: one message with the
    same ZIP and TIFF, a picture the body shows by its content id, and the
    .eml attached as a message."""
    import os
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
    picture = MIMEImage(PIXEL, "png")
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
    z.add(att + "/lantern.png", PIXEL, method=0)
    z.add(att + "/forward.eml", eml)
    html = ("<html><body><p>The lantern:</p><img src=\"cid:lantern.png@01D71234.00C0FFEE\">"
            "<p>Papers attached.</p></body></html>")
    z.add(inbox + "/message_00001.xml", message_xml(
        "Pictures and papers", "2021-03-04T09:15:30", ("Odile Ferrand", "odile@harbour.example"),
        [("Mira Kalden", "mira@harbour.example")], html,
        [(att + "/papers.zip", "papers.zip", "application/zip"), (att + "/scan.tif", "scan.tif", "image/tiff"),
         {"url": att + "/lantern.png", "name": "lantern.png", "type": "image/png",
          "cid": "lantern.png@01D71234.00C0FFEE", "ext": "png", "declared": 1.0E3},
         (att + "/forward.eml", "forward.eml", "message/rfc822")], text=html))
    z.close()


def write_cards(path):
    """cards.olm: what a contact card and a combined document must keep. In
    Local/.../Inbox a message showing one picture by "cid:" and one by a
    relative name its attachment serves, and a message showing one as a
    "data:" address (three different pictures); in Local/Address Book one
    contact with both addresses in all their parts, a work, a home and an
    other e-mail address, business, home, fax and mobile numbers and a
    picture."""
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att, "Local/Address Book"]:
        z.add_dir(d)
    mira = ("Mira Kalden", "mira@harbour.example")
    odile = ("Odile Ferrand", "odile@harbour.example")
    lantern, quay, buoy = png(64, 48, 11), png(72, 40, 12), png(56, 56, 13)
    z.add(att + "/lantern", lantern, method=0)
    z.add(att + "/quay", quay, method=0)
    html = ("<html><body><p>The lantern at dusk:</p><img src=\"cid:lantern.png@01D71234.00C0FFEE\">"
            "<p>The quay:</p><img src=\"quay.png\"></body></html>")
    z.add(inbox + "/message_00001.xml", message_xml(
        "Lantern and quay", "2021-03-04T09:15:30", odile, [mira], html,
        [{"url": att + "/lantern", "name": "lantern.png", "type": "image/png",
          "cid": "lantern.png@01D71234.00C0FFEE", "ext": "png"},
         {"url": att + "/quay", "name": "quay.png", "type": "image/png", "ext": "png"}], text=html))
    html = ("<html><body><p>The buoy:</p><img src=\"data:image/png;base64,%s\"></body></html>"
            % base64.b64encode(buoy).decode())
    z.add(inbox + "/message_00002.xml", message_xml(
        "The buoy", "2021-03-05T10:00:00", mira, [odile], html, text=html))
    contact = contact_xml("k1", [
        ("OPFContactCopyDisplayName", "Odile Ferrand"), ("OPFContactCopyFirstName", "Odile"),
        ("OPFContactCopyLastName", "Ferrand"), ("OPFContactCopyBusinessCompany", "Harbour Office"),
        ("OPFContactCopyBusinessStreetAddress", "1 Quay Road"), ("OPFContactCopyBusinessCity", "Saltmere"),
        ("OPFContactCopyBusinessState", "Coast"), ("OPFContactCopyBusinessZip", "40021"),
        ("OPFContactCopyBusinessCountry", "Nowhere"),
        ("OPFContactCopyHomeStreetAddress", "7 Lantern Lane"), ("OPFContactCopyHomeCity", "Brineford"),
        ("OPFContactCopyHomeZip", "40077"), ("OPFContactCopyHomeCountry", "Nowhere"),
        ("OPFContactCopyBusinessPhone", "+00 111 2222"), ("OPFContactCopyBusinessFax", "+00 111 2223"),
        ("OPFContactCopyHomePhone", "+00 555 0101"), ("OPFContactCopyCellPhone", "+00 777 0001")],
        picture=base64.b64encode(png(40, 40, 14)).decode(),
        emails=["odile@harbour.example", "odile@home.example", "odile@elsewhere.example"])
    z.add("Local/Address Book/Contacts.xml", contacts_doc([contact]))
    z.close()


def write_hostile_names(path):
    """hostile.olm: names that try to leave the output folder. In
    Local/.../Inbox one message whose attachments are named ../../../../x.txt,
    a/b\\c.txt, .., .hidden and nothing (a PNG), with a ZIP whose members
    climb (../../escape.txt, ..\\win.txt) and a message attached as
    ../../fwd.eml; a message folder named Back\\slash and one named .., each
    with a message and its attachment note.txt; an address book whose
    contacts are named ../../Contact and a/b\\c."""
    z = ZipWriter(path)
    messages = "Local/" + MESSAGES
    inbox = messages + "/Inbox"
    att = inbox + "/" + ATTACHMENTS
    folders = [messages + "/Back\\slash", messages + "/.."]
    for d in ["Local", messages, inbox, att, "Local/Address Book"] + folders:
        z.add_dir(d)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr(zipfile.ZipInfo("../../escape.txt", (2020, 1, 1, 0, 0, 0)), b"member that climbs\n")
        zf.writestr(zipfile.ZipInfo("..\\win.txt", (2020, 1, 1, 0, 0, 0)), b"member with a backslash\n")
    rfc822 = (b"From: Odile Ferrand <odile@harbour.example>\r\nTo: mira@harbour.example\r\n"
              b"Subject: Forwarded\r\n\r\nAttached message.\r\n")
    parts = [("up.txt", "../../../../x.txt", "text/plain", b"climbing attachment\n"),
             ("mixed.txt", "a/b\\c.txt", "text/plain", b"attachment with delimiters\n"),
             ("dots.bin", "..", "application/octet-stream", b"attachment named dots\n"),
             ("hidden.txt", ".hidden", "text/plain", b"attachment with a leading dot\n"),
             ("unnamed.png", "", "image/png", PIXEL),
             ("papers.zip", "papers.zip", "application/zip", buf.getvalue()),
             ("fwd.eml", "../../fwd.eml", "message/rfc822", rfc822)]
    for item, _, _, data in parts:
        z.add(att + "/" + item, data)
    mira = ("Mira Kalden", "mira@harbour.example")
    odile = ("Odile Ferrand", "odile@harbour.example")
    z.add(inbox + "/message_00001.xml", message_xml(
        "Hostile names", "2021-03-04T09:15:30", odile, [mira], "Names that climb.",
        [{"url": att + "/" + item, "name": name, "type": ctype} for item, name, ctype, _ in parts],
        text="Names that climb."))
    for n, folder in enumerate(folders):
        z.add(folder + "/" + ATTACHMENTS + "/note.txt", b"an attachment in a folder of that name\n")
        z.add(folder + "/message_00001.xml", message_xml(
            "In folder %d" % (n + 1), "2021-03-05T10:00:00", odile, [mira], "A folder's name.",
            [(folder + "/" + ATTACHMENTS + "/note.txt", "note.txt", "text/plain")], text="A folder's name."))
    contacts = [contact_xml("h1", [("OPFContactCopyDisplayName", "../../Contact"), ("OPFContactCopyFirstName", "Up")]),
                contact_xml("h2", [("OPFContactCopyDisplayName", "a/b\\c"), ("OPFContactCopyFirstName", "Slash")])]
    z.add("Local/Address Book/Contacts.xml", contacts_doc(contacts))
    z.close()


def write_log_names(path):
    """lognames.olm: names the XML log can't hold. In Local/.../Inbox a
    message whose subject holds U+FFFE, with a picture its HTML shows by
    cid: and an attached picture; one whose subject holds U+FFFF; one whose
    subject holds a control character; two message folders whose names
    differ only after a NUL, Fold<NUL>A and Fold<NUL>B, with a message each;
    an address book with one contact."""
    z = ZipWriter(path)
    ids = Ids(20210304)
    w = MailWriter(z, ids)
    mira, odile = PEOPLE[0], PEOPLE[1]
    chart = {"name": "image001.png", "type": "image/png", "data": png(40, 30, 3), "cid": ids.content_id("image001.png")}
    tide = {"name": "tide.png", "type": "image/png", "data": png(20, 20, 4)}
    w.add("Inbox", "Tide\ufffetable", odile, [mira], "2021-03-01T09:00:00", "html",
          html=word_html(["The chart of the tides."], [(chart["cid"], 40, 30, False)]), files=[chart, tide])
    w.add("Inbox", "Bell\uffffrings", odile, [mira], "2021-03-02T09:00:00", "plain", text="Twice at noon.")
    w.add("Inbox", "Ctrl\x01char", odile, [mira], "2021-03-03T09:00:00", "plain", text="A control character.")
    for n, folder in enumerate(["Fold\x00A", "Fold\x00B"]):
        w.add(folder, "In folder %d" % (n + 1), odile, [mira], "2021-03-0%dT10:00:00" % (n + 4), "plain",
              text="A folder's name.")
    z.add_dir("Local/Address Book")
    z.add("Local/Address Book/Contacts.xml", contacts_doc([sample_contacts()[0][0]]))
    z.close()


def write_recipients(path, manifest_path):
    """recipients.olm: senders and recipients that a header has to quote,
    encode or rewrite: names holding ";", ",", quotes, a backslash, "<" or
    brackets, names in other scripts, domains in other scripts, a local part
    in other than ASCII, an address without a domain, 300 recipients of one
    message, names holding line breaks or text that looks like encoded
    words, a name of 1,300 characters, subjects that look encoded or hold
    control characters, and an attached message (a MIME message, UTF-8 in its headers)
    whose From, Reply-To, To and Cc hold such names and addresses. The
    manifest lists, per subject, the (name, address) pairs of From, To, Cc
    and Bcc as the archive holds them (and the attached message's
    Reply-To); the first message names its attached message's subject."""
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att]:
        z.add_dir(d)
    obrien = ("O'Brien; Pat", "pat@x.example")
    messages = [
        {"subject": "Names with specials", "from": obrien,
         "to": [obrien, ('Tom "The Bomb" Jones', "tom@x.example"), ("Kalden, Mira", "mira@x.example"),
                ("back\\slash", "bs@x.example"), ("a@b.example", "a@b.example"), ("", "plain@x.example"),
                ("Ünïcode, with comma; and semi", "u@x.example")],
         "cc": [("Lee (Sales)", "lee@x.example"), ("Ann <ops>", "ann@x.example")],
         "bcc": [("Quiet; One", "quiet@x.example")]},
        {"subject": "International addresses", "from": ("Jürgen Müller", "jm@bücher.example"),
         "to": [("山田 太郎", "taro@例え.jp"), ("José", "josé@correo.example"),
                ("Ελένη", "eleni@παράδειγμα.example")],
         "cc": [("", "info@bücher.example")], "bcc": [("Only a name", "")]},
        {"subject": "Three hundred recipients", "from": ("Mira Kalden", "mira@harbour.example"),
         "to": [("Person %03d; Team %d" % (i, i % 7), "p%03d@crew.example" % i) for i in range(300)],
         "cc": [], "bcc": []},
        {"subject": "Names that break lines or look encoded", "from": ("Line\nBreak Sender", "lb@x.example"),
         "to": [("Evil\r\nBcc: x@y.example", "evil@x.example"), ("=?utf-8?q?x?=", "x@x.example"),
                ("=?utf-8?q?Evil_=3Cevil=40evil.example=3E?=", "crafted@x.example")],
         "cc": [(" ".join("Ünïcode Person %03d" % i for i in range(1, 70)), "long@x.example")],
         "bcc": [("Carriage\rReturn", "cr@x.example")]},
        {"subject": "=?utf-8?q?not_decoded?= stays as written", "from": obrien,
         "to": [("Mira Kalden", "mira@harbour.example")], "cc": [], "bcc": []},
        {"subject": "Bell\x07and\x1bescape", "from": obrien,
         "to": [("Mira Kalden", "mira@harbour.example")], "cc": [], "bcc": []},
    ]
    attached = {"subject": "Forwarded with names", "from": ("Lee; Ann", "ann@x.example"),
                "reply_to": [("Müller, Jörg", "j@bücher.example")],
                "to": [("José", "josé@correo.example"), ("", "mira@harbour.example")],
                "cc": [("Only Name", "onlyname")], "bcc": [], "attached": True}
    inner = ('From: "Lee; Ann" <ann@x.example>\r\nReply-To: "Müller, Jörg" <j@bücher.example>\r\n'
             'To: José <josé@correo.example>, mira@harbour.example\r\nCc: Only Name <onlyname>\r\n'
             'Subject: Forwarded with names\r\nMIME-Version: 1.0\r\n'
             'Content-Type: text/plain; charset=utf-8\r\n\r\nThe attached message.\r\n').encode("utf-8")
    z.add(att + "/inner", inner)
    attached["stored"] = inner.decode("utf-8")
    manifest = [attached]
    for n, m in enumerate(messages, 1):
        files = [(att + "/inner", "forward.eml", "message/rfc822")] if n == 1 else ()
        item = message_xml(m["subject"], "2021-04-%02dT10:00:00" % n, m["from"], m["to"], "Message %d." % n, files,
                           cc=m["cc"], bcc=m["bcc"], text="Message %d." % n)
        # Controls in text as exports write them: character references.
        z.add("%s/message_%05d.xml" % (inbox, n), item.replace(b"\x07", b"&#x7;").replace(b"\x1b", b"&#x1B;"))
        entry = {k: m[k] for k in ("subject", "from", "to", "cc", "bcc")}
        if files:
            entry["inner"] = attached["subject"]
        manifest.append(entry)
    z.close()
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=0)


ACTIVE_HTML = (
    "<html><head><base href=\"http://example.com/dir/\">"
    "<meta http-equiv=\"refresh\" content=\"0; url=http://example.com/away\"></head>"
    "<body onload=\"document.title='ran'\">"
    "<p>Harbour report, first line.</p>"
    "<script>document.write('INJECTED')</script>"
    "<iframe src='http://example.com/frame'></iframe>"
    "<object data=\"http://example.com/object.swf\"><param name=movie value=x></object>"
    "<embed src=\"http://example.com/embed.swf\">"
    "<p onclick=\"alert(1)\">Click-free paragraph.</p>"
    "<a href=\"javascript:alert('link')\">Harmless link text</a> "
    "<a href=\"report.html?a=1&amp;b=2\">Full report</a> "
    "<a href=\"https://other.example/x\">Elsewhere</a>"
    "<img src=\"cid:lantern.png@01D71234.00C0FFEE\" alt=\"lantern\">"
    "<p>Harbour report, last line.</p></body></html>")


# What a reader without scripts or plugins is shown, and links that would
# run something when followed, however they are written; one plain link.
FALLBACK_HTML = (
    "<html><body><p>Fallback report, first line.</p>"
    "<noscript><p>Shown without scripts.</p></noscript>"
    "<NOEMBED><p>Shown without plugins.</p></NOEMBED>"
    "<p><a href=\"data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;\">Data page</a> "
    "<a href=\" JaVaScRiPt:alert(2)\">Spaced script</a> "
    "<a href=\"&#106;avascript&colon;alert(3)\">Encoded script</a> "
    "<a href=\"vbscript:msgbox(4)\">Basic script</a> "
    "<a href=\"DATA:image/svg+xml;base64,PHN2Zz4=\">Drawing page</a> "
    "<a href=\"https://harbour.example/tides\">Tide table</a></p>"
    "<noscript><p><a href=\"javascript:alert(5)\">Script inside</a></p></noscript>"
    "<svg width=\"300\" height=\"30\"><a xlink:href=\"javascript:alert(6)\">"
    "<text x=\"4\" y=\"20\">Drawn link</text></a></svg>"
    "<p>Fallback report, last line.</p></body></html>")


def write_active_content(path):
    """active.olm: one message whose HTML body holds a script, a frame, an
    object, an embed, event handlers, a javascript: link and a refresh, with a
    base address, a link relative to it and a picture shown by its content id;
    a plain second message, so that a combined document holds two; and a
    third whose body holds noscript and noembed elements and links that would
    run something."""
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att]:
        z.add_dir(d)
    z.add(att + "/lantern.png", PIXEL, method=0)
    mira = ("Mira Kalden", "mira@harbour.example")
    odile = ("Odile Ferrand", "odile@harbour.example")
    z.add(inbox + "/message_00001.xml", message_xml(
        "Active content", "2021-03-04T09:15:30", odile, [mira], ACTIVE_HTML,
        [{"url": att + "/lantern.png", "name": "lantern.png", "type": "image/png",
          "cid": "lantern.png@01D71234.00C0FFEE", "ext": "png", "declared": 1.0E3}], text=ACTIVE_HTML))
    z.add(inbox + "/message_00002.xml", message_xml(
        "Plain follow-up", "2021-03-05T10:00:00", mira, [odile], "<p>Second message.</p>", text="<p>Second message.</p>"))
    z.add(inbox + "/message_00003.xml", message_xml(
        "Fallback content", "2021-03-06T11:00:00", odile, [mira], FALLBACK_HTML, text=FALLBACK_HTML))
    z.close()


# Every form a link target takes, by its text: (text, target as written, live).
LINK_FORMS = [
    ("Share path", "\\\\server\\share\\doc.txt", False),
    ("Share address", "smb://server/share/doc.txt", False),
    ("Relative page", "relative/page.html", False),
    ("Parent page", "../up.html", False),
    ("Local file", "file:///etc/passwd", False),
    ("Drive file", "FILE:///C:/x.txt", False),
    ("Script address", "javascript:alert(1)", False),
    ("Data address", "data:text/plain,hello", False),
    ("Basic address", "vbscript:msgbox(1)", False),
    ("Tabbed script", "jav&#x09;ascript:alert(2)", False),
    ("Web page", "http://links.example/plain", True),
    ("Secure page", "https://links.example/secure", True),
    ("Mail address", "mailto:keeper@links.example", True),
    ("Transfer file", "ftp://links.example/file.txt", True),
    # Read as a browser reads them, each to one target in every output.
    ("Leading blanks", "  https://links.example/lead", True),
    ("Trailing blanks", "https://links.example/trail \t ", True),
    ("Tab inside", "https://links.example/ta\tb", True),
    ("Break inside", "https://links.exa\r\nmple/break", True),
    ("Blank mail", "  mailto:blank@links.example", True),
    ("Control first", "&#1;https://links.example/control", True),
    ("No slashes", "https:links.example/noslash", True),
    ("Backslashes", "http:\\\\links.example\\bs", True),
    ("Capital page", "HTTPS://Links.Example/Capital", True),
    # Quotes, blanks and backslashes that a Word field reads as its own
    # syntax, user information (with an escaped "/" before it), characters
    # outside ASCII: each one target, as a URI, in every output.
    ("Quoted switch", "https://links.example/q&quot; &quot;javascript:alert(1)", True),
    ("Quoted fragment", "https://links.example/frag#a&quot; \\l &quot;b", True),
    ("Backslash query", "https://links.example/query?a=b\\c&amp;d=&lt;e&gt;", True),
    ("Quoted mail", "mailto:quote@links.example?subject=a&quot; &quot;b", True),
    ("User information", "https://good.links.example@other.links.example/", True),
    ("Escaped slash user", "https://other.links.example%2F@good.links.example/", True),
    ("Accented page", "https://links.example/caf\u00e9", True),
    # A jump within the document that an RTF field read as a script.
    ("Quoted jump", "#x&quot; &quot;javascript:alert(2)", False),
]
# Places of the message, as (text, name), and a jump to each ("Jump to" and
# the text): names no URI holds as they are.
LINK_PLACES = [("Umlaut place", "\u00fc-anchor"), ("Omega place", "\u03a9"), ("Escaped place", "x%41y")]
# A picture that is the whole of a link.
LINK_PICTURE = "https://links.example/picture&quot; &quot;javascript:alert(3)"

# An attached message as a mail program stores it: its own boundary, its
# sender's zone.
LINKS_ATTACHED = (
    "From: Tobin Ashgrove <tobin@lanternworks.example>\r\n"
    "To: Mira Kalden <mira@harbour.example>\r\n"
    "Subject: Forwarded lantern order\r\n"
    "Date: Tue, 02 Mar 2021 08:30:00 -0700\r\n"
    "Message-ID: <lantern-order@lanternworks.example>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"lantern-boundary-7\"\r\n"
    "\r\n"
    "--lantern-boundary-7\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "Twelve lanterns, brass, as agreed.\r\n"
    "--lantern-boundary-7\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<p>Twelve lanterns, brass, as agreed.</p>\r\n"
    "--lantern-boundary-7--\r\n").encode("ascii")


def write_links(path):
    """links.olm: one message whose subject holds a control character and
    U+FFFE ("Link forms ctrl<U+0001>A<U+FFFE>B"), whose HTML body links every
    form of LINK_FORMS and a picture to LINK_PICTURE and shows two pictures
    only from its styles (a style attribute's background and a style element's
    background-image, by cid:), whose sender and two recipients have addresses
    holding quotes, blanks, a backslash or characters outside ASCII, with an
    attached message (LINKS_ATTACHED); its text holds literal workbook escapes
    ("_x0041_", one split by a tag, "_x0044_"), and so do its subject ("_x0041_
    subj"), a recipient's name ("_x0043_ Name") and an attachment's name
    ("_x0042_.txt"). Its text and that name hold controls XML holds: DEL (in
    the text also as a reference) and U+0096, whose reference "&#150;" in the
    text is an en dash. It jumps to each place of LINK_PLACES, named at its
    end."""
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att]:
        z.add_dir(d)
    tile, band = png(60, 40, 21), png(90, 30, 22)
    z.add(att + "/tile", tile, method=0)
    z.add(att + "/band", band, method=0)
    z.add(att + "/order", LINKS_ATTACHED)
    links = "".join("<p><a href=\"%s\">%s</a></p>" % (target, text) for text, target, _ in LINK_FORMS)
    links += "".join("<p><a href=\"#%s\">Jump to %s</a></p>" % (name, text) for text, name in LINK_PLACES)
    links += "<p><a href=\"%s\"><img src=\"data:image/png;base64,%s\"></a></p>" % (
        LINK_PICTURE, base64.b64encode(png(24, 24, 23)).decode())
    html = ("<html><head><style>.band{background-image:url(cid:band.png@links.example);"
            "width:90px;height:30px}</style></head><body><p>Link forms, first line.</p>" + links +
            "<div style=\"background:url(cid:tile.png@links.example);width:60px;height:40px\">Tiled</div>"
            "<div class=\"band\">Band</div><p>Written _x0041_ stays.</p><p>Split _x00<b>44</b>_ stays.</p>"
            "<p>Rubout A\x7fB E&#127;F, control C\x96D, dash G&#150;H stay.</p>"
            "<p>Link forms, last line.</p>"
            + "".join("<p><a name=\"%s\">%s</a></p>" % (name, text) for text, name in LINK_PLACES)
            + "</body></html>")
    files = [{"url": att + "/tile", "name": "tile.png", "type": "image/png", "cid": "tile.png@links.example",
              "ext": "png"},
             {"url": att + "/band", "name": "band.png", "type": "image/png", "cid": "band.png@links.example",
              "ext": "png"},
             {"url": att + "/order", "name": "lantern order.eml", "type": "message/rfc822", "ext": "eml"},
             {"url": att + "/note", "name": "_x0042_.txt", "type": "text/plain", "ext": "txt"}]
    z.add(att + "/note", b"A note.\r\n")
    # Addresses that a Word field read as switches and a second target.
    item = message_xml("Link forms ctrl\x01A\ufffeB _x0041_ subj", "2021-03-04T09:15:30",
                       ("Odile Ferrand", "odile@harbour.example\" \\l \"top"),
                       [("Mira Kalden", "mira@harbour.example"), ("_x0043_ Name R\x7fS T\x96U", "escape@harbour.example"),
                        ("Bob Payload", "bob@harbour.example\" \"payload.exe"),
                        ("Zo\u00eb Desk", "zo\u00eb\\desk@b\u00fccher.example")], html, files, text=html)
    # A control character as exports write it: a character reference.
    z.add(inbox + "/message_00001.xml", item.replace(b"\x01", b"&#x1;"))
    z.close()


def write_bare_tags(path):
    """baretags.olm: items whose start tag holds no attribute, or whose
    attributes begin on the next line. Local/Address Book announces four
    contacts and holds three: one "<contact>", one "<contact" and a line
    break, one as exports write it. Local/Calendar holds one
    "<appointment>" and announces it."""
    z = ZipWriter(path)
    for d in ["Local", "Local/" + MESSAGES, "Local/Address Book", "Local/Calendar"]:
        z.add_dir(d)
    contacts = [
        contact_xml("b1", [("OPFContactCopyDisplayName", "Bare Tag")]).replace(
            "<contact OPFContactCopyRecordID=\"b1\">", "<contact>"),
        contact_xml("b2", [("OPFContactCopyDisplayName", "Broken Line")]).replace(
            "<contact OPFContactCopyRecordID", "<contact\n  OPFContactCopyRecordID"),
        contact_xml("b3", [("OPFContactCopyDisplayName", "Plain Shape")]),
    ]
    z.add("Local/Address Book/Contacts.xml", contacts_doc(contacts, announced=4))
    appointment = appointment_xml("e1", [("OPFCalendarEventCopySummary", "Bare appointment"),
                                         ("OPFCalendarEventCopyStartTime", "2021-07-01T09:00:00Z"),
                                         ("OPFCalendarEventCopyEndTime", "2021-07-01T10:00:00Z")])
    z.add("Local/Calendar/Calendar.xml",
          calendar_doc([appointment.replace("<appointment OPFCalendarEventCopyRecordID=\"e1\">", "<appointment>")]))
    z.close()


# Character references some writers of XML give, in the order of the
# messages of charrefs.olm: the two UTF-16 halves of a character each as a
# reference of its own, halves without their pair, and references that were
# always read.
CHAR_REFERENCES = ["&#xD83D;&#xDE00;", "&#55357;&#56832;", "&#xd83d;&#xde00;", "&#xD83D;&#56832;", "&#x1F600;",
                   "&#xD800;", "&#xDE00;", "&#xD83D;&#x41;", "&#xD83D;x&#xDE00;", "&#xD83D;&#xD83D;&#xDE00;",
                   "&#xDE00;&#xD83D;", "&#xD83D;&amp;", "&#xD83D;", "&#x1;", "&#xFFFE;"]


def write_char_references(path):
    """charrefs.olm: in Local/.../Inbox one plain message per form of
    CHAR_REFERENCES, message n holding form n as it is in its subject
    ("Ref n: <form>"), in the sender's name ("Odile <form>") and in its
    body ("Body <form> end."); an address book with a contact named
    "Pair <first form>" and a calendar with an appointment of that summary."""
    z, inbox, _ = harbour_inbox(path)
    mark = "@REF@"
    for i, form in enumerate(CHAR_REFERENCES, 1):
        xml = message_xml("Ref %d: %s" % (i, mark), "2021-05-%02dT10:00:00" % i, ("Odile " + mark, ODILE[1]), [MIRA],
                          "Body %s end." % mark, text="Body %s end." % mark)
        z.add(inbox + "/message_%05d.xml" % i, xml.replace(mark.encode(), form.encode()))
    for d in ["Local/Address Book", "Local/Calendar"]:
        z.add_dir(d)
    pair = CHAR_REFERENCES[0].encode()
    contact = contact_xml("r1", [("OPFContactCopyDisplayName", "Pair " + mark), ("OPFContactCopyFirstName", "Pair")])
    z.add("Local/Address Book/Contacts.xml", contacts_doc([contact]).replace(mark.encode(), pair))
    appointment = appointment_xml("r2", [("OPFCalendarEventCopySummary", "Pair " + mark),
                                         ("OPFCalendarEventCopyStartTime", "2021-07-01T09:00:00Z"),
                                         ("OPFCalendarEventCopyEndTime", "2021-07-01T10:00:00Z")])
    z.add("Local/Calendar/Calendar.xml", calendar_doc([appointment]).replace(mark.encode(), pair))
    z.close()


MIRA = ("Mira Kalden", "mira@harbour.example")
ODILE = ("Odile Ferrand", "odile@harbour.example")


def harbour_inbox(path):
    """A new archive at path with an Inbox and its attachment folder: the
    writer, the Inbox's path and the attachment folder's path."""
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att]:
        z.add_dir(d)
    return z, inbox, att


def write_long_body(path, paragraphs=50000):
    """long.olm: a message whose HTML body holds `paragraphs` paragraphs
    (3.5 MB for 50,000: minutes of the layout engine's time on a busy
    machine) between two short ones."""
    z, inbox, _ = harbour_inbox(path)
    long_html = "<html><body>%s</body></html>" % "".join(
        "<p>Paragraph %d of the long report, with some words to lay out.</p>" % i for i in range(paragraphs))
    bodies = [("Before the long report", "<html><body><p>First message.</p></body></html>"),
              ("Long report", long_html),
              ("After the long report", "<html><body><p>Last message.</p></body></html>")]
    for i, (subject, html) in enumerate(bodies, 1):
        z.add(inbox + "/message_%05d.xml" % i, message_xml(
            subject, "2021-04-%02dT10:00:00" % i, ODILE, [MIRA], html, text=html))
    z.close()


def write_short_messages(path, count=6):
    """renderers.olm: `count` short messages in one Inbox, message n saying
    "Item n of count." (for runs whose layout renderers are ended mid-way)."""
    z, inbox, _ = harbour_inbox(path)
    for i in range(1, count + 1):
        html = "<html><body><p>Item %d of %d.</p></body></html>" % (i, count)
        z.add(inbox + "/message_%05d.xml" % i, message_xml(
            "Item %d" % i, "2021-06-%02dT10:00:00" % i, ODILE, [MIRA], html, text=html))
    z.close()


def write_missing_picture(path):
    """missingpicture.olm: a message whose body shows two pictures by their
    content ids, chart.png and buoy.png; both are listed as its attachments,
    but the archive item of chart.png is missing."""
    z, inbox, att = harbour_inbox(path)
    z.add(att + "/buoy.png", PIXEL, method=0)
    html = ("<html><body><p>The chart and the buoy:</p><img src=\"cid:chart@harbour.example\">"
            "<img src=\"cid:buoy@harbour.example\"></body></html>")
    pictures = [{"url": att + "/chart.png", "name": "chart.png", "type": "image/png",
                 "cid": "chart@harbour.example", "ext": "png", "declared": 1.0E3},
                {"url": att + "/buoy.png", "name": "buoy.png", "type": "image/png",
                 "cid": "buoy@harbour.example", "ext": "png", "declared": 1.0E3}]
    z.add(inbox + "/message_00001.xml", message_xml(
        "Chart of the bay", "2021-05-03T10:00:00", ODILE, [MIRA], html, pictures, text=html))
    z.close()


# The lines every message of damagedpictures.olm holds as text, by subject.
DAMAGED_PICTURE_LINES = {
    "Cut picture": ["Cut picture, first line.", "Cut picture link", "Cut picture, last line."],
    "Few bytes": ["Few bytes, first line.", "Few bytes link", "Few bytes, last line."],
    "Eight pictures": ["Eight pictures, first line.", "Eight pictures link", "Eight pictures, last line."],
    "Plain follow-up": ["Plain follow-up, first line.", "Plain follow-up link", "Plain follow-up, last line."],
    "Logo twice": ["Logo twice, first line.", "Logo twice link", "Logo twice, last line."],
    "Logo again": ["Logo again, first line.", "Logo again link", "Logo again, last line."],
    "Checksum picture": ["Checksum picture, first line.", "Checksum picture link", "Checksum picture, last line."],
    "Empty pictures": ["Empty pictures, first line.", "Empty pictures link", "Empty pictures, last line."],
    "Drawn pictures": ["Drawn pictures, first line.", "Drawn pictures link", "Drawn pictures, last line."],
    "Deep tables": ["Deep tables, first line.", "Deep tables link", "Deep tables, last line."],
}


def damaged_picture_messages():
    """The messages of damagedpictures.olm in their order, as (subject,
    pictures). Each picture is a dict: name; data, its bytes; source, "cid"
    (an attachment shown by its content id) or the type of the "data:"
    address that holds the bytes; looks, what a document must show of it:
    the bytes of a picture of the same pixels, "WxH" for a drawing (shown
    at that size), None for a picture no reader can show."""
    def shown(name, data, looks, source="cid"):
        return {"name": name, "data": data, "source": source, "looks": looks}
    eight = dict(damaged_pictures())
    profiled = png(24, 14, seed=31)
    logo, recoded = png(26, 18, seed=42), png(26, 18, seed=42, level=1)
    checked = png(21, 13, seed=43)
    return [
        ("Cut picture", [shown("cut.gif", gif(8, 6, seed=40)[:30], None)]),
        ("Few bytes", [shown("few.gif", b"GIF89a\x01\x00\x01\x00", None, "image/gif")]),
        ("Eight pictures", [shown(name, eight[name], looks) for name, looks in [
            ("good.png", eight["good.png"]), ("iccp-notags.png", profiled), ("iccp-garbage.png", profiled),
            ("badcrc.png", None), ("good.gif", eight["good.gif"]), ("badlzw.gif", None),
            ("good.jpg", eight["good.jpg"]), ("cut.jpg", None)]]),
        ("Plain follow-up", [shown("follow.png", png(16, 10, seed=41), png(16, 10, seed=41))]),
        # A logo and the same pixels in other bytes, which another message
        # shows too.
        ("Logo twice", [shown("logo.png", logo, logo), shown("logo-recoded.png", recoded, logo)]),
        ("Logo again", [shown("logo-copy.png", recoded, logo)]),
        ("Checksum picture", [shown("checksum.png", with_bad_zlib_checksum(checked), checked)]),
        ("Empty pictures", [shown("empty.png", b"", None), shown("empty.gif", b"", None, "image/gif")]),
        ("Drawn pictures", [shown("drawing.svg", svg(30, 20, "#2a6"), "30x20"),
                            shown("drawing-data.svg", svg(40, 16, "#26a"), "40x16", "image/svg+xml")]),
        ("Deep tables", []),
    ]


def write_damaged_pictures(path):
    """damagedpictures.olm: the messages of damaged_picture_messages(), each
    with the lines of DAMAGED_PICTURE_LINES as text around what it shows,
    the link's target "https://harbour.example/" and the message's first
    word in lower case. Each picture follows a line "Picture <name>:".
    "Deep tables", the last, holds 1,100 tables each inside the last, which
    the office program (7.4) refuses to open."""
    z, inbox, att = harbour_inbox(path)

    def body(subject, shown):
        first, link, last = DAMAGED_PICTURE_LINES[subject]
        return ("<html><body><p>%s</p>%s<p><a href=\"https://harbour.example/%s\">%s</a></p><p>%s</p></body></html>"
                % (first, shown, subject.split()[0].lower(), link, last))

    types = {"png": "image/png", "gif": "image/gif", "jpg": "image/jpeg", "svg": "image/svg+xml"}

    def attached(p):
        item = att + "/" + p["name"].replace(".", "_")
        z.add(item, p["data"], method=0)
        ext = p["name"].rsplit(".", 1)[1]
        return {"url": item, "name": p["name"], "type": types[ext], "cid": p["name"] + "@harbour.example",
                "ext": ext, "declared": float(len(p["data"]))}

    def source(p):
        if p["source"] == "cid":
            return "cid:%s@harbour.example" % p["name"]
        return "data:%s;base64,%s" % (p["source"], base64.b64encode(p["data"]).decode())

    for i, (subject, pictures) in enumerate(damaged_picture_messages(), 1):
        shown = "".join("<p>Picture %s:</p><p><img src=\"%s\"></p>" % (p["name"], source(p)) for p in pictures)
        if subject == "Deep tables":
            shown = ("<table cellpadding=0 cellspacing=0><tr><td>" * 1100 + "Innermost cell."
                     + "</td></tr></table>" * 1100)
        html = body(subject, shown)
        z.add(inbox + "/message_%05d.xml" % i, message_xml(
            subject, "2021-07-%02dT10:00:00" % i, ODILE, [MIRA], html,
            [attached(p) for p in pictures if p["source"] == "cid"], text=html))
    z.close()


# The RTF body of each attached message of rtfonly.olm (its subject in it):
# text in the document's code page, HYPERLINK fields to the web and to a
# script, and fields that would fetch a picture from a share and start a
# program.
RTF_ONLY_BODY = (r"""{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}\f0 %s: the quay is caf\'e9 green.\par
{\field{\*\fldinst{HYPERLINK "https://harbour.example/minutes"}}{\fldrslt{\ul Minutes page}}}\par
{\field{\*\fldinst{HYPERLINK "javascript:alert(1)"}}{\fldrslt{\ul Script words}}}\par
{\field{\*\fldinst{ INCLUDEPICTURE "\\\\\\\\fileserver.invalid\\\\share\\\\pier.png" \\d}}{\fldrslt{Pier picture words}}}\par
{\field{\*\fldinst{DDEAUTO c:\\\\windows\\\\system32\\\\cmd.exe "/k calc.exe"}}{\fldrslt{Program words}}}\par
Last line of %s.\par
}""")

# The attached messages of rtfonly.olm: subject, file name, container.
RTF_ONLY_ATTACHED = [("Stored minutes", "stored minutes.msg", rtf_uncompressed),
                     ("Packed minutes", "packed minutes.msg", rtf_compressed)]


def write_rtf_only(path, msg_folder=None):
    """rtfonly.olm: a message ("Minutes forwarded", an HTML body) with two
    attached .msg files whose only body is RTF (RTF_ONLY_BODY, no text, no
    HTML): one holds it stored as it is ("MELA"), the other compressed
    ("LZFu"). msg_folder, when given, gets the two .msg files too."""
    z, inbox, att = harbour_inbox(path)
    files = []
    for n, (subject, name, container) in enumerate(RTF_ONLY_ATTACHED):
        rtf = (RTF_ONLY_BODY % (subject, subject)).encode("latin-1")
        data = rtf_only_message(subject, ODILE, MIRA, filetime(2021, 6, 1, 9, n), container(rtf))
        z.add(att + "/msg%d" % n, data)
        files.append({"url": att + "/msg%d" % n, "name": name, "type": "message/rfc822", "ext": "msg"})
        if msg_folder:
            with open(os.path.join(msg_folder, name), "wb") as f:
                f.write(data)
    html = "<html><body><p>Parent body of the minutes.</p></body></html>"
    z.add(inbox + "/message_00001.xml", message_xml(
        "Minutes forwarded", "2021-06-01T10:00:00", ODILE, [MIRA], html, files, text=html))


# The subjects of deeptables.olm's messages, in order, and the line each
# holds as text.
DEEP_TABLE_MESSAGES = [("Harbour dues", "Harbour dues are paid."), ("Deep tables", "Deep tables, first line."),
                       ("Tide table", "The tide table is attached."), ("Crew list", "The crew list is complete.")]


def write_deep_tables(path):
    """deeptables.olm: the four messages of DEEP_TABLE_MESSAGES, each with
    its line as text. "Deep tables", the second, then holds 1,500 tables
    each inside the last: the office program (7.4) refuses to open it, and
    the layout engine can't lay its pages out either (its renderer ends)."""
    z, inbox, _ = harbour_inbox(path)
    for i, (subject, line) in enumerate(DEEP_TABLE_MESSAGES, 1):
        deep = "<table><tr><td>" * 1500 + "Innermost cell." + "</td></tr></table>" * 1500 if subject == "Deep tables" else ""
        html = "<html><body><p>%s</p>%s</body></html>" % (line, deep)
        z.add(inbox + "/message_%05d.xml" % i, message_xml(
            subject, "2021-08-%02dT10:00:00" % i, ODILE, [MIRA], html, text=html))
    z.close()
