#!/usr/bin/env bash
# pomaro itself on a virtual X screen with a window manager, at depths 24 and 16: the window
# as placed and framed, a click on "Make Your Own Face", its box and the pack, a screenshot;
# and what pomaro-cli context learns from the same screen.
#   window_xvfb.sh POMARO POMARO_CLI SOURCE_DIR ARTEFACT_DIR
# Exits 77 (skipped) when the X tools are not installed. Each depth runs on its own screen
# from xvfb-run, which starts this script again with POMARO_SCREEN set to the depth's figures.
set -uo pipefail
pomaro=$1 cli=$2 source=$3 artefacts=$4
. "$(dirname "$0")/../../support/testlib.sh"

for tool in xvfb-run openbox xdotool xwininfo xprop import; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

if [ -z "${POMARO_SCREEN:-}" ]; then
    # depth, bits per pixel the context reports, ColorCream, ColorWhite, ColorSlate
    for screen in "24 32 0xF4F2DC 0xFFFFFF 0x343E54" "16 16 0xF79B 0xFFFF 0x31EA"; do
        POMARO_SCREEN=$screen xvfb-run -a -s "-screen 0 1024x768x${screen%% *} -nolisten tcp" \
            bash "$0" "$@" || exit 1
    done
    exit 0
fi

. "$(dirname "$0")/../../support/xscreen.sh"

mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
unset QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR

run_depth() {
    local depth=$1 bpp=$2 cream=$3 white=$4 slate=$5
    echo "== depth $depth"
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    local wm=$!
    wait_for 15 wm_running || die "openbox did not start"

    # The library context of a program started on this screen.
    local context
    context=$("$cli" context) || die "pomaro-cli context failed"
    for expected in screenWidth=1024 screenHeight=768 "screenBpp=$bpp" "ColorCream=$cream" \
        "ColorWhite=$white" "ColorSlate=$slate" ColorBlack=0x0; do
        grep -qx "$expected" <<<"$context" || die "context at depth $depth lacks $expected"
    done
    echo "context: $(grep -E '^(screenBpp|ColorCream)=' <<<"$context" | tr '\n' ' ')"

    local scratch=$work/scratch-$depth
    mkdir -p "$scratch"
    cp "$source/examples/pic_h01.pcx" "$source/examples/pic_h02.pcx" "$scratch/"
    (cd "$scratch" && exec "$pomaro") >"$work/pomaro.log" 2>&1 &
    pids+=($!)
    local app=$!

    local wid
    wid=$(timeout 20 xdotool search --sync --name '^Pomaro 1\.0$' | head -n1)
    [ -n "$wid" ] || die "no window captioned \"Pomaro 1.0\""
    wait_for 10 viewable "$wid" || die "window $wid is not shown"
    local width height x y
    width=$(geometry "$wid" Width) height=$(geometry "$wid" Height)
    x=$(geometry "$wid" "Absolute upper-left X") y=$(geometry "$wid" "Absolute upper-left Y")
    [ "$width" = 177 ] && [ "$height" = 90 ] || die "client area ${width}x${height}, not 177x90"
    local dx=$((2 * x + width - 1024)) dy=$((2 * y + height - 768))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || die "client area at $x,$y is not centred"
    local hints
    hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
    grep -q 'minimum size: 177 by 90' <<<"$hints" && grep -q 'maximum size: 177 by 90' <<<"$hints" ||
        die "the window can be resized: $hints"
    # Ask the window manager for another size: it must keep 177 x 90.
    timeout 10 xdotool windowsize "$wid" 400 300
    sleep 0.3
    [ "$(geometry "$wid" Width)x$(geometry "$wid" Height)" = 177x90 ] || die "the window was resized"

    # "Make Your Own Face": Button1's centre in client coordinates is (88, 26).
    timeout 10 xdotool mousemove $((x + 88)) $((y + 26)) click 1
    local box
    box=$(timeout 20 xdotool search --sync --name '^Make Face Completed !!!$' | head -n1)
    [ -n "$box" ] || die "no box after the click"
    xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$wid")" ||
        die "the box is not owned by the window"
    local size
    size=$(stat -c %s "$scratch/PFace.zvg" 2>/dev/null)
    [ "$size" = 7713 ] || die "pack is ${size:-missing}, not 7713 bytes"
    sleep 0.3 # let the box paint
    timeout 20 import -window root "$artefacts/window-depth$depth.png" || die "no screenshot"
    echo "screenshot: $artefacts/window-depth$depth.png"

    # Title bars offer only Close: the hints window managers read (_MOTIF_WM_HINTS: flags,
    # functions, decorations) ask neither window to be minimised (0x8) or maximised (0x10).
    # Whether the window manager honours them is its choice: openbox still offers minimise.
    local w hints functions
    for w in "$wid" "$box"; do
        hints=$(xprop -id "$w" _MOTIF_WM_HINTS)
        echo "hints of $w: ${hints#*= }; allowed: $(xprop -id "$w" _NET_WM_ALLOWED_ACTIONS | sed 's/.*= //')"
        functions=$(sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p' <<<"$hints")
        [ -n "$functions" ] || fail "window $w sets no hints for its title bar"
        (( (functions & 0x18) == 0 && (functions & 0x20) != 0 )) ||
            fail "window $w asks for more than Close: $hints"
    done

    timeout 10 xdotool key Return
    wait_for 10 no_window_named '^Make Face Completed !!!$' || fail "the box did not close"
    # Enter on the focused button clicks it: "Make Your Own Face" has the focus again.
    sleep 0.3
    timeout 10 xdotool key Return
    box=$(timeout 20 xdotool search --sync --name '^Make Face Completed !!!$' | head -n1)
    [ -n "$box" ] || fail "Enter on the focused button did not click it"
    timeout 10 xdotool key Return
    wait_for 10 no_window_named '^Make Face Completed !!!$' || die "the box did not close"
    timeout 10 xdotool windowactivate --sync "$wid" key alt+F4
    wait_for 15 exited "$app" || die "closing the window did not end pomaro"
    wait "$app" || die "pomaro ended with status $?"

    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    echo "depth $depth: ok"
}

# shellcheck disable=SC2086
run_depth $POMARO_SCREEN
