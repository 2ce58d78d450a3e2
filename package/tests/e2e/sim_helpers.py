"""Small waiting helpers for tests that watch a simulator running on another thread or
in a child process."""

import asyncio
import codecs
import contextlib
import os
import platform
import pty
import re
import select
import signal
import subprocess
import threading
import time
import uuid
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[3] / "tools"

# The signals whose default action the tests count on. The test command may have been
# started with some of them ignored (SIGHUP under nohup, SIGINT as a background job of a
# shell without job control); an ignored signal is inherited by every process started,
# and the simulator's commands rightly keep it ignored.
SIGNALS_RELIED_ON = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def signals_as_by_default(ignored=()):
    """A preexec_fn for subprocess.Popen: the child starts with SIGNALS_RELIED_ON at their
    default action, but for those in `ignored`, which it starts with ignored (as under
    nohup or in a background job), whatever this process inherited."""
    def preexec():
        for sig in SIGNALS_RELIED_ON:
            signal.signal(sig, signal.SIG_IGN if sig in ignored else signal.SIG_DFL)
    return preexec


async def eventually(predicate, timeout=60.0, interval=0.02, what="condition"):
    """Waits until `predicate()` is true; fails the test with `what` after `timeout`, which
    is long: what takes milliseconds on an idle machine may take seconds on a loaded one,
    and only a failing test waits the whole time."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        await asyncio.sleep(interval)


async def settle(seconds=0.3):
    """Lets in-flight notifications arrive before a 'nothing more comes' check."""
    await asyncio.sleep(seconds)


# A line of the runner's bands: one write of theirs, so never cut, but it may land inside
# a line of the script's that shares its output, between two of the script's writes (a
# print with PYTHONUNBUFFERED set writes each argument and the line's end apart). On a
# terminal its end is "\r\n".
_BAND_LINE = re.compile(r"\[band\] ([^\r\n]*)\r?\n")


def split_band_lines(text):
    """The bands' events in `text` ("ADDRESS EVENT"), and `text` without their lines: each
    taken out whole, wherever it landed, the script's own text is left as it wrote it."""
    return _BAND_LINE.findall(text), _BAND_LINE.sub("", text)


class OutputLines:
    """The standard output of a child process, line by line, read on a thread of its own
    so that a test can wait for a line with a time-out; its standard error is collected
    beside it and shown when a wait fails."""

    def __init__(self, stream, errors):
        self.lines = []
        self._errors = []
        self._new = threading.Condition()
        self._ended = False
        self._errors_reader = threading.Thread(target=self._errors.extend, args=(errors,),
                                               daemon=True)
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()
        self._errors_reader.start()

    def errors(self):
        """The standard error gathered so far."""
        return "".join(self._errors)

    def all_errors(self, timeout=60.0):
        """The whole standard error, once it has ended: whoever else holds it (a helper
        of the child's) may write to it after the child's end."""
        self._errors_reader.join(timeout)
        if self._errors_reader.is_alive():
            self._fail("the standard error did not end")
        return self.errors()

    def so_far(self):
        """What it has written so far, standard error after the lines, for a message."""
        return "\n".join(self.lines) + "\n-- standard error:\n" + self.errors()

    def _fail(self, what):
        raise AssertionError(f"{what}:\n{self.so_far()}")

    def _read(self, stream):
        for line in stream:
            with self._new:
                self.lines.append(line.rstrip("\n"))
                self._new.notify_all()
        with self._new:
            self._ended = True
            self._new.notify_all()

    def wait_for(self, predicate, timeout=60.0, what="line"):
        """The first line for which `predicate` is true; fails the test after `timeout`."""
        deadline = time.monotonic() + timeout
        with self._new:
            while True:
                found = next((line for line in self.lines if predicate(line)), None)
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if self._ended or left <= 0:
                    self._fail(f"no {what} in the output")
                self._new.wait(left)

    def rest(self, timeout=60.0):
        """Every line, once the output has ended."""
        deadline = time.monotonic() + timeout
        with self._new:
            while not self._ended:
                left = deadline - time.monotonic()
                if left <= 0:
                    self._fail("the output did not end")
                self._new.wait(left)
            return list(self.lines)


