#!/usr/bin/env bash
# Runs a cross-built .exe under Wine: the emulator that CTest and test discovery call.
#   wine-run.sh PROGRAM.exe [ARGS...]
# The Wine prefix lives in the build tree (the folder above the program that holds
# CMakeCache.txt), never in ~/.wine; it is made on first use, under a lock, because two tests
# may start at once.
set -uo pipefail

exe=$1
shift

if [ -z "${WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$exe")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || { echo "wine-run.sh: no build tree above $exe" >&2; exit 125; }
  export WINEPREFIX="$dir/wine-prefix"
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine-run.sh: wine64 is not installed" >&2; exit 125; }

bash "$(dirname "$0")/wine-prefix.sh" || exit 125

# Wine starts its services (services.exe, winedevice.exe, ...) from the first program a
# wineserver runs, and they inherit that program's standard output and error: a reader of a
# pipe would wait for them forever. So the program writes to files, shown once it has ended.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$wine" "$exe" "$@" </dev/null >"$out" 2>"$err"
status=$?
# Wine's console ends lines with CRLF; the test list is parsed line by line, so strip it there.
if [[ " $* " == *" --gtest_list_tests "* ]]; then tr -d '\r' <"$out"; else cat "$out"; fi
cat "$err" >&2
exit $status
