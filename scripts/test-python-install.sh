#!/usr/bin/env bash
# The Python module as a user installs it: `pip install` of the source tree into a fresh virtual
# environment of the system's Python, and `python3 -m build` (a wheel from the sdist) installed
# into another, both offline; the module's tests then run against each install.
#   scripts/test-python-install.sh [PYTHON] [POMARO_CLI]
# Exit 77 (skipped) when the interpreter lacks venv, build, setuptools, numpy or pytest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=${1:-/usr/bin/python3}
cli=${2:-}
if ! "$python" -c 'import venv, build, setuptools, wheel, numpy, pytest' 2>/dev/null; then
    echo "skipped: $python lacks venv, build, setuptools, wheel, numpy or pytest"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/pomaro-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

run_tests() { # venv
    local env=$1
    # Outside the source tree, so that only the installed package can be imported.
    (cd "$work" && env -u PYTHONPATH POMARO_SOURCE="$root" ${cli:+POMARO_CLI="$cli"} \
        "$env/bin/python" - <<'PY'
import os, sys
import pomaro, pomaro.pillow
assert pomaro.__file__.startswith(sys.prefix + os.sep), f"{pomaro.__file__} is not installed in {sys.prefix}"
print(f"pomaro from {os.path.dirname(pomaro.__file__)}")
PY
    env -u PYTHONPATH POMARO_SOURCE="$root" ${cli:+POMARO_CLI="$cli"} \
        "$env/bin/python" "$root/python/tests/run.py")
}

echo "== pip install --no-build-isolation $root"
"$python" -m venv --system-site-packages "$work/pip-env"
"$work/pip-env/bin/pip" install -q --no-index --no-build-isolation "$root"
run_tests "$work/pip-env"

echo "== python3 -m build --no-isolation (sdist, then a wheel from it)"
# From a copy, so that the build leaves nothing in the source tree.
mkdir "$work/source"
git -C "$root" ls-files -z --cached --others --exclude-standard | \
    (cd "$root" && xargs -0 cp --parents -t "$work/source" 2>/dev/null || true)
"$python" -m build --no-isolation --outdir "$work/dist" "$work/source" >/dev/null
"$python" -m venv --system-site-packages "$work/wheel-env"
"$work/wheel-env/bin/pip" install -q --no-index "$work"/dist/pomaro-*.whl
run_tests "$work/wheel-env"
