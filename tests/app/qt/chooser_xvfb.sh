#!/usr/bin/env bash
# The square chooser of pomaro itself on a virtual X screen with a window manager, driven by
# real input: a photo named on the command line opens it, a mouse drag moves the square, Enter
# makes the face, and what it makes is what pomaro-cli portrait --crop makes for the square
# moved to. Leaves a screenshot of the chooser in the artefacts.
#   chooser_xvfb.sh POMARO POMARO_CLI SOURCE_DIR ARTEFACT_DIR
# Exits 77 (skipped) when the X tools or ImageMagick are not installed.
set -uo pipefail
pomaro=$1 cli=$2 source=$3 artefacts=$4
. "$(dirname "$0")/../../support/testlib.sh"

for tool in xvfb-run openbox xdotool xwininfo xprop import; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/bin/convert ] || skip "needs ImageMagick"

if [ -z "${POMARO_ON_SCREEN:-}" ]; then
    POMARO_ON_SCREEN=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
    exit $?
fi

. "$(dirname "$0")/../../support/xscreen.sh"
# The box captioned "Pomaro" while it is shown (a hidden window of Qt's bears the name too).
told_box() { timeout 10 xdotool search --onlyvisible --name '^Pomaro$' >/dev/null 2>&1; }
no_told_box() { ! told_box; }

mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
# A settings folder of its own: nothing the player keeps is read or changed.
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
unset QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 15 wm_running || die "openbox did not start"

# A 2:1 photo: the square starts at 120,0,240 and can only move across.
game=$work/game
mkdir -p "$game"
cp "$source/examples/pic_h01.pcx" "$source/examples/pic_h02.pcx" "$game/"
/usr/bin/convert -seed 9 -size 120x60 plasma:salmon-navy -resize '480x240!' "$work/photo.png"
(cd "$game" && exec "$pomaro" ../photo.png) >"$work/pomaro.log" 2>&1 &
pids+=($!)
app=$!

dialog=$(window_named 30 '^Face from a photo$')
[ -n "$dialog" ] || die "no chooser came up"
wait_for 10 viewable "$dialog" || die "the chooser is not shown"
x=$(geometry "$dialog" "Absolute upper-left X") y=$(geometry "$dialog" "Absolute upper-left Y")
width=$(geometry "$dialog" Width) height=$(geometry "$dialog" Height)
[ "$width" -le 1024 ] && [ "$height" -le 728 ] || die "the chooser is ${width}x${height}"
sleep 0.5 # let it paint
timeout 20 import -window root "$artefacts/chooser-depth24.png" || die "no screenshot"
echo "screenshot: $artefacts/chooser-depth24.png"

# The photo fills the dialog's left part; the square sits in its middle. Drag it left.
px=$((x + width * 2 / 5)) py=$((y + height * 2 / 5))
timeout 10 xdotool mousemove "$px" "$py" mousedown 1
for step in 10 20 30 40 50 60; do
    timeout 10 xdotool mousemove $((px - step)) "$py"
    sleep 0.05
done
timeout 10 xdotool mouseup 1
sleep 0.3
timeout 20 import -window root "$artefacts/chooser-dragged-depth24.png" || die "no screenshot"
timeout 10 xdotool key Return
box=$(window_named 30 '^Make Face Completed !!!$')
[ -n "$box" ] || die "Enter in the chooser did not make the face"
no_window_named '^Face from a photo$' || fail "the chooser is still open"
timeout 10 xdotool key Return
wait_for 10 no_window_named '^Make Face Completed !!!$' || fail "the box did not close"
# Then the window says what it wrote and kept.
wait_for 30 told_box || die "no box said what was written"
sleep 0.3
timeout 20 import -window root "$artefacts/chooser-told-depth24.png" || die "no screenshot"
timeout 10 xdotool key Return
wait_for 10 no_told_box || fail "the box did not close"
cmp -s "$game/pic_h01_old1.pcx" "$source/examples/pic_h01.pcx" || fail "the earlier portrait was not kept"

# The square moved left: find where, among the squares pomaro-cli portrait --crop makes.
made=$work/made found=""
for ((sx = 119; sx >= 0; sx--)); do
    rm -rf "$made" && mkdir -p "$made"
    "$cli" portrait "$work/photo.png" "$made" --crop "$sx,0,240" >/dev/null 2>&1 || die "pomaro-cli failed"
    if cmp -s "$made/pic_h01.pcx" "$game/pic_h01.pcx"; then
        found=$sx
        break
    fi
done
[ -n "$found" ] || die "the face made is not pomaro-cli's for any square left of the start"
echo "the drag moved the square to $found,0,240"
[ "$found" -lt 110 ] || fail "the drag moved the square by only $((120 - found)) pixels"
for name in pic_h02.pcx PFace.zvg; do
    cmp -s "$made/$name" "$game/$name" || fail "$name differs from pomaro-cli's for $found,0,240"
done

form=$(timeout 10 xdotool search --name '^Pomaro 1\.0$' | head -n1)
[ -n "$form" ] || die "the window is gone"
timeout 10 xdotool windowactivate --sync "$form" key alt+F4
wait_for 15 exited "$app" || die "closing the window did not end pomaro"
wait "$app" || fail "pomaro ended with status $?"

# Started in a first-time game folder (the game's files, no portraits yet), away from home: that
# folder is the game's, no question; the chooser comes straight and Enter writes there.
first=$work/first
mkdir -p "$first" "$work/home"
touch "$first/game.exe"
(cd "$first" && HOME=$work/home exec "$pomaro" ../photo.png) >"$work/pomaro-first.log" 2>&1 &
pids+=($!)
app=$!
dialog=$(window_named 30 '^Face from a photo$')
[ -n "$dialog" ] || die "no chooser came up in the first-time folder"
no_window_named '^Pomaro: where is the game\?$' || fail "asked where the game is"
wait_for 10 viewable "$dialog" || die "the chooser is not shown"
sleep 0.5
timeout 10 xdotool key Return
box=$(window_named 30 '^Make Face Completed !!!$')
[ -n "$box" ] || die "Enter in the first-time folder did not make the face"
timeout 10 xdotool key Return
wait_for 30 told_box || die "no box said what was written in the first-time folder"
timeout 10 xdotool key Return
wait_for 10 no_told_box || fail "the box did not close"
[ "$(ls "$first" | tr '\n' ' ')" = "PFace.zvg game.exe pic_h01.pcx pic_h02.pcx " ] ||
    fail "the first-time folder holds $(ls "$first" | tr '\n' ' ')"
[ -z "$(ls "$work/home")" ] || fail "written at home: $(ls "$work/home")"
form=$(timeout 10 xdotool search --name '^Pomaro 1\.0$' | head -n1)
[ -n "$form" ] || die "the window is gone"
timeout 10 xdotool windowactivate --sync "$form" key alt+F4
wait_for 15 exited "$app" || die "closing the window did not end pomaro"
finish chooser_xvfb
