"""Notifications per second carried end to end: simulated band (a process of its own)
-> private D-Bus -> simulated BlueZ -> bleak's BlueZ backend -> RadioService -> Tolva
-> TolvaDevice -> native parse -> the application's SNC callback.

Run with the installed package (tools/setup.sh, then pip install . into .venv):
    .venv/bin/python bench/python/bench_e2e.py [seconds-per-run]

Each run sends a fixed number of SNC packages (112 bytes) at one rate, starting at the
band's own rate and doubling; a package counts as carried when the application's
callback receives it. Prints per run the rate asked, what the band sent and at what
rate, what arrived and at what rate, and what was lost; then the highest rate at which
nothing was lost. The transport's fixed 10-second pause after connecting is shortened.
"""

import asyncio
import contextlib
import os
import queue
import subprocess
import sys
import threading
import time
from pathlib import Path

from tolva_sdk import Tolva, TolvaDelegate

ROOT = Path(__file__).resolve().parents[2]
BAND_RATE = 50
MAX_RATE = 819200


class Simulator:
    """`python -m bluez_sim serve` in a child process, driven through its stdin."""

    def __init__(self):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(
            p for p in (str(ROOT / "tools"), env.get("PYTHONPATH")) if p)
        self.process = subprocess.Popen(
            [sys.executable, "-m", "bluez_sim", "serve", "--bands", "1"], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        first = self.process.stdout.readline().strip()
        if not first.startswith("DBUS_SYSTEM_BUS_ADDRESS="):
            raise RuntimeError(f"simulator did not start: {first}")
        self.address = first.split("=", 1)[1]
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    async def wait_for(self, fragment, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                await asyncio.sleep(0.02)
                continue
            if fragment in line:
                return line
        raise TimeoutError(f"simulator never said '{fragment}'")

    def stop(self):
        with contextlib.suppress(Exception):
            self.send("quit")
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Discovered(TolvaDelegate):
    def __init__(self):
        self.device = asyncio.get_running_loop().create_future()

    def on_device_discovered(self, device):
        if not self.device.done():
            self.device.set_result(device)


class Counter:
    def __init__(self):
        self.count = 0
        self.first = self.last = None

    def __call__(self, timestamp, samples, frequency, frequency_std, rms):
        now = time.perf_counter()
        if self.first is None:
            self.first = now
        self.last = now
        self.count += 1


def shorten_connect_pause():
    real_sleep = asyncio.sleep

    async def sleep(delay, result=None):
        return await real_sleep(0.1 if delay == 10 else delay, result)

    asyncio.sleep = sleep


async def one_run(sim, device, rate, seconds, report):
    packages = max(1, int(rate * seconds))
    sim.send(f"run 0 snc {rate} {packages}")
    await sim.wait_for("snc run set", 5)
    counter = Counter()
    await device.set_on_snc_ready(counter)
    done = await sim.wait_for("snc run done", seconds * 4 + 10)
    sent = int(done.split("done: ")[1].split()[0])
    send_time = float(done.split(" in ")[1].split()[0])
    # Whatever is still on its way gets until it stops coming.
    seen = -1
    while counter.count != seen and counter.count < sent:
        seen = counter.count
        await asyncio.sleep(0.5)
    await device.set_on_snc_ready(None)
    await sim.wait_for("snc stream off", 5)
    received_rate = (counter.count - 1) / (counter.last - counter.first) \
        if counter.count > 1 else 0.0
    report(f"{rate:>8} {sent:>8} {sent / send_time:>10.0f} {counter.count:>9} "
           f"{received_rate:>10.0f} {sent - counter.count:>6}")
    return sent, send_time, counter.count


async def bench(sim, seconds, report):
    tolva = Tolva()
    found = Discovered()
    tolva.set_delegate(found)
    await tolva.scan()
    device = await asyncio.wait_for(found.device, 30)
    await tolva.stop_scan()
    await device.connect()
    if getattr(device, "client", None) is None:
        raise RuntimeError("could not connect the simulated band")
    # The native library's own start-up lines may end without a line break.
    report("")
    report(f"{'asked/s':>8} {'sent':>8} {'sent/s':>10} {'received':>9} {'received/s':>10} "
           f"{'lost':>6}")
    best = None
    band_rate_clean = False
    limited_by_band = False
    rate = BAND_RATE
    while rate <= MAX_RATE:
        sent, send_time, received = await one_run(sim, device, rate, seconds, report)
        if received < sent:
            break
        band_rate_clean = band_rate_clean or rate == BAND_RATE
        carried = received / send_time
        if best is None or carried > best:
            best = carried
        if sent / send_time < 0.9 * rate:
            limited_by_band = True
            break
        rate *= 2
    await device.disconnect()
    return band_rate_clean, best, limited_by_band


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    shorten_connect_pause()
    sim = Simulator()
    os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = sim.address
    out = sys.stdout

    def report(line):
        print(line, file=out, flush=True)

    try:
        # The SDK narrates every step on standard output; keep the table readable.
        with open(os.devnull, "w") as devnull, contextlib.redirect_stdout(devnull):
            band_rate_clean, best, limited_by_band = asyncio.run(bench(sim, seconds, report))
    finally:
        sim.stop()
    if not band_rate_clean:
        report(f"packages were lost already at the band's rate of {BAND_RATE}/s")
        return 1
    report(f"At the band's rate: {BAND_RATE} SNC notifications/s carried end to end, none lost.")
    report(f"Highest rate carried without loss: {best:.0f} notifications/s"
           + (" (the simulated band could send no faster)" if limited_by_band else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
