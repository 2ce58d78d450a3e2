"""Finds a Tolva band, connects the first one, shows what it sends for a few seconds
(SNC summary once a second, battery level, gestures) and disconnects. Interrupted
(Ctrl-C) or failing, it still switches the band's streams off and disconnects.

    python examples/tolva_example.py [seconds]

Without a band at hand, `bash tools/run-example.sh` runs it against a simulated one.
"""

import asyncio
import sys
import time
from typing import List, Optional, Tuple

from bleak.backends.device import BLEDevice

from tolva_sdk import Tolva, TolvaDelegate, TolvaDevice

SCAN_TIMEOUT = 30.0


class ExampleDelegate(TolvaDelegate):
    """Hands the first band found to the application and reports the link's progress."""

    def __init__(self) -> None:
        self.found: asyncio.Future[TolvaDevice] = asyncio.get_running_loop().create_future()
        self.connected = False
        self.failure: Optional[str] = None

    def on_device_discovered(self, device: TolvaDevice) -> None:
        print(f"Found band: {device.name} ({device.address})")
        if not self.found.done():
            self.found.set_result(device)

    def on_tolva_device_connecting(self, device: BLEDevice) -> None:
        print(f"Connecting to {device.name}...")

    def on_tolva_device_connected(self, device: BLEDevice) -> None:
        self.connected = True
        print(f"Connected to {device.name}")

    def on_tolva_device_connection_failed(self, device: BLEDevice, error: str) -> None:
        self.failure = error
        print(f"Connection to {device.name} failed: {error}")

    def on_tolva_device_disconnecting(self, device: BLEDevice) -> None:
        print(f"Disconnecting from {device.name}...")

    def on_tolva_device_disconnected(self, device: BLEDevice) -> None:
        self.connected = False
        print(f"Disconnected from {device.name}")

    def on_bluetooth_state_changed(self, state: bool) -> None:
        print(f"Bluetooth is {'on' if state else 'off'}")


class SncSummary:
    """Counts SNC packages and prints one line per second instead of one per package."""

    def __init__(self) -> None:
        self.packages = 0
        self.last: Optional[Tuple[int, int, int, float, List[float]]] = None
        self.started = time.monotonic()

    def __call__(self, timestamp: int, samples: List[float], frequency: int,
                 frequency_std: float, rms: List[float]) -> None:
        self.packages += 1
        self.last = (timestamp, len(samples), frequency, frequency_std, rms)
        now = time.monotonic()
        if now - self.started >= 1.0:
            self.report(now)

    def report(self, now: Optional[float] = None) -> None:
        now = time.monotonic() if now is None else now
        if self.last is not None:
            timestamp, count, frequency, spread, rms = self.last
            rms_text = ", ".join(f"{value:.4f}" for value in rms)
            print(f"SNC: {self.packages} packages in {now - self.started:.1f} s, "
                  f"{count} samples each, band rate {frequency}/s (spread {spread:.2f}), "
                  f"RMS [{rms_text}], time stamp {timestamp}")
        self.packages = 0
        self.started = now


async def main(seconds: float) -> int:
    tolva = Tolva()
    delegate = ExampleDelegate()
    tolva.set_delegate(delegate)

    print("Scanning for Tolva bands...")
    await tolva.scan()
    try:
        band = await asyncio.wait_for(delegate.found, SCAN_TIMEOUT)
    except asyncio.TimeoutError:
        print(f"No Tolva band found within {SCAN_TIMEOUT:.0f} seconds")
        return 1
    finally:
        await tolva.stop_scan()

    # The battery and charging callbacks only store themselves, so they are set before
    # connecting to catch the values read right after the link comes up.
    await band.set_on_battery_level_changed(lambda level: print(f"Battery: {level}%"))
    await band.set_on_charging_state_changed(
        lambda charging: print(f"Charging: {'yes' if charging else 'no'}"))

    await band.connect()
    if delegate.failure is not None or not delegate.connected:
        print("Could not connect; giving up")
        return 1
    try:
        print(f"Firmware {band.get_firmware_version()}, serial number {band.get_serial_number()}")

        # These switch the band's streams on, which needs the connected band.
        snc = SncSummary()
        await band.set_on_snc_ready(snc)
        await band.set_on_gesture_ready(lambda gesture: print(f"Gesture: {gesture.name}"))

        await asyncio.sleep(seconds)
        snc.report()
    finally:
        # Also after Ctrl-C (which cancels main under asyncio.run) or an error: the band is
        # asked to stop its streams and the link is closed, where otherwise the band would
        # only see the link drop once the process has gone.
        await band.set_on_snc_ready(None)
        await band.set_on_gesture_ready(None)
        await band.disconnect()
    return 0


if __name__ == "__main__":
    duration = float(sys.argv[1]) if len(sys.argv) > 1 else 5.0
    try:
        sys.exit(asyncio.run(main(duration)))
    except KeyboardInterrupt:
        # main has cleaned up by now; 130 is what a shell reports after Ctrl-C.
        sys.exit(130)
    except Exception as error:
        print(f"Error: {type(error).__name__}: {error}", file=sys.stderr)
        sys.exit(1)
