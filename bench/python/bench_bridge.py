"""Throughput of the Python road of one SNC notification:
ComputeBridge.handle_data -> native parse -> Python SNC callback.

Run with the installed package, from any folder but package/:
    .venv/bin/python bench/python/bench_bridge.py [seconds]

Prints notifications per second with a Python callback, beside the figure for the same
payloads handed to the native handle_data through ctypes with no callback registered
(native parse plus one foreign call), so the cost of the bridge and the callback shows.
The pure native figure, without ctypes, is bench/native/bench_handle_data
(BM_Snc112_NoCallbacks).
"""

import ctypes
import struct
import sys
import tempfile
import time

from tolva_sdk.models.compute_bridge import ComputeBridge

PACKAGES = 1024


def snc_payloads():
    payloads = []
    for n in range(PACKAGES):
        samples = [((k * 37 + n * 101) % 4001) - 2000 for k in range(54)]
        payloads.append(struct.pack("<54h", *samples) + struct.pack("<I", n * 9))
    return payloads


def run(seconds, step):
    """Calls step(i) until `seconds` have passed; returns calls per second."""
    calls = 0
    start = time.perf_counter()
    deadline = start + seconds
    while True:
        for i in range(PACKAGES):
            step(i)
        calls += PACKAGES
        now = time.perf_counter()
        if now >= deadline:
            return calls / (now - start)


def new_bridge(folder):
    return ComputeBridge(0, folder, folder)


def bench_python_path(payloads, seconds, folder):
    bridge = new_bridge(folder)
    received = [0]

    def on_snc(timestamp, data, frequency, frequency_std, rms):
        received[0] += 1

    bridge.set_on_snc_ready(on_snc)
    handle_data = bridge.handle_data
    rate = run(seconds, lambda i: handle_data(payloads[i], 112))
    if received[0] == 0:
        raise SystemExit("the SNC callback was never called")
    return rate


def bench_native_path(payloads, seconds, folder):
    bridge = new_bridge(folder)
    lib = ComputeBridge._native_lib
    handle = ctypes.c_void_p(bridge._handle)
    buffers = [(ctypes.c_uint8 * 112).from_buffer_copy(p) for p in payloads]
    native_handle_data = lib.handle_data
    return run(seconds, lambda i: native_handle_data(handle, buffers[i], 112))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 2.0
    payloads = snc_payloads()
    # The handle writes into its writable folder; keep that out of the current one.
    with tempfile.TemporaryDirectory() as scratch:
        folder = scratch + "/"
        python_rate = bench_python_path(payloads, seconds, folder)
        native_rate = bench_native_path(payloads, seconds, folder)
    print(f"SNC notifications through ComputeBridge with a Python callback: "
          f"{python_rate:,.0f}/s ({1e6 / python_rate:.2f} us each)")
    print(f"SNC notifications into native handle_data, no callback:        "
          f"{native_rate:,.0f}/s ({1e6 / native_rate:.2f} us each)")
    print("target: at least 20,000/s with a Python callback")


if __name__ == "__main__":
    main()