def end_of(process, output, timeout=60):
    """Waits for the process to end; returns its output lines and its standard error, each
    once it has ended."""
    process.wait(timeout)
    return output.rest(), output.all_errors()


def wait_until(predicate, failure, timeout=60):
    """Waits until `predicate()` holds, failing with `failure` (or what `failure()` says
    then) after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not predicate():
        assert time.monotonic() < deadline, failure() if callable(failure) else failure
        time.sleep(0.05)


def _stat_of(pid):
    """The fields of /proc/PID/stat after the command's name (which may hold spaces or
    parentheses): state, parent, process group, session, ..."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()


def _session_of(pid):
    return int(_stat_of(pid)[3])


def group_of(pid):
    return int(_stat_of(pid)[2])


def state_of(pid):
    """The process's state letter: R, S, T (stopped), Z (ended, not reaped), ..."""
    return _stat_of(pid)[0]


# The numbers of the system calls that tests wait for a process to block in, as
# /proc/PID/syscall gives them; they differ from machine to machine.
_CALLS = {
    "x86_64": {0: "read", 61: "wait4", 130: "rt_sigsuspend"},
    "aarch64": {63: "read", 133: "rt_sigsuspend", 260: "wait4"},
    "riscv64": {63: "read", 133: "rt_sigsuspend", 260: "wait4"},
}


def blocked_in(pid):
    """The system call that process `pid` is blocked in, as the kernel tells, with its
    arguments: (name, [arguments]), the name as in _CALLS; (None, []) while it runs, once
    it has ended, or while it is blocked in another call. A signal sent now finds it
    there."""
    machine = platform.machine()
    assert machine in _CALLS, f"the system calls' numbers on {machine} are not known"
    try:
        with open(f"/proc/{pid}/syscall") as call:
            fields = call.read().split()
    except (FileNotFoundError, ProcessLookupError):  # ended
        return None, []
    # "running", or "-1 ..." outside a system call (stopped there, or ended, not reaped)
    if not fields[0].isdigit() or int(fields[0]) not in _CALLS[machine]:
        return None, []
    return _CALLS[machine][int(fields[0])], [int(field, 16) for field in fields[1:7]]


def reads_a_terminal(pid):
    """Whether process `pid` waits in a read of a terminal: the first argument of a read
    is the descriptor."""
    call, arguments = blocked_in(pid)
    if call != "read":
        return False
    try:
        read_from = os.readlink(f"/proc/{pid}/fd/{arguments[0]}")
    except (FileNotFoundError, ProcessLookupError):  # ended, or closed it meanwhile
        return False
    return re.fullmatch(r"/dev/(pts/\d+|tty\w*)", read_from) is not None


def session_and_terminal_of(pid):
    """The process's session and the device number of its controlling terminal (0: none)."""
    fields = _stat_of(pid)
    return int(fields[3]), int(fields[4])


# The environment variable that marks every process a test started, with whatever they
# start in turn (in other sessions too, where kill_session cannot find them).
MARK = "TOLVA_TEST_RUN"


def new_mark():
    """A value of MARK for one command of one test."""
    return uuid.uuid4().hex


def marked(mark):
    """The live processes whose environment holds MARK=mark, with their command names."""
    needle = f"\0{MARK}={mark}\0".encode()
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        with contextlib.suppress(OSError):  # ended meanwhile, or another user's
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if needle in b"\0" + environ.read():
                    with open(f"/proc/{entry}/comm") as comm:
                        found[int(entry)] = comm.read().strip()
    return found


def kill_marked(mark):
    """SIGKILL to every process marked with `mark`, so that a failed test leaves nothing."""
    for pid in marked(mark):
        with contextlib.suppress(OSError):
            os.kill(pid, signal.SIGKILL)


