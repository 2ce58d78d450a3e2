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
      script has ended, also when Ctrl-C interrupts it. SIGINT that is not Ctrl-C at the
      runner's terminal (kill -INT, timeout -s INT, an IDE's stop button), SIGTERM and
      SIGHUP are handed on to the script. The script itself is not changed
      (see launch.py), and only the SDK's own pause after connecting is shortened, never
      the script's sleeps. --demo makes the band tap once its gestures are switched on
      and report a new battery level once SNC flows."""

import argparse
import os
import signal
import stat
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import Optional

from .band import SNC_RATE, IMU_RATE, Command, SimBand, band_address, band_name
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


def serve(options) -> int:
    sim = BandSimulator(_bands(options), on_event=lambda e: _print(f"band {e}"))
    stop = threading.Event()
    started = False
    _handle((signal.SIGINT, signal.SIGTERM, signal.SIGHUP), lambda *_: stop.set())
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
        start_without_signals(threading.Thread(target=_control, args=(sim, stop), daemon=True))
        stop.wait()
    finally:
        sim.stop()
    return 0


def _control(sim, stop) -> None:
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
        stop.set()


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


def _in_terminal_foreground() -> bool:
    """Whether this process is in the foreground process group of its controlling
    terminal, the group to which the terminal sends Ctrl-C."""
    try:
        fd = os.open("/dev/tty", os.O_RDONLY | os.O_NOCTTY)
    except OSError:  # no controlling terminal
        return False
    try:
        return os.tcgetpgrp(fd) == os.getpgrp()
    except OSError:
        return False
    finally:
        os.close(fd)


class _ScriptSignals:
    """Signals to the runner while it runs a script. The script is in the runner's process
    group, so Ctrl-C at a terminal reaches it directly: the runner lets it be and keeps the
    simulator up for the script's clean-up. A SIGINT that cannot be Ctrl-C (the runner is
    not in its terminal's foreground, or has no terminal) was meant for the runner alone,
    as kill, timeout or an IDE's stop button send it; it is handed on to the script, as
    SIGTERM and SIGHUP always are (so that one sent to the runner's whole process group
    from elsewhere reaches the script twice). One that comes before the script starts is
    kept: the script is not started then, or, while it is being started, gets it once it
    exists."""

    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def __init__(self) -> None:
        self.script: Optional[subprocess.Popen] = None
        self.received: Optional[int] = None

    def __enter__(self) -> "_ScriptSignals":
        self._previous = _handle(self.SIGNALS, self._on_signal)
        return self

    def __exit__(self, *exc) -> None:
        for sig, handler in self._previous.items():
            signal.signal(sig, handler)

    def _on_signal(self, signum, frame) -> None:
        if self.script is None:
            self.received = self.received or signum
        elif self.script.returncode is None and not (
                signum == signal.SIGINT and _in_terminal_foreground()):
            self.script.send_signal(signum)

    def run(self, command, env) -> int:
        if self.received is not None:
            return -self.received
        self.script = subprocess.Popen(command, env=env)
        if self.received is not None:  # it came while the script was being started
            self.script.send_signal(self.received)
        return self.script.wait()


def _end_as(status: int) -> int:
    """The runner ends the way its script did: with the script's exit status, or killed
    by the same signal, so that a shell sees what it would have seen of the script
    itself (status 130 after Ctrl-C)."""
    if status >= 0:
        return status
    sys.stdout.flush()
    sys.stderr.flush()
    signal.signal(-status, signal.SIG_DFL)
    os.kill(os.getpid(), -status)
    return 128 - status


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
    with _ScriptSignals() as signals:
        sim.start()
        try:
            env.update(sim.environment())
            status = signals.run(command + script, env)
        finally:
            sim.stop()
    return _end_as(status)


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
                    "Ctrl-C reaches the script, and the bands stay up for its clean-up; "
                    "SIGTERM, SIGHUP and a SIGINT that is not Ctrl-C at the runner's "
                    "terminal (kill -INT, timeout -s INT, an IDE's stop button) are handed "
                    "on to it.",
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
