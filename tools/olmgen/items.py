"""The XML items of an archive in the shape real exports give them: every
element with xml:space="preserve", list roots with elementCount, numbers
and flags in floating-point form, dates in ISO 8601 without a zone."""

from xml.sax.saxutils import escape, quoteattr

MESSAGES = "com.microsoft.__Messages"
ATTACHMENTS = "com.microsoft.__Attachments"
DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"


def fnum(n):
    """A number as exports write it: 0E0, 1E0, 3E0, 1.21789E5."""
    if n == 0:
        return "0E0"
    sign = "-" if n < 0 else ""
    digits = str(abs(int(n)))
    mantissa = digits[0] + ("." + digits[1:].rstrip("0") if digits[1:].rstrip("0") else "")
    return "%s%sE%d" % (sign, mantissa, len(digits) - 1)


def el(tag, text):
    return "<%s xml:space=\"preserve\">%s</%s>" % (tag, escape(text), tag)


def addresses(tag, people):
    inner = "".join("<emailAddress OPFContactEmailAddressAddress=%s OPFContactEmailAddressName=%s "
                    "OPFContactEmailAddressType=\"0\"/>" % (quoteattr(mail), quoteattr(name))
                    for name, mail in people)
    return "<%s xml:space=\"preserve\">%s</%s>" % (tag, inner, tag)


def attachment(a):
    """a: dict with url, name, type and, where the export has them, cid,
    ext, declared (the declared size, which is not the item's)."""
    attrs = [("OPFAttachmentName", a["name"]), ("OPFAttachmentContentType", a["type"])]
    if a.get("cid"):
        attrs.append(("OPFAttachmentContentID", a["cid"]))
    if a.get("ext") is not None:
        attrs.append(("OPFAttachmentContentExtension", a["ext"]))
    if a.get("declared") is not None:
        attrs.append(("OPFAttachmentContentFileSize", fnum(a["declared"])))
    attrs.append(("OPFAttachmentURL", a["url"]))
    return "<messageAttachment %s/>" % " ".join("%s=%s" % (k, quoteattr(v)) for k, v in attrs)


def message_xml(subject, sent, sender, to, html, attachments=(), modified=None, cc=(), text=None,
                bcc=(), received=None, message_id=None, thread_topic=None, thread_index=None,
                priority=3, read=True, outgoing=False, categories=(), extra=()):
    """One message file. html and text are the two body elements: exports
    write the same HTML document in both for HTML mail, the same plain text
    in both for plain mail; None leaves an element out. attachments are
    dicts (see attachment) or (url, name, type) tuples."""
    p = [DECLARATION, "<emails elementCount=\"1\">\n<email>"]
    if to:
        p.append(addresses("OPFMessageCopyToAddresses", to))
    if cc:
        p.append(addresses("OPFMessageCopyCCAddresses", cc))
    if bcc:
        p.append(addresses("OPFMessageCopyBCCAddresses", bcc))
    if sender:
        p.append(el("OPFMessageCopySenderAddress", sender[1]))
        p.append(addresses("OPFMessageCopyFromAddresses", [sender]))
    p.append(el("OPFMessageGetHasHTML", fnum(1 if html and html.lstrip().startswith("<") else 0)))
    p.append(el("OPFMessageGetHasRichText", "0E0"))
    p.append(el("OPFMessageGetIsRead", fnum(1 if read else 0)))
    p.append(el("OPFMessageIsOutgoing", fnum(1 if outgoing else 0)))
    p.append(el("OPFMessageGetPriority", str(priority)))
    p.append(el("OPFMessageGetFlagStatus", "0E0"))
    p.append(el("OPFMessageCopyCalendarAcceptStatus", "-1"))
    if message_id:
        p.append(el("OPFMessageCopyMessageID", message_id))
    if thread_topic is not None:
        p.append(el("OPFMessageCopyThreadTopic", thread_topic))
    if thread_index:
        p.append(el("OPFMessageCopyThreadIndex", thread_index))
    if modified:
        p.append(el("OPFMessageCopyModDate", modified))
    if received or sent:
        p.append(el("OPFMessageCopyReceivedTime", received or sent))
    p.append(el("OPFMessageCopySentTime", sent))
    p.append(el("OPFMessageCopySubject", subject))
    if categories:
        p.append("<OPFMessageCopyCategoryList xml:space=\"preserve\">%s</OPFMessageCopyCategoryList>" % "".join(
            "<category OPFCategoryCopyName=%s/>" % quoteattr(c) for c in categories))
    if text is not None:
        p.append(el("OPFMessageCopyBody", text))
    if html is not None:
        p.append(el("OPFMessageCopyHTMLBody", html))
    if attachments:
        items = [a if isinstance(a, dict) else {"url": a[0], "name": a[1], "type": a[2]} for a in attachments]
        p.append("<OPFMessageCopyAttachmentList xml:space=\"preserve\">%s</OPFMessageCopyAttachmentList>"
                 % "".join(attachment(a) for a in items))
    p.extend(extra)
    p.append("</email>\n</emails>\n")
    return "".join(p).encode("utf-8")


