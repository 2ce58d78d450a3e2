"""The installed package: compiled modules, plain package initialisers, the native library
inside the package, and imports that work in any order."""

import importlib
import importlib.machinery
import importlib.util
import os
import pkgutil
import platform
import struct
import subprocess
import sys
from pathlib import Path

import pytest

import tolva_sdk
from tolva_sdk.libs import native_loader

SOURCE_PACKAGE = Path(__file__).resolve().parent.parent / "tolva_sdk"
INSTALLED = Path(tolva_sdk.__file__).resolve().parent
PURE_PYTHON = os.environ.get("TOLVA_PURE_PYTHON", "").strip().lower() in ("1", "true", "yes", "on")

# The modules every build must hold; a build that lost one must not pass.
EXPECTED_MODULES = {
    "tolva_sdk._args",
    "tolva_sdk.libs.native_loader",
    "tolva_sdk.models.callbacks",
    "tolva_sdk.models.compute_bridge",
    "tolva_sdk.models.device_status",
    "tolva_sdk.models.enums",
    "tolva_sdk.models.tolva",
    "tolva_sdk.models.tolva_device",
    "tolva_sdk.service.radio_service",
}


def installed_modules():
    modules = {}
    for info in pkgutil.walk_packages(tolva_sdk.__path__, "tolva_sdk."):
        modules[info.name] = (importlib.import_module(info.name), info.ispkg)
    return modules


def test_tests_use_the_installed_package_not_the_source_tree():
    assert not INSTALLED.is_relative_to(SOURCE_PACKAGE.parent)
    assert INSTALLED != SOURCE_PACKAGE


def test_every_module_is_an_extension_module_and_initialisers_stay_plain():
    modules = installed_modules()
    assert EXPECTED_MODULES <= set(modules)
    for name, (module, is_package) in modules.items():
        path = module.__file__
        if is_package:
            assert path.endswith("__init__.py"), f"{name} should be a plain package initialiser: {path}"
        elif PURE_PYTHON:
            assert path.endswith(".py"), f"{name} is not plain Python: {path}"
        else:
            assert path.endswith(tuple(importlib.machinery.EXTENSION_SUFFIXES)), (
                f"{name} was installed as plain Python, not compiled: {path}"
            )


@pytest.mark.skipif(PURE_PYTHON, reason="plain Python build")
def test_no_module_source_is_shipped_beside_its_compiled_form():
    sources = sorted(str(p.relative_to(INSTALLED)) for p in INSTALLED.rglob("*.py"))
    assert all(Path(s).name == "__init__.py" for s in sources), sources


def test_native_library_lies_in_the_installed_package_where_the_loader_looks():
    platform_name, arch = native_loader.get_platform_info()
    library = INSTALLED / "libs" / platform_name / arch / "TolvaSDK.so"
    assert library.is_file()
    assert native_loader.find_library_path("TolvaSDK", "TolvaSDK") == library


@pytest.fixture(scope="module")
def setup_script():
    """The repository's setup.py as a module; importing it builds nothing."""
    script = Path(__file__).resolve().parents[2] / "setup.py"
    if not script.is_file():
        pytest.skip("no setup.py beside the package's tests")
    spec = importlib.util.spec_from_file_location("tolva_setup_script", script)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.mark.parametrize("system, machine, place", [
    ("Darwin", "arm64", "darwin/arm64/TolvaSDK.dylib"),
    ("Darwin", "x86_64", "darwin/x86_64/TolvaSDK.dylib"),
    ("Windows", "AMD64", "windows/x64/TolvaSDK.dll"),
    ("Windows", "ARM64", "windows/aarch64/TolvaSDK.dll"),
    ("Linux", "x86_64", "linux/x86_64/TolvaSDK.so"),
    ("Linux", "aarch64", "linux/aarch64/TolvaSDK.so"),
    ("Android", "armv8l", "android/arm/TolvaSDK.so"),
])
def test_source_build_puts_the_library_where_the_loader_looks(
        tmp_path, monkeypatch, setup_script, system, machine, place):
    monkeypatch.setattr(platform, "system", lambda: system)
    monkeypatch.setattr(platform, "machine", lambda: machine)
    monkeypatch.delattr(sys, "getandroidapilevel", raising=False)
    location = setup_script._library_location()
    assert location.as_posix() == place
    # The loader, faked onto the same machine, finds the file there first.
    libs = tmp_path / "tolva_sdk" / "libs"
    (libs / location).parent.mkdir(parents=True)
    (libs / location).touch()
    monkeypatch.setattr(native_loader, "__file__", str(libs / "native_loader.py"))
    assert native_loader.find_library_path("TolvaSDK") == libs / location


@pytest.mark.parametrize("module", sorted(EXPECTED_MODULES | {"tolva_sdk.libs", "tolva_sdk.service"}))
def test_any_module_can_be_imported_first(tmp_path, module):
    code = (
        f"import {module}, sys; import tolva_sdk.models.tolva as t; "
        "import tolva_sdk.models.compute_bridge as c; import tolva_sdk.models.tolva_device as d; "
        "assert t.Tolva and c.ComputeBridge and d.TolvaDevice; print('ok')"
    )
    result = subprocess.run(
        [sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=60
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


def test_annotations_do_not_type_check_arguments(capsys):
    # Cython's annotation typing would reject 2.7 for an argument declared int.
    from tolva_sdk.models.tolva import Tolva

    tolva = Tolva()
    assert tolva.get_firmware_command(2.7) == tolva.get_firmware_command(2)


def elf_section_names(path):
    """Section names of a 64-bit little-endian ELF file (the Linux x86-64 and aarch64 builds)."""
    data = Path(path).read_bytes()
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, f"{path} is not ELF64 LE"
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQ", data, shoff + i * shentsize) for i in range(shnum)]
    strings_offset = headers[shstrndx][4]
    return {data[strings_offset + h[0]:data.index(b"\0", strings_offset + h[0])].decode() for h in headers}


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="ELF check on Linux only")
def test_installed_binaries_carry_no_debug_information():
    binaries = sorted(INSTALLED.rglob("*.so"))
    assert any(b.name == "TolvaSDK.so" for b in binaries)
    for binary in binaries:
        names = elf_section_names(binary)
        assert ".text" in names, f"section names of {binary} were not read: {names}"
        debug = sorted(n for n in names if n.startswith(".debug") or n == ".symtab")
        assert debug == [], f"{binary.relative_to(INSTALLED)} carries {debug}"

# Type information


def test_package_is_marked_typed_and_every_compiled_module_has_a_stub():
    assert (INSTALLED / "py.typed").is_file()
    missing = [name for name in sorted(EXPECTED_MODULES)
               if not INSTALLED.joinpath(*name.split(".")[1:]).with_suffix(".pyi").is_file()]
    assert missing == [], f"modules without a stub: {missing}"


def test_stubs_keep_step_with_the_modules(tmp_path):
    # mypy's stubtest compares each stub with the imported module: a public name missing
    # from a stub, or a signature that differs, fails here.
    pytest.importorskip("mypy")
    allowlist = Path(__file__).resolve().parent / "stubtest-allowlist.txt"
    result = subprocess.run(
        # The allowlist names what only compiled modules have, unused in a plain build.
        [sys.executable, "-m", "mypy.stubtest", "tolva_sdk", "--allowlist", str(allowlist),
         "--ignore-unused-allowlist"],
        cwd=tmp_path, capture_output=True, text=True, timeout=300,
    )
    assert result.returncode == 0, result.stdout + result.stderr
