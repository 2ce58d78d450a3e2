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
      starts the bands in a helper process, then becomes `python script.py [args]`: the
      interpreter that runs bluez_sim replaces itself with the same interpreter on what
      followed `--`, unchanged (-m module, -c code and - too), so Python runs and judges
      it as directly, and the script has the command's process, terminal, standard
      streams, signal settings and exit status.
      The helper, in a session of its own, prints the bands' events as "[band] ..." lines
      on standard error and serves the bands until the script's process has ended,
      however it ended; then it stops them and removes its bus. --connect-pause shortens
      only the SDK's own pause after connecting, never the script's sleeps (see
      connect_pause/sitecustomize.py). --demo makes the band tap once its gestures are
      switched on and report a new battery level once SNC flows."""

import argparse
import contextlib
import math
import os
import select
import signal
import stat
import sys
import threading
import time

from .band import SNC_RATE, IMU_RATE, Command, SimBand, band_address, band_name
from .connect_pause import sitecustomize as connect_pause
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
    # One write per line, so lines of a program printing beside it never land inside it.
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
    blocks in a system call runs only once the call has returned, in serve never. Python
    writes the number of each such signal to a pipe at once (signal.set_wakeup_fd), on
    whichever thread gets it; the wait reads it.
    A threading.Event set by a handler would not do either: the handler runs on the main
    thread, maybe while that holds the event's own lock in its wait."""

    def __init__(self) -> None:
        self._read, self._write = os.pipe()
        os.set_blocking(self._write, False)
        signal.set_wakeup_fd(self._write, warn_on_full_buffer=False)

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
        _band_line(f"[band] {event}")
        address = event.split(" ", 1)[0]
        band = sim.band(address)
        if event.endswith(f"command {Command.enableGesture.id.hex()}"):
            threading.Timer(1.0, band.send_tap).start()
        elif event.endswith("snc stream on"):
            threading.Timer(2.0, band.set_battery, args=(band.battery - 1,)).start()
    return on_event


def _band_line(line: str) -> None:
    """Prints a band's line on standard error, as strace or `time` print theirs, so the
    script's standard output holds only what the script wrote; one write a line, so it
    never lands inside one of the script's. An output that is gone (a closed pipe, a
    hung-up terminal) only loses the lines."""
    with contextlib.suppress(OSError):
        os.write(2, (line + "\n").encode())


def _onto_devnull(*fds: int) -> None:
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in fds:
        os.dup2(devnull, fd)
    os.close(devnull)


def _hold_closed_streams() -> None:
    """Puts /dev/null on each of descriptors 0, 1 and 2 that the command was started
    without, closed on exec: nothing the runner or the helper opens (the pidfd, a pipe, a
    socket of the bus) can take its place, and the script is given it closed, as
    directly."""
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            # The lowest free descriptor, so this one: those below are open by now. Not
            # inheritable, so exec closes it.
            os.open(os.devnull, os.O_RDWR)


def _say(message: str) -> None:
    """The runner's complaint, on standard error where there is one."""
    if sys.stderr is not None:
        print(message, file=sys.stderr)


# Signals that never end the helper (a terminal's, a process group's, a service manager's):
# the bands serve the script's clean-up, so they last as long as the script.
_ENDING_SIGNALS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}


def _serve_the_script(options, script: int, ready: int) -> None:
    """The helper's work: starts the bands, writes the bus's address (or "error: ...") to
    `ready`, and serves until the process of the pidfd `script` has ended."""
    # Handled rather than ignored: exec resets a handler, so dbus-daemon gets them as usual.
    for sig in _ENDING_SIGNALS:
        signal.signal(sig, lambda *_: None)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, _ENDING_SIGNALS)
    # The terminal and the standard output are the script's alone; the bands' lines go to
    # standard error (/dev/null, inheritable now, where the command had none).
    _onto_devnull(0, 1)
    os.set_inheritable(2, True)
    # Nor does it hold what else the script was given (a pipe whose end its caller waits
    # for, a lock): only the standard error they share.
    for fd in [int(fd) for fd in os.listdir("/proc/self/fd")]:
        if fd > 2 and fd not in (script, ready):
            with contextlib.suppress(OSError):
                os.close(fd)
    handlers = []
    sim = BandSimulator(_bands(options), on_event=lambda e: [h(e) for h in handlers])
    handlers.append(_demo(sim) if options.demo else (lambda e: _band_line(f"[band] {e}")))
    try:
        sim.start()
    except Exception as e:  # the runner says so
        with contextlib.suppress(OSError):
            os.write(ready, f"error: {e}".encode())
        return
    try:
        with contextlib.suppress(OSError):  # the runner has ended: the poll returns at once
            os.write(ready, sim.bus_address.encode())
        os.close(ready)
        ended = select.poll()
        ended.register(script, select.POLLIN)
        ended.poll()
        # Its caller (a shell's prompt, a pipe's reader) has the output back: the lines of
        # the bands' stop go nowhere.
        _onto_devnull(2)
    finally:
        sim.stop()


