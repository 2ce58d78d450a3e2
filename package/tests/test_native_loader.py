"""Finding and loading the native library: platform and architecture names, the search
order under the package's libs folder, and the three failures."""

import ctypes
import platform
import sys
from pathlib import Path

import pytest

import tolva_sdk
from tolva_sdk.libs import load_library as exported_load_library
from tolva_sdk.libs import native_loader


def fake_machine(monkeypatch, system, machine, android=False):
    monkeypatch.setattr(platform, "system", lambda: system)
    monkeypatch.setattr(platform, "machine", lambda: machine)
    if android:
        monkeypatch.setattr(sys, "getandroidapilevel", lambda: 34, raising=False)
    else:
        monkeypatch.delattr(sys, "getandroidapilevel", raising=False)


@pytest.fixture
def fake_package(tmp_path, monkeypatch):
    """A stand-in tolva_sdk folder whose libs folder the loader searches instead of the
    installed one."""
    libs = tmp_path / "tolva_sdk" / "libs"
    libs.mkdir(parents=True)
    monkeypatch.setattr(native_loader, "__file__", str(libs / "native_loader.py"))
    return libs


def touch(path, content=b""):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content)
    return path


PLATFORM_TABLE = [
    # system, machine, android, platform name, architecture name, extension
    ("Windows", "AMD64", False, "windows", "x64", ".dll"),
    ("Windows", "x86_64", False, "windows", "x64", ".dll"),
    ("Windows", "ARM64", False, "windows", "aarch64", ".dll"),
    ("Windows", "x86", False, "windows", "x86", ".dll"),
    ("Darwin", "arm64", False, "darwin", "arm64", ".dylib"),
    ("Darwin", "x86_64", False, "darwin", "x86_64", ".dylib"),
    ("Linux", "x86_64", False, "linux", "x86_64", ".so"),
    ("Linux", "amd64", False, "linux", "x86_64", ".so"),
    ("Linux", "aarch64", False, "linux", "aarch64", ".so"),
    ("Linux", "i686", False, "linux", "x86", ".so"),
    ("Linux", "i386", False, "linux", "x86", ".so"),
    ("Linux", "armv7l", False, "linux", "arm", ".so"),
    ("Linux", "riscv64", False, "linux", "riscv64", ".so"),
    ("Linux", "", False, "linux", "", ".so"),
    ("Linux", "aarch64", True, "android", "aarch64", ".so"),
    ("Android", "armv8l", False, "android", "arm", ".so"),
    ("FreeBSD", "amd64", False, "freebsd", "x86_64", ".so"),
]


@pytest.mark.parametrize("system, machine, android, name, arch, extension", PLATFORM_TABLE)
def test_platform_and_architecture_names(monkeypatch, system, machine, android, name, arch, extension):
    fake_machine(monkeypatch, system, machine, android)
    assert native_loader.get_platform_info() == (name, arch)
    assert native_loader.get_library_extension(name) == extension


@pytest.mark.parametrize("system, machine, expected", [
    ("Windows", "AMD64", "windows/x64/TolvaSDK.dll"),
    ("Darwin", "arm64", "darwin/arm64/TolvaSDK.dylib"),
    ("Darwin", "x86_64", "darwin/x86_64/TolvaSDK.dylib"),
    ("Linux", "x86_64", "linux/x86_64/TolvaSDK.so"),
    ("Linux", "aarch64", "linux/aarch64/TolvaSDK.so"),
])
def test_architecture_folder_is_found_first(monkeypatch, fake_package, system, machine, expected):
    fake_machine(monkeypatch, system, machine)
    wanted = touch(fake_package / expected)
    touch(wanted.parent.parent / wanted.name)
    assert native_loader.find_library_path("TolvaSDK", "TolvaSDK") == wanted


@pytest.mark.parametrize("machine", ["arm64", "x86_64"])
def test_platform_folder_is_the_second_candidate(monkeypatch, fake_package, machine):
    fake_machine(monkeypatch, "Darwin", machine)
    universal = touch(fake_package / "darwin" / "TolvaSDK.dylib")
    assert native_loader.find_library_path("TolvaSDK") == universal


def test_base_name_defaults_to_the_library_name(monkeypatch, fake_package):
    fake_machine(monkeypatch, "Linux", "x86_64")
    touch(fake_package / "linux" / "x86_64" / "Other.so")
    assert native_loader.find_library_path("Other") == fake_package / "linux" / "x86_64" / "Other.so"
    assert native_loader.find_library_path("TolvaSDK", "Other") == fake_package / "linux" / "x86_64" / "Other.so"
    assert native_loader.find_library_path("Other", None) == native_loader.find_library_path("Other")


