#!/usr/bin/env python3
"""Runs stopped by Ctrl+C (SIGINT) or SIGTERM, on every road.

Every type the program lays out (PDF, XPS, TIFF, JPEG, EMF, DOC, RTF,
XLS), plain and combined, HTML and TEXT plain and combined, EML and PST
are run and stopped with SIGINT and with SIGTERM at two moments:

    early   the first item is under way (the text log says so)
    mid     a document is being laid out: the long message's, or the one
            combined document holding it (a renderer lays it out; it takes
            minutes); for the types that lay nothing out, an item far into
            a larger archive is under way

and every laid-out type, plain, with SIGTERM at one more:

    first   the first item of the demo archive is under way, the folder of
            its archive folder made for it and not yet filled

Each run must end by itself within a minute, with state 4; its text log
says "The run was cancelled by SIGINT" (or SIGTERM) and its XML log lists
items as cancelled; every file under a final name is whole, read by a
reader that is not ours (full_disk.py); no hidden file is left in the
destination, no folder the run made there and did not fill (the folder of
an item it stopped at), and nothing in TMPDIR.

A second signal right after the first ends the program at once, on the
signal, and leaves nothing of its own either: no hidden folder of outputs
in the destination, nothing in TMPDIR; what is under a final name is whole.

The window, stopped by either signal, closes and ends with state 4; with
its settings folder on a full disk too, the settings it can't save told on
standard error and the earlier settings file as it was (skipped where no
private mount namespace can be made).

A combined document is made and written once the last item is converted:
every combined laid-out type is stopped at that moment too ("writing": the
page types have begun to write the document beside its final name, the
others are making it; an archive of 40 messages, 10 for the slow makers).
The run is cancelled as any other, no document takes the final name and a
file there from before stays byte for byte. The office road's document is
stopped the moment it appears beside its name too ("naming"), where the
stop may come before or after the document takes its name: the run is
then either cancelled as above, or complete, its document named and whole,
its logs saying so and nothing of a cancel; never a mix. A fast machine
names it before a watcher can see it there: the program is asked to hold it
there for a while (WENDLORE_HOLD_BEFORE_NAMING_MS), or until the signal
comes. A run in which the signal was never sent at its moment is tried
again, and fails the case when none is: it says nothing of a stop.

A run stopped while it packs its outputs (-pack) leaves an archive that was
there before as it was, and its outputs, and is cancelled as any other:
while the archive is made ("packing"), and while the new archive is copied
into place, beside the earlier one ("placing": the earlier archive holds
256 MB, which the new one holds too, so that the copy lasts). Its XML log
lists the pack as cancelled.

    stopped_runs.py WENDLORE OLM_FIXTURES_FOLDER DEMO_ARCHIVE MAKE_OLM [NAME...]

The types that lay nothing out run over an archive of 2,000 messages made
for the test (MAKE_OLM), so that a busy machine still finds them under way.
Cases whose name holds one of the NAMEs given ("DOC+combine naming",
"placing") are run alone.
"""

import atexit
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from full_disk import EXT, xml_log  # noqa: E402
from watched_run import Appearing, Case, Run, check_outputs, children, default_signals, files_below, open_files, read as read_bytes, \
    renderers, run_at_moment, run_matrix, TRIES  # noqa: E402

LAID_OUT = ["PDF", "XPS", "TIFF", "JPEG", "EMF", "DOC", "RTF", "XLS"]
ROWS = [(t, c) for t in LAID_OUT for c in (False, True)] + \
    [("HTML", False), ("HTML", True), ("TEXT", False), ("TEXT", True), ("EML", False), ("PST", False)]
# Their combined document is written for a while (its pages, its joining);
# the other laid-out types make it for a while and write it in a moment.
WRITE_PAGES = ["PDF", "XPS", "TIFF", "JPEG", "EMF"]
# How long a stopped run may take to end: the long message alone takes
# minutes to lay out.
STOP_LIMIT = 60
# How long the office road's document waits beside its name for a signal
# ("naming"); it takes its name as soon as one came.
HOLD_MS = 5000
NAMES = {signal.SIGINT: "SIGINT", signal.SIGTERM: "SIGTERM"}


class Stop(Case):
    def __init__(self, kind, combine, moment, signals):
        Case.__init__(self, "%s%s %s %s" % (kind, "+combine" if combine else "", moment,
                                            "+".join(NAMES[s] for s in signals)))
        self.kind, self.combine, self.moment, self.signals = kind, combine, moment, signals


def document_name(kind):
    """The name of a combined document's first file."""
    return "all.Page1.emf" if kind == "EMF" else "all." + EXT[kind]


