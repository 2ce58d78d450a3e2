#!/usr/bin/env bash
# Installs the package into .venv (which builds the native library once), feeds band
# payloads through the library's C interface with the native example program, linked
# against that same library, and then runs the Python example against a simulated band.
# Sets up only what the examples need (tools/setup.sh --example).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --example

BUILD_DIR="${BUILD_DIR:-build-example}"
echo "== building the package and its native library (pip install .; minutes on a first run)"
.venv/bin/python -m pip install -q .
bash tools/build-native-program.sh .venv examples/native/feed_payloads.cpp "$BUILD_DIR/feed_payloads" \
  -std=c++17 -O2 -Wall -Wextra

# The library writes its weights file into the writable folder.
DATA_DIR="$BUILD_DIR/example-data"
mkdir -p "$DATA_DIR"
echo "== native example: feed_payloads"
"$BUILD_DIR/feed_payloads" "$DATA_DIR/"

# The Python example, unchanged, against a simulated band: a private dbus-daemon with a
# simulated BlueZ (tools/bluez_sim) stands in for the Bluetooth adapter. Only the runner
# shortens the SDK's 10-second pause after connecting.
echo "== Python example against a simulated band"
ROOT="$PWD"
# A TolvaDevice gives its handle the writable folder prefix ./models/model.tflite, so the
# library writes its weights file into ./models: the example runs where that folder is.
mkdir -p "$DATA_DIR/models"
(cd "$DATA_DIR" && PYTHONPATH="$ROOT/tools" "$ROOT/.venv/bin/python" -m bluez_sim run \
  --demo --connect-pause 1 -- "$ROOT/examples/tolva_example.py" 5)
