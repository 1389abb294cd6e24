"""The README's example runs as printed, on an ANM written here."""
import os
import re
import subprocess
import sys

import pomaro
from conftest import SOURCE, anm


def test_readme_example(tmp_path):
    readme = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    section = readme.split("## From Python", 1)[1]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert len(example.strip().splitlines()) == 5
    data = anm()
    (tmp_path / "intro.anm").write_bytes(data)
    # The first record fills the picture with index 7; the file stores blue, green, red, 0.
    blue, green, red = data[256 + 4 * 7:256 + 4 * 7 + 3]
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(pomaro.__file__))))
    result = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["(6,", "8)", "uint8", f"[{red}", str(green), f"{blue}]"]
    assert (tmp_path / "intro.gif").read_bytes()[:6] == b"GIF89a"