def _start_helper(options) -> str:
    """Starts the bands in a helper process that serves them until this process has ended,
    also after it has become the script by exec, however it ends; returns the bus's
    address. The helper is no child of this process, so the script has no child it did not
    start; it is in a session of its own that it does not lead, so no signal to the
    script's terminal or process group reaches it, and it can never take a terminal."""
    script = os.pidfd_open(os.getpid())  # closed by exec: the script does not see it
    ready_read, ready_write = os.pipe()
    for stream in (sys.stdout, sys.stderr):
        if stream is not None:
            stream.flush()
    # Blocked across the forks: a Ctrl-C meant for the runner must not end the helper
    # before it is out of the runner's process group.
    mask = signal.pthread_sigmask(signal.SIG_BLOCK, _ENDING_SIGNALS)
    try:
        first = os.fork()
        if first == 0:
            # The first child only makes the session; its child, the helper, leads none.
            try:
                os.close(ready_read)
                os.setsid()
                if os.fork() == 0:
                    _serve_the_script(options, script, ready_write)
            finally:
                os._exit(0)
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, mask)
    os.close(ready_write)
    os.close(script)
    with contextlib.suppress(ChildProcessError):  # reaped already where SIGCHLD is ignored
        os.waitpid(first, 0)
    with os.fdopen(ready_read, "rb") as ready:
        answer = ready.read().decode()
    if not answer or answer.startswith("error: "):
        raise RuntimeError(answer[len("error: "):] or "the helper ended")
    return answer


def _environment(options, address: str) -> dict:
    """The script's environment: the command's, with the bands' bus; with a shorter pause,
    also the folder of the sitecustomize that shortens it first on PYTHONPATH, which that
    sitecustomize takes out again as the interpreter starts."""
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
    if options.connect_pause is not None:
        env[connect_pause.VARIABLE] = repr(options.connect_pause)
        given = os.environ.get("PYTHONPATH")
        env["PYTHONPATH"] = (connect_pause.FOLDER + os.pathsep + given if given
                             else connect_pause.FOLDER)
        if given is not None:
            env[connect_pause.GIVEN_PYTHONPATH] = given
    return env


def run(options) -> int:
    """Starts the bands in a helper and then becomes `python ARGS...`: the same interpreter
    replaces this process and runs on what followed `--`, unchanged (a script, `-m
    module`, `-c code`, `-`), so the script has the command's process, terminal, standard
    streams, signal settings and exit status, and Python sets up its argv, __main__,
    __file__ and sys.path, and judges its arguments, as if started directly."""
    _hold_closed_streams()
    arguments = options.command
    if arguments and arguments[0] == "--":
        arguments = arguments[1:]
    if not arguments:
        _say("run: name the script to run after --")
        return 2
    # Ctrl-C before the script runs ends this process by the signal, as it would end the
    # script's own interpreter while it starts, and not with a traceback of the runner's.
    if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    try:
        address = _start_helper(options)
    except (OSError, RuntimeError) as e:
        _say(f"run: the simulated bands did not start: {e}")
        return 1
    # argv[0] as the command was given it, so that Python finds itself (sys.executable,
    # a virtual environment) as it did for the runner.
    os.execve(sys.executable, [sys.orig_argv[0], *arguments], _environment(options, address))


def _seconds(text: str) -> float:
    """A pause in seconds: a finite number, 0 or more."""
    try:
        seconds = float(text)
    except ValueError:
        seconds = math.nan
    if not math.isfinite(seconds) or seconds < 0:
        raise argparse.ArgumentTypeError(
            f"must be a finite number of seconds, 0 or more: {text!r}")
    return seconds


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
                    "and print the bands' events as '[band] ...' lines on standard error, so "
                    "that the script's standard output holds only what it wrote. The command "
                    "becomes 'python SCRIPT [ARGS ...]' run by the same interpreter: Python "
                    "runs the script as it does directly, and signals, the terminal, the "
                    "standard streams and the exit status are as for the script run "
                    "directly. The bands stay up until the script has ended, so its clean-up "
                    "reaches them. What follows -- goes to Python unchanged, so '-m MODULE', "
                    "'-c CODE' and '-' work as directly too.",
        epilog="example: python -m bluez_sim run --connect-pause 1 -- my_script.py --my-option")
    _common(run_parser)
    run_parser.add_argument("--connect-pause", type=_seconds, default=None, metavar="SECONDS",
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
