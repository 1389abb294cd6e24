#!/usr/bin/env bash
# The Windows leg of `make test`: cross-builds everything with MinGW-w64 and runs the whole
# test suite as Windows programs under Wine, on a virtual screen (xvfb-run) with a window
# manager when they are there (the window tests skip without a display). One persistent
# wineserver serves the run, which saves Wine's start-up linger per test; it and openbox end
# with the run, and xvfb-run ends the screen.
#   test-windows.sh NATIVE_BUILD_DIR WINDOWS_BUILD_DIR [CTEST_ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The tests themselves, run by the build below, on the screen xvfb-run made when there is one.
if [ "${1:-}" = --run-tests ]; then
  build=$2
  shift 2
  export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wm=""
  cleanup() {
    "$wineserver" -k 2>/dev/null || true
    [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
    wait 2>/dev/null || true
  }
  trap cleanup EXIT
  if [ -n "${DISPLAY:-}" ] && command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
  fi
  # The server that made the prefix may still linger; the persistent one replaces it.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  "$wineserver" -p || { echo "cannot start a persistent wineserver"; exit 1; }
  export POMARO_PERSISTENT_WINESERVER=1
  # Wine's services start with the first program; start them here, away from ctest's pipes.
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
  status=0
  ctest --test-dir "$build" --output-on-failure -j2 "$@" || status=$?
  # The unit tests run in shards, whose CTest result does not show the tests that skipped.
  log="$build/Testing/Temporary/LastTest.log"
  skipped=$([ ! -f "$log" ] || tr -d '\r' <"$log" |
    sed -n 's/^\[  SKIPPED \] \([A-Za-z_/][^ ]*\.[^ ]*\).*/\1/p' | sort -u)
  [ -z "$skipped" ] || printf 'Skipped under Wine (%d):\n%s\n' "$(wc -l <<<"$skipped")" "$skipped"
  exit $status
fi

native=$(cd "${1:-build}" && pwd)
build=${2:-build-win}
shift 2 || shift $#
start=$SECONDS

# The static photo decoders and face finder, from Debian's source packages (cached).
prefix=$(bash "$root/scripts/mingw-libs.sh")
libs=$SECONDS
cmake -S "$root" --preset mingw -B "$build" -DPOMARO_HOST_CLI="$native/cli/pomaro-cli" \
  -DPOMARO_MINGW_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j2
build=$(cd "$build" && pwd)
built=$SECONDS

export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -k 2>/dev/null || true
bash "$root/scripts/wine-prefix.sh"

status=0
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --run-tests "$build" "$@" || status=$?
else
  echo "no xvfb-run: the window tests will skip"
  env -u DISPLAY bash "$0" --run-tests "$build" "$@" || status=$?
fi
echo "Windows leg: libraries $((libs - start)) s, build $((built - libs)) s, tests under Wine $((SECONDS - built)) s"
exit $status
