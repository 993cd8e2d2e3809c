#!/usr/bin/env python3
"""Hard cases for outputs that other programs read, and Python's reading of
what the program wrote of them.

    other_readers.py write OUT.olm    an archive of four messages: form
                                      fields, relative links, a template
                                      element, attachments with hard names
    other_readers.py eml FOLDER       reads the .eml files of a run on that
                                      archive with Python's mail parser: every
                                      attachment name as the archive holds it,
                                      no defect in any part or header

The texts the C++ test looks for are written here and there alike.
"""

import os
import sys
from email import message_from_binary_file, policy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from olmgen.items import ATTACHMENTS, MESSAGES, message_xml  # noqa: E402
from olmgen.zipwriter import ZipWriter  # noqa: E402

MIRA = ("Mira Kalden", "mira@harbour.example")
ODILE = ("Odile Ferrand", "odile@harbour.example")

# Controls inside a form and outside one: the office program made ActiveX
# controls of the first and dropped the values of the others.
FORMS = ("<html><body><p>Order form, first line.</p>"
         "<form action=\"https://harbour.example/order\">"
         "<p>Quay: <input type=text value=\"Quay seven\"> <input type=hidden value=\"Hidden value\"> "
         "<input type=password value=\"Secret word\"> <button>Send the order</button> "
         "<input type=submit value=\"Submit it\"> <input type=checkbox checked> "
         "<select><option>North pier</option><option selected>South pier</option></select> "
         "<select><option>First choice</option><option>Second choice</option></select> "
         "<textarea>Notes kept</textarea></p></form>"
         "<p>Outside: <input value=\"Loose value\"> <select><option label=\"Labelled option\">x</option></select></p>"
         "<p>Order form, last line.</p></body></html>")

RELATIVE = ("<html><body><p>Links, first line.</p>"
            "<p><a href=\"relative-page\">Relative page</a> <a href=\"sub/page.html#part\">Nested page</a> "
            "<a href=\"file:other-page\">File page</a> <a href=\"\">Empty target</a> "
            "<a name=\"top\" href=\"#top\">Top of message</a> "
            "<a href=\"https://harbour.example/abs\">Absolute page</a></p>"
            "<p>Links, last line.</p></body></html>")

TEMPLATE = ("<html><head><template><p>Template in head</p></template></head><body>"
            "<p>Template, first line.</p><template><p>Hidden template text</p>"
            "<template>Nested template text</template><p>After nested</p></template>"
            "<p>Template, last line.</p></body></html>")

# Names readers must read back as they are: one that looks like an encoded
# word, one long enough to need continuations in a script of several bytes
# a character, one of characters outside the BMP, and plain ones.
NAMES = ["=?utf-8?q?evil.exe?=.txt", "\u6f22\u5b57" * 150 + ".txt", "\U0001F6A2 ship \U0001F680" * 6 + ".txt",
         "caf\u00e9 \"quoted\" \\ name.txt", "plain name.txt", "a" * 80 + ".txt"]


def write(path):
    z = ZipWriter(path)
    inbox = "Local/%s/Inbox" % MESSAGES
    att = inbox + "/" + ATTACHMENTS
    for d in ["Local", "Local/" + MESSAGES, inbox, att]:
        z.add_dir(d)
    bodies = [("Form fields", FORMS), ("Relative links", RELATIVE), ("Template", TEMPLATE)]
    for i, (subject, html) in enumerate(bodies):
        z.add(inbox + "/message_%05d.xml" % (i + 1),
              message_xml(subject, "2021-03-0%dT09:15:30" % (i + 4), ODILE, [MIRA], html, text=html))
    files = []
    for i, name in enumerate(NAMES):
        z.add(att + "/file%d" % i, b"attachment %d\n" % i, method=0)
        files.append({"url": att + "/file%d" % i, "name": name, "type": "text/plain"})
    z.add(inbox + "/message_00004.xml",
          message_xml("Attachment names", "2021-03-07T09:15:30", ODILE, [MIRA], "<p>Names</p>", files,
                      text="<p>Names</p>"))
    z.close()


def eml(folder):
    problems = []
    found = None
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".eml"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            msg = message_from_binary_file(f, policy=policy.default)
        for part in msg.walk():
            # The parser keeps what it found wrong in a header with the header.
            for where, defects in [("part", part.defects)] + [(k, v.defects) for k, v in part.items()]:
                if defects:
                    problems.append("%s: %s: %s: %s" % (name, part.get_content_type(), where, defects))
        if str(msg["subject"]) == "Attachment names":
            found = []
            for part in msg.iter_attachments():
                found.append(part.get_filename())
                # The name of the part's type says the same.
                if part.get_param("name") != part.get_filename():
                    problems.append("%s: name %r, filename %r" % (name, part.get_param("name"), part.get_filename()))
    if found is None:
        problems.append("no message \"Attachment names\" in " + folder)
    elif found != NAMES:
        problems.append("names read back: %r\nnames in the archive: %r" % (found, NAMES))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("write", "eml"):
        sys.exit(__doc__)
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        sys.exit(eml(sys.argv[2]))
