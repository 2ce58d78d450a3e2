"""Command line of the simulator.

  python -m bluez_sim serve [--bands N]
      starts the private bus and the bands, prints DBUS_SYSTEM_BUS_ADDRESS=... and then
      one line per band event, until SIGINT (Ctrl-C), SIGTERM or SIGHUP, or until its
      standard input, a terminal or a pipe, closes.
      Lines on standard input act on band number B (from 0):
        run B STREAM RATE [COUNT]   next switch-on of STREAM (snc, acc, gyro, quaternion)
                                    sends at RATE per second, and only COUNT packages
        tap B | drop B | battery B LEVEL | quit
      SIGUSR1 drops the link of every band (as `drop` does for one), also while serve
      runs in the background of a shell, where it does not read its terminal.
  python -m bluez_sim run [--bands N] [--connect-pause S] [--demo] -- script.py [args]
      runs a Python script against the simulated bands and ends as the script ended
      (its exit status, or killed by the same signal); the simulator stays up until the
      script has ended. The script runs as a shell runs a job, in a process group of its
      own that has the terminal while the runner has it: it reads its terminal, and
      Ctrl-C there reaches it alone. SIGINT, SIGTERM and SIGHUP sent to the runner or to
      its process group (kill, timeout, an IDE's stop button) are handed on to the
      script, each once. Killed by SIGKILL, the runner takes its bus and script with it.
      The script itself is not changed (see launch.py), and only the SDK's own pause
      after connecting is shortened, never the script's sleeps. --demo makes the band
      tap once its gestures are switched on and report a new battery level once SNC
      flows."""

import argparse
import contextlib
import os
import resource
import signal
import stat
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import Optional

from .band import SNC_RATE, IMU_RATE, Command, SimBand, band_address, band_name
from .children import end_with_this_process
from .launch import cannot_run
from .simulator import BandSimulator, start_without_signals


def _bands(options):
    return [SimBand(band_address(i), band_name(i), snc_rate=options.snc_rate,
                    imu_rate=options.imu_rate) for i in range(options.bands)]


def _common(parser):
    parser.add_argument("--bands", type=int, default=1, metavar="N",
                        help="number of simulated bands, named 'Tolva Band 01', 'Tolva Band 02', ... "
                             "(default: %(default)s)")
    parser.add_argument("--snc-rate", type=float, default=SNC_RATE, metavar="RATE",
                        help="SNC packages per second while the stream is on "
                             "(default: %(default)s)")
    parser.add_argument("--imu-rate", type=float, default=IMU_RATE, metavar="RATE",
                        help="packages per second of each inertial stream while it is on "
                             "(default: %(default)s)")


def _print(line):
    # One write per line, so lines of the script run beside it never land inside it.
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def _handle(signals, handler) -> dict:
    """Installs `handler` for those of `signals` that are not ignored (as nohup or a
    shell's background job may have set them, for this process and its children);
    returns the handlers it replaced."""
    return {sig: signal.signal(sig, handler) for sig in signals
            if signal.getsignal(sig) != signal.SIG_IGN}


# What a thread writes to wake the main thread; Python writes signal numbers (1 and up).
_WOKEN_BY_A_THREAD = 0


class _Wakeups:
    """Wakes the main thread out of its wait whenever a signal that Python handles comes,
    and tells which. Its handler alone cannot: one that comes just before the main thread
    blocks in a system call runs only once the call has returned (in serve never, in the
    runner once the script has ended). Python writes the number of each such signal to a
    pipe at once (signal.set_wakeup_fd), on whichever thread gets it; the wait reads it.
    A threading.Event set by a handler would not do either: the handler runs on the main
    thread, maybe while that holds the event's own lock in its wait."""

    def __init__(self) -> None:
        self._read, self._write = os.pipe()
        os.set_blocking(self._write, False)
        self._previous = signal.set_wakeup_fd(self._write, warn_on_full_buffer=False)

    def close(self) -> None:
        signal.set_wakeup_fd(self._previous)
        os.close(self._read)
        os.close(self._write)

    def wake(self) -> None:
        """Wakes the main thread, from another thread."""
        with contextlib.suppress(BlockingIOError):  # it has enough to wake for already
            os.write(self._write, bytes([_WOKEN_BY_A_THREAD]))

    def wait(self) -> bytes:
        """Once there is one, whatever woke the main thread since the last wait: signal
        numbers, or _WOKEN_BY_A_THREAD. Their handlers have run, or run on the main
        thread's next step."""
        return os.read(self._read, 512)