def combined_items(case):
    return 40 if case.kind in WRITE_PAGES else 10


def moment_of(case, run):
    last = "Convert message #%d " % (combined_items(case) - 1)
    if case.moment == "naming":
        # The office road's document is made out of sight and is beside its
        # name for a moment only: the kernel tells when it appears.
        seen = Appearing(run.out)

        def beside_its_name():
            return any("/.wendlore." in p and os.path.basename(p) != ".lock" for p in seen.files()) and \
                run.log_says(last)
        beside_its_name.wait = seen.wait
        return beside_its_name
    if case.moment == "writing":
        hidden = lambda: any(n != ".lock" for r, _, ns in os.walk(run.out) if "/.wendlore." in r for n in ns)
        made = case.kind not in WRITE_PAGES
        return lambda: run.log_says(last) and (made or hidden())
    if case.moment in ("early", "first"):
        return lambda: run.log_says("Convert message #0 ")
    if case.kind in LAID_OUT:
        # The long message (the second) is laid out, alone or in the one
        # document of the run.
        return lambda: run.log_says("Convert message #1 ") and renderers(run.proc.pid)
    return lambda: run.log_says("Convert message #100 ")


def send(run, signals):
    """Sends the signals, each once the one before was taken; False when the
    run ended before all were sent (the first alone may end a quick road)."""
    for i, sig in enumerate(signals):
        if i and not run.delivered(signals[i - 1]):
            return False
        run.signal(sig)
    return True


def said_cancelled(case, run):
    """State, logs and time of a run the signal cancelled: state 4 within
    STOP_LIMIT, the text log saying so, the XML log listing an item as
    cancelled and naming no file that is not on disk. The XML log's
    entries and the files it names."""
    if run.code != 4:
        case.fail("state %s, not 4: %s" % (run.code, run.said))
    if run.ended_at - run.acted_at > STOP_LIMIT:
        case.fail("the run took %.0f s to stop" % (run.ended_at - run.acted_at))
    said = "The run was cancelled by " + NAMES[case.signals[0]]
    if said not in run.text_log():
        case.fail("the text log does not say \"%s\"" % said)
    try:
        entries, named = xml_log(run.xml)
    except (OSError, ValueError, SyntaxError) as e:
        entries, named = [], set()
        case.fail("the XML log can't be read: %s" % e)
    if not any(result == "cancel" for _, result, _ in entries):
        case.fail("the XML log lists no item as cancelled")
    missing = sorted(f for f in named if not os.path.exists(f))
    if missing:
        case.fail("the XML log names files that are not on disk: %s" % ", ".join(missing[:4]))
    return entries, named


def said_complete(case, run, document, earlier):
    """A run that the signal came too late to stop: its document is named
    and whole, the XML log names it, and neither log says a word of a
    cancel."""
    if read_bytes(document) == earlier.get(document):
        case.fail("state %s, but the document is the earlier one" % run.code)
    if "cancelled" in run.text_log():
        case.fail("state %s, but the text log tells of a cancel" % run.code)
    try:
        entries, named = xml_log(run.xml)
    except (OSError, ValueError, SyntaxError) as e:
        entries, named = [], set()
        case.fail("the XML log can't be read: %s" % e)
    if any(result == "cancel" for _, result, _ in entries) or document not in named:
        case.fail("state %s, but the XML log does not list the document as written" % run.code)


def run_case(wendlore, fixtures, many, demo, work, case):
    archive = os.path.join(fixtures, "long.olm") if case.kind in LAID_OUT else many[2000]
    if case.moment in ("writing", "naming"):
        archive = many[combined_items(case)]
    if case.moment == "first":
        archive = demo
    dest = lambda run: os.path.join(run.out, "all." + EXT[case.kind]) if case.combine else run.out + "/"
    earlier = {}

    def start(run):
        if case.moment in ("writing", "naming"):
            # A document of the name from before, which the stopped run must keep.
            path = os.path.join(run.out, document_name(case.kind))
            earlier.clear()
            earlier[path] = b"an earlier document, not to be changed"
            with open(path, "wb") as f:
                f.write(earlier[path])
        run.start(wendlore, ["root", dest(run), "-olm", archive, "-c", case.kind, "-log", run.log, "-verbosity",
                             "detail", "-xmllog", run.xml] + (["-combine"] if case.combine else []),
                  {"WENDLORE_HOLD_BEFORE_NAMING_MS": str(HOLD_MS)} if case.moment == "naming" else None)
    run, acted = run_at_moment(work, case.name, start, lambda run: moment_of(case, run),
                               lambda run: send(run, case.signals))
    code = run.finish()
    if not acted:
        # Whatever its state, a run that no signal reached at its moment
        # says nothing of a stop.
        case.fail("no run was under way at its moment for every signal in %d tries: the last ended with state %s (%s)"
                  % (TRIES, code, run.said))
        return case.done_with(run)
    second = len(case.signals) > 1
    if second:
        # Ended at once by the second signal, as the system ends a process.
        if code >= 0:
            case.fail("the second signal did not end the program (state %d)" % code)
    elif case.moment == "naming" and code != 4:
        # Named before the stop came: the run is complete.
        document = os.path.join(run.out, document_name(case.kind))
        said_complete(case, run, document, earlier)
        earlier.pop(document, None)
    else:
        entries, _ = said_cancelled(case, run)
        if case.moment in ("writing", "naming") and any(result == "success" for _, result, _ in entries):
            case.fail("the XML log lists items as written into the document that is not")
    # A run that ends on its own leaves no folder it made and did not fill;
    # one the second signal ended at once leaves what it had made.
    check_outputs(case, run, earlier, empty_folders=not second)
    return case.done_with(run)


