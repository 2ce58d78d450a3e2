#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests (plain and sanitized builds,
# and the Windows build under wine), the macOS universal library built and checked, then
# the Python package built and installed into .venv (and .venv-3.13), then pytest and a
# type check of the example on each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
JOBS=$(nproc)

# The README's example command as a new user runs it, on a stock Debian 12 made afresh
# (tools/fresh-debian12.sh). Most of its time is spent fetching packages, so it runs beside
# the builds below; its outcome is shown at the end, with its whole output if it failed.
mkdir -p build
FRESH_LOG=build/fresh-debian12.log
setsid bash tools/fresh-debian12.sh >"$FRESH_LOG" 2>&1 &
FRESH_PID=$!
trap 'kill -- -"$FRESH_PID" 2>/dev/null || true' EXIT

# The tests and benchmarks are asked for (ON), so a missing GoogleTest or Google Benchmark
# fails the configure instead of leaving them out, and ctest fails when it finds no test.
echo "== native build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVA_BUILD_TESTS=ON -DTOLVA_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$JOBS"
echo "== native tests"
ctest --test-dir build --output-on-failure --no-tests=error -j "$JOBS"

echo "== native tests with ThreadSanitizer"
# Only the test executable is built, from the test files that start threads (races
# show only where threads run; native/tests/CMakeLists.txt picks them), and all of it runs.
# Address-space randomisation is switched off for the run where the system lets
# us, since ThreadSanitizer's fixed memory layout can clash with the high mmap
# entropy of newer kernels.
# Test discovery waits for ctest (never run here), so the build itself runs nothing.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVA_TSAN=ON -DTOLVA_BUILD_TESTS=ON -DTOLVA_BUILD_BENCH=OFF \
  -DTOLVA_BUILD_EXAMPLES=OFF -DTOLVA_LIBRARY_OUTPUT_DIR="$PWD/build-tsan/lib" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build build-tsan -j "$JOBS" --target tolva_tests
NO_ASLR=()
if setarch "$(uname -m)" -R true 2>/dev/null; then NO_ASLR=(setarch "$(uname -m)" -R); fi
# The library's own output is long; it is shown only when something fails.
if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "${NO_ASLR[@]}" build-tsan/native/tests/tolva_tests --gtest_brief=1 >build-tsan/tests.log 2>&1; then
  cat build-tsan/tests.log
  exit 1
fi
tail -n 1 build-tsan/tests.log

echo "== native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVA_SANITIZE=ON -DTOLVA_BUILD_TESTS=ON -DTOLVA_BUILD_BENCH=OFF \
  -DTOLVA_BUILD_EXAMPLES=OFF -DTOLVA_LIBRARY_OUTPUT_DIR="$PWD/build-asan/lib" >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$JOBS"

echo "== Windows x64 DLL, cross-built, and the native tests under wine"
bash tools/build-windows.sh
ctest --test-dir build-windows --output-on-failure --no-tests=error

echo "== macOS universal library, cross-built and checked with llvm's tools (no Mac here to run it)"
# With Debian 12's own CMake (3.25), the oldest the build supports: elsewhere a newer one
# may come first on the PATH, and the file must not depend on which one builds it.
CMAKE=/usr/bin/cmake bash tools/build-macos.sh

# --- Python: the package built, installed and tested on each interpreter tools/setup.sh
# made a virtual environment for (the default python3 in .venv, CPython 3.13 in
# .venv-3.13), and the example type-checked against what was installed. The native
# library's build folder (build-python/native) is shared, so only the first install
# compiles it.
if [ -f pyproject.toml ]; then
  VENVS=(.venv)
  [ -x .venv-3.13/bin/python ] && VENVS+=(.venv-3.13)
  failed=()
  # The tests must not depend on whether the caller buffers Python's output: the first
  # interpreter's run has PYTHONUNBUFFERED unset (as on a stock machine), the second's set.
  unbuffered=()
  for venv in "${VENVS[@]}"; do
    version=$("$venv/bin/python" -c 'import platform; print(platform.python_version())')
    echo "== Python package on CPython $version ($venv)"
    "$venv/bin/python" -m pip install -q .
    echo "== Python tests on CPython $version (${unbuffered[*]:-PYTHONUNBUFFERED unset})"
    # From outside the source tree, so the installed (compiled) package is what gets imported.
    (cd package/tests && env -u PYTHONUNBUFFERED "${unbuffered[@]}" \
      "../../$venv/bin/python" -m pytest -q -p no:cacheprovider .) || failed+=("pytest on $version")
    unbuffered=(PYTHONUNBUFFERED=1)
    echo "== mypy --strict on the example, CPython $version"
    "$venv/bin/python" -m mypy --strict --cache-dir "build-python/mypy-$version" examples/tolva_example.py \
      || failed+=("mypy on $version")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]}"
    exit 1
  fi
fi

# --- C and C++ on the installed library: the header under each C standard it keeps to and
# as C++, warnings as errors; then the README's recipe for C and C++ programs, word for
# word, from a folder outside the clone (its compile line and its CMake project, each
# building examples/native/snc_in_c.c and running it).
for std in c99 c11 c17; do
  echo "== the C header and examples/native/snc_in_c.c, -std=$std -pedantic"
  cc -std="$std" -Wall -Wextra -pedantic -Werror -fsyntax-only -I native examples/native/snc_in_c.c
done
echo "== the C header as C++, -std=c++17 -pedantic"
c++ -std=c++17 -Wall -Wextra -pedantic -Werror -fsyntax-only -I native examples/native/feed_payloads.cpp
bash tools/follow-c-recipe.sh

echo "== the example command in a fresh Debian 12 root"
if ! wait "$FRESH_PID"; then
  cat "$FRESH_LOG"
  echo "The example command failed in a fresh Debian 12 root (log above, also in $FRESH_LOG)"
  exit 1
fi
trap - EXIT
grep '^== fresh Debian 12 root' "$FRESH_LOG"
