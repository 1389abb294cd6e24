#!/usr/bin/env bash
# Puts the example portraits in a fresh scratch folder. With a display, opens the window there
# (click "Make Your Own Face"); without one, makes the face pack headless and draws its preview.
#   run-example.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/cli/pomaro-cli"
window="$build/app/qt/pomaro"
scratch="$root/scratch/run-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$scratch"
cp "$root/examples/pic_h01.pcx" "$root/examples/pic_h02.pcx" "$scratch/"

# The library context answers whether the display named by DISPLAY can really be reached.
screen_width=$("$cli" context | sed -n 's/^screenWidth=//p')
if [ -n "${DISPLAY:-}" ] && [ "${screen_width:-0}" -gt 0 ] && [ -x "$window" ]; then
    echo "Opening the window in $scratch"
    window=$(cd "$(dirname "$window")" && pwd)/pomaro
    cd "$scratch"
    "$window"
    [ -f PFace.zvg ] && echo "Face pack: $scratch/PFace.zvg"
    exit 0
fi
[ -n "${DISPLAY:-}" ] && [ ! -x "$window" ] && echo "(the window was not built: Qt 6 is missing)"
"$cli" make "$scratch"
"$cli" preview "$scratch/PFace.zvg" "$scratch/preview.png"
echo "Face pack: $scratch/PFace.zvg"
echo "Preview:   $scratch/preview.png"
