#!/usr/bin/env bash
# Cross-builds the Windows x64 library TolvaSDK.dll with Debian's mingw-w64 toolchain
# into package/tolva_sdk/libs/windows/x64/, where the package's loader looks for it, and
# the native test program beside it in build-windows/. Run the tests under wine with
#   ctest --test-dir build-windows --output-on-failure
# (tools/test.sh does both). tools/setup.sh installs the toolchain and wine.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build-windows}"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "x86_64-w64-mingw32-g++-posix not found: run 'bash tools/setup.sh' first" >&2
  exit 1
fi
# The tests are asked for: a missing GoogleTest source fails here instead of leaving them out.
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTOLVA_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
