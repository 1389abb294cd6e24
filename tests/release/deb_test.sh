#!/usr/bin/env bash
# The .deb of a native build: what it holds, what it depends on, and that the pomaro-cli it
# carries, unpacked into a fresh root, makes the same pack as the build's own.
#   deb_test.sh BUILD_DIR SOURCE_DIR POMARO_CLI WINDOW_BUILT(0|1) PYTHON_MODULE_BUILT(0|1)
set -euo pipefail
build=$1 src=$2 cli=$3 window=${4:-0} python=${5:-0}
. "$(dirname "$0")/../support/testlib.sh"
command -v dpkg-deb >/dev/null || { skip "no dpkg-deb"; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; die "cpack"; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/pomaro-cli /usr/lib/cmake/pomaro/pomaroConfig.cmake /usr/lib/cmake/pomaro/pomaroTargets.cmake \
         /usr/lib/pkgconfig/pomaro.pc /usr/include/pomaro/image/zimage.h /usr/include/pomaro/core/libdata.h \
         /usr/lib/libpomaro_image.a /usr/lib/libpomaro_core.a /usr/share/doc/pomaro/copyright; do
  grep -qx "$f" "$work/contents" || die "the .deb lacks $f"
done
if [ "$window" = 1 ]; then
  grep -qx /usr/bin/pomaro "$work/contents" || die "the window was built but is not in the .deb"
  # In the menus, with its icon, opening the folder or picture it is handed.
  for f in /usr/share/applications/pomaro.desktop /usr/share/pixmaps/pomaro.xpm \
           /usr/share/icons/hicolor/16x16/apps/pomaro.png /usr/share/icons/hicolor/32x32/apps/pomaro.png; do
    grep -qx "$f" "$work/contents" || fail "the .deb lacks $f"
  done
  entry=$work/pomaro.desktop
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/pomaro.desktop >"$entry"
  grep -qx 'Exec=pomaro %f' "$entry" || fail "the desktop entry does not hand pomaro its file"
  grep -qx 'Icon=pomaro' "$entry" || fail "the desktop entry names another icon"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate"
  fi
fi
if [ "$python" = 1 ]; then
  site=/usr/lib/python3/dist-packages/pomaro
  for f in $site/__init__.py $site/pillow.py $site/_pomaro.pyi $site/py.typed; do
    grep -qx "$f" "$work/contents" || fail "the .deb lacks $f"
  done
  grep -q "^$site/_pomaro\.cpython-.*\.so$" "$work/contents" || fail "the .deb lacks the module's extension"
  dpkg-deb -f "$deb" Recommends | grep -q python3-numpy || fail "the .deb does not recommend numpy"
fi
[ "$(dpkg-deb -f "$deb" Package)" = pomaro ] || die "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# On a clean system the package manager brings only what Depends names: every shared library
# the packed program needs must come from one of those packages.
dpkg-deb -x "$deb" "$work/root"
copyright="$work/root/usr/share/doc/pomaro/copyright"
grep -q "^MIT License" "$copyright" && grep -q "the Pomaro developers" "$copyright" &&
  grep -q "stb_image_write" "$copyright" || die "the copyright file lacks the licence or the notices"
names=" $(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | tr '\n' ' ') "
elves=("$work/root/usr/bin/pomaro-cli")
[ "$python" = 1 ] && elves+=("$work"/root/usr/lib/python3/dist-packages/pomaro/_pomaro.*.so)
for lib in $(objdump -p "${elves[@]}" | sed -n 's/^ *NEEDED *//p' | sort -u); do
  # awk reads to the end: stopping early would end ldconfig with SIGPIPE, which pipefail
  # turns into a failure whenever ldconfig had more to write.
  path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ && !found {print $NF; found = 1}')
  [ -n "$path" ] || die "cannot find $lib"
  owner=""
  # Debian's merged /usr: the package may list the file under /lib or /usr/lib.
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) || true
    [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || die "no package owns $path"
  [[ "$names" == *" $owner "* ]] || die "$lib comes from $owner, which Depends does not name"
done

mkdir "$work/a" "$work/b"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/a/"
cp "$src/examples/pic_h01.pcx" "$src/examples/pic_h02.pcx" "$work/b/"
"$work/root/usr/bin/pomaro-cli" make "$work/a" >"$work/out.txt" || die "the packed pomaro-cli failed"
[ "$(cat "$work/out.txt")" = "Make Face Completed !!!: PFace.zvg" ] || die "it said: $(cat "$work/out.txt")"
"$cli" make "$work/b" >/dev/null
cmp "$work/a/PFace.zvg" "$work/b/PFace.zvg" || die "the packed pomaro-cli made another pack"
# The packed module, imported by the system's python3, reads what the packed pomaro-cli reads.
if [ "$python" = 1 ] && /usr/bin/python3 -c "import numpy" 2>/dev/null; then
  PYTHONPATH="$work/root/usr/lib/python3/dist-packages" /usr/bin/python3 - "$work/root/usr/bin/pomaro-cli" \
      "$src/examples/pic_h01.pcx" "$work/root" <<'EOF' || die "the packed module"
import subprocess, sys
import pomaro
cli, picture, root = sys.argv[1:]
assert pomaro.__file__.startswith(root), pomaro.__file__
dumped = subprocess.run([cli, "dump", picture, "--palette"], check=True, capture_output=True).stdout
read = pomaro.open(picture)
assert read.pixels.tobytes() + read.stored_palette.tobytes() == dumped, "other bytes than pomaro-cli dump"
EOF
  echo "the packed module reads as the packed pomaro-cli"
fi
echo "$(basename "$deb"): $(wc -l <"$work/contents") entries; its pomaro-cli makes the same pack"
