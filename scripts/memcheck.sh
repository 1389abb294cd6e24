#!/usr/bin/env bash
# Runs the unit tests (CTest label "unit", less those labelled "peer") under Valgrind's memcheck:
# any invalid read or write, use of an uninitialised value or leak fails the run. Valgrind starts
# once per shard of a GoogleTest binary, not once per test: its start-up and the reading of the
# binary's debug information cost more than most tests. The leaks of every test in a shard are
# reported when the shard ends. Valgrind's options are MEMORYCHECK_COMMAND_OPTIONS in the top
# CMakeLists.txt.
#   memcheck.sh BUILD_DIR [CTEST_SELECTION_ARGS...]   (e.g. -R Pcx)
set -euo pipefail
# shellcheck source=jobpool.sh source-path=SCRIPTDIR
. "$(dirname "$0")/jobpool.sh"
build=$(cd "${1:-build}" && pwd)
shift || true
jobs=${POMARO_MEMCHECK_JOBS:-2}
# Two shards per job: one slow shard does not leave a core idle for long.
shards=$((jobs * 2))

cache=$build/CMakeCache.txt
valgrind=$(sed -n 's/^MEMORYCHECK_COMMAND:FILEPATH=//p' "$cache")
[ -x "$valgrind" ] || valgrind=$(command -v valgrind || true)
[ -n "$valgrind" ] || { echo "memcheck.sh: valgrind is not installed" >&2; exit 1; }
read -r -a options <<<"$(sed -n 's/^MEMORYCHECK_COMMAND_OPTIONS:STRING=//p' "$cache")"
# The project's suppressions (third-party libraries' own reports), and any the build names.
project_supp="$(cd "$(dirname "$0")/.." && pwd)/tests/valgrind.supp"
options+=("--suppressions=$project_supp")
supp=$(sed -n 's/^MEMORYCHECK_SUPPRESSIONS_FILE:FILEPATH=//p' "$cache")
[ -z "$supp" ] || [ "$supp" -ef "$project_supp" ] || options+=("--suppressions=$supp")

# The tests CTest would run, with their programs: "N: Test command: PROGRAM "--gtest_filter=NAME" ...".
listing=$(ctest --test-dir "$build" -N -V -L '^unit$' -LE '^peer$' "$@")
declare -A names=()
count=0
while IFS= read -r line; do
  if [[ $line =~ ^[0-9]+:\ Test\ command:\ (.*)\ \"--gtest_filter=([^\"]*)\" ]]; then
    program=${BASH_REMATCH[1]}
    names[$program]+="${BASH_REMATCH[2]}"$'\n'
    count=$((count + 1))
  elif [[ $line =~ ^[0-9]+:\ Test\ command: ]]; then
    echo "memcheck.sh: a \"unit\" test that is not a GoogleTest case: $line" >&2
    exit 1
  fi
done <<<"$listing"
[ "$count" -gt 0 ] || { echo "memcheck.sh: no test selected" >&2; exit 1; }

# libjpeg-turbo's SIMD code hands out bytes Valgrind cannot follow through its vector
# instructions and reports as uninitialised; under memcheck its plain C path, which Valgrind
# follows, decodes instead.
export JSIMD_FORCENONE=1

logs=$build/Testing/Temporary/memcheck
rm -rf "$logs"
mkdir -p "$logs"
# One filter per shard, the tests dealt out in turn; a shard with more than 100 kB of names is
# split again, as the kernel refuses longer arguments.
plan=()
for program in "${!names[@]}"; do
  mapfile -t list < <(printf %s "${names[$program]}")
  parts=$(((${#names[$program]} / 100000 + 1) * shards))
  [ "$parts" -le "${#list[@]}" ] || parts=${#list[@]}
  for ((s = 0; s < parts; s++)); do
    filter=""
    for ((i = s; i < ${#list[@]}; i += parts)); do filter+="${list[i]}:"; done
    n=${#plan[@]}
    printf '%s\n%s\n' "$program" "${filter%:}" >"$logs/shard$n.plan"
    plan+=("$n")
  done
done

# shellcheck disable=SC2317 # run by jobpool_run
run_shard() {
  local n=$1 program filter dir
  { read -r program; read -r filter; } <"$logs/shard$n.plan"
  dir=$(dirname "$program")
  # A shard that never ends (an endless loop under Valgrind) fails rather than hangs the run.
  (cd "$dir" && timeout 1800 "$valgrind" "${options[@]}" --log-file="$logs/shard$n.valgrind" \
     "$program" --gtest_filter="$filter" --gtest_brief=1) >"$logs/shard$n.log" 2>&1
}

echo "memcheck: $count tests in ${#plan[@]} shards, $jobs at a time, under $valgrind"
status=0
# shellcheck disable=SC2317 # called by jobpool_run
finish() {
  local n=$1
  if [ "$2" -eq 0 ]; then
    echo "memcheck shard $n: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$logs/shard$n.log" | head -1), no error"
  else
    echo "memcheck shard $n: FAILED (exit $2; 99 is a Valgrind error, 124 a time-out)"
    cat "$logs/shard$n.log" "$logs/shard$n.valgrind"
    status=1
  fi
}
jobpool_run "$jobs" run_shard finish "${plan[@]}"
exit $status