def serve(options) -> int:
    sim = BandSimulator(_bands(options), on_event=lambda e: _print(f"band {e}"))
    # Left open: the thread that reads commands may still wake it while the process ends.
    wakeups = _Wakeups()
    # Handled only to wake the wait below, also when they come during the start.
    stopping = {_WOKEN_BY_A_THREAD,
                *_handle((signal.SIGINT, signal.SIGTERM, signal.SIGHUP), lambda *_: None)}
    started = False
    # Handled from before the bus starts, so that it never ends serve (and leaves the bus
    # behind); no link can be up before the bus's address is printed.
    signal.signal(signal.SIGUSR1,
                  lambda *_: [band.drop_link() for band in sim.bands] if started else None)
    # Started in the background of an interactive shell, serve must not be stopped for
    # touching its terminal: reading it from there fails instead (see _control).
    for sig in (signal.SIGTTIN, signal.SIGTTOU):
        signal.signal(sig, signal.SIG_IGN)
    sim.start()
    started = True
    try:
        _print(f"DBUS_SYSTEM_BUS_ADDRESS={sim.bus_address}")
        start_without_signals(
            threading.Thread(target=_control, args=(sim, wakeups), daemon=True))
        while not stopping.intersection(wakeups.wait()):
            pass
    finally:
        sim.stop()
    return 0


def _control(sim, wakeups) -> None:
    """Acts on the lines of standard input. Its end stops serve where it is a terminal, a
    pipe or a socket (someone was there to type or send commands); /dev/null, a file, or
    no readable input at all only leave serve without commands."""
    try:
        fd = sys.stdin.fileno()
        mode = os.fstat(fd).st_mode
    except (AttributeError, OSError, ValueError):  # standard input closed
        return
    terminal = os.isatty(fd)
    while True:
        try:
            # A terminal is read only while serve is in its foreground; in the background
            # the read fails (SIGTTIN is ignored), and serve waits for `fg`.
            if terminal and os.tcgetpgrp(fd) != os.getpgrp():
                raise OSError("in the background")
            line = sys.stdin.readline()
        except OSError:
            if not terminal:  # not open for reading
                return
            time.sleep(0.5)
            continue
        if not line or line.split()[:1] == ["quit"]:
            break
        _command(sim, line)
    if line or terminal or stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode):
        wakeups.wake()


def _command(sim, line) -> None:
    words = line.split()
    try:
        if not words:
            return
        band = sim.bands[int(words[1])]
        if words[0] == "run":
            count = int(words[4]) if len(words) > 4 else None
            band.set_run(words[2], float(words[3]), count)
        elif words[0] == "tap":
            band.send_tap()
        elif words[0] == "drop":
            band.drop_link()
        elif words[0] == "battery":
            band.set_battery(int(words[2]))
        else:
            raise ValueError("unknown command")
    except (ValueError, IndexError) as e:
        _print(f"error: {line.strip()}: {e}")


def _demo(sim):
    """Band-side events for the example to show, timed by what the host switches on."""
    def on_event(event):
        _print(f"[band] {event}")
        address = event.split(" ", 1)[0]
        band = sim.band(address)
        if event.endswith(f"command {Command.enableGesture.id.hex()}"):
            threading.Timer(1.0, band.send_tap).start()
        elif event.endswith("snc stream on"):
            threading.Timer(2.0, band.set_battery, args=(band.battery - 1,)).start()
    return on_event


def _controlling_terminal() -> Optional[int]:
    """A descriptor of this process's controlling terminal, or None if it has none."""
    try:
        return os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
    except OSError:
        return None


def _foreground_of(terminal: int) -> Optional[int]:
    """The process group to which the terminal sends Ctrl-C, None once it has hung up."""
    try:
        return os.tcgetpgrp(terminal)
    except OSError:
        return None


def _give(terminal: int, group: int) -> None:
    # From the background too: SIGTTOU is ignored while a script runs (see _ScriptJob).
    with contextlib.suppress(OSError):
        os.tcsetpgrp(terminal, group)


