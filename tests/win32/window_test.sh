#!/usr/bin/env bash
# pomaro.exe for real, under Wine in Xvfb with a window manager: find the window by its
# caption, check its client size and place, click "Make Your Own Face" with xdotool, see the
# completion box and the pack (byte for byte the Linux build's), save a screenshot, then
# "Reset Face" and see the pack gone. Uses $DISPLAY when it works, else runs again on a screen
# of xvfb-run's with openbox; whatever it started it ends.
# Also: the library context of pomaro-cli.exe reads the X screen's size and depth through
# GetDeviceCaps.
#   window_test.sh WINEPREFIX pomaro.exe pomaro_probe.exe SOURCE_DIR ARTEFACT_DIR HOST_CLI|"" pomaro-cli.exe
set -uo pipefail
export WINEPREFIX=$1
exe=$2 probe=$3 src=$4 artefacts=$5 host_cli=${6:-} cli_exe=${7:-}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

. "$(dirname "$0")/../support/testlib.sh"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[ -x "$wine" ] || skip "wine64 is not installed"
for tool in xvfb-run xdotool xwininfo import convert; do command -v $tool >/dev/null || skip "$tool is not installed"; done

# Without a working display, the script runs again on a screen of xvfb-run's, with openbox.
if [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  status=0
  POMARO_OWN_SCREEN=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@" || status=$?
  exit $status
fi

pids=()
at_exit 'for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done; wait 2>/dev/null'
# A wineserver that ctest's caller keeps for the whole run stays; one started here goes.
[ "${POMARO_PERSISTENT_WINESERVER:-}" = 1 ] || at_exit '"$wineserver" -k 2>/dev/null'
on_die='[ -n "${DISPLAY:-}" ] && import -window root "$artefacts/window-failure.png" 2>/dev/null &&
  echo "screen at the failure: $artefacts/window-failure.png"'
. "$(dirname "$0")/same_as_linux.sh"
# Polls a command every 0.2 s for at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  for ((i = 0; i < limit * 5; i++)); do "$@" && return 0; sleep 0.2; done
  return 1
}

bash "$src/scripts/wine-prefix.sh" || die "cannot make the Wine prefix"
mkdir -p "$artefacts"

if [ "${POMARO_OWN_SCREEN:-}" = 1 ] && command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
echo "display $DISPLAY, $(xdotool getdisplaygeometry)"