def _processes_where(holds):
    """The process ids of the processes for whose /proc/PID/stat fields (see _stat_of)
    `holds(fields)` is true, with their command names."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        with contextlib.suppress(OSError, IndexError):  # ended meanwhile
            if holds(_stat_of(entry)):
                with open(f"/proc/{entry}/comm") as comm:
                    found[int(entry)] = comm.read().strip()
    return found


def children_of(pid):
    """The process ids of the children of process `pid`, with their command names."""
    return _processes_where(lambda fields: int(fields[1]) == pid)


def members_of(group):
    """The process ids of the processes of process group `group` that a signal to it still
    reaches (those ended but not reaped aside), with their command names."""
    return _processes_where(lambda fields: int(fields[2]) == group and fields[0] != "Z")


def has_ended(pid):
    """Whether process `pid` has ended: gone, or a zombie that nobody has reaped yet."""
    try:
        return _stat_of(pid)[0] == "Z"
    except (OSError, IndexError):
        return True


def kill_session(session, sparing=()):
    """SIGKILL to every process of the session but those in `sparing`, so that a failed
    test leaves nothing behind, wherever in the session its processes have put
    themselves."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in (os.getpid(), *sparing):
            continue
        with contextlib.suppress(OSError, ValueError, IndexError):
            if _session_of(entry) == session:
                os.kill(int(entry), signal.SIGKILL)


INTERACTIVE_SHELL = ("bash", "--norc", "--noprofile", "-i")


class Terminal:
    """A pseudo-terminal of its own that leads its session: an interactive bash, as a
    user's shell with job control, or `command` (an IDE's console, `ssh -t host command`);
    what it writes is gathered on a thread. Closing it kills whatever still runs in its
    session, so that a failed test leaves nothing behind."""

    def __init__(self, cwd, env, command=INTERACTIVE_SHELL):
        self._master, slave = pty.openpty()
        self.process = subprocess.Popen(
            ["setsid", "--ctty", *command], cwd=cwd,
            env=dict(env, PS1="$ "), stdin=slave, stdout=slave, stderr=slave,
            preexec_fn=signals_as_by_default())
        self._shell = command == INTERACTIVE_SHELL
        os.close(slave)
        self.text = ""
        self._lock = threading.Lock()
        self._decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        # close() asks the reader to stop through this pipe and closes the master only once
        # the reader has ended: a read after the close could take the output of the next
        # terminal, which gets the same descriptor number.
        self._stop_read, self._stop_write = os.pipe()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        """Gathers what the terminal writes until no one holds it open any more (the read
        fails with EIO) or close() asks it to stop."""
        ready = select.poll()
        ready.register(self._master, select.POLLIN)
        ready.register(self._stop_read, select.POLLIN)
        while True:
            events = dict(ready.poll())
            if self._stop_read in events:
                return
            try:
                data = os.read(self._master, 4096)
            except OSError:
                return
            if not data:
                return
            self._gather(data)

    def _gather(self, data):
        with self._lock:
            self.text += self._decoder.decode(data)

    def type(self, line):
        os.write(self._master, line.encode() + b"\n")

    def interrupt(self):
        """Ctrl-C: the terminal sends SIGINT to its foreground process group."""
        os.write(self._master, b"\x03")

    def suspend(self):
        """Ctrl-Z: the terminal sends SIGTSTP to its foreground process group."""
        os.write(self._master, b"\x1a")

    def foreground(self):
        """The terminal's foreground process group."""
        return os.tcgetpgrp(self._master)

    def child(self):
        """The one process that the shell runs for the line typed: its one child."""
        shell = self.process.pid
        wait_until(lambda: len(children_of(shell)) == 1,
                   lambda: f"the shell runs no one command:\n{self.text}")
        return next(iter(children_of(shell)))

    def wait_for_the_foreground(self, pid, who="the job"):
        """Waits until the process group of process `pid` is the terminal's foreground:
        from then on, what is typed goes to its reads, not to another group's."""
        wait_until(lambda: self.foreground() == group_of(pid),
                   lambda: f"{who} never had the terminal:\n{self.text}")

    def wait_for(self, pattern, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                found = re.search(pattern, self.text)
            if found:
                return found
            time.sleep(0.05)
        raise AssertionError(f"the terminal never showed {pattern!r}:\n{self.text}")

    def wait_for_the_end(self, timeout=60):
        """Waits until everything that writes to the terminal has closed it."""
        self._reader.join(timeout)
        assert not self._reader.is_alive(), f"the terminal is still open:\n{self.text}"

    def close(self):
        if self.process.poll() is None:  # while the leader lives, its session id is its own
            kill_session(self.process.pid, sparing=(self.process.pid,) if self._shell else ())
        self.type("exit")
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.write(self._stop_write, b"x")
        self._reader.join()
        for fd in (self._master, self._stop_read, self._stop_write):
            os.close(fd)
