#!/usr/bin/env bash
# The Windows leg of `make test`: cross-builds everything with MinGW-w64 and runs the whole
# test suite as Windows programs under Wine, in Xvfb with a window manager when they are
# there (the window tests skip without a display). One persistent wineserver serves the run,
# which saves Wine's start-up linger per test; it, Xvfb and openbox end with the script.
#   test-windows.sh NATIVE_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-build}" && pwd)
build=${2:-build-win}
start=$SECONDS

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DPOMARO_HOST_CLI="$native/cli/pomaro-cli" >/dev/null
cmake --build "$build" -j2
build=$(cd "$build" && pwd)
built=$SECONDS

export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

pids=()
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

"$wineserver" -k 2>/dev/null || true
bash "$root/scripts/wine-prefix.sh"

if command -v Xvfb >/dev/null; then
  display_file=$(mktemp)
  exec 5>"$display_file"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.2; done
  if [ -s "$display_file" ]; then
    export DISPLAY=":$(head -1 "$display_file")"
    if command -v openbox >/dev/null; then
      openbox >/dev/null 2>&1 &
      pids+=($!)
    fi
  else
    echo "Xvfb did not start: the window tests will skip"
    unset DISPLAY
  fi
  rm -f "$display_file"
else
  echo "no Xvfb: the window tests will skip"
  unset DISPLAY
fi

# The server that made the prefix may still linger; the persistent one replaces it.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
"$wineserver" -p || { echo "cannot start a persistent wineserver"; exit 1; }
export POMARO_PERSISTENT_WINESERVER=1
# Wine's services start with the first program; start them here, away from ctest's pipes.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

status=0
ctest --test-dir "$build" --output-on-failure -j2 || status=$?
echo "Windows leg: build $((built - start)) s, tests under Wine $((SECONDS - built)) s"
exit $status
