#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests (plain and sanitized builds,
# and the Windows build under wine), then the Python package built and installed into
# .venv, then pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
JOBS=$(nproc)

echo "== native build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$JOBS"
echo "== native tests"
ctest --test-dir build --output-on-failure -j "$JOBS"

echo "== native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVA_SANITIZE=ON -DTOLVA_BUILD_BENCH=OFF \
  -DTOLVA_BUILD_EXAMPLES=OFF -DTOLVA_LIBRARY_OUTPUT_DIR="$PWD/build-asan/lib" >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"

echo "== Windows x64 DLL, cross-built, and the native tests under wine"
bash tools/build-windows.sh
ctest --test-dir build-windows --output-on-failure

if [ -f pyproject.toml ]; then
  echo "== Python package"
  .venv/bin/python -m pip install -q .
  echo "== Python tests"
  # Run from outside the source tree so the installed (compiled) package is what gets imported.
  (cd package/tests && ../../.venv/bin/python -m pytest -q -p no:cacheprovider .)
fi