probe() { "$wine" "$probe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# The screen as the library context sees it: Xvfb's size, and 32 bits per pixel for its
# depth-24 screen, so the standard colours are 24-bit values.
if [ -n "$cli_exe" ]; then
  context=$("$wine" "$cli_exe" context </dev/null 2>/dev/null | tr -d '\r')
  read -r xw xh < <(xdotool getdisplaygeometry)
  for line in "screenWidth=$xw" "screenHeight=$xh" "screenBpp=32" "ColorCream=0xF4F2DC" "ColorSlate=0x343E54"; do
    grep -qx "$line" <<<"$context" || die "pomaro-cli.exe context lacks $line: $(head -3 <<<"$context" | tr '\n' ' ')"
  done
  echo "context: ${xw}x${xh}, 32 bits per pixel"
fi
x_window() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
has_x_window() { [ -n "$(x_window "$1")" ]; }
# A click counts only once the window takes input again after a box.
window_enabled() { [[ "$(probe window "Pomaro 1.0")" == *enabled=1* ]]; }
click_at() {
  wait_for 15 window_enabled || die "the window does not take input"
  xdotool mousemove "$1" "$2" sleep 0.2 click 1
}

mkdir "$work/game"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/game/"
(cd "$work/game" && exec "$wine" "$exe" </dev/null >"$work/pomaro.log" 2>&1) &
pids+=($!)

wait_for 60 has_x_window "Pomaro 1\\.0" || die "no window captioned \"Pomaro 1.0\""
window=$(x_window "Pomaro 1\\.0")
# Wine learns where the window manager put its window a moment after X shows it.
client_inside_frame() {
  local f o g
  f=$(probe window "Pomaro 1.0") || return 1
  o=${f#*origin=}
  o=${o%% *}
  g=$(xwininfo -id "$window") || return 1
  awk -v o="$o" -v g="$g" 'BEGIN {
    split(o, p, ","); n = split(g, l, "\n");
    for (i = 1; i <= n; i++) {
      if (l[i] ~ /Absolute upper-left X:/) { sub(/.*: */, "", l[i]); x = l[i] }
      if (l[i] ~ /Absolute upper-left Y:/) { sub(/.*: */, "", l[i]); y = l[i] }
      if (l[i] ~ /Width:/) { sub(/.*: */, "", l[i]); w = l[i] }
      if (l[i] ~ /Height:/) { sub(/.*: */, "", l[i]); h = l[i] }
    }
    exit !(p[1] >= x && p[2] >= y && p[1] + 177 <= x + w && p[2] + 90 <= y + h) }'
}
wait_for 30 client_inside_frame || echo "Wine's place of the window still differs from X's"
facts=$(probe window "Pomaro 1.0")
echo "window: $facts"
[[ "$facts" == client=177x90\ * ]] || die "client area: $facts"
origin=${facts#*origin=}
origin=${origin%% *}
ox=${origin%,*} oy=${origin#*,}
screen=${facts#*screen=}
screen=${screen%% *}
sw=${screen%x*} sh=${screen#*x}
# Centred: the X window (Wine draws the tool window's frame itself) sits in the middle.
geometry=$(xwininfo -id "$window")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
echo "X window: ${w}x${h} at $x,$y on ${sw}x${sh}"
dx=$((2 * x + w - sw)) dy=$((2 * y + h - sh))
((dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)) || die "not centred: ${w}x${h} at $x,$y on ${sw}x${sh}"
((ox >= x && oy >= y && ox + 177 <= x + w && oy + 90 <= y + h)) || die "client area outside the window"

# "Make Your Own Face": 12, 14, 153 x 25 in the client area.
click_at $((ox + 12 + 76)) $((oy + 14 + 12))
wait_for 30 has_x_window "Make Face Completed !!!" || die "no box \"Make Face Completed !!!\""
box=$(probe box "Make Face Completed !!!")
echo "$box"
grep -qx 'body=PFace.zvg' <<<"$box" || die "the box says: $box"
sleep 0.5
import -window root "$artefacts/window-make-face.png" || die "no screenshot"
echo "screenshot: $artefacts/window-make-face.png"
[ -f "$work/game/PFace.zvg" ] || die "no PFace.zvg"
size=$(stat -c %s "$work/game/PFace.zvg")
[ "$size" -eq 7713 ] || die "PFace.zvg has $size bytes"
same_as_linux "$work/game/PFace.zvg" "$host_cli" "$src" "$work" || exit 1
xdotool key Return
wait_for 15 bash -c "! xdotool search --name '^Make Face Completed !!!\$' >/dev/null 2>&1" ||
  die "the box did not close"

# Esc runs no command, whichever button has the focus (Reset Face's used to be IDCANCEL).
wait_for 15 window_enabled || die "the window does not take input"
xdotool key Escape sleep 0.5 key Tab sleep 0.3 key Escape sleep 2
has_x_window "Pomaro" && die "Esc opened a box: $(probe box Pomaro)"
[ "$(stat -c %s "$work/game/PFace.zvg" 2>/dev/null)" = 7713 ] || die "Esc in the main window changed the pack"
same_as_linux "$work/game/PFace.zvg" "$host_cli" "$src" "$work" || exit 1
echo "pomaro.exe: Esc in the main window leaves the pack"

# "Reset Face": 12, 50, 153 x 25.
click_at $((ox + 12 + 76)) $((oy + 50 + 12))
wait_for 30 has_x_window "Pomaro" || die "no box captioned \"Pomaro\""
box=$(probe box "Pomaro")
echo "$box"
grep -qx 'body=Reset Face Done !!!' <<<"$box" || die "the box says: $box"
[ ! -e "$work/game/PFace.zvg" ] || die "PFace.zvg is still there"
import -window root "$artefacts/window-reset-face.png" || true
xdotool key Return
wait_for 15 bash -c "! xdotool search --name '^Pomaro\$' >/dev/null 2>&1" || die "the box did not close"

# Closing the window ends the program.
probe close "Pomaro 1.0" || die "cannot close the window"
wait_for 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || die "pomaro.exe did not end"

# --help shows how to start the window in a box (a program without a console), then ends.
(cd "$work/game" && exec "$wine" "$exe" --help </dev/null >"$work/help.log" 2>&1) &
pids+=($!)
wait_for 30 has_x_window "Pomaro" || die "pomaro.exe --help showed no box"
box=$(probe box "Pomaro")
grep -q '^body=pomaro \[FOLDER\] \[PICTURE\]' <<<"$box" || die "--help says: $box"
xdotool key Return
wait_for 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || die "pomaro.exe --help did not end"

# A picture on the command line that cannot be opened: one box naming it, then the window.
(cd "$work/game" && exec "$wine" "$exe" missing.jpg </dev/null >"$work/missing.log" 2>&1) &
pids+=($!)
wait_for 30 has_x_window "Pomaro" || die "no box for a missing picture"
box=$(probe box "Pomaro")
grep -q '^body=.*missing\.jpg: cannot open: No such file or directory$' <<<"$box" ||
  die "the box for a missing picture says: $box"
xdotool key Return
wait_for 30 has_x_window "Pomaro 1\\.0" || die "no window after the box"
probe chooser "Face from a photo - missing.jpg" >/dev/null && die "a chooser for a missing picture"
probe close "Pomaro 1.0" || die "cannot close the window"
wait_for 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || die "pomaro.exe did not end"
echo "pomaro.exe: --help and a missing picture each in one box"

# Unzipped into a first-time game folder (the game's files, no portraits yet) and started there
# with a photo from elsewhere: no question, whatever folder is remembered; straight to the
# chooser, and Enter writes the face there, says what it wrote, and nothing goes beside the
# photo or into the remembered folder. Esc twice in the chooser first changes nothing.
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Pomaro"
[ ! -e "$settings" ] || die "a settings folder is already there: $settings"
mkdir -p "$settings" "$work/first" "$work/photos" "$work/remembered"
at_exit 'rm -rf "$settings"'
touch "$work/first/game.exe"
cp "$exe" "$work/first/pomaro.exe"
cp "$src/app/win32/README.txt" "$work/first/"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/remembered/"
printf '[Pomaro]\r\nGameFolder=Z:%s\r\n' "$(tr / '\\' <<<"$work/remembered")" >"$settings/pomaro.ini"
convert logo: -resize '300x200!' "$work/photos/holiday.png" || die "cannot make the photo"
start_first() {
  (cd "$work/first" && exec "$wine" pomaro.exe "Z:$work/photos/holiday.png" </dev/null >>"$work/first.log" 2>&1) &
  pids+=($!)
  first_up() { probe chooser "Face from a photo - holiday.png" >/dev/null; }
  wait_for 60 first_up || die "no square chooser in the first-time folder"
  has_x_window "Pomaro" && die "a box came before the chooser: $(probe box Pomaro)"
  sleep 0.5
}
start_first
xdotool key Escape sleep 0.5 key Escape sleep 2
probe chooser "Face from a photo - holiday.png" >/dev/null && die "Esc left the chooser open"
has_x_window "Pomaro" && die "Esc twice opened a box: $(probe box Pomaro)"
[ "$(ls "$work/first" | tr '\n' ' ')" = "README.txt game.exe pomaro.exe " ] ||
  die "Esc twice in the chooser changed the folder: $(ls "$work/first")"
probe close "Pomaro 1.0" || die "cannot close the window"
wait_for 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || die "pomaro.exe did not end"
start_first
import -window root "$artefacts/window-first-time-chooser.png" || true
xdotool key Return
wait_for 60 has_x_window "Make Face Completed !!!" || die "Enter made no face in the first-time folder"
xdotool key Return
wait_for 30 has_x_window "Pomaro" || die "no box saying what was written"
told=$(probe box "Pomaro")
echo "told: $told"
grep -q '^body=In .*first: pic_h01.pcx and pic_h02.pcx written; PFace.zvg made\.$' <<<"$told" ||
  die "the window says: $told"
import -window root "$artefacts/window-first-time-told.png" || true
xdotool key Return
wait_for 15 bash -c "! xdotool search --name '^Pomaro\$' >/dev/null 2>&1" || die "the box did not close"
for file in pic_h01.pcx pic_h02.pcx PFace.zvg; do
  [ -f "$work/first/$file" ] || die "no $file in the first-time folder"
done
[ "$(ls "$work/photos")" = holiday.png ] || die "written beside the photo: $(ls "$work/photos")"
[ "$(ls "$work/remembered" | tr '\n' ' ')" = "pic_h01.pcx pic_h02.pcx " ] ||
  die "the remembered folder changed: $(ls "$work/remembered")"

# The read-me's way to the photo route and to the earlier portraits: a right-click on the
# title bar opens the window's menu with both entries. Its last entry, "Earlier portraits back",
# chosen there: no portraits were kept in a first-time folder, and it says so.
facts=$(probe window "Pomaro 1.0")
origin=${facts#*origin=}
origin=${origin%% *}
wait_for 15 window_enabled || die "the window does not take input"
xdotool mousemove $((${origin%,*} + 60)) $((${origin#*,} - 8)) sleep 0.3 click 3 sleep 1
import -window root "$artefacts/window-title-menu.png" || true
echo "screenshot: $artefacts/window-title-menu.png"
xdotool key Up sleep 0.3 key Return
wait_for 30 has_x_window "Pomaro" || die "the title bar's menu did not run \"Earlier portraits back\""
told=$(probe box "Pomaro")
grep -q '^body=No earlier portraits in .*first' <<<"$told" || die "Earlier portraits back says: $told"
xdotool key Return
wait_for 15 bash -c "! xdotool search --name '^Pomaro\$' >/dev/null 2>&1" || die "the box did not close"
# And a right-click inside the window: "Face from a photo..." opens the file dialog.
xdotool mousemove $((${origin%,*} + 88)) $((${origin#*,} + 44)) sleep 0.3 click 3 sleep 1
import -window root "$artefacts/window-context-menu.png" || true
xdotool key Down sleep 0.3 key Return
wait_for 30 has_x_window "Face from a photo" || die "the window's menu did not open the file dialog"
import -window root "$artefacts/window-photo-dialog.png" || true
xdotool key Escape
wait_for 15 bash -c "! xdotool search --name '^Face from a photo\$' >/dev/null 2>&1" || die "the file dialog did not close"
probe close "Pomaro 1.0" || die "cannot close the window"
wait_for 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || die "pomaro.exe did not end"
rm -rf "$settings"
echo "pomaro.exe: a first-time game folder, straight to the chooser; the menus by right-click"

# Left one level down by an older .zip, in a folder of its own inside the game's: it works in
# the game's folder above and says so, once.
mkdir -p "$work/old-game/pomaro-1.0.0-windows-x64" "$settings"
at_exit 'rm -rf "$settings"'
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/old-game/"
cp "$exe" "$work/old-game/pomaro-1.0.0-windows-x64/pomaro.exe"
for run in 1 2; do
  (cd "$work/old-game/pomaro-1.0.0-windows-x64" && exec "$wine" pomaro.exe </dev/null >>"$work/old.log" 2>&1) &
  pids+=($!)
  wait_for 60 bash -c "xdotool search --name '^Pomaro( 1\.0)?\$' >/dev/null 2>&1" || die "pomaro.exe did not start"
  sleep 1
  if [ $run = 1 ]; then
    wait_for 30 has_x_window "Pomaro" || die "no word on working in the folder above"
    told=$(probe box "Pomaro")
    grep -q "^body=Pomaro works in .*old-game, the game's folder above" <<<"$told" || die "the word says: $told"
    xdotool key Return
  else
    has_x_window "Pomaro" && die "said twice: $(probe box Pomaro)"
  fi
  wait_for 30 has_x_window "Pomaro 1\\.0" || die "no window after the word"
  window=$(x_window "Pomaro 1\\.0")
  wait_for 30 client_inside_frame || true
  facts=$(probe window "Pomaro 1.0")
  origin=${facts#*origin=}
  origin=${origin%% *}
  click_at $((${origin%,*} + 12 + 76)) $((${origin#*,} + 14 + 12))
  wait_for 30 has_x_window "Make Face Completed !!!" || die "no pack made in the folder above"
  xdotool key Return
  wait_for 15 bash -c "! xdotool search --name '^Make Face Completed !!!\$' >/dev/null 2>&1" || die "the box did not close"
  [ -f "$work/old-game/PFace.zvg" ] || die "the pack is not in the game's folder above"
  [ "$(ls "$work/old-game/pomaro-1.0.0-windows-x64")" = pomaro.exe ] || die "written beside the program"
  probe close "Pomaro 1.0" || die "cannot close the window"
  wait_for 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || die "pomaro.exe did not end"
done
rm -rf "$settings"
echo "pomaro.exe: from an older .zip's folder, the game's folder above, said once"

# A photo named on the command line opens the square chooser. The mouse drags the square to
# the right, Enter makes the face: the portraits and the pack are byte for byte what
# pomaro-cli.exe portrait --crop makes for the numbers the chooser shows (and, the photo being
# a PNG, what the Linux build makes).
mkdir "$work/photo" "$work/photo-cli" "$work/photo-linux"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/photo/"
convert logo: -resize '400x300!' "$work/photo/photo.png" || die "cannot make the photo"
(cd "$work/photo" && exec "$wine" "$exe" photo.png </dev/null >"$work/chooser.log" 2>&1) &
pids+=($!)
chooser_up() { probe chooser "Face from a photo - photo.png" >/dev/null; }
wait_for 60 chooser_up || die "no square chooser for photo.png"
sleep 0.5
facts=$(probe chooser "Face from a photo - photo.png")
echo "chooser: $facts"
crop_of() { probe chooser "Face from a photo - photo.png" | sed -n 's/.* crop=//p'; }
[ "$(crop_of)" = "50,0,300" ] || die "the square does not start where the portrait maker puts it: $facts"
view=${facts#view=}
view=${view%% *}
origin=${facts#* origin=}
origin=${origin%% *}
# The square's middle on the screen: the 400 x 300 photo fitted into the view, centred.
read -r cx cy < <(awk -v v="$view" -v o="$origin" 'BEGIN {
  split(v, s, "x"); split(o, p, ",");
  k = s[1] / 400 < s[2] / 300 ? s[1] / 400 : s[2] / 300;
  printf "%d %d\n", p[1] + (s[1] - 400 * k) / 2 + 200 * k, p[2] + (s[2] - 300 * k) / 2 + 150 * k }')
xdotool mousemove "$cx" "$cy" sleep 0.3 mousedown 1 sleep 0.2 mousemove $((cx + 20)) $((cy + 8)) \
  sleep 0.2 mousemove $((cx + 40)) $((cy + 16)) sleep 0.3 mouseup 1 sleep 0.5
crop=$(crop_of)
echo "dragged: 50,0,300 -> $crop"
[[ "$crop" =~ ^([0-9]+),0,300$ ]] && [ "${BASH_REMATCH[1]}" -gt 50 ] ||
  die "the drag did not move the square right: $crop"
import -window root "$artefacts/window-chooser.png" || true
echo "screenshot: $artefacts/window-chooser.png"
xdotool key Return
wait_for 60 has_x_window "Make Face Completed !!!" || die "Enter made no face"
"$wine" "$cli_exe" portrait "Z:$work/photo/photo.png" "Z:$work/photo-cli" --crop "$crop" </dev/null >/dev/null 2>&1 ||
  die "pomaro-cli.exe portrait --crop $crop failed"
for file in pic_h01.pcx pic_h02.pcx PFace.zvg; do
  cmp "$work/photo/$file" "$work/photo-cli/$file" || die "$file differs from pomaro-cli.exe portrait --crop $crop"
done
if [ -n "$host_cli" ] && [ -x "$host_cli" ]; then
  "$host_cli" portrait "$work/photo/photo.png" "$work/photo-linux" --crop "$crop" >/dev/null ||
    die "the Linux portrait --crop $crop failed"
  for file in pic_h01.pcx pic_h02.pcx PFace.zvg; do
    cmp "$work/photo/$file" "$work/photo-linux/$file" || die "$file differs from the Linux build's"
  done
fi
[ -f "$work/photo/pic_h01_old1.pcx" ] || die "the earlier portrait was not kept"
xdotool key Return
wait_for 15 bash -c "! xdotool search --name '^Make Face Completed !!!\$' >/dev/null 2>&1" ||
  die "the box did not close"
probe close "Pomaro 1.0" || die "cannot close the window"
wait_for 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || die "pomaro.exe did not end"
echo "pomaro.exe: window, make, reset, close, and a photo chosen by drag and Enter as expected"
