"""Builds libflic for the package: see pyproject.toml for the choices."""

import os
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
LIBRARY = "libflic.so.1"


def project_version():
    """The project's version, as its CMakeLists.txt declares it."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*flicfilter\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError(f"no project version in {SOURCE / 'CMakeLists.txt'}")
    return found.group(1)


def built_library():
    """The path of libflic.so.1 to put into the package, or None for the system's own."""
    if os.environ.get("FLIC_SYSTEM_LIBRARY"):
        return None
    given = os.environ.get("FLIC_LIBRARY_DIR")
    if given:
        library = Path(given) / LIBRARY
        if not library.exists():
            raise RuntimeError(f"FLIC_LIBRARY_DIR names no {LIBRARY}: {library}")
        return library
    build = SOURCE / "build" / "python-libflic"
    subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    "-DFLIC_WITH_TOOLS=OFF", f"-DFLIC_GOOGLETEST_DIR={build}/no-tests"],
                   check=True, stdout=subprocess.DEVNULL)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    subprocess.run(["cmake", "--build", str(build), "--target", "libflic_shared", "-j", jobs],
                   check=True, stdout=subprocess.DEVNULL)
    return build / LIBRARY


class BuildWithLibrary(build_py):
    """The package's modules, and libflic beside them."""

    def run(self):
        super().run()
        library = built_library()
        if library is not None:
            target = Path(self.build_lib) / "flic" / LIBRARY
            shutil.copyfile(library, target)
            os.chmod(target, 0o755)


class LibraryDistribution(Distribution):
    """A wheel for this platform: it holds a compiled library."""

    def has_ext_modules(self):
        return not os.environ.get("FLIC_SYSTEM_LIBRARY")


setup(version=project_version(), cmdclass={"build_py": BuildWithLibrary},
      distclass=LibraryDistribution)
