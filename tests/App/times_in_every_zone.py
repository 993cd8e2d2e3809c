#!/usr/bin/env python3
"""Converts one generated archive (a message, an appointment, a contact;
make_olm.py times) in two time zones to EML, TXT, vCard, PST and HTML, and
reads every output back with readers that are not ours: Python's mail
parser, python-vobject for the calendar object and the cards, pffexport for
the PST. Moments (message dates, PST times, calendar start and end, a card's
revision) must be the archive's moments in both zones; times shown to a
person (text headers) are those moments in the zone of the run. An
appointment carries its place, time and attendees, and its description its
line breaks, in every output.

    times_in_every_zone.py WENDLORE MAKE_OLM
"""

import email
import glob
import os
import re
import subprocess
import sys
import tempfile
from datetime import datetime, timedelta, timezone
from email import policy
from zoneinfo import ZoneInfo

import vobject

ZONES = ["UTC", "America/Los_Angeles", "Asia/Tokyo"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def utc(text):
    """An archive time ("2020-02-29T23:59:00", UTC) as an aware datetime."""
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%S").replace(tzinfo=timezone.utc)


def idna(address):
    """The address with its domain in the IDNA ("xn--") form."""
    local, _, domain = address.rpartition("@")
    return local + "@" + domain.encode("idna").decode("ascii")


def shown(text, zone, fold=0):
    """The moment of a time as the text output shows it ("2/29/2020 3:59:00
    PM") in zone; fold=1 takes the second of two moments it can name."""
    local = datetime.strptime(text.strip(), "%m/%d/%Y %I:%M:%S %p")
    return local.replace(tzinfo=ZoneInfo(zone), fold=fold).astimezone(timezone.utc)


def one(pattern):
    found = glob.glob(pattern, recursive=True)
    check(len(found) == 1, "one file %s, found %s" % (pattern, found))
    return found[0] if found else None


def read_eml(path):
    with open(path, "rb") as f:
        return email.message_from_binary_file(f, policy=policy.default)


def attempt(fn, *args):
    """Runs one reading; what it could not read is a failure too, and the
    others still run."""
    try:
        fn(*args)
    except Exception as e:  # noqa: BLE001
        check(False, "%s%s: %r" % (fn.__name__, args[1:2], e))


def convert(wendlore, archive, zone, kind, dest, log):
    env = dict(os.environ, TZ=zone, QT_QPA_PLATFORM="offscreen")
    rc = subprocess.run([wendlore, "root", dest, "-olm", archive, "-c", kind, "-log", log], env=env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    # A PST run skips the contact (it has no place in a store) and says so.
    check(rc == 0 or (kind == "PST" and rc == 9), "%s %s: exit code %d" % (zone, kind, rc))


def by_subject(m):
    return {x["subject"]: x for x in m["messages"]}


def check_eml(out, zone, m):
    found = set()
    for path in glob.glob(out + "/Inbox/*.eml"):
        msg = read_eml(path)
        want = by_subject(m).get(str(msg["Subject"]))
        if want:
            found.add(want["subject"])
            check(msg["Date"].datetime == utc(want["sent"]), "%s EML Date %s of %s" % (zone, msg["Date"], want["subject"]))
            # An attached message keeps the moment its own header names.
            if want.get("attached"):
                inner = next((p.get_content() for p in msg.walk() if p.get_content_type() == "message/rfc822"), None)
                date = inner["Date"] if inner is not None else None
                check(date is not None and date.datetime == utc(want["attached"]["sent"]),
                      "%s EML Date %s of the attached %s" % (zone, date, want["attached"]["subject"]))
    check(found == set(by_subject(m)), "%s EML messages %s" % (zone, sorted(found)))
    a = m["appointment"]
    cal = read_eml(one(out + "/Calendar/*.eml"))
    check(cal["Date"] is not None and cal["Date"].datetime == utc(a["start"]),
          "%s calendar EML Date %s" % (zone, cal["Date"]))
    types = [p.get_content_type() for p in cal.walk() if not p.is_multipart()]
    check(types == ["text/plain", "text/calendar"], "%s calendar EML parts %s" % (zone, types))
    body = cal.get_body(preferencelist=("plain",))
    text = body.get_content() if body else ""
    check(text.splitlines() == a["description"], "%s calendar EML text %r" % (zone, text))
    part = next((p for p in cal.walk() if p.get_content_type() == "text/calendar"), None)
    if part is None:
        return
    check(part.get_param("method") == "PUBLISH", "%s calendar part method %s" % (zone, part.get_param("method")))
    ev = vobject.readOne(part.get_content()).vevent
    check(ev.dtstart.value == utc(a["start"]), "%s DTSTART %s" % (zone, ev.dtstart.value))
    check(ev.dtend.value == utc(a["end"]), "%s DTEND %s" % (zone, ev.dtend.value))
    check(ev.location.value == a["location"], "%s LOCATION %r" % (zone, ev.location.value))
    check(ev.summary.value == a["subject"], "%s SUMMARY %r" % (zone, ev.summary.value))
    check(ev.description.value.splitlines() == a["description"], "%s DESCRIPTION %r" % (zone, ev.description.value))
    # The organizer the archive gives as "Name <address>": its name and its
    # address, in the calendar object and as the message's sender.
    name, address = a["organizer"]
    check(ev.organizer.value.lower() == "mailto:" + address and ev.organizer.params.get("CN") == [name],
          "%s ORGANIZER %s %s" % (zone, ev.organizer.params, ev.organizer.value))
    sender = cal["From"].addresses if cal["From"] else ()
    check([(x.display_name, x.addr_spec) for x in sender] == [(name, address)], "%s calendar EML From %s" % (zone, cal["From"]))
    # Attendees at the same addresses in the object and in To, a domain in
    # another script in its IDNA form in both.
    attendees = sorted((x.params.get("CN", [""])[0], x.value.lower()) for x in ev.contents.get("attendee", []))
    check(attendees == sorted((n, "mailto:" + idna(e)) for n, e in a["attendees"]), "%s ATTENDEE %s" % (zone, attendees))
    to = sorted((x.display_name, x.addr_spec.lower()) for x in cal["To"].addresses) if cal["To"] else []
    check(to == sorted((n, idna(e)) for n, e in a["attendees"]), "%s calendar EML To %s" % (zone, to))


def header_lines(path):
    with open(path, encoding="utf-8-sig") as f:
        return f.read().splitlines()


def field(lines, name):
    for line in lines:
        label, _, value = line.partition(": ")
        if label.strip() == name:
            return value
    return None


def check_txt(out, zone, m):
    found = set()
    for path in glob.glob(out + "/Inbox/*.txt"):
        lines = header_lines(path)
        want = by_subject(m).get(field(lines, "Subject"))
        if not want:
            continue
        found.add(want["subject"])
        date = field(lines, "Date")
        # A time shown in the hour a clock is set back names two moments:
        # either will do there.
        ok = date is not None and (shown(date, zone) == utc(want["sent"]) or
                                   shown(date, zone, fold=1) == utc(want["sent"]))
        check(ok, "%s TXT Date %r of %s" % (zone, date, want["subject"]))
    check(found == set(by_subject(m)), "%s TXT messages %s" % (zone, sorted(found)))
    a = m["appointment"]
    lines = header_lines(one(out + "/Calendar/*.txt"))
    check(field(lines, "Location") == a["location"], "%s TXT Location %r" % (zone, field(lines, "Location")))
    when = field(lines, "When") or ""
    start, _, end = when.partition(" - ")
    ok = bool(end) and shown(start, zone) == utc(a["start"])
    # The end on the start's day is its time alone.
    ok = ok and shown(start.rsplit(" ", 2)[0] + " " + end, zone) == utc(a["end"])
    check(ok, "%s TXT When %r" % (zone, when))
    date = field(lines, "Date")
    check(date is not None and shown(date, zone) == utc(a["start"]), "%s TXT calendar Date %r" % (zone, date))
    for name, _ in a["attendees"]:
        check(any(name in l for l in lines), "%s TXT attendee %s" % (zone, name))
    check(lines[-len(a["description"]):] == a["description"] or
          lines[-len(a["description"]) - 1:-1] == a["description"], "%s TXT description %r" % (zone, lines[-3:]))


def check_html(out, zone, m):
    with open(one(out + "/Calendar/*.html"), encoding="utf-8") as f:
        html = f.read()
    first, second = m["appointment"]["description"]
    check(re.search(re.escape(first) + r"\s*<br>\s*" + re.escape(second), html) is not None,
          "%s HTML description keeps its line break" % zone)


def check_vcard(out, zone, m, before, after):
    with open(one(out + "/**/%s.vcf" % m["contact"]["display"]), encoding="utf-8", errors="replace") as f:
        card = vobject.readOne(f.read())
    rev = card.rev.value
    # Written with the time of the run, in UTC as its "Z" says.
    moment = datetime.strptime(rev, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
    check(before - timedelta(seconds=1) <= moment <= after + timedelta(seconds=1),
          "%s vCard REV %s not within the run (%s .. %s)" % (zone, rev, before, after))


def pst_times(export):
    times = {}
    for path in glob.glob(export + "/**/OutlookHeaders.txt", recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        subject = re.search(r"^Subject:\s*(.*)$", text, re.M).group(1).strip()
        got = {}
        for label in ("Client submit time", "Delivery time"):
            value = re.search(r"^%s:\s*(.*?)\.\d+ UTC$" % label, text, re.M)
            if value:
                got[label] = datetime.strptime(value.group(1), "%b %d, %Y %H:%M:%S").replace(tzinfo=timezone.utc)
        times[subject] = got
    return times


def check_pst(store, zone, m, work):
    export = os.path.join(work, "pst-" + zone.replace("/", "_"))
    subprocess.run(["pffexport", "-q", "-t", export, store], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times = pst_times(export + ".export")
    for want in m["messages"]:
        msg = times.get(want["subject"], {})
        check(msg.get("Client submit time") == utc(want["sent"]), "%s PST submit %s of %s" % (zone, msg, want["subject"]))
        check(msg.get("Delivery time") == utc(want["received"]), "%s PST delivery %s of %s" % (zone, msg, want["subject"]))
    cal = times.get(m["appointment"]["subject"], {})
    check(cal.get("Client submit time") == utc(m["appointment"]["start"]), "%s PST calendar %s" % (zone, cal))


def main(wendlore, make_olm):
    import json
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "times.olm")
        manifest = os.path.join(work, "times.json")
        subprocess.run([sys.executable, make_olm, "times", archive, manifest], check=True)
        with open(manifest, encoding="utf-8") as f:
            m = json.load(f)
        for zone in ZONES:
            base = os.path.join(work, zone.replace("/", "_"))
            log = base + ".log"
            convert(wendlore, archive, zone, "EML", base + "/EML/", log)
            attempt(check_eml, base + "/EML", zone, m)
            convert(wendlore, archive, zone, "TXT", base + "/TXT/", log)
            attempt(check_txt, base + "/TXT", zone, m)
            convert(wendlore, archive, zone, "HTML", base + "/HTML/", log)
            attempt(check_html, base + "/HTML", zone, m)
            before = datetime.now(timezone.utc).replace(microsecond=0)
            convert(wendlore, archive, zone, "VCard", base + "/VCard/", log)
            after = datetime.now(timezone.utc)
            attempt(check_vcard, base + "/VCard", zone, m, before, after)
            convert(wendlore, archive, zone, "PST", base + "/PST/mail.pst", log)
            attempt(check_pst, base + "/PST/mail.pst", zone, m, work)
    print("%d problem(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
