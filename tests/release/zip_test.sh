#!/usr/bin/env bash
# The Windows .zip: the two programs, the read-me and the licence with the third-party notices
# at its root, nothing else, and the packed pomaro-cli.exe makes the 7713-byte pack under Wine.
#   zip_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
. "$(dirname "$0")/../support/testlib.sh"

(cd "$build" && cpack -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; die "cpack"; }
zip=$(ls "$work"/out/*.zip)
# Flat: every entry at the root, no folder, so that unzipped into the game's folder the
# programs sit in it. With the libraries of scripts/mingw-libs.sh, their sources' versions and
# their licences (in licences/) come along.
expected_files() {
  printf '%s\n' LICENSE.txt README.txt THIRD-PARTY.txt pomaro-cli.exe pomaro.exe "$@"
  prefix=$(sed -n 's/^POMARO_MINGW_PREFIX:PATH=//p' "$build/CMakeCache.txt")
  if [ -n "$prefix" ] && [ "$prefix" != OFF ]; then
    echo SOURCES.txt
    (cd "$prefix/share/licenses" && find . -type f | sed 's|^\./|licences/|')
  fi
}
(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort) >"$work/entries"
expected_files | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/entries" || die "the .zip is not flat or holds other files"
# Unzipped into a first-time game folder (the game's own files, no portraits yet).
top=unzipped
mkdir "$work/$top"
touch "$work/$top/game.exe"
(cd "$work/$top" && cmake -E tar xf "$zip")
(cd "$work/$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/contents"
expected_files game.exe | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/contents" || die "unzipped, the folder holds other files"

command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || { skip "no wine64 to run the packed program"; }
mkdir "$work/game"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/game/"
cp "$work/$top/pomaro-cli.exe" "$build/zip-test-pomaro-cli.exe"
"$src/scripts/wine-run.sh" "$build/zip-test-pomaro-cli.exe" make "Z:$work/game" >/dev/null || die "pomaro-cli.exe make"
rm -f "$build/zip-test-pomaro-cli.exe"
[ "$(stat -c %s "$work/game/PFace.zvg")" -eq 7713 ] || die "the pack is not 7713 bytes"
echo "$(basename "$zip"): $(tr '\n' ' ' <"$work/contents")$(stat -c %s "$zip") bytes; its pomaro-cli.exe works"
