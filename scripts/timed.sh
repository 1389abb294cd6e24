#!/usr/bin/env bash
# Runs one leg of `make test` and says how long it took; with LEG_TIMES set, the line is also
# added to that file, which `make test` prints at the end.
#   timed.sh LEG COMMAND [ARGS...]
leg=$1
shift
start=$SECONDS
status=0
"$@" || status=$?
line="$leg: $((SECONDS - start)) s"
[ "$status" -eq 0 ] || line+=" (FAILED, exit $status)"
echo "== $line"
if [ -n "${LEG_TIMES:-}" ]; then
  mkdir -p "$(dirname "$LEG_TIMES")"
  echo "$line" >>"$LEG_TIMES"
fi
exit "$status"
