#!/usr/bin/env bash
# Builds the native library and its example program, then feeds band payloads
# through the C interface and prints what the callbacks receive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target feed_payloads

# The library writes its weights file into the writable folder.
DATA_DIR="$BUILD_DIR/example-data"
mkdir -p "$DATA_DIR"
echo "== native example: feed_payloads"
"$BUILD_DIR/examples/native/feed_payloads" "$DATA_DIR/"

# The Python example, unchanged, against a simulated band: a private dbus-daemon with a
# simulated BlueZ (tools/bluez_sim) stands in for the Bluetooth adapter. Only the runner
# shortens the SDK's 10-second pause after connecting.
echo "== Python example against a simulated band"
.venv/bin/python -m pip install -q .
ROOT="$PWD"
# A TolvaDevice gives its handle the writable folder prefix ./models/model.tflite, so the
# library writes its weights file into ./models: the example runs where that folder is.
mkdir -p "$DATA_DIR/models"
(cd "$DATA_DIR" && PYTHONPATH="$ROOT/tools" "$ROOT/.venv/bin/python" -m bluez_sim run \
  --demo --connect-pause 1 -- "$ROOT/examples/tolva_example.py" 5)
