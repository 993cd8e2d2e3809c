#!/usr/bin/env python3
"""Runs whose layout process is lost once, on every road that lays pages
out.

Every laid-out type (PDF, XPS, TIFF, JPEG, EMF, DOC, RTF, XLS), plain and
combined, is run over four short messages ("Item n of 6.") on two workers,
and its layout process (wendlore-layout) is ended once, with SIGKILL (as
the out-of-memory killer ends it) and with SIGTRAP (as an internal check of
its engine ends it), at three moments:

    starting    the process is there and has no renderer yet: it has not
                said it is ready
    laying out  a renderer of it lays the first document out
    later       plain: a later item (the fourth) is under way; combined: the
                one document, or an item's, is being laid out

DOC and RTF runs, which start the office program (seconds of work each),
take one signal at each moment, the other one at the same moment in the
other mode (plain or combined).

Every combined type also loses two layout processes in one run: the first
one is ended while it starts or while it lays out, and then its replacement
at the same moment of its own, one with SIGKILL, the other with SIGTRAP.

The program must never end on a signal. A combined document is written with
every item (laid out again on a new process): state 0, no error. A plain
run loses at most the items being laid out (one per worker), each named in
the text log with the engine's reason and "skip" with a reason in the XML
log; every other item is written. A combined run that loses two processes
is written too, with every item but at most the one being laid out at each
loss, named so: state 8 when it lost any, as a plain run. Every file reads
back with a reader that is not ours (full_disk.py) and holds its items'
text where its format keeps text; nothing hidden stays in the destination,
nothing in TMPDIR.

    layout_losses.py WENDLORE OLM_FIXTURES_FOLDER
"""

import os
import re
import signal
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from full_disk import EXT, xml_log  # noqa: E402
from watched_run import (Case, check_outputs, default_signals, layout_processes, log_errors, renderers,  # noqa: E402
                         run_at_moment, run_matrix)

TYPES = ["PDF", "XPS", "TIFF", "JPEG", "EMF", "DOC", "RTF", "XLS"]
OFFICE = ["DOC", "RTF"]
MOMENTS = ["starting", "laying out", "later"]
SIGNALS = [signal.SIGKILL, signal.SIGTRAP]
# The first four of the archive's six messages: enough for two workers to
# lay documents out side by side, and for a later moment.
ITEMS = 4
WORKERS = 2
# A combined run that loses two layout processes loses them at these moments.
TWICE = ["starting", "laying out"]
LOST = "The HTML layout engine stopped while laying out the document"
# The process ended while it started, and its next starts too (the reason
# names how the last one ended).
NOT_STARTED = "The HTML layout engine could not be started: "
NAMES = {signal.SIGKILL: "SIGKILL", signal.SIGTRAP: "SIGTRAP"}


class Loss(Case):
    """A run whose layout process is ended with sig at moment; with again,
    its replacement is then ended with that signal at the same moment of its
    own."""

    def __init__(self, kind, combine, moment, sig, again=None):
        Case.__init__(self, "%s%s %s%s %s%s" % (kind, "+combine" if combine else "", "twice " if again else "",
                                                 moment, NAMES[sig], "+" + NAMES[again] if again else ""))
        self.kind, self.combine, self.moment, self.sig, self.again = kind, combine, moment, sig, again


def tool_text(args):
    p = subprocess.run(args, capture_output=True)
    return p.stdout.decode("utf-8", "replace") if p.returncode == 0 else ""


def text_of(path):
    """The text a file holds, read by a reader that is not ours; None for
    pictures, which keep none."""
    ext = os.path.splitext(path)[1][1:].lower()
    if ext == "pdf":
        return tool_text(["pdftotext", path, "-"])
    if ext in ("xps", "docx", "xlsx"):
        parts = {"xps": r"\.fpage$", "docx": r"^word/document\.xml$", "xlsx": r"^xl/sharedStrings\.xml$"}[ext]
        with zipfile.ZipFile(path) as z:
            return "".join(z.read(n).decode("utf-8", "replace") for n in z.namelist() if re.search(parts, n))
    data = open(path, "rb").read()
    if ext == "rtf":
        return data.decode("latin-1")
    if ext == "emf":
        # Text records hold UTF-16 at either alignment.
        return data.decode("utf-16-le", "replace") + data[1:].decode("utf-16-le", "replace")
    return None


