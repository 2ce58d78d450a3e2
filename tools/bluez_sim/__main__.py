"""Command line of the simulator.

  python -m bluez_sim serve [--bands N]
      starts the private bus and the bands, prints DBUS_SYSTEM_BUS_ADDRESS=... and then
      one line per band event, until interrupted or until standard input closes.
      Lines on standard input act on band number B (from 0):
        run B STREAM RATE [COUNT]   next switch-on of STREAM (snc, acc, gyro, quaternion)
                                    sends at RATE per second, and only COUNT packages
        tap B | drop B | battery B LEVEL | quit
  python -m bluez_sim run [--bands N] [--connect-pause S] [--demo] -- script.py [args]
      runs a Python script against the simulated bands and returns its exit status; the
      script itself is not changed (see launch.py), and only the SDK's own pause after
      connecting is shortened, never the script's sleeps. --demo makes the band tap once
      its gestures are switched on and report a new battery level once SNC flows."""

import argparse
import os
import signal
import subprocess
import sys
import threading
from pathlib import Path

from .band import SNC_RATE, IMU_RATE, Command, SimBand, band_address, band_name
from .simulator import BandSimulator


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


def serve(options) -> int:
    sim = BandSimulator(_bands(options), on_event=lambda e: _print(f"band {e}"))
    sim.start()
    stop = threading.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: stop.set())
    try:
        _print(f"DBUS_SYSTEM_BUS_ADDRESS={sim.bus_address}")
        threading.Thread(target=_control, args=(sim, stop), daemon=True).start()
        stop.wait()
    finally:
        sim.stop()
    return 0


def _control(sim, stop) -> None:
    for line in sys.stdin:
        words = line.split()
        try:
            if not words:
                continue
            if words[0] == "quit":
                break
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
    stop.set()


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


def run(options) -> int:
    script = options.command
    if script and script[0] == "--":
        script = script[1:]
    if not script:
        print("run: name the script to run after --", file=sys.stderr)
        return 2
    handlers = []
    sim = BandSimulator(_bands(options), on_event=lambda e: [h(e) for h in handlers])
    handlers.append(_demo(sim) if options.demo else (lambda e: _print(f"[band] {e}")))
    sim.start()
    try:
        env = dict(os.environ)
        env.update(sim.environment())
        tools = str(Path(__file__).resolve().parents[1])
        env["PYTHONPATH"] = os.pathsep.join(p for p in (tools, env.get("PYTHONPATH")) if p)
        command = [sys.executable, "-m", "bluez_sim.launch"]
        if options.connect_pause is not None:
            command += ["--connect-pause", str(options.connect_pause)]
        return subprocess.call(command + script, env=env)
    finally:
        sim.stop()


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
                    "use, then one line per band event until interrupted or until standard "
                    "input closes. Lines on standard input act on band B (from 0): "
                    "'run B STREAM RATE [COUNT]' (STREAM: snc, acc, gyro, quaternion), "
                    "'tap B', 'drop B', 'battery B LEVEL', 'quit'.")
    _common(serve_parser)
    run_parser = commands.add_parser(
        "run", help="run a Python script against simulated bands",
        description="Run a Python script, unchanged, with bleak pointed at the simulated bands, "
                    "print the bands' events as '[band] ...' lines beside its output, and end "
                    "with the script's exit status.",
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
