#!/usr/bin/python3
"""Renderers ended mid-run, many times over (not a test: run by hand).

    tests/bench/renderer_kills.py [BUILD_DIR] [--runs N] [--jobs J] [TYPE[:c] ...]

Runs the program N times (10 by default) per case over an archive, and in
each run ends every renderer of its layout engine once with SIGKILL, as the
out-of-memory killer would, at a moment drawn at random: once a renderer
lays a document out, or (plain runs) once 1 to 12 outputs are written,
and 0 to 300 ms after. A case is a convert type, ":c" for a combined run; without cases,
every laid-out type plain and combined. The archive is the demo archive
(14 messages, 7 contacts, 2 appointments), ARCHIVE=path another.

Each run is counted by how it ended: "signal" (the program died on one:
the run's failure), or its exit state, with the number of entries that
failed. The renderers are the children of the engine's zygote, itself a
child of the program's layout process (wendlore-layout); the zygote without a sandbox (its children are the
network service and such) is left alone.
"""

import argparse
import collections
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "App"))
from watched_run import children, read  # noqa: E402

TYPES = ["PDF", "XPS", "TIFF", "JPEG", "EMF", "DOC", "RTF", "XLS"]


def renderers(pid, deeper=True):
    found = []
    for kid in children(pid):
        command = read("/proc/%d/cmdline" % kid)
        if b"--type=zygote" in command and b"--no-zygote-sandbox" not in command:
            found += children(kid)
        elif deeper and os.path.basename(command.split(b"\0")[0]) == b"wendlore-layout":
            found += renderers(kid, False)
    return found


def outputs(folder):
    return sum(len([f for f in files if not f.startswith(".")]) for _, _, files in os.walk(folder))


def run_once(program, archive, case, seed):
    rnd = random.Random(seed)
    ctype, combine = case.split(":")[0], case.endswith(":c")
    # A combined run writes its files at the end: its moment is a renderer's.
    moment = 0 if combine else rnd.choice([0] + list(range(1, 13)))
    delay = rnd.uniform(0, 0.3)
    work = tempfile.mkdtemp(prefix="renderer-kills-")
    try:
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work + "/config")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        out = os.path.join(work, "out")
        dest = os.path.join(out, "all." + ctype.lower()) if combine else out + "/"
        args = [program, "root", dest, "-olm", archive, "-c", ctype, "-log", work + "/run.log",
                "-xmllog", work + "/run.xml"] + (["-combine"] if combine else [])
        p = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        reached, killed = None, 0
        while p.poll() is None and not killed:
            if reached is None and (outputs(out) >= moment if moment else renderers(p.pid)):
                reached = time.time()
            if reached is not None and time.time() - reached >= delay:
                for r in renderers(p.pid):
                    try:
                        os.kill(r, signal.SIGKILL)
                        killed += 1
                    except OSError:
                        pass
            time.sleep(0.002)
        try:
            code = p.wait(1800)
        except subprocess.TimeoutExpired:
            p.kill()
            return case, "hang", 0, killed
        log = read(work + "/run.log").decode("utf-8", "replace")
        errors = sum(1 for line in log.splitlines()
                     if line.startswith("error") and "layout engine" in line)
        return case, ("signal %d" % -code) if code < 0 else "state %d" % code, errors, killed
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("cases", nargs="*")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=2)
    a = parser.parse_intermixed_args()
    program = os.path.join(a.build, "App", "wendlore")
    archive = os.environ.get("ARCHIVE", os.path.join(HERE, "..", "..", "samples", "demo.olm"))
    cases = a.cases or [t for t in TYPES] + [t + ":c" for t in TYPES]
    table = collections.defaultdict(collections.Counter)
    lost = collections.defaultdict(int)
    jobs = [(case, i) for case in cases for i in range(a.runs)]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for case, end, errors, killed in pool.map(lambda j: run_once(program, archive, j[0], hash(j) & 0xffff), jobs):
            table[case][end] += 1
            lost[case] += errors
            if not killed:
                table[case]["no renderer ended"] += 1
    print("%-8s %5s  %-40s %s" % ("case", "runs", "ends", "entries lost"))
    for case in cases:
        ends = ", ".join("%s: %d" % kv for kv in sorted(table[case].items()))
        print("%-8s %5d  %-40s %d" % (case, a.runs, ends, lost[case]))
    return 1 if any(k.startswith("signal") or k == "hang" for t in table.values() for k in t) else 0


if __name__ == "__main__":
    sys.exit(main())
