#!/usr/bin/env bash
# Installs what building and testing the SDK needs: Debian packages (as root) and a
# Python virtual environment in .venv. Safe to run again; it only adds what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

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

APT_PACKAGES=(cmake g++ make libeigen3-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev dbus-daemon)
apt_install_missing -- "${APT_PACKAGES[@]}"

# The Windows DLL's cross build and its tests under wine (tools/build-windows.sh):
# mingw-w64 with POSIX threads, 64-bit wine, GoogleTest's sources to build for Windows.
# Wine's recommended packages (graphics, sound, fonts) serve no console program.
WINDOWS_APT_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest)
apt_install_missing --no-install-recommends -- "${WINDOWS_APT_PACKAGES[@]}"

# Python 3.13 where it really runs, else the default python3.
PY=python3
if python3.13 --version >/dev/null 2>&1; then PY=python3.13; fi
if [ ! -x .venv/bin/python ]; then
  "$PY" -m venv .venv
fi
.venv/bin/python -m pip install -q --upgrade pip
.venv/bin/python -m pip install -q -r requirements-dev.txt
