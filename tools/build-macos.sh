#!/usr/bin/env bash
# Cross-builds the macOS universal library TolvaSDK.dylib (x86_64 and arm64 in one file,
# macOS 11.0 or later) with Zig's toolchain into package/tolva_sdk/libs/darwin/, where the
# package's loader finds it on either architecture, and checks the file with llvm's tools:
# the two slices, exactly the C interface exported, only macOS's own libraries needed, the
# minimum macOS, the install name. Each slice is built in build-macos/<arch>/ through
# cmake/zig-macos.cmake; llvm-lipo joins them. There is no Mac here to run anything.
#   TOLVA_MACOS_TESTS=1 bash tools/build-macos.sh
# also compiles the native test program for the arm64 slice (not run); it costs some CPU
# minutes, so tools/test.sh leaves it out. What the build needs (Debian's llvm; ziglang,
# pinned in tools/requirements-macos.txt, in .venv-macos) comes from
# `tools/setup.sh --macos`, which runs when something is missing. CMAKE names the cmake to
# build with (the one on the PATH when not set).
set -euo pipefail
cd "$(dirname "$0")/.."
CMAKE="${CMAKE:-cmake}"

BUILD_DIR="${BUILD_DIR:-build-macos}"
OUTPUT_DIR=package/tolva_sdk/libs/darwin
ZIG_PIN="$(sed -n 's/^ziglang==//p' tools/requirements-macos.txt)"

toolchain_ready() {
  local version
  version="$(.venv-macos/bin/python -c 'import importlib.metadata as m; print(m.version("ziglang"))' 2>/dev/null)" \
    && [ "$version" = "$ZIG_PIN" ] && LLVM_BIN="$(llvm-config --bindir 2>/dev/null)" && [ -x "$LLVM_BIN/llvm-lipo" ]
}
if ! toolchain_ready; then
  bash tools/setup.sh --macos
  toolchain_ready || { echo "ziglang $ZIG_PIN in .venv-macos or llvm-lipo still missing after tools/setup.sh --macos" >&2; exit 1; }
fi
ZIG="$(.venv-macos/bin/python -c 'import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), "zig"))')"

# A slice that fails to build must not leave the universal file of an earlier build
# looking like this build's.
rm -f "$OUTPUT_DIR/TolvaSDK.dylib"
for arch in x86_64 arm64; do
  tests=OFF
  if [ "$arch" = arm64 ] && [ "${TOLVA_MACOS_TESTS:-0}" = 1 ]; then tests=ON; fi
  "$CMAKE" -S . -B "$BUILD_DIR/$arch" -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake -DTOLVA_MACOS_ARCH="$arch" \
    -DTOLVA_ZIG="$ZIG" -DCMAKE_BUILD_TYPE=Release -DTOLVA_BUILD_TESTS="$tests" -DTOLVA_BUILD_EXAMPLES=OFF \
    -DTOLVA_LIBRARY_OUTPUT_DIR="$PWD/$BUILD_DIR/$arch/lib" >/dev/null
  "$CMAKE" --build "$BUILD_DIR/$arch" -j "${JOBS:-$(nproc)}"
done

mkdir -p "$OUTPUT_DIR"
"$LLVM_BIN/llvm-lipo" -create "$BUILD_DIR/x86_64/lib/TolvaSDK.dylib" "$BUILD_DIR/arm64/lib/TolvaSDK.dylib" \
  -output "$OUTPUT_DIR/TolvaSDK.dylib"
"$CMAKE" -DLLVM_BIN_DIR="$LLVM_BIN" -DLIBRARY="$OUTPUT_DIR/TolvaSDK.dylib" -DEXPORT_MAP=native/compute_bridge.map \
  -P native/tests/check_macos_library.cmake