# The settings folder of a window on a disk of its own, with an earlier
# settings file in it and the rest of the disk taken, in a private mount
# namespace; the file as the window left it is copied out before the disk
# goes. Arguments: the earlier file, where to copy it, then the program's
# command line.
FULL_SETTINGS = """earlier=$0 kept=$1; shift
settings=$XDG_CONFIG_HOME/Dunmarrow/RavelinWendlore
mkdir -p "$XDG_CONFIG_HOME" && mount -t tmpfs -o size=700k tmpfs "$XDG_CONFIG_HOME" || exit 90
mkdir -p "$settings" && cp "$earlier" "$settings/desktop.xml" || exit 91
head -c 2000000 /dev/zero > "$XDG_CONFIG_HOME/filler" 2>/dev/null
"$@"; code=$?
cp "$settings/desktop.xml" "$kept"; exit $code
"""
EARLIER_SETTINGS = b'<?xml version="1.0"?>\n<Desktop>\n  <Properties ConvertType="PDF" LastProcessedNumber="7"/>\n</Desktop>\n'


def window_case(wendlore, demo, work, sig, full_disk):
    """The window open on an archive, stopped: it closes and the program
    ends with state 4, leaving nothing in TMPDIR. With its settings folder
    on a full disk, the settings it can't save on closing are told on
    standard error, not in a message box that waits for somebody, and the
    earlier settings file stays byte for byte."""
    case = Stop("window", False, "full-disk" if full_disk else "idle", (sig,))
    if full_disk:
        probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True, text=True)
        if probe.returncode != 0:
            return case.skip("no private mount namespace (%s)" % probe.stderr.strip())
    run = Run(work, case.name)
    earlier, kept = os.path.join(run.dir, "earlier.xml"), os.path.join(run.dir, "kept.xml")
    env = {"QT_QPA_PLATFORM": "offscreen"}
    if full_disk:
        with open(earlier, "wb") as f:
            f.write(EARLIER_SETTINGS)
        run.start("unshare", ["-rm", "sh", "-c", FULL_SETTINGS, earlier, kept, wendlore, "-olm", demo], env)
    else:
        run.start(wendlore, ["-olm", demo], env)
    # The window (below the shell that made its disk) has opened the archive.
    window = lambda: (children(run.proc.pid) or [None])[0] if full_disk else run.proc.pid
    # Asked once a look: the shell's child may come or go between two asks.
    opened = lambda: (lambda pid: pid is not None and os.path.realpath(demo) in open_files(pid))(window())
    if not run.wait_for(opened, 300):
        run.finish()
        case.fail("the window ended (%s) before it opened the archive: %s" % (run.code, run.said))
        return case.done_with(run)
    run.signal(sig, window())
    code = run.finish(STOP_LIMIT + (time.monotonic() - run.started_at))
    if code != 4:
        case.fail("state %s, not 4: %s" % (code, run.said))
    if full_disk:
        said = "Warning: Cannot write file \"%s\"." % os.path.join(run.dir, "home/.config/Dunmarrow/RavelinWendlore/desktop.xml")
        if said not in run.said or "No space left on device. The settings file is kept as it was." not in run.said:
            case.fail("standard error does not tell why the settings were not saved: %s" % run.said)
        if read_bytes(kept) != EARLIER_SETTINGS:
            case.fail("the earlier settings file is not as it was: %r" % read_bytes(kept)[:300])
    check_outputs(case, run)
    return case.done_with(run)


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def pack_case(wendlore, archive, work, kind, moment, sig):
    """Stopped while the outputs are packed (-pack) into an archive that is
    there from before, in a folder of its own: while the archive is made
    in TMPDIR ("packing"), or copied into place without a name beside the
    earlier one ("placing"). The archive stays as it was, the outputs stay,
    and the run is cancelled (state 4, both logs, the pack "cancel")."""
    case = Stop(kind + " -pack", False, moment, (sig,))

    def start(run):
        os.makedirs(os.path.join(run.dir, "packs"))
        case.zip = os.path.join(run.dir, "packs", "p.zip")
        with zipfile.ZipFile(case.zip, "w") as z:
            z.writestr("earlier.txt", "an earlier archive, not to be changed")
            if moment == "placing":
                # Stored as it is: the copy into place has 256 MB to write.
                for i in range(16):
                    z.writestr("earlier%d.bin" % i, os.urandom(16 << 20), zipfile.ZIP_STORED)
        case.earlier = digest(case.zip)
        run.start(wendlore, ["root", run.out + "/", "-olm", archive, "-c", kind, "-pack", case.zip,
                             "-log", run.log, "-xmllog", run.xml])

    def moment_of(run):
        if moment == "packing":
            return lambda: any(f.endswith("/pack.zip") for f in open_files(run.proc.pid))
        # A file without a name in the archive's folder (O_TMPFILE).
        folder = os.path.dirname(case.zip)
        return lambda: any(os.path.dirname(f) == folder and f.endswith(" (deleted)") for f in open_files(run.proc.pid))

    run, acted = run_at_moment(work, case.name, start, moment_of, lambda run: send(run, case.signals))
    code = run.finish()
    if not acted:
        case.fail("no run was %s at its moment: %s (%s)" % (moment, code, run.said))
        return case.done_with(run)
    entries, _ = said_cancelled(case, run)
    if digest(case.zip) != case.earlier:
        case.fail("the earlier archive was changed")
    if (case.zip, "cancel") not in [(path, result) for path, result, _ in entries]:
        case.fail("the XML log does not list the pack as cancelled")
    written = [p for p in files_below(run.out) if p.endswith("." + EXT[kind])]
    successes = sum(1 for _, result, _ in entries if result == "success")
    if not written or len(written) != successes:
        case.fail("%d outputs stay for %d successes in the XML log" % (len(written), successes))
    check_outputs(case, run)
    return case.done_with(run)


