"""Throughput of the transport's COMMAND decoding: records per second through
RadioService._command_notification_handler to a delegate.

Run with the package importable (installed, or the source tree on PYTHONPATH):
    .venv/bin/python bench/python/bench_decode.py [seconds]

The handler prints one line per record; those lines go to the null device here, so the
figure includes formatting and writing them but not a terminal.
"""

import contextlib
import os
import sys
import time

from tolva_sdk.models.callbacks import RadioServiceDelegate
from tolva_sdk.service.radio_service import RadioService


class CountingDelegate(RadioServiceDelegate):
    def __init__(self):
        self.events = 0

    def on_pressure_data_received(self, device_address, pressure):
        self.events += 1

    def on_navigation_delta_received(self, device_address, delta_x, delta_y):
        self.events += 1

    def on_gesture_data_received(self, device_address, gesture_type):
        self.events += 1

    def on_airmouse_button_changed_received(self, device_address, airmouse_button):
        self.events += 1

    def on_device_status_updated(self, device_address, data):
        self.events += 1


class Band:
    address = "D0:00:00:00:00:01"
    name = "Tolva Band"


# What a band in use sends most: pointer deltas and pressure, some taps and status records.
MIXED_RECORDS = [bytearray.fromhex(h) for h in (
    "3105000300", "31fbff0200", "30c8", "3064", "3105000300", "20", "24",
    "01000000010101000000010000010100000001", "30c9", "31ffff0100",
)]
SILENT_RECORDS = [bytearray.fromhex("13")]


def run(seconds, records):
    """Decodes the records round-robin for `seconds`; returns records per second."""
    handler = RadioService._instance._command_notification_handler
    band, sender = Band(), 17
    count = 0
    start = time.perf_counter()
    deadline = start + seconds
    while True:
        for _ in range(100):
            for record in records:
                handler(band, sender, record)
        count += 100 * len(records)
        now = time.perf_counter()
        if now >= deadline:
            return count / (now - start)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 2.0
    delegate = CountingDelegate()
    RadioService(delegate)
    with open(os.devnull, "w") as sink, contextlib.redirect_stdout(sink):
        mixed = run(seconds, MIXED_RECORDS)
        silent = run(seconds, SILENT_RECORDS)
    print(f"COMMAND records decoded to the delegate (mixed kinds): {mixed:,.0f} records/s")
    print(f"COMMAND records of a silent kind (no line, no report): {silent:,.0f} records/s")
    print(f"delegate events delivered: {delegate.events:,}")


if __name__ == "__main__":
    main()
