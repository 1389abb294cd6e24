# Sourced by every test script: a scratch folder $work (removed on exit, after the commands
# given to at_exit), fail (counted, the script goes on), die (the script ends, after the command
# in $on_die: a log, a screenshot), skip (CTest's SKIP_RETURN_CODE 77: nothing was checked),
# expect and finish.
# No dot in the folder's name: some tests hand the loader whole paths.
work=$(mktemp -d "${TMPDIR:-/tmp}/pomaro-test-XXXXXX")
failures=0
exit_commands=()

# Runs COMMAND... when the script ends, before the scratch folder goes; the last added first.
at_exit() { exit_commands+=("$*"); }
run_exit_commands() {
  local i
  for ((i = ${#exit_commands[@]} - 1; i >= 0; i--)); do eval "${exit_commands[i]}" || true; done
  rm -rf "$work"
}
trap run_exit_commands EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
on_die=""
die() {
  echo "FAIL: $*"
  [ -z "$on_die" ] || eval "$on_die" || true
  exit 1
}
skip() { echo "SKIPPED: $*"; exit 77; }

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

# Ends the script: status 1 when anything failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failed"
    exit 1
  fi
  echo "$1: all passed"
  exit 0
}