def test_no_prefix_is_tried(monkeypatch, fake_package):
    fake_machine(monkeypatch, "Darwin", "arm64")
    touch(fake_package / "darwin" / "arm64" / "libTolvaSDK.dylib")
    assert native_loader.find_library_path("TolvaSDK") is None


def test_missing_library_names_platform_architecture_and_expected_path(monkeypatch, fake_package):
    fake_machine(monkeypatch, "Linux", "x86_64")
    expected = fake_package / "linux" / "x86_64" / "TolvaSDK.so"
    with pytest.raises(FileNotFoundError) as raised:
        native_loader.load_library("TolvaSDK", "TolvaSDK")
    assert str(raised.value) == (
        "Library 'TolvaSDK' not found for platform 'linux' architecture 'x86_64'. "
        f"Expected path: {expected}"
    )


def test_platform_without_folder_is_not_searched(monkeypatch, fake_package):
    fake_machine(monkeypatch, "FreeBSD", "amd64")
    # Even a file where a "freebsd" folder would be is not looked at.
    touch(fake_package / "freebsd" / "x86_64" / "TolvaSDK.so")
    assert native_loader.find_library_path("TolvaSDK") is None
    with pytest.raises(FileNotFoundError) as raised:
        native_loader.load_library("Tolva core", "TolvaSDK")
    assert str(raised.value).startswith(
        "Library 'Tolva core' not found for platform 'freebsd' architecture 'x86_64'. Expected path: "
    )


def test_unloadable_file_raises_oserror_with_the_loader_error_as_cause(monkeypatch, fake_package):
    fake_machine(monkeypatch, "Linux", "x86_64")
    bogus = touch(fake_package / "linux" / "x86_64" / "TolvaSDK.so", b"not a shared library")
    with pytest.raises(OSError) as raised:
        native_loader.load_library("TolvaSDK")
    cause = raised.value.__cause__
    assert isinstance(cause, OSError)
    assert str(raised.value) == f"Failed to load library 'TolvaSDK' from {bogus}: {cause}"
    assert not isinstance(raised.value, FileNotFoundError)


def test_missing_ctypes_raises_importerror_before_searching(monkeypatch):
    monkeypatch.setattr(native_loader, "ctypes", None)

    def no_search(*args):
        raise AssertionError("searched although ctypes is missing")

    monkeypatch.setattr(native_loader, "find_library_path", no_search)
    with pytest.raises(ImportError) as raised:
        native_loader.load_library("TolvaSDK", "TolvaSDK")
    assert str(raised.value) == "ctypes is not available on this platform"


class StrSubclass(str):
    pass


@pytest.mark.parametrize("call", [
    lambda: native_loader.load_library(5),
    lambda: native_loader.load_library(None),
    lambda: native_loader.load_library(b"TolvaSDK"),
    lambda: native_loader.load_library(StrSubclass("TolvaSDK")),
    lambda: native_loader.load_library("TolvaSDK", 5),
    lambda: native_loader.load_library("TolvaSDK", StrSubclass("TolvaSDK")),
    lambda: native_loader.find_library_path(5),
    lambda: native_loader.find_library_path("TolvaSDK", b"TolvaSDK"),
    lambda: native_loader.get_library_extension(None),
    lambda: native_loader.get_library_extension(StrSubclass("linux")),
])
def test_non_str_arguments_raise_typeerror(monkeypatch, call):
    def no_search(*args):
        raise AssertionError("searched with a rejected argument")

    monkeypatch.setattr(native_loader, "get_platform_info", no_search)
    with pytest.raises(TypeError):
        call()


def test_loader_finds_the_library_inside_the_installed_package():
    platform_name, arch = native_loader.get_platform_info()
    assert platform_name == "linux"
    installed = Path(tolva_sdk.__file__).parent
    found = native_loader.find_library_path("TolvaSDK", "TolvaSDK")
    assert found == installed / "libs" / "linux" / arch / "TolvaSDK.so"
    library = exported_load_library("TolvaSDK", None)
    assert isinstance(library, ctypes.CDLL)
    assert library._name == str(found)
    # Each call makes a new library object.
    assert native_loader.get_tolva_library() is not library


def test_help_texts():
    assert native_loader.get_platform_info.__doc__ == "Detect the current platform and architecture."
    assert native_loader.get_library_extension.__doc__ == "Get the library file extension for the given platform."
    assert native_loader.find_library_path.__doc__ == "Find the path to the native library file."
    assert native_loader.load_library.__doc__ == "Load the native library for the current platform."
    assert native_loader.get_tolva_library.__doc__ == "Load the Tolva core library."