class _ScriptJob:
    """Runs the script as a shell runs a job: in a process group of its own, so that no
    signal to the runner's process group (Ctrl-C at its terminal, `kill -- -PGID`,
    timeout) reaches the script directly; and with the terminal handed to it if the
    runner has it, so that the script reads its terminal and Ctrl-C there reaches the
    script alone, while the runner keeps the simulator up for its clean-up.

    SIGINT, SIGTERM and SIGHUP that reach the runner are handed on to the script's group,
    each once: timeout sends its signal to the runner and again to the runner's group, and
    a second SIGINT would break off the script's clean-up. One that comes before the
    script starts is kept: the script is not started then, or, while it is being started,
    gets it once it exists. A signal that was ignored when the runner started stays
    ignored, for the runner and for the script.

    When the script stops at a terminal (Ctrl-Z, or reading it in the background), the
    runner takes the terminal back and stops its own process group, so that the shell
    that started it sees its job stop; `fg` or `bg` continues both. When Ctrl-C there
    has ended the script, the runner's whole process group gets it at the end, as it
    would have at once without the runner (see ended_by_its_terminal)."""

    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def __init__(self) -> None:
        self.script: Optional[subprocess.Popen] = None
        self.received: Optional[int] = None
        self._handed_on: set = set()
        self._ended = False
        self._ended_with_the_terminal = False
        self._terminal: Optional[int] = None

    def __enter__(self) -> "_ScriptJob":
        self._wakeups = _Wakeups()
        self._previous = _handle(self.SIGNALS, self._on_signal)
        # Handled to wake the wait for the script's stop or end (see _Wakeups); the
        # script gets it as the runner had it.
        self._chld = signal.signal(signal.SIGCHLD, lambda *_: None)
        # As in a shell: the runner takes its terminal back from the background, and a line
        # of the simulator's written there never stops it (stty tostop). The script gets
        # the setting the runner had.
        self._ttou = signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        self._terminal = _controlling_terminal()
        return self

    def __exit__(self, *exc) -> None:
        if self._terminal is not None:
            os.close(self._terminal)
            self._terminal = None
        signal.signal(signal.SIGTTOU, self._ttou)
        signal.signal(signal.SIGCHLD, self._chld)
        for sig, handler in self._previous.items():
            signal.signal(sig, handler)
        self._wakeups.close()

    def _on_signal(self, signum, frame) -> None:
        if self.script is None:
            self.received = self.received or signum
        elif not self._ended and signum not in self._handed_on:
            self._handed_on.add(signum)
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.script.pid, signum)

    def run(self, command, env) -> int:
        if self.received is not None:
            return -self.received
        terminal = self._terminal
        hand_over = terminal is not None and _foreground_of(terminal) == os.getpgrp()
        end_with_runner = end_with_this_process()
        ttou = signal.SIG_IGN if self._ttou == signal.SIG_IGN else signal.SIG_DFL
        chld_ignored = self._chld == signal.SIG_IGN

        def preexec() -> None:
            if end_with_runner is not None:
                end_with_runner()
            # Here, before the script runs, so that it never reads the terminal from the
            # background; the script's group exists already (process_group).
            if hand_over:
                _give(terminal, os.getpgrp())
            signal.signal(signal.SIGTTOU, ttou)
            if chld_ignored:  # a handler is reset to the default by exec, SIG_IGN is not
                signal.signal(signal.SIGCHLD, signal.SIG_IGN)

        self.script = subprocess.Popen(command, env=env, process_group=0, preexec_fn=preexec)
        if self.received is not None:  # it came while the script was being started
            self._on_signal(self.received, None)
        return self._wait()

    def _wait(self) -> int:
        pid = self.script.pid
        while True:
            report = os.waitid(os.P_PID, pid,
                               os.WEXITED | os.WSTOPPED | os.WNOWAIT | os.WNOHANG)
            if report is None:
                self._wakeups.wait()  # SIGCHLD, or a signal to hand on
                continue
            if report.si_code != os.CLD_STOPPED:
                break
            os.waitid(os.P_PID, pid, os.WSTOPPED | os.WNOHANG)  # takes the stop's report
            self._stopped(report.si_status)
        # Ended, not yet reaped: until then its group's id cannot be another's, and no
        # signal is handed on after it.
        self._ended = True
        if self._terminal is not None and _foreground_of(self._terminal) == pid:
            self._ended_with_the_terminal = True
            _give(self._terminal, os.getpgrp())
        return self.script.wait()

    def ended_by_its_terminal(self, status: int) -> bool:
        """Whether a signal that the terminal sends (Ctrl-C, Ctrl-\\) ended the script while
        it had the terminal, and not one that the runner handed on. At the terminal
        without the runner, it would have reached the runner's whole process group: a
        shell script that runs the runner, say, which ends on it."""
        return (self._ended_with_the_terminal and -status in (signal.SIGINT, signal.SIGQUIT)
                and -status not in self._handed_on)

    def _stopped(self, sig: int) -> None:
        if self._terminal is None:  # no job control: whoever stopped it continues it
            return
        group = os.getpgrp()
        foreground = _foreground_of(self._terminal)
        if foreground == group and sig in (signal.SIGTTIN, signal.SIGTTOU):
            # It stopped for the terminal that the runner's job has (brought to the
            # foreground after the script started): it gets it, as at its start.
            _give(self._terminal, self.script.pid)
        else:
            if foreground == self.script.pid:
                _give(self._terminal, group)
            if sig not in (signal.SIGTSTP, signal.SIGTTIN) or \
                    signal.getsignal(sig) != signal.SIG_DFL:
                sig = signal.SIGSTOP
            os.killpg(group, sig)  # returns once the runner's job is continued
            if _foreground_of(self._terminal) == group:  # by fg
                _give(self._terminal, self.script.pid)
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.script.pid, signal.SIGCONT)


