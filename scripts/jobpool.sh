# shellcheck shell=bash
# A pool of background jobs, a few at a time, each one's exit status handed on as it ends;
# sourced by memcheck.sh and fuzz.sh.
#   jobpool_run LIMIT START END ITEM...
# Runs "START ITEM" in the background for each item, at most LIMIT at once, and calls
# "END ITEM STATUS" in the calling shell (so it may set the caller's variables) for each job in
# the order the jobs end. Returns once every job has ended and been handed on.
jobpool_run() {
  local limit=$1 on_start=$2 on_end=$3 item
  shift 3
  local -A jobpool_running=()
  for item in "$@"; do
    while [ "${#jobpool_running[@]}" -ge "$limit" ]; do jobpool_reap "$on_end"; done
    "$on_start" "$item" &
    jobpool_running[$!]=$item
  done
  while [ "${#jobpool_running[@]}" -gt 0 ]; do jobpool_reap "$on_end"; done
}

# Waits for the next job of jobpool_run's pool (bash's dynamic scope) to end and hands it on.
jobpool_reap() {
  local pid rc=0 item
  wait -n -p pid || rc=$?
  item=${jobpool_running[$pid]}
  unset "jobpool_running[$pid]"
  "$1" "$item" "$rc"
}
