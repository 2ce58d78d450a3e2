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
set -euo pipefail
cd "$(dirname "$0")/.."

EXAMPLE_ONLY=0
case "${1:-}" in
  "") ;;
  --example) EXAMPLE_ONLY=1 ;;
  *) echo "usage: $0 [--example]" >&2; exit 2 ;;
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

# The examples: the native library's compiler and headers (pip's build brings its own
# CMake and ninja) and the simulated band's private D-Bus; one virtual environment.
EXAMPLE_APT_PACKAGES=(g++ libeigen3-dev nlohmann-json3-dev dbus-daemon)
apt_install_missing -- "${EXAMPLE_APT_PACKAGES[@]}"
if [ "$EXAMPLE_ONLY" -eq 1 ]; then
  [ -x .venv/bin/python ] || python3 -m venv .venv
  exit 0
fi

# Everything below serves the tests and benchmarks: the CMake build of all targets,
# GoogleTest, Google Benchmark and the locale further down.
TEST_APT_PACKAGES=(cmake make libgtest-dev libbenchmark-dev locales)
apt_install_missing -- "${TEST_APT_PACKAGES[@]}"

# The Windows DLL's cross build and its tests under wine (tools/build-windows.sh):
# mingw-w64 with POSIX threads, 64-bit wine, GoogleTest's sources to build for Windows.
# Wine's recommended packages (graphics, sound, fonts) serve no console program.
WINDOWS_APT_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest)
apt_install_missing --no-install-recommends -- "${WINDOWS_APT_PACKAGES[@]}"
# The macOS universal library's cross build (tools/build-macos.sh): llvm's lipo joins the
# two slices, its objdump reads them. Zig's toolchain comes from PyPI (.venv-macos below).
apt_install_missing -- llvm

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
python_version() {
  "$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null
}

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

# Makes (or remakes, when it holds another interpreter version) the venv $2 for $1, with
# the packages of the requirements file $3 (requirements-dev.txt when not given).
make_venv() {
  local python="$1" venv="$2" requirements="${3:-requirements-dev.txt}"
  if [ -x "$venv/bin/python" ] && [ "$(python_version "$venv/bin/python")" = "$(python_version "$python")" ]; then
    :
  else
    rm -rf "$venv"
    "$python" -m venv "$venv"
  fi
  "$venv/bin/python" -m pip install -q --upgrade pip
  "$venv/bin/python" -m pip install -q -r "$requirements"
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

# Zig's toolchain for the macOS cross build, kept apart from the package's environments.
make_venv python3 .venv-macos tools/requirements-macos.txt
