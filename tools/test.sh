#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests (plain and sanitized builds,
# and the Windows build under wine), then the Python package built and installed into
# .venv (and .venv-3.13), then pytest and a type check of the example on each.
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

# --- Python: the package built, installed and tested on each interpreter tools/setup.sh
# made a virtual environment for (the default python3 in .venv, CPython 3.13 in
# .venv-3.13), and the example type-checked against what was installed. The native
# library's build folder (build-python/native) is shared, so only the first install
# compiles it.
if [ -f pyproject.toml ]; then
  VENVS=(.venv)
  [ -x .venv-3.13/bin/python ] && VENVS+=(.venv-3.13)
  failed=()
  for venv in "${VENVS[@]}"; do
    version=$("$venv/bin/python" -c 'import platform; print(platform.python_version())')
    echo "== Python package on CPython $version ($venv)"
    "$venv/bin/python" -m pip install -q .
    echo "== Python tests on CPython $version"
    # From outside the source tree, so the installed (compiled) package is what gets imported.
    (cd package/tests && "../../$venv/bin/python" -m pytest -q -p no:cacheprovider .) || failed+=("pytest on $version")
    echo "== mypy --strict on the example, CPython $version"
    "$venv/bin/python" -m mypy --strict --cache-dir "build-python/mypy-$version" examples/tolva_example.py \
      || failed+=("mypy on $version")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]}"
    exit 1
  fi
fi
