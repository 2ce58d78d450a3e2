#!/usr/bin/env bash
# Installs what building and testing the SDK needs: Debian packages (as root), a locale
# with a decimal comma for the native tests, and Python virtual environments: .venv for
# the default python3, .venv-3.13 for CPython 3.13 where one runs and .venv-macos for the
# macOS cross build's Zig toolchain. Safe to run again; it only adds what is missing.
#
#   tools/setup.sh             everything tools/test.sh needs
#   tools/setup.sh --example   only what tools/run-example.sh needs: the compiler and the
#                              library's headers, dbus-daemon, and .venv with pip alone
#                              (pip install . brings the package's own dependencies)
#   tools/setup.sh --macos     only the macOS cross build's toolchain: llvm, and Zig in
#                              .venv-macos (and Debian's CMake when there is none)
#
# Where python3 is missing or is Debian's own, the Debian packages that let it make a
# virtual environment and compile the package's modules come first; another python3 (a
# pyenv version, an activated venv) is taken as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=all
case "${1:-}" in
  "") ;;
  --example) MODE=example ;;
  --macos) MODE=macos ;;
  *) echo "usage: $0 [--example | --macos]" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
APT_UPDATED=0
# Installs those of the packages after "--" that are missing, with the apt-get options
# before it.
apt_install_missing() {
  local options=() missing=() p
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing Debian packages: ${missing[*]}"
  if [ "$APT_UPDATED" -eq 0 ]; then
    $SUDO apt-get update -qq
    APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${options[@]}" "${missing[@]}"
}

# --- The default python3. Debian splits venv's pip bootstrap (python3-venv) and the C
# headers that compiling the modules needs (python3-dev) from the interpreter; a stock
# Debian may have no python3 at all. An interpreter that no Debian package owns brings
# its own of both.
if ! command -v python3 >/dev/null 2>&1; then
  apt_install_missing -- python3 python3-venv python3-dev
elif dpkg -S "$(readlink -f "$(command -v python3)")" >/dev/null 2>&1; then
  apt_install_missing -- python3-venv python3-dev
fi

python_version() {
  "$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null
}

# Makes the venv $2 for the interpreter $1 unless one of the same version with a working
# pip is there: a venv whose making failed half-way (no pip) is made again.
ensure_venv() {
  local python="$1" venv="$2"
  if [ -x "$venv/bin/python" ] && [ "$(python_version "$venv/bin/python")" = "$(python_version "$python")" ] \
    && "$venv/bin/python" -m pip --version >/dev/null 2>&1; then
    return 0
  fi
  rm -rf "$venv"
  if ! "$python" -m venv "$venv"; then
    rm -rf "$venv"
    echo "Could not make the virtual environment $venv with $python" >&2
    return 1
  fi
}

# Makes (or remakes) the venv $2 for $1 as above, with the packages of the requirements
# file $3 (requirements-dev.txt when not given).
make_venv() {
  local python="$1" venv="$2" requirements="${3:-requirements-dev.txt}"
  ensure_venv "$python" "$venv"
  "$venv/bin/python" -m pip install -q --upgrade pip
  "$venv/bin/python" -m pip install -q -r "$requirements"
}

# The macOS cross build's toolchain: llvm's lipo joins the two slices, its objdump reads
# them; Zig comes from PyPI, kept apart from the package's environments.
setup_macos_toolchain() {
  apt_install_missing -- llvm
  command -v cmake >/dev/null 2>&1 || apt_install_missing -- cmake
  make_venv python3 .venv-macos tools/requirements-macos.txt
}
if [ "$MODE" = macos ]; then
  setup_macos_toolchain
  exit 0
fi

# The examples: the native library's compiler and headers (pip's build brings its own
# CMake and ninja) and the simulated band's private D-Bus; one virtual environment.
EXAMPLE_APT_PACKAGES=(g++ libeigen3-dev nlohmann-json3-dev dbus-daemon)
apt_install_missing -- "${EXAMPLE_APT_PACKAGES[@]}"
if [ "$MODE" = example ]; then
  ensure_venv python3 .venv
  exit 0
fi

# Everything below serves the tests and benchmarks: the CMake build of all targets,
# GoogleTest, Google Benchmark, the locale further down, and mmdebstrap for the run of
# the example in a fresh Debian 12 root (tools/fresh-debian12.sh).
TEST_APT_PACKAGES=(cmake make libgtest-dev libbenchmark-dev locales mmdebstrap)
apt_install_missing -- "${TEST_APT_PACKAGES[@]}"

# The Windows DLL's cross build and its tests under wine (tools/build-windows.sh):
# mingw-w64 with POSIX threads, 64-bit wine, GoogleTest's sources to build for Windows.
# Wine's recommended packages (graphics, sound, fonts) serve no console program.
WINDOWS_APT_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest)
apt_install_missing --no-install-recommends -- "${WINDOWS_APT_PACKAGES[@]}"

# --- Locale with a decimal comma: the native JSON tests check that number formatting
# ignores the C locale, and skip themselves without one.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo "de_DE.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi

# --- Python: the default python3 in .venv; CPython 3.13, the interpreter the package is
# made for, in .venv-3.13. A python3.13 on the PATH may be a shim that does not run, so
# each candidate has to answer before it counts.

find_python313() {
  local candidate
  for candidate in "$(command -v python3.13 || true)" "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.13*/bin/python3.13; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] && [ "$(python_version "$candidate")" = "3.13" ]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

make_venv python3 .venv
DEFAULT_VERSION="$(python_version python3)"
if [ "$DEFAULT_VERSION" = "3.13" ]; then
  rm -rf .venv-3.13
elif PY313="$(find_python313)"; then
  make_venv "$PY313" .venv-3.13
else
  rm -rf .venv-3.13
  echo "No working CPython 3.13 found (PATH, pyenv): the Python tests run on python3 $DEFAULT_VERSION alone"
fi

setup_macos_toolchain
