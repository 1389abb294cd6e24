#!/usr/bin/env bash
# Builds and runs the benchmark suite and writes bench/RESULTS.md.
#   run.sh BUILD_DIR [extra benchmark flags]
set -euo pipefail
build=$(realpath -m "${1:-build-bench}")
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" --preset bench -B "$build" >/dev/null
cmake --build "$build"
"$build/bench/pomaro_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/bench.json" --benchmark_out_format=json "$@" >/dev/null
python3 "$root/bench/report.py" "$build/bench.json" >"$root/bench/RESULTS.md"
{ echo; bash "$root/bench/portrait.sh" "$build"; } >>"$root/bench/RESULTS.md"
{ echo; bash "$root/bench/photos.sh" "$build"; } >>"$root/bench/RESULTS.md"
{ echo; "$build/bench/pomaro_chooser_latency" "$build/chooser-bench"; } >>"$root/bench/RESULTS.md"
{ echo; "$build/bench/pomaro_faces_speed" "$build/faces-bench" "$build/cli/pomaro-cli"; } >>"$root/bench/RESULTS.md"
# The Python module beside Pillow and the C++ call, where the module is built.
if [ -d "$build/python/pomaro" ]; then
  cmake --build "$build" --target pomaro_python pomaro_python_load
  { echo; PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python_bench.py" "$build"; } >>"$root/bench/RESULTS.md"
fi
echo "Results: $root/bench/RESULTS.md"
