#!/usr/bin/env bash
# Compiles a C or C++ program that uses the library's C interface against the
# TolvaSDK.so of the package installed in a virtual environment, as the README shows:
# linked by its path (the file has no "lib" prefix for -l to find), in the package's
# folder, which the program finds at run time through its rpath.
#
#   tools/build-native-program.sh VENV SOURCE OUTPUT [compiler options...]
#
# Paths are taken from the repository's root. A .c source is compiled with cc (or $CC),
# anything else with c++ (or $CXX).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 3 ]; then
  echo "usage: $0 VENV SOURCE OUTPUT [compiler options...]" >&2
  exit 2
fi
VENV="$1" SOURCE="$2" OUTPUT="$3"
shift 3

LIBRARY=$("$VENV/bin/python" -c \
  'from tolva_sdk.libs.native_loader import find_library_path; print(find_library_path("TolvaSDK") or "")')
if [ -z "$LIBRARY" ]; then
  echo "TolvaSDK.so not found in the tolva_sdk package of $VENV" >&2
  exit 1
fi
LIB_DIR=$(dirname "$LIBRARY")

COMPILER="${CXX:-c++}"
[[ "$SOURCE" == *.c ]] && COMPILER="${CC:-cc}"
mkdir -p "$(dirname "$OUTPUT")"
"$COMPILER" "$@" -I native "$SOURCE" -o "$OUTPUT" "$LIB_DIR/TolvaSDK.so" -Wl,-rpath,"$LIB_DIR"
