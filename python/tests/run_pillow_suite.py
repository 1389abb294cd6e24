"""Runs Pillow's own tests of its PCX, TGA and FLI readers with `pomaro.pillow` imported first,
unchanged, from a temporary copy of the folder that holds them (they open Tests/images/...).
Exit 77 (skipped) when that folder, Pillow, pytest or numpy is missing.
    run_pillow_suite.py [FOLDER]   (default: ../shared/peers/pillow-9.4-tests beside the source)"""
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ.get("POMARO_SOURCE") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDER = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "..", "shared", "peers", "pillow-9.4-tests")
TESTS = ["Tests/test_file_pcx.py", "Tests/test_file_tga.py", "Tests/test_file_fli.py"]

try:
    import numpy  # noqa: F401
    import PIL  # noqa: F401
    import pytest  # noqa: F401
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)
if not all(os.path.isfile(os.path.join(FOLDER, t)) for t in TESTS):
    print(f"skipped: Pillow's tests are not in {os.path.abspath(FOLDER)}")
    sys.exit(77)

with tempfile.TemporaryDirectory(prefix="pomaro-pillow-suite-") as copy:
    shutil.copytree(os.path.join(FOLDER, "Tests"), os.path.join(copy, "Tests"))
    # Beside Tests/, so that it is imported before Pillow's tests and their conftest.
    with open(os.path.join(copy, "conftest.py"), "w") as f:
        f.write("import pomaro.pillow  # noqa: F401  the plugin under test\n")
    status = subprocess.call([sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", *TESTS], cwd=copy)
    sys.exit(status)