def make_many(make_olm):
    """Archives of 10, 40 and 2,000 messages by their size, in a folder that
    goes with the process."""
    folder = tempfile.mkdtemp(prefix="stopped-runs-archive-")
    atexit.register(shutil.rmtree, folder, True)
    made = {}
    for n in (10, 40, 2000):
        made[n] = os.path.join(folder, "%d.olm" % n)
        subprocess.run([sys.executable, make_olm, "bulk", made[n], str(n), made[n] + ".json"], check=True,
                       stdout=subprocess.DEVNULL)
    return made


def main(argv):
    default_signals()
    wendlore, fixtures, demo, make_olm = (os.path.abspath(a) for a in argv[1:5])
    many = make_many(make_olm)
    cases = [Stop(k, c, m, (s,)) for k, c in ROWS for m in ("early", "mid") for s in (signal.SIGINT, signal.SIGTERM)]
    cases += [Stop(k, c, "mid", (signal.SIGINT, signal.SIGINT)) for k, c in ROWS]
    cases += [Stop(k, True, "writing", (s,)) for k in LAID_OUT for s in (signal.SIGINT, signal.SIGTERM)]
    cases += [Stop("DOC", True, "naming", (s,)) for s in (signal.SIGINT, signal.SIGTERM)]
    cases += [Stop(k, False, "first", (signal.SIGTERM,)) for k in LAID_OUT]
    wanted = lambda name: not argv[5:] or any(w in name for w in argv[5:])
    jobs = [lambda work, c=c: run_case(wendlore, fixtures, many, demo, work, c) for c in cases if wanted(c.name)]
    jobs += [lambda work, s=s, f=f: window_case(wendlore, demo, work, s, f)
             for s in (signal.SIGINT, signal.SIGTERM) for f in (False, True)
             if wanted(Stop("window", False, "full-disk" if f else "idle", (s,)).name)]
    jobs += [lambda work, k=k, m=m, s=s: pack_case(wendlore, many[2000], work, k, m, s)
             for k, m in (("EML", "packing"), ("TEXT", "placing"))
             for s in (signal.SIGINT, signal.SIGTERM) if wanted(Stop(k + " -pack", False, m, (s,)).name)]
    return run_matrix("stopped-runs-", jobs)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
