"""Build of the tolva_sdk package.

`pip install .` configures and builds the native library with CMake (tests, benchmarks
and examples off), places it where the package's loader looks for it on the running
platform (TolvaSDK.so in tolva_sdk/libs/linux/<arch>/, TolvaSDK.dylib in
tolva_sdk/libs/darwin/<arch>/, TolvaSDK.dll in tolva_sdk/libs/windows/<arch>/), and compiles every module of the package except the
package initialisers with Cython 3 into extension modules.

TOLVA_PURE_PYTHON=1 installs the modules as plain Python instead; without that switch a
missing Cython stops the build rather than quietly installing plain modules. An editable
install (`pip install -e .`) runs the modules from the source tree as plain Python and
builds the native library into the same place under package/tolva_sdk/libs/.

Release builds (the default) carry no debug information: the modules are compiled with
-g0 and, on Linux, both they and TolvaSDK.so are linked stripped. `build_ext --debug`
keeps the interpreter's -g and builds the library RelWithDebInfo.
"""

import os
import platform
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent
PACKAGE_ROOT = ROOT / "package"
PACKAGE_DIR = PACKAGE_ROOT / "tolva_sdk"
LIBRARY_BASE_NAME = "TolvaSDK"
_LIBRARY_EXTENSIONS = {"windows": ".dll", "darwin": ".dylib"}


def _library_location():
    """The native library's place under the package's libs folder for the running
    platform, as tolva_sdk.libs.native_loader names it: platform folder / architecture
    folder / file name. (The loader itself cannot be imported here: importing the package
    needs its dependencies.)"""
    system = platform.system().lower()
    machine = platform.machine().lower()
    if "android" in system or hasattr(sys, "getandroidapilevel"):
        platform_name = "android"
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
    return Path(platform_name, arch, LIBRARY_BASE_NAME + _LIBRARY_EXTENSIONS.get(platform_name, ".so"))


def _pure_python_requested():
    return os.environ.get("TOLVA_PURE_PYTHON", "").strip().lower() in ("1", "true", "yes", "on")


def _compiled_sources():
    return sorted(p for p in PACKAGE_DIR.rglob("*.py") if p.name != "__init__.py")


def _module_name(path):
    return ".".join(path.relative_to(PACKAGE_ROOT).with_suffix("").parts)


def _extensions():
    if _pure_python_requested():
        print("tolva_sdk: TOLVA_PURE_PYTHON is set, installing the modules as plain Python")
        return []
    try:
        from Cython.Build import cythonize
        from setuptools import Extension
    except ImportError:
        # pip hides the build's output, so a quiet fallback would ship plain modules
        # unnoticed.
        raise RuntimeError(
            "tolva_sdk: Cython 3 is needed to compile the modules; "
            "set TOLVA_PURE_PYTHON=1 to install them as plain Python"
        ) from None
    extensions = [
        Extension(_module_name(p), [str(p.relative_to(ROOT))]) for p in _compiled_sources()
    ]
    # Cython's defaults keep the docstrings and (binding) the signatures that help() shows
    # (package/tests/test_docstrings.py checks them); annotation typing would reject an int
    # argument given as 2.7.
    return cythonize(
        extensions,
        compiler_directives={"language_level": 3, "annotation_typing": False},
        build_dir=os.path.join(BUILD_BASE, "cython"),
        nthreads=os.cpu_count() or 1,
        quiet=True,
    )


BUILD_BASE = "build-python"


class TolvaBuildPy(build_py):
    """Copies only the modules that are not compiled, so an installed module is either
    an extension module or plain Python, never both."""

    def run(self):
        # A previous build of the other kind must not leave its modules behind.
        stale = Path(self.build_lib) / "tolva_sdk"
        if not self.editable_mode and stale.exists():
            shutil.rmtree(stale)
        super().run()

    def find_package_modules(self, package, package_dir):
        modules = super().find_package_modules(package, package_dir)
        return [m for m in modules if f"{m[0]}.{m[1]}" not in COMPILED_MODULES]


