"""The program run as a script runs it, watched while it runs, for tests
that do something to it at a moment of its run (stop it, end its layout
process): each run has a folder of its own with a private HOME, TMPDIR and
runtime folder, so that what a run leaves behind can be seen.

A moment is something the run shows, not a time: a line of its text log, a
file written, its layout process there, a renderer of that process there.
"""

import concurrent.futures
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time

# A limit for a run that hangs, not for speed.
RUN_LIMIT = 900


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def children(pid):
    """The processes whose parent is pid, as its threads list them (no walk
    of all of /proc: watchers look many times a second)."""
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []
    return [int(k) for t in tasks for k in read("/proc/%d/task/%s/children" % (pid, t)).split()]


def layout_processes(pid, but=()):
    """The program's layout processes (wendlore-layout), but those in but
    (ended ones, say, that may not yet be gone)."""
    return [k for k in children(pid) if k not in but and
            os.path.basename(read("/proc/%d/cmdline" % k).split(b"\0")[0]) == b"wendlore-layout"]


def renderers(pid, but=()):
    """The renderers laying pages out for the program: the children of the
    engine's zygote in its layout processes but those in but (the zygote
    without a sandbox starts no renderers)."""
    found = []
    for layout in layout_processes(pid, but):
        for kid in children(layout):
            command = read("/proc/%d/cmdline" % kid)
            if b"--type=zygote" in command and b"--no-zygote-sandbox" not in command:
                found += children(kid)
    return found


def open_files(pid):
    """The files pid has open, as absolute paths. Its descriptors come and go
    while they are read: one closed meanwhile is not listed."""
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return []
    found = []
    for fd in fds:
        try:
            found.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:
            pass
    return found


def files_below(folder):
    return [os.path.join(r, n) for r, _, ns in os.walk(folder) for n in ns]


def hidden_below(folder):
    return sorted(os.path.relpath(os.path.join(r, n), folder) for r, ds, ns in os.walk(folder) for n in ds + ns
                  if n.startswith("."))


class Appearing:
    """Files as they appear below a folder, told by the kernel (inotify) the
    moment they do: a file that is there for a moment only (a document
    beside its name before it takes it) is seen too. Folders made below it
    are watched as they appear."""

    IN_MOVED_TO, IN_CREATE, IN_ISDIR = 0x80, 0x100, 0x40000000
    _libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)

    def __init__(self, folder):
        self.fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.folders = {}
        self.early = []
        for root, _, _ in os.walk(folder):
            self.watch(root)

    def watch(self, folder):
        wd = self._libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_CREATE | self.IN_MOVED_TO)
        if wd >= 0:
            self.folders[wd] = folder
            # What was made in it before it was watched.
            self.early += [os.path.join(folder, n) for n in os.listdir(folder)
                           if os.path.isfile(os.path.join(folder, n))]

    def fileno(self):
        return self.fd

    def wait(self, seconds):
        select.select([self.fd], [], [], seconds)

    def files(self):
        """The files that appeared since the last call."""
        found, self.early = self.early, []
        try:
            data = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return found
        at = 0
        while at < len(data):
            wd, mask, _, size = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + size].rstrip(b"\0")
            at += 16 + size
            path = os.path.join(self.folders.get(wd, ""), os.fsdecode(name))
            if mask & self.IN_ISDIR:
                self.watch(path)
            else:
                found.append(path)
        return found + self.early

    def __del__(self):
        os.close(self.fd)


class Run:
    """One run of the program in a folder of its own below work: out/ is its
    destination folder, run.log and run.xml its logs."""

    def __init__(self, work, name):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix=name.replace(" ", "-").replace("/", "") + ".", dir=work)
        for d in ("home", "tmp", "runtime", "out"):
            os.makedirs(os.path.join(self.dir, d), mode=0o700)
        self.out = os.path.join(self.dir, "out")
        self.tmp = os.path.join(self.dir, "tmp")
        self.log = os.path.join(self.dir, "run.log")
        self.xml = os.path.join(self.dir, "run.xml")
        self.proc = None
        self.code = None
        self.said = ""
        self.acted_at = None
        self.ended_at = None

    def start(self, wendlore, args, env_extra=None):
        home = os.path.join(self.dir, "home")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_CACHE_HOME=home + "/.cache", TMPDIR=self.tmp,
                   XDG_RUNTIME_DIR=os.path.join(self.dir, "runtime"))
        env.update(env_extra or {})
        self.said_path = os.path.join(self.dir, "said.txt")
        with open(self.said_path, "wb") as said:
            self.proc = subprocess.Popen([wendlore] + args, env=env, cwd=self.dir, stdin=subprocess.DEVNULL,
                                         stdout=said, stderr=subprocess.STDOUT, start_new_session=True)
        self.started_at = time.monotonic()

    def running(self):
        return self.proc.poll() is None

    def log_says(self, text):
        return text.encode() in read(self.log)

    def wait_for(self, moment, limit=RUN_LIMIT):
        """Waits until moment() holds while the run goes on; False when the
        run ended first (or hung)."""
        while self.running() and time.monotonic() - self.started_at < limit:
            if moment():
                return True
            # A moment told by the kernel (Appearing) is waited for on it.
            getattr(moment, "wait", time.sleep)(0.01)
        return False

    def signal(self, sig, pid=None):
        """Sends sig to the program, or to pid (a process below it)."""
        if self.acted_at is None:
            self.acted_at = time.monotonic()
        try:
            os.kill(pid or self.proc.pid, sig)
        except ProcessLookupError:
            pass

    def delivered(self, sig, limit=5):
        """Waits until the process has taken sig (it is no longer pending);
        False when the process ended first."""
        bit = 1 << (sig - 1)
        deadline = time.monotonic() + limit
        while self.running() and time.monotonic() < deadline:
            status = read("/proc/%d/status" % self.proc.pid).decode("ascii", "replace")
            pending = 0
            for line in status.splitlines():
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    pending |= int(line.split()[1], 16)
            if status and not pending & bit:
                return True
            time.sleep(0.001)
        return self.running()

    def finish(self, limit=RUN_LIMIT):
        try:
            self.code = self.proc.wait(max(1, limit - (time.monotonic() - self.started_at)))
        except subprocess.TimeoutExpired:
            # Its whole session: a process below it that hangs goes too.
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.code = self.proc.wait()
            self.said = "did not end within %d s" % limit
        self.ended_at = time.monotonic()
        self.said = (self.said + read(self.said_path).decode("utf-8", "replace"))[-3000:]
        return self.code

    def text_log(self):
        return read(self.log).decode("utf-8", "replace")

    def left_over(self, empty_folders=False):
        """What the run left that it must not: hidden files or folders in its
        destination, with empty_folders a folder it made there and left
        empty, anything in its TMPDIR."""
        empty = sorted("out/" + os.path.relpath(r, self.out) + "/" for r, ds, ns in os.walk(self.out)
                       if r != self.out and not ds and not ns) if empty_folders else []
        return ["out/" + h for h in hidden_below(self.out)] + empty + \
            ["tmp/" + os.path.relpath(p, self.tmp) for p in sorted(
                os.path.join(r, n) for r, ds, ns in os.walk(self.tmp) for n in ds + ns)]