def moment_of(case, run, but=()):
    """The case's moment in run, of the layout processes but those in but."""
    pid = run.proc.pid
    if case.moment == "starting":
        return lambda: layout_processes(pid, but) and not renderers(pid, but)
    if case.moment == "laying out" or case.combine:
        seen = []

        def laying_out():
            if not seen and renderers(pid, but):
                seen.append(time.monotonic())
            # Combined, later: the document's print is under way (its
            # renderers live a quarter of a second in all on a quick machine).
            later = case.moment == "later"
            return bool(seen) and (not later or time.monotonic() - seen[0] >= 0.1)
        return laying_out
    return lambda: run.log_says("Convert message #3 ") and layout_processes(pid)


def check(case, run):
    code = run.code
    if code < 0:
        case.fail("the program ended on signal %d: %s" % (-code, run.said))
        return
    errors = log_errors(run.text_log())
    try:
        entries, _ = xml_log(run.xml)
    except (OSError, ValueError, SyntaxError) as e:
        case.fail("the XML log can't be read: %s" % e)
        return
    results = {source: (result, reason) for source, result, reason in entries}
    if len(results) != ITEMS:
        case.fail("the XML log lists %d items, not %d" % (len(results), ITEMS))
    lost = {source for source, _ in errors}
    if case.combine and errors and not case.again:
        case.fail("a combined run lost: %s" % errors)
    # Plain: one item per worker; combined, lost twice: one at each loss.
    if len(errors) > (2 if case.again else WORKERS):
        case.fail("more items lost than were being laid out: %s" % errors)
    for source, text in errors:
        if source not in results:
            case.fail("the error \"%s\" names %s, no item" % (text, source))
        if text != LOST and not (case.again and text.startswith(NOT_STARTED)):
            case.fail("%s failed with \"%s\"" % (source, text))
    if code != (8 if errors else 0):
        case.fail("state %d with %d items lost: %s" % (code, len(errors), run.said))
    for source, (result, reason) in sorted(results.items()):
        if source in lost and (result != "skip" or not reason):
            case.fail("%s is lost but the XML log has it %s (%s)" % (source, result, reason or "no reason"))
        if source not in lost and result != "success":
            case.fail("%s is %s in the XML log (%s)" % (source, result, reason))
    texts, pictures = "", False
    files = check_outputs(case, run)
    if case.combine and not files:
        case.fail("no combined document was written")
    for f in files:
        t = text_of(f)
        pictures = pictures or t is None
        texts += t or ""
    if not pictures:
        shown = [n for n in range(1, ITEMS + 1) if "Item %d of 6." % n in texts]
        if len(shown) != ITEMS - len(lost):
            case.fail("the outputs show items %s with %d lost" % (shown, len(lost)))


def end_layout_processes(run, sig, but=()):
    """Ends the run's layout processes but those in but with sig; the ones
    ended (none when none was there)."""
    ended = []
    for p in layout_processes(run.proc.pid, but):
        try:
            os.kill(p, sig)
            ended.append(p)
        except ProcessLookupError:
            pass
    return ended


def run_case(wendlore, fixtures, work, case):
    dest = lambda run: os.path.join(run.out, "all." + EXT[case.kind]) if case.combine else run.out + "/"
    start = lambda run: run.start(
        wendlore, ["root", dest(run), "-olm", os.path.join(fixtures, "renderers.olm"), "-c", case.kind,
                   "-log", run.log, "-verbosity", "detail", "-xmllog", run.xml,
                   "-threads", str(WORKERS), "-limit", str(ITEMS)] + (["-combine"] if case.combine else []))
    def end(run):
        ended = end_layout_processes(run, case.sig)
        if not ended or not case.again:
            return bool(ended)
        # Its replacement, once it is at the same moment.
        return run.wait_for(moment_of(case, run, ended)) and bool(end_layout_processes(run, case.again, ended))

    run, acted = run_at_moment(work, case.name, start, lambda run: moment_of(case, run), end)
    if not acted:
        case.fail("no run had a layout process to end at its moment")
    run.finish()
    check(case, run)
    return case.done_with(run)


def main(argv):
    default_signals()
    wendlore, fixtures = (os.path.abspath(a) for a in argv[1:3])
    cases = []
    for k in TYPES:
        for c in (False, True):
            for i, m in enumerate(MOMENTS):
                # A run of the office program's types costs seconds of its
                # start: those take each signal at every moment once, plain
                # or combined, rather than twice.
                signals = [SIGNALS[(i + c) % 2]] if k in OFFICE else SIGNALS
                cases += [Loss(k, c, m, s) for s in signals]
        # Two losses in one combined run: each signal first at one moment.
        cases += [Loss(k, True, m, SIGNALS[i % 2], SIGNALS[(i + 1) % 2]) for i, m in enumerate(TWICE)]
    return run_matrix("layout-losses-", [lambda work, c=c: run_case(wendlore, fixtures, work, c) for c in cases])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
