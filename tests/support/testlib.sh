# Shared by the pomaro-cli test scripts: a scratch folder, failure counting and expect.
# Source it after setting nothing; it sets work and failures and cleans up on exit.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS STDOUT STDERR -- command...: runs it and compares status and both streams;
# "*" accepts any output.
expect() {
  local status=$1 out=$2 err=$3
  shift 4
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "$* exited $got, not $status ($(head -c 300 "$work/err"))"
  [ "$out" = "*" ] || [ "$(cat "$work/out")" = "$out" ] || fail "$* printed '$(cat "$work/out")', not '$out'"
  [ "$err" = "*" ] || [ "$(cat "$work/err")" = "$err" ] || fail "$* reported '$(cat "$work/err")', not '$err'"
}

# Ends the script: non-zero when anything failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "$1: all passed"
}
