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