class TolvaBuildExt(build_ext):
    """Builds the native library with CMake before the extension modules."""

    def run(self):
        editable = self.inplace or getattr(self, "editable_mode", False)
        location = _library_location()
        library = self._build_native_library(location.name)
        if editable:
            target = PACKAGE_DIR / "libs" / location
        else:
            target = Path(self.build_lib) / "tolva_sdk" / "libs" / location
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(library, target)
        if editable:
            # The source tree runs as plain Python; compiled modules there would shadow
            # the sources being edited.
            self.extensions = []
        if self.parallel is None:
            self.parallel = os.cpu_count() or 1
        super().run()

    def build_extensions(self):
        # The interpreter's own flags carry -g; a release wheel ships no debug information
        # (it tripled the modules' size). `build_ext --debug` keeps it.
        if not self.debug and self.compiler.compiler_type == "unix":
            for ext in self.extensions:
                ext.extra_compile_args = [*ext.extra_compile_args, "-g0"]
                if sys.platform.startswith("linux"):
                    ext.extra_link_args = [*ext.extra_link_args, "-s"]
        super().build_extensions()

    def _cmake(self):
        try:
            import cmake

            return str(Path(cmake.CMAKE_BIN_DIR) / "cmake")
        except ImportError:
            found = shutil.which("cmake")
            if found is None:
                raise RuntimeError("cmake (3.25 or later) is needed to build the native library")
            return found

    @staticmethod
    def _drop_stale_cache(build_dir, cmake, generator):
        # pip builds in a fresh isolated environment each time, so the cmake and ninja
        # that configured the kept build folder may be gone. Configure anew then; the
        # object files stay and are reused where their commands did not change.
        cache = build_dir / "CMakeCache.txt"
        if not cache.exists():
            return
        entries = {}
        for line in cache.read_text(errors="replace").splitlines():
            key, sep, value = line.partition("=")
            if sep and ":" in key:
                entries[key.split(":", 1)[0]] = value
        stale = (
            entries.get("CMAKE_GENERATOR") != generator
            or entries.get("CMAKE_COMMAND") != cmake
            or not Path(entries.get("CMAKE_MAKE_PROGRAM", "")).exists()
        )
        if stale:
            cache.unlink()
            shutil.rmtree(build_dir / "CMakeFiles", ignore_errors=True)

    def _build_native_library(self, file_name):
        build_dir = (ROOT / BUILD_BASE / "native").resolve()
        output_dir = build_dir / "lib"
        cmake = self._cmake()
        configure = [
            cmake,
            "-S", str(ROOT),
            "-B", str(build_dir),
            f"-DCMAKE_BUILD_TYPE={'RelWithDebInfo' if self.debug else 'Release'}",
            "-DTOLVA_BUILD_TESTS=OFF",
            "-DTOLVA_BUILD_BENCH=OFF",
            "-DTOLVA_BUILD_EXAMPLES=OFF",
            f"-DTOLVA_LIBRARY_OUTPUT_DIR={output_dir}",
        ]
        if not self.debug and sys.platform.startswith("linux"):
            # Symbols for debugging go; the exported C interface stays (dynamic symbols).
            configure.append("-DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-s")
        ninja = shutil.which("ninja")
        generator = "Ninja" if ninja else "Unix Makefiles"
        configure += ["-G", generator]
        if ninja:
            configure.append(f"-DCMAKE_MAKE_PROGRAM={ninja}")
        self._drop_stale_cache(build_dir, cmake, generator)
        subprocess.run(configure, check=True)
        subprocess.run(
            [cmake, "--build", str(build_dir), "--target", "TolvaSDK", "-j", str(os.cpu_count() or 1)],
            check=True,
        )
        library = output_dir / file_name
        if not library.exists():
            raise RuntimeError(f"the native build did not produce {library}")
        return library


class BinaryDistribution(Distribution):
    """The wheel always holds the native library, so it is platform-specific even
    when the modules are plain Python."""

    def has_ext_modules(self):
        return True


# Imported (by the package's tests, to read where the library goes), it builds nothing.
if __name__ == "__main__":
    EXTENSIONS = _extensions()
    COMPILED_MODULES = {ext.name for ext in EXTENSIONS}
    setup(
        ext_modules=EXTENSIONS,
        cmdclass={"build_py": TolvaBuildPy, "build_ext": TolvaBuildExt},
        distclass=BinaryDistribution,
        options={"build": {"build_base": BUILD_BASE}},
    )
