"""Builds pomaro._pomaro with the project's CMake, so that the extension is compiled from the
same targets, sources and flags as `make build`, linking the static libraries it builds (core/,
image/, platform/), and puts it into the wheel beside the package's Python files."""
import glob
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.check_call([
            "cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}", "-DPOMARO_PYTHON=ON",
            "-DPOMARO_BUILD_TESTS=OFF", "-DPOMARO_BUILD_QT=OFF"])
        subprocess.check_call(["cmake", "--build", build, "--target", "pomaro_python", "-j", jobs])
        built = glob.glob(os.path.join(build, "python", "pomaro", "_pomaro*.so"))
        if len(built) != 1:
            raise RuntimeError(f"CMake built {built!r}, not one _pomaro extension")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[CMakeExtension("pomaro._pomaro")], cmdclass={"build_ext": CMakeBuild})