def _end_as(status: int, whole_group: bool = False) -> int:
    """The runner ends the way its script did: with the script's exit status, or killed
    by the same signal, so that a shell sees what it would have seen of the script
    itself (status 130 after Ctrl-C, 137 after SIGKILL). With `whole_group`, the signal
    goes to the runner's whole process group."""
    if status >= 0:
        return status
    sig = -status
    sys.stdout.flush()
    sys.stderr.flush()
    # The script has left its core, if any; the runner's would only mislead.
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
    if sig not in (signal.SIGKILL, signal.SIGSTOP):  # these two have no handler to reset
        signal.signal(sig, signal.SIG_DFL)
    if whole_group:
        os.killpg(os.getpgrp(), sig)
    else:
        os.kill(os.getpid(), sig)
    return 128 + sig


def run(options) -> int:
    script = options.command
    if script and script[0] == "--":
        script = script[1:]
    if not script:
        print("run: name the script to run after --", file=sys.stderr)
        return 2
    problem = cannot_run(script[0])
    if problem is not None:
        print(f"run: {problem}", file=sys.stderr)
        return 2
    handlers = []
    sim = BandSimulator(_bands(options), on_event=lambda e: [h(e) for h in handlers])
    handlers.append(_demo(sim) if options.demo else (lambda e: _print(f"[band] {e}")))
    env = dict(os.environ)
    tools = str(Path(__file__).resolve().parents[1])
    env["PYTHONPATH"] = os.pathsep.join(p for p in (tools, env.get("PYTHONPATH")) if p)
    command = [sys.executable, "-m", "bluez_sim.launch"]
    if options.connect_pause is not None:
        command += ["--connect-pause", str(options.connect_pause)]
    with _ScriptJob() as job:
        sim.start()
        try:
            env.update(sim.environment())
            status = job.run(command + script, env)
        finally:
            sim.stop()
    return _end_as(status, whole_group=job.ended_by_its_terminal(status))


def main() -> int:
    parser = argparse.ArgumentParser(
        prog="python -m bluez_sim",
        description="Simulated Tolva bands behind a simulated BlueZ on a private D-Bus system "
                    "bus (needs dbus-daemon), for bleak and the SDK on a machine without a "
                    "Bluetooth adapter.")
    commands = parser.add_subparsers(dest="action", required=True, metavar="COMMAND")
    serve_parser = commands.add_parser(
        "serve", help="serve simulated bands until stopped",
        description="Start the bands, print DBUS_SYSTEM_BUS_ADDRESS=... for other programs to "
                    "use, then one line per band event until interrupted (SIGINT, SIGTERM, "
                    "SIGHUP) or until standard input, a terminal or a pipe, closes. Lines on "
                    "standard input act on band B (from 0): "
                    "'run B STREAM RATE [COUNT]' (STREAM: snc, acc, gyro, quaternion), "
                    "'tap B', 'drop B', 'battery B LEVEL', 'quit'. SIGUSR1 drops the link "
                    "of every band.")
    _common(serve_parser)
    run_parser = commands.add_parser(
        "run", help="run a Python script against simulated bands",
        description="Run a Python script, unchanged, with bleak pointed at the simulated bands, "
                    "print the bands' events as '[band] ...' lines beside its output, and end "
                    "as the script ended: with its exit status, or killed by the same signal. "
                    "The script reads the terminal, Ctrl-C there reaches it alone, and the "
                    "bands stay up for its clean-up; SIGINT, SIGTERM and SIGHUP sent to the "
                    "runner or its process group (kill, timeout, an IDE's stop button) are "
                    "handed on to it, each once.",
        epilog="example: python -m bluez_sim run --connect-pause 1 -- my_script.py --my-option")
    _common(run_parser)
    run_parser.add_argument("--connect-pause", type=float, default=None, metavar="SECONDS",
                            help="seconds the SDK pauses after a link comes up, in place of its "
                                 "10; the script's own sleeps keep their length "
                                 "(default: the SDK's 10 seconds)")
    run_parser.add_argument("--demo", action="store_true",
                            help="let the band act on its own: tap once its gestures are "
                                 "switched on, lower its battery level once SNC flows")
    run_parser.add_argument("command", nargs=argparse.REMAINDER, metavar="-- SCRIPT [ARGS ...]",
                            help="the script to run and its arguments, after --")
    options = parser.parse_args()
    return serve(options) if options.action == "serve" else run(options)


if __name__ == "__main__":
    sys.exit(main())
