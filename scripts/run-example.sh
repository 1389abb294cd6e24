#!/usr/bin/env bash
# Makes a face pack from the example portraits in a scratch folder and draws its preview.
#   run-example.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/cli/pomaro-cli"
scratch="$root/scratch/run-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$scratch"
cp "$root/examples/pic_h01.pcx" "$root/examples/pic_h02.pcx" "$scratch/"
"$cli" make "$scratch"
"$cli" preview "$scratch/PFace.zvg" "$scratch/preview.png"
echo "Face pack: $scratch/PFace.zvg"
echo "Preview:   $scratch/preview.png"
