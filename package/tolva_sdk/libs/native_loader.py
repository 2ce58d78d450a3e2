"""Finds and loads the native TolvaSDK library for the running platform."""

import os
import sys
import platform
from pathlib import Path
from typing import Optional

try:
    import ctypes
    from ctypes import CDLL
    import ctypes.util
except ImportError:
    ctypes = None
    CDLL = None

from tolva_sdk._args import require_optional_str, require_str

_PLATFORM_FOLDERS = {
    "windows": "windows",
    "linux": "linux",
    "darwin": "darwin",
    "android": "android",
}

_EXTENSIONS = {
    "windows": ".dll",
    "linux": ".so",
    "darwin": ".dylib",
    "android": ".so",
}


def get_platform_info():
    """Detect the current platform and architecture."""
    system = platform.system().lower()
    machine = platform.machine().lower()

    if "android" in system or hasattr(sys, "getandroidapilevel"):
        platform_name = "android"
    elif system in ("windows", "darwin", "linux"):
        platform_name = system
    else:
        platform_name = system

    if machine in ("x86_64", "amd64"):
        arch = "x64" if platform_name == "windows" else "x86_64"
    elif machine in ("i386", "i686", "x86"):
        arch = "x86"
    elif machine in ("arm64", "aarch64"):
        arch = "arm64" if platform_name == "darwin" else "aarch64"
    elif machine.startswith("arm"):
        arch = "arm"
    else:
        arch = machine
    return platform_name, arch


def get_library_extension(platform_name):
    """Get the library file extension for the given platform."""
    require_str(platform_name, "platform_name")
    return _EXTENSIONS.get(platform_name, ".so")


def _libs_folder():
    return Path(__file__).parent.parent / "libs"


def _candidates(base_name, platform_name, arch):
    folder = _PLATFORM_FOLDERS.get(platform_name)
    if folder is None:
        return []
    file_name = base_name + get_library_extension(platform_name)
    platform_dir = _libs_folder() / folder
    return [platform_dir / arch / file_name, platform_dir / file_name]


def find_library_path(library_name, base_name=None):
    """Find the path to the native library file."""
    require_str(library_name, "library_name")
    require_optional_str(base_name, "base_name")
    if base_name is None:
        base_name = library_name
    platform_name, arch = get_platform_info()
    for candidate in _candidates(base_name, platform_name, arch):
        if candidate.exists():
            return candidate
    return None


def load_library(library_name, base_name=None):
    """Load the native library for the current platform."""
    require_str(library_name, "library_name")
    require_optional_str(base_name, "base_name")
    if ctypes is None or CDLL is None:
        raise ImportError("ctypes is not available on this platform")
    lib_path = find_library_path(library_name, base_name)
    if lib_path is None:
        platform_name, arch = get_platform_info()
        candidates = _candidates(library_name if base_name is None else base_name, platform_name, arch)
        # Name the place a build for this machine belongs; a platform without a folder
        # has none, so the libs folder itself is named.
        expected_path = candidates[0] if candidates else _libs_folder()
        raise FileNotFoundError(
            f"Library '{library_name}' not found for platform '{platform_name}' "
            f"architecture '{arch}'. Expected path: {expected_path}"
        )
    try:
        return CDLL(str(lib_path))
    except OSError as error:
        raise OSError(f"Failed to load library '{library_name}' from {lib_path}: {error}") from error


def get_tolva_library():
    """Load the Tolva core library."""
    return load_library("TolvaSDK", "TolvaSDK")


__test__ = {}
