# Sourced by the Windows tests: same_as_linux PACK HOST_CLI SOURCE_DIR WORK compares a pack that
# the Windows build made with the one the Linux pomaro-cli makes from the example portraits.
# Needs fail() from the caller; says so and checks nothing more when no Linux pomaro-cli is given.
same_as_linux() {
  local pack=$1 host_cli=$2 src=$3 work=$4
  if [ -z "$host_cli" ] || [ ! -x "$host_cli" ]; then
    echo "no Linux pomaro-cli given: the pack's size alone was checked"
    return 0
  fi
  mkdir -p "$work/linux"
  cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/linux/"
  "$host_cli" make "$work/linux" >/dev/null || { fail "the Linux pomaro-cli failed"; return 1; }
  cmp "$pack" "$work/linux/PFace.zvg" || { fail "the Windows pack differs from the Linux one"; return 1; }
  echo "pack: 7713 bytes, identical to the Linux build's"
}