def contact_xml(uid, fields, picture=None, emails=(), modified="2020-01-01T00:00:00"):
    """One contact element. fields: (element, text) pairs in order; emails:
    addresses, the first the default."""
    inner = [el("OPFContactCopyModDate", modified)]
    inner += [el(tag, value) for tag, value in fields]
    if emails:
        inner.append("<OPFContactCopyEmailAddressList xml:space=\"preserve\">%s</OPFContactCopyEmailAddressList>"
                     % "".join("<contactEmailAddress OPFContactEmailAddressAddress=%s "
                               "OPFContactEmailAddressType=%s/>" % (quoteattr(m), quoteattr(fnum(i)))
                               for i, m in enumerate(emails)))
    inner.append(el("OPFContactCopyContactImage", fnum(1 if picture else 0)))
    if picture:
        inner.append(el("OPFContactAddPicture", picture))
    return "<contact OPFContactCopyRecordID=\"%s\">%s</contact>\n" % (uid, "".join(inner))


def contacts_doc(contacts, announced=None):
    """The address book's XML; announced: the count its root element claims
    (the real count by default, -1 for none)."""
    count = len(contacts) if announced is None else announced
    attr = "" if count < 0 else " elementCount=\"%d\"" % count
    return (DECLARATION + "<contacts%s>\n%s</contacts>\n" % (attr, "".join(contacts))).encode("utf-8")


def appointment_xml(uid, fields, attendees=None):
    inner = "".join(el(tag, value) for tag, value in fields)
    if attendees is not None:
        inner += ("<OPFCalendarEventCopyAttendeeList xml:space=\"preserve\">%s</OPFCalendarEventCopyAttendeeList>"
                  % "".join("<appointmentAttendee OPFCalendarAttendeeAddress=%s OPFCalendarAttendeeName=%s/>"
                            % (quoteattr(mail), quoteattr(name)) for name, mail in attendees))
    return "<appointment OPFCalendarEventCopyRecordID=\"%s\">%s</appointment>\n" % (uid, inner)


def calendar_doc(appointments):
    return (DECLARATION + "<appointments elementCount=\"%d\">\n%s</appointments>\n"
            % (len(appointments), "".join(appointments))).encode("utf-8")


def categories_doc(categories):
    """categories: (name, background colour) pairs."""
    inner = "".join("<category OPFCategoryCopyName=%s OPFCategoryCopyBackgroundColor=%s/>\n"
                    % (quoteattr(n), quoteattr(c)) for n, c in categories)
    return (DECLARATION + "<categories elementCount=\"%d\">\n%s</categories>\n"
            % (len(categories), inner)).encode("utf-8")
