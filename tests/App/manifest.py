"""What tools/make_olm.py wrote about an archive, and the comparisons every
checker of converted files makes with it. A bulk manifest is a list of
messages; the demo's is an object with "messages", "contacts" and
"appointments"."""

import hashlib
import json
import re

MARKER = re.compile(r"Message (m\d{6}) ")
# Markup that must never reach a text form of a message.
MARKUP = re.compile(r"<\s*/?\s*(html|head|body|p|div|span|style|table|td|img|br|o:p|v:|meta)\b|<!\[|&lt;|&nbsp;|"
                    r"\{\s*font-family|mso-", re.I)


def load(path):
    data = json.load(open(path, encoding="utf-8"))
    return data if isinstance(data, dict) else {"messages": data, "contacts": [], "appointments": []}


def messages(path):
    return {m["marker"]: m for m in load(path)["messages"]}


def marker_in(text):
    found = MARKER.search(text or "")
    return found.group(1) if found else None


def squeeze(text):
    """Runs of blanks and line breaks made one blank: how text can wrap
    differs from one output to another, its words don't."""
    return " ".join((text or "").replace("\u00a0", " ").split())


def html_digest(html):
    return hashlib.sha256(html.replace("\r\n", "\n").encode("utf-8")).hexdigest()


def check_text_body(check, text, m):
    """The text form of message m: the plain text itself, or for HTML mail
    its words with no markup."""
    if text is None:
        check("text body", None, "a text body")
        return
    if m["kind"] == "plain":
        check("text body", text.replace("\r\n", "\n").rstrip("\n"), m["text"].replace("\r\n", "\n").rstrip("\n"))
        return
    bad = MARKUP.search(text)
    check("markup in the text body", bad.group(0) if bad else None, None)
    body = squeeze(text)
    for f in m["fragments"]:
        if squeeze(f) not in body:
            check("text body holds", None, f)


def expected_names(names):
    """Attachment names as they stand in a message: a repeated name (letter
    case ignored) gets " (n)" before its extension."""
    taken, out = set(), []
    for name in names:
        if name.casefold() in taken:
            stem, dot, ext = name.rpartition(".")
            stem, ext = (stem, "." + ext) if dot else (name, "")
            n = 1
            while (stem + " (%d)" % n + ext).casefold() in taken:
                n += 1
            name = stem + " (%d)" % n + ext
        taken.add(name.casefold())
        out.append(name)
    return out


def take(path, m, seen, errors):
    """Counts message m as written (once) by the file at path; the comparison
    that notes a problem of that file."""
    if m["marker"] in seen:
        errors.append("%s: message %s written twice" % (path, m["marker"]))
    seen.add(m["marker"])

    def check(what, got, want):
        if got != want:
            errors.append("%s: %s is %r, expected %r" % (path, what, got, want))
    return check


def summary(manifest, seen, errors):
    """Prints the problems, counting messages never written among them; the exit code."""
    missing = sorted(set(manifest) - seen)
    if missing:
        errors.append("%d messages not written, e.g. %s" % (len(missing), missing[:5]))
    for e in errors[:50]:
        print(e)
    print("%d messages checked, %d problems" % (len(seen), len(errors)))
    return 1 if errors else 0
