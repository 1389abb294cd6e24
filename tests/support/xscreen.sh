# Shared by the window tests on a virtual X screen (sourced after testlib.sh, with $work set):
# cleaning up what they start, polling, and finding windows.
pids=()
at_exit 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done'
trap 'exit 1' INT TERM
on_die='[ -s "$work/pomaro.log" ] && { echo "--- pomaro said:"; tail -n 40 "$work/pomaro.log"; }'

# Polls a command for up to $1 seconds.
wait_for() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
no_window_named() { ! xdotool search --name "$1"; }
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
exited() { ! kill -0 "$1" 2>/dev/null; }
geometry() { # WID FIELD: a line of xwininfo
    xwininfo -id "$1" | sed -n "s/^ *$2: *//p"
}
# The first window named as asked, within $1 seconds. Not xdotool's --sync: its search dies of
# an X error when a window it walks past is destroyed meanwhile, as a dialog is on Enter.
window_named() {
    local end=$((SECONDS + $1)) id
    while :; do
        id=$(timeout 10 xdotool search --name "$2" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}
