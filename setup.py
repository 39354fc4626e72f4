"""The Python package built through the project's CMake.

CMake builds the two shared libraries and the extension only (no command,
tests or benchmarks) and installs them into a staging folder laid out as the
package: the libraries sit beside the extension, which finds them through
its run path ($ORIGIN), and OpenCV is the system's. The version is the one
of project(... VERSION ...) in CMakeLists.txt, which the build also writes
into ocelo/_version.py.

CMAKE_ARGS adds arguments to CMake's configuration (split as a shell
would); CMAKE_BUILD_PARALLEL_LEVEL sets the number of compile jobs;
OCELO_BUILD_BASE names the folder of the build's own files (build/ in the
sources by default), so that several builds of one tree keep apart.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD_BASE = os.path.abspath(os.environ.get("OCELO_BUILD_BASE", ROOT / "build"))
# Where the staging install puts the package, relative to its prefix.
STAGED_PACKAGE = Path("package") / "ocelo"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*ocelo\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt holds no project(ocelo VERSION ...)")
    return found.group(1)


def pybind11_cmake_arguments():
    """pybind11's CMake package from the pybind11 of this interpreter, when
    it carries one (an isolated build); otherwise CMake finds the system's."""
    try:
        import pybind11
    except ImportError:
        return []
    try:
        directory = pybind11.get_cmake_dir()
    except (AttributeError, ImportError, RuntimeError):
        return []
    return [f"-Dpybind11_DIR={directory}"] if Path(directory).is_dir() else []


def is_runtime_name(name):
    """The name a library is loaded by (its SONAME, libx.so.N): the only one
    the package carries, since a wheel cannot hold the other names as links."""
    return re.fullmatch(r"lib\w+\.so\.[0-9]+", name) is not None


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        work = Path(self.build_temp).resolve()
        build = work / "cmake"
        stage = work / "stage"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DOCELO_BUILD_TESTS=OFF", "-DOCELO_BUILD_BENCH=OFF", "-DOCELO_BUILD_APPS=OFF",
            "-DOCELO_BUILD_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DOCELO_PYTHON_INSTALL_DIR={STAGED_PACKAGE.parent}",
            f"-DCMAKE_INSTALL_LIBDIR={STAGED_PACKAGE}",
            *pybind11_cmake_arguments(),
            *shlex.split(os.environ.get("CMAKE_ARGS", "")),
        ]
        compile_ = ["cmake", "--build", str(build)]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            compile_ += ["-j", str(os.cpu_count() or 1)]
        subprocess.run(configure, check=True)
        subprocess.run(compile_, check=True)
        shutil.rmtree(stage, ignore_errors=True)
        for component in ("runtime", "python"):
            subprocess.run(
                ["cmake", "--install", str(build), "--prefix", str(stage), "--component", component], check=True
            )

        target = Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for source in sorted((stage / STAGED_PACKAGE).iterdir()):
            if source.name.startswith("lib") and ".so" in source.name and not is_runtime_name(source.name):
                continue
            shutil.copyfile(source, target / source.name)  # follows the SONAME's link
            shutil.copymode(source, target / source.name)


os.makedirs(BUILD_BASE, exist_ok=True)
setup(
    version=project_version(),
    packages=["ocelo"],
    package_dir={"": "python"},
    package_data={"ocelo": ["_ocelo.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("ocelo._ocelo")],
    cmdclass={"build_ext": CMakeBuild},
    # The metadata written on the way stays in the build folder too, out of the sources.
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