def default_signals():
    """Runs started from now on get SIGINT and SIGTERM as a terminal's
    process does: whoever started this script may have ignored them (a
    shell's background job ignores SIGINT), and a program keeps a signal
    ignored that it was started ignoring. Call it on the main thread."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def log_errors(text):
    """The error entries of a text log, as (source, message)."""
    found = []
    for line in text.split("\n"):
        f = line.split("\t")
        if len(f) >= 4 and f[0] == "error":
            found.append((f[2].strip('"'), f[3].strip().strip('"')))
    return found


# How many runs a case may start to find its moment.
TRIES = 3


def run_at_moment(work, name, start, moment_of, act):
    """Starts a run (start(run)), waits for moment_of(run) while it goes on
    and acts on it (act(run): False when there was nothing to act on any
    more). A busy machine may let a short moment pass unseen, which says
    nothing of the program: a run that missed it is left and another one
    started, TRIES in all. The run, and whether it was acted on."""
    for attempt in range(TRIES):
        run = Run(work, name)
        start(run)
        if run.wait_for(moment_of(run)) and act(run):
            return run, True
        if attempt + 1 < TRIES:
            run.finish()
            shutil.rmtree(run.dir, ignore_errors=True)
    return run, False


class Case:
    """A case of a test's matrix: its name and what went wrong in it."""

    def __init__(self, name):
        self.name = name
        self.failures = []
        self.seconds = 0.0
        self.skipped = ""

    def fail(self, text):
        self.failures.append(text)

    def skip(self, why):
        """A case this machine can't run; it neither passes nor fails."""
        self.skipped = why
        return self

    def done_with(self, run):
        """The run's folder goes when the case went well; else it is named."""
        self.seconds = time.monotonic() - run.started_at
        if self.failures:
            self.fail("the run is in " + run.dir)
        else:
            shutil.rmtree(run.dir, ignore_errors=True)
        return self


def run_matrix(prefix, jobs):
    """Runs jobs (each given a work folder, answering its Case) three at a
    time, tells how each ended and what failed; the exit status."""
    work = tempfile.mkdtemp(prefix=prefix)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        done = list(pool.map(lambda job: job(work), jobs))
    failed = [c for c in done if c.failures]
    for c in done:
        print("%-36s %5.1f s %s" % (c.name, c.seconds, "FAILED" if c.failures else
                                    "skipped: " + c.skipped if c.skipped else "ok"))
    print("%d runs in %.0f s" % (len(done), time.monotonic() - started))
    for c in failed:
        print("\n%s:\n  %s" % (c.name, "\n  ".join(c.failures)))
    if not failed:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


def check_outputs(case, run, earlier=None, empty_folders=True):
    """Every file the run left under a final name is whole, read by a reader
    that is not ours (full_disk.py), and nothing is left that must not be
    (Run.left_over, with empty_folders its empty folders too); answers the
    whole files. A file of earlier ({path: bytes}), put there before the
    run, must be as it was."""
    from full_disk import whole
    found = []
    for f, was in (earlier or {}).items():
        if read(f) != was:
            case.fail("%s, there before the run, was changed" % os.path.relpath(f, run.out))
    for f in files_below(run.out):
        if os.path.basename(f).startswith(".") or f in (earlier or {}):
            continue
        why = whole(f)
        if why:
            case.fail("%s is not whole: %s" % (os.path.relpath(f, run.out), why))
        else:
            found.append(f)
    left = run.left_over(empty_folders)
    if left:
        case.fail("left behind: " + ", ".join(left[:8]))
    return found
