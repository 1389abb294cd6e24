#!/usr/bin/env bash
# pomaro-cli restore: the newest kept portraits come back, the ones they replace are kept in
# their place (a second restore returns), the pack is made from the portraits put back; with no
# kept portrait nothing changes. In both spellings of a folder copied from Windows.
#   restore.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"

sums() { (cd "$1" && for f in $(ls | sort); do printf '%s %s\n' "$f" "$(cksum <"$f")"; done); }

# A pair from a photo, unlike the painted examples.
mkdir -p "$work/photo"
"$cli" portrait "$src/examples/pic_h01.pcx" "$work/photo" --crop 0,0,40 >/dev/null ||
  fail "portrait failed"
cmp -s "$work/photo/pic_h01.pcx" "$src/examples/pic_h01.pcx" && fail "the photo's portrait equals the painted one"
photo1=$work/photo/pic_h01.pcx photo2=$work/photo/pic_h02.pcx
painted1=$src/examples/pic_h01.pcx painted2=$src/examples/pic_h02.pcx

for case in lower upper; do
  game="$work/$case"
  mkdir -p "$game"
  if [ $case = lower ]; then
    large=pic_h01.pcx small=pic_h02.pcx kept1=pic_h01_old2.pcx kept2=pic_h02_old2.pcx
  else
    large=PIC_H01.PCX small=PIC_H02.PCX kept1=PIC_H01_OLD2.PCX kept2=Pic_H02_Old2.pcx
  fi

  # Nothing kept yet: said, status 1, nothing changed.
  cp "$photo1" "$game/$large"
  cp "$photo2" "$game/$small"
  before=$(sums "$game")
  expect 1 "" "Pomaro: No earlier portraits in $game: there is no pic_h01_oldN.pcx or pic_h02_oldN.pcx, so nothing was changed." -- "$cli" restore "$game"
  [ "$(sums "$game")" = "$before" ] || fail "$case: a restore without backups changed the folder"

  # The painted pair kept as the newest backups, an older pair below them, and a name the
  # portrait maker never gives: the newest comes back under the portraits' own spelling.
  cp "$painted1" "$game/$kept1" && cp "$painted2" "$game/$kept2"
  cp "$photo2" "$game/pic_h01_old1.pcx" && cp "$photo1" "$game/pic_h02_old1.pcx"
  cp "$painted2" "$game/pic_h01_old0.pcx"
  expect 0 "Pomaro: Earlier portraits back in $game: $large from $kept1, $small from $kept2. The portraits they replaced are kept as $kept1 and $kept2.
Make Face Completed !!!: PFace.zvg" "" -- "$cli" restore "$game"
  cmp -s "$game/$large" "$painted1" || fail "$case: $large is not the painted one"
  cmp -s "$game/$small" "$painted2" || fail "$case: $small is not the painted one"
  cmp -s "$game/$kept1" "$photo1" || fail "$case: the replaced large portrait was not kept as $kept1"
  cmp -s "$game/$kept2" "$photo2" || fail "$case: the replaced small portrait was not kept as $kept2"
  # The pack is the one make makes from the painted pair.
  mkdir -p "$work/$case-make" && cp "$painted1" "$painted2" "$work/$case-make/"
  "$cli" make "$work/$case-make" >/dev/null || fail "$case: make failed"
  cmp -s "$game/PFace.zvg" "$work/$case-make/PFace.zvg" || fail "$case: the pack is not made from the restored pair"
  [ "$(ls "$game" | wc -l)" -eq 8 ] || fail "$case: files left: $(ls "$game" | tr '\n' ' ')"

  # Again: back to the photo's pair, nothing lost, no new file.
  expect 0 "*" "" -- "$cli" restore "$game"
  cmp -s "$game/$large" "$photo1" || fail "$case: a second restore did not return the photo's portrait"
  cmp -s "$game/$small" "$photo2" || fail "$case: a second restore did not return the small one"
  cmp -s "$game/$kept1" "$painted1" || fail "$case: a second restore lost the painted portrait"
  cmp -s "$game/$kept2" "$painted2" || fail "$case: a second restore lost the small painted portrait"
  [ "$(ls "$game" | wc -l)" -eq 8 ] || fail "$case: files after two restores: $(ls "$game" | tr '\n' ' ')"
  cmp -s "$game/pic_h01_old1.pcx" "$photo2" || fail "$case: an older backup was touched"
  cmp -s "$game/pic_h01_old0.pcx" "$painted2" || fail "$case: pic_h01_old0.pcx was touched"
done

# Only one portrait kept: that one comes back, the other stays and is said to.
game="$work/one"
mkdir -p "$game"
cp "$src/examples/pic_h01.pcx" "$game/pic_h01_old1.pcx"
cp "$src/examples/pic_h02.pcx" "$game/pic_h02.pcx"
expect 0 "Pomaro: Earlier portraits back in $game: pic_h01.pcx from pic_h01_old1.pcx. pic_h02.pcx has no earlier portrait and stays as it is.
Make Face Completed !!!: PFace.zvg" "" -- "$cli" restore "$game"
cmp -s "$game/pic_h01.pcx" "$src/examples/pic_h01.pcx" || fail "the single kept portrait did not come back"
[ ! -e "$game/pic_h01_old1.pcx" ] || fail "with no portrait to keep, the backup itself became the portrait"

expect 64 "" "*" -- "$cli" restore a b
expect 0 "*" "" -- "$cli" restore --help
grep -q "usage: pomaro-cli restore \[DIR\]" "$work/out" || fail "restore --help does not show its usage"
finish restore
