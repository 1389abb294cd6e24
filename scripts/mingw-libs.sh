#!/usr/bin/env bash
# Builds the static libraries the Windows programs link (libjpeg-turbo, libpng, giflib, libwebp,
# libde265, libheif, dlib) with MinGW-w64 from Debian's own source packages, so that both
# systems decode a photo and find its faces with the same code. Sources come through apt with a
# deb-src list of our own (the machine's apt configuration is left alone) and are checked
# against the archive's signed index. The result is cached: a script change or a new Debian
# version builds a new prefix, anything else reuses the last one.
#   mingw-libs.sh            prints the prefix (include/, lib/*.a, lib/pkgconfig/*.pc)
# Environment: POMARO_MINGW_CACHE (cache root), POMARO_MINGW_JOBS (parallel jobs),
# POMARO_MINGW_REFRESH (hours between index updates, default 6), POMARO_MINGW_PATCHES (a folder
# of PACKAGE/*.patch applied after Debian's, for building the programs with changed libraries).
set -euo pipefail
# Read whole before it runs: a checkout that changes this file during a build does not mix two
# versions.
{
exec 3>&1 1>&2 # stdout carries only the prefix

say() { printf 'mingw-libs: %s\n' "$*" >&2; }
die() {
  say "error: $*"
  exit 1
}

script=$(readlink -f "$0")
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
cxx=$triple-g++-posix
sysroot=/usr/$triple
root=${POMARO_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pomaro/mingw-libs}
jobs=${POMARO_MINGW_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8
refresh_hours=${POMARO_MINGW_REFRESH:-6}
own_patches=${POMARO_MINGW_PATCHES:-}
[ -z "$own_patches" ] || own_patches=$(readlink -f "$own_patches")

for tool in $cc $cxx $triple-gcc-ar-posix cmake ninja dpkg-source apt-get /usr/lib/apt/apt-helper sha256sum; do
  command -v "$tool" >/dev/null || die "$tool is missing (run scripts/install-deps.sh)"
done
[ -f "$sysroot/lib/libz.a" ] || die "MinGW-w64 zlib is missing (libz-mingw-w64-dev; run scripts/install-deps.sh)"

mkdir -p "$root"
exec 9>"$root/lock"
if ! flock -n 9; then
  say "waiting for another build in $root"
  flock 9
fi

# --- the source index -------------------------------------------------------------------------
apt_dir=$root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$root/sources"
apt_opts=(-o "Dir::Etc::SourceParts=/dev/null" -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache" -o "Dir::Etc::Preferences=/dev/null"
  -o "Dir::Etc::PreferencesParts=/dev/null" -o "APT::Get::Only-Source=true")
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  list=$apt_dir/debian-src.sources
  sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list.new"
elif [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
  list=$apt_dir/debian-src.list
  sed -nE 's/^deb /deb-src /p' /etc/apt/sources.list >"$list.new"
else
  die "no Debian archive in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
fi
if cmp -s "$list.new" "$list"; then rm "$list.new"; else mv "$list.new" "$list"; fi
apt_opts+=(-o "Dir::Etc::SourceList=$list")

stamp=$apt_dir/updated
if [ -z "$(find "$stamp" -newer "$list" -mmin "-$((refresh_hours * 60))" 2>/dev/null)" ]; then
  say "updating the source index"
  if apt-get "${apt_opts[@]}" -qq update; then
    touch "$stamp"
  elif compgen -G "$apt_dir/lists/*Sources*" >/dev/null; then
    say "cannot update the source index; using the one from $(date -r "$apt_dir/lists" '+%F %R')"
  else
    die "cannot fetch Debian's source index"
  fi
fi

# --- the sources --------------------------------------------------------------------------------
packages=(libjpeg-turbo libpng1.6 giflib libwebp libde265 libheif dlib)
# Files of a source package that are not needed: dlib's trained models (200 MB).
declare -A skip=([dlib]='orig-dlib-models')
declare -A dsc=()

# Versions to try, best first: the one the Linux build uses (the same decoder on both systems),
# then the archive's from newest. A mirror may lack a version its index lists.
host_version() {
  dpkg-query -W -f='${source:Package} ${source:Version}\n' 2>/dev/null |
    awk -v p="$1" '$1 == p { print $2 }' | sort -V -r | head -n1
}
candidates() {
  local pkg=$1 host
  host=$(host_version "$pkg")
  { apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -V -r; } |
    { [ -z "$host" ] || echo "$host"; cat; } | awk '!seen[$0]++'
}

# Fetches PKG=VERSION into sources/; each file's SHA-256 comes from the signed index.
fetch() {
  local pkg=$1 ver=$2 uris line url name hash
  uris=$(apt-get "${apt_opts[@]}" source --print-uris -qq "$pkg=$ver" 2>/dev/null | grep "^'") || return 1
  if [ -z "${skip[$pkg]:-}" ]; then
    (cd "$root/sources" && apt-get "${apt_opts[@]}" source --download-only -qq "$pkg=$ver" >/dev/null 2>&1) || return 1
  else
    # apt-get source would fetch every file; apt's own fetcher takes the needed ones, each
    # checked against the index's hash.
    while read -r line; do
      url=$(sed -E "s/^'([^']*)'.*/\1/" <<<"$line")
      read -r name _ hash < <(cut -d' ' -f2- <<<"$line")
      ! grep -qE "${skip[$pkg]}" <<<"$name" || continue
      [ "${hash%%:*}" = SHA256 ] || return 1
      if [ -f "$root/sources/$name" ] && [ "$(sha256sum <"$root/sources/$name" | cut -d' ' -f1)" = "${hash#SHA256:}" ]; then
        continue
      fi
      /usr/lib/apt/apt-helper -qq download-file "$url" "$root/sources/$name" "$hash" >/dev/null 2>&1 || return 1
    done <<<"$uris"
  fi
  grep -oE "^'[^']*' [^ ]+\.dsc " <<<"$uris" | cut -d' ' -f2
}

# Whether every file of a .dsc we need is in sources/ (their checksums are checked on unpacking).
have_files() {
  local pkg=$1 name=$2 file
  [ -f "$root/sources/$name" ] || return 1
  for file in $(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$root/sources/$name" | awk '{ print $3 }'); do
    [ -z "${skip[$pkg]:-}" ] || ! grep -qE "${skip[$pkg]}" <<<"$file" || continue
    [ -f "$root/sources/$file" ] || return 1
  done
}

# The last choice holds while the index and the Linux build's versions are the same: a cached
# run needs no network.
chosen=$apt_dir/chosen
declare -A host=()
for pkg in "${packages[@]}"; do host[$pkg]=$(host_version "$pkg"); done
if [ -f "$chosen" ] && [ "$chosen" -nt "$stamp" ]; then
  while read -r pkg name was; do
    [ -n "${host[$pkg]+set}" ] && [ "${host[$pkg]:--}" = "$was" ] && have_files "$pkg" "$name" && dsc[$pkg]=$name
  done <"$chosen"
fi
for pkg in "${packages[@]}"; do
  [ -z "${dsc[$pkg]:-}" ] || continue
  got=""
  for ver in $(candidates "$pkg"); do
    if got=$(fetch "$pkg" "$ver"); then
      break
    fi
    say "$pkg $ver cannot be fetched; trying an older one"
    got=""
  done
  [ -n "$got" ] || die "cannot fetch the source package $pkg"
  dsc[$pkg]=$got
done
for pkg in "${packages[@]}"; do echo "$pkg ${dsc[$pkg]} ${host[$pkg]:--}"; done >"$chosen.new"
mv "$chosen.new" "$chosen"
# Said on every run: the two systems then do not decode with the same version.
for pkg in "${packages[@]}"; do
  ver=$(sed -n 's/^Version: //p' "$root/sources/${dsc[$pkg]}")
  [ -z "${host[$pkg]}" ] || [ "$ver" = "${host[$pkg]}" ] ||
    say "warning: $pkg $ver, while the Linux build has ${host[$pkg]} (not fetchable here)"
done

# --- the cache key ------------------------------------------------------------------------------
key=$({
  sha256sum <"$script"
  for pkg in "${packages[@]}"; do echo "${dsc[$pkg]}" && sha256sum <"$root/sources/${dsc[$pkg]}"; done
  $cc -dumpfullversion
  sha256sum <"$sysroot/lib/libz.a"
  command -v nasm >/dev/null && nasm -v
  [ -z "$own_patches" ] || (cd "$own_patches" && find . -name '*.patch' -type f | sort | xargs -r sha256sum)
} | sha256sum | cut -c1-16)
prefix=$root/$key
if [ -f "$prefix/.complete" ]; then
  touch "$prefix/.complete"
  echo "$prefix" >&3
  exit 0
fi

start=$SECONDS
say "building into $prefix with $jobs jobs"
# We hold the lock: a prefix without its marker or a build tree is what an interrupted run left.
# Only names this script makes, whatever else the cache folder holds.
hex16='[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]'
for dir in "$root"/$hex16 "$root"/work-$hex16; do
  [ -d "$dir" ] && [ ! -f "$dir/.complete" ] || continue
  rm -rf "$dir"
done
work=$root/work-$key
mkdir -p "$work" "$prefix/include" "$prefix/lib/pkgconfig"
cd "$work"
trap 'say "failed; the build tree is kept in $work"' ERR

# Only our prefix and the MinGW-w64 sysroot: nothing of the Linux host.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$sysroot/lib/pkgconfig
export PKG_CONFIG_SYSROOT_DIR=""
unset PKG_CONFIG_PATH CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_AR $triple-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB $triple-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH $prefix $sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# MinGW-w64's zlib, static only: beside its libz.a the sysroot holds the import library of a
# DLL, which pkg-config users (find_library on its -L folder) would pick first.
cp "$sysroot/lib/libz.a" "$prefix/lib/"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=$sysroot/include

Name: zlib
Description: zlib compression library (MinGW-w64's, static)
Version: $(sed -n 's/^Version: //p' "$sysroot/lib/pkgconfig/zlib.pc")
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF

# Runs a step with its output in a log, shown when it fails.
step() {
  local name=$1
  shift
  if ! "$@" >>"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    die "$name failed (log: $work/$name.log)"
  fi
}

# Applies POMARO_MINGW_PATCHES/PACKAGE/*.patch to a tree.
own_patch() {
  local pkg=$1 dir=$2 p
  [ -n "$own_patches" ] && [ -d "$own_patches/$pkg" ] || return 0
  for p in "$own_patches/$pkg"/*.patch; do
    [ -f "$p" ] || continue
    say "$pkg: applying $p"
    patch -d "$dir" -p1 --batch --quiet <"$p" >&2 || die "$p does not apply to $pkg"
  done
}

# Unpacks a source package with Debian's patches applied; prints the tree.
unpack() {
  local pkg=$1 dir=$work/src-$1
  step "$pkg" dpkg-source --no-copy -x "$root/sources/${dsc[$pkg]}" "$dir"
  own_patch "$pkg" "$dir"
  echo "$dir"
}

# -O2 and assertions kept, as Debian builds them.
cmake_build() {
  local name=$1 src=$2
  shift 2
  step "$name" cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE= -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include -DBUILD_SHARED_LIBS=OFF "$@"
  step "$name" cmake --build "$work/build-$name" -j "$jobs"
  step "$name" cmake --install "$work/build-$name"
}

version_of() { sed -n 's/^Version: //p' "$root/sources/${dsc[$1]}" | sed -E 's/^[0-9]+://; s/[-+~].*//'; }

# --- dlib: its library is one translation unit, compiled beside the others ----------------------
# Unpacked by hand: dpkg-source would want the models tarball too. Every file is checked
# against the .dsc, itself checked against the signed index.
unpack_without() {
  local pkg=$1 dir=$work/src-$1 file="" debian="" hash name
  while read -r hash _ name; do
    [ -n "$name" ] && ! grep -qE "${skip[$pkg]}" <<<"$name" || continue
    [ "$(sha256sum <"$root/sources/$name" | cut -d' ' -f1)" = "$hash" ] || die "$name does not match ${dsc[$pkg]}"
    case $name in
      *.orig.tar.*) file=$name ;;
      *.debian.tar.*) debian=$name ;;
    esac
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$root/sources/${dsc[$pkg]}")
  [ -n "$file" ] && [ -n "$debian" ] || die "${dsc[$pkg]} lists no upstream or Debian tarball"
  mkdir -p "$dir"
  tar -xf "$root/sources/$file" -C "$dir" --strip-components=1
  tar -xf "$root/sources/$debian" -C "$dir"
  if [ -f "$dir/debian/patches/series" ]; then
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$dir/debian/patches/series" | while read -r name _; do
      patch -d "$dir" -p1 --batch --quiet <"$dir/debian/patches/$name" || exit 1
    done || die "a Debian patch of $pkg does not apply"
  fi
  own_patch "$pkg" "$dir"
  echo "$dir"
}

dlib_version=$(version_of dlib)
IFS=. read -r dlib_major dlib_minor dlib_patch _ <<<"$dlib_version.0.0"
dlib_src=$(unpack_without dlib)
# The configuration a CMake build of dlib would install, as Debian's: no GUI, no assertions, no
# image codecs of its own, no BLAS.
cat >"$dlib_src/dlib/config.h" <<EOF
#define DLIB_DISABLE_ASSERTS
#define DLIB_NO_GUI_SUPPORT
#define DLIB_CHECK_FOR_VERSION_MISMATCH DLIB_VERSION_MISMATCH_CHECK__EXPECTED_VERSION_${dlib_major}_${dlib_minor}_${dlib_patch}
EOF
cat >"$dlib_src/dlib/revision.h" <<EOF
#ifndef DLIB_REVISION_H
#define DLIB_MAJOR_VERSION $dlib_major
#define DLIB_MINOR_VERSION $dlib_minor
#define DLIB_PATCH_VERSION $dlib_patch
#endif
EOF
mkdir -p "$work/build-dlib"
build_dlib() {
  step dlib $cxx -O2 -std=gnu++14 -DDLIB__CMAKE_GENERATED_A_CONFIG_H_FILE -I"$dlib_src" \
    -c "$dlib_src/dlib/all/source.cpp" -o "$work/build-dlib/source.o"
  step dlib $triple-gcc-ar-posix rcs "$prefix/lib/libdlib.a" "$work/build-dlib/source.o"
}
if [ "$jobs" -gt 1 ]; then
  build_dlib &
  dlib_job=$!
  # A run that stops early stops its dlib compile too.
  trap 'if [ -n "${dlib_job:-}" ]; then pkill -P "$dlib_job" 2>/dev/null; kill "$dlib_job" 2>/dev/null; fi' EXIT
  jobs=$((jobs - 1))
else
  build_dlib
fi

# --- libjpeg-turbo -----------------------------------------------------------------------------
src=$(unpack libjpeg-turbo)
if command -v nasm >/dev/null; then
  simd=(-DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm)
else
  simd=(-DWITH_SIMD=OFF)
  say "no nasm: libjpeg-turbo is built without its SIMD code (slower, same pixels)"
fi
# Its own install-directory logic takes relative directories as relative to the build tree.
cmake_build libjpeg-turbo "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON \
  -DWITH_JAVA=OFF "${simd[@]}" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
say "libjpeg-turbo $(version_of libjpeg-turbo) built"

# --- libpng, against MinGW-w64's zlib -----------------------------------------------------------
src=$(unpack libpng1.6)
cmake_build libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" -DSKIP_INSTALL_PROGRAMS=ON
say "libpng $(version_of libpng1.6) built"

# --- giflib: its own Makefile builds a shared library; the library is eight C files -------------
src=$(unpack giflib)
mkdir -p "$work/build-giflib"
gif_sources=(dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c)
gif_objects=()
for f in "${gif_sources[@]}"; do
  gif_objects+=("$work/build-giflib/${f%.c}.o")
  step giflib $cc -O2 -std=gnu99 -Wall -c "$src/$f" -o "${gif_objects[-1]}"
done
step giflib $triple-gcc-ar-posix rcs "$prefix/lib/libgif.a" "${gif_objects[@]}"
step giflib $triple-gcc-ranlib-posix "$prefix/lib/libgif.a"
cp "$src/gif_lib.h" "$prefix/include/"
cat >"$prefix/lib/pkgconfig/libgif.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libgif
Description: Loads and saves GIF files
Version: $(version_of giflib)
Cflags: -I\${includedir}
Libs: -L\${libdir} -lgif
EOF
say "giflib $(version_of giflib) built"

# --- libwebp: the libraries only --------------------------------------------------------------
src=$(unpack libwebp)
cmake_build libwebp "$src" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
say "libwebp $(version_of libwebp) built"

# --- libde265 and libheif: HEIC decoding only, as libheif's one codec -----------------------------
src=$(unpack libde265)
cmake_build libde265 "$src" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
# Its CMake build leaves the version empty. (Its threads are winpthreads, which the posix compiler
# links by itself.)
sed -i -E "s/^Version:.*/Version: $(version_of libde265)/" "$prefix/lib/pkgconfig/libde265.pc"
say "libde265 $(version_of libde265) built"

src=$(unpack libheif)
# Debian's options where they concern decoding (header compression with zlib, codecs built in).
cmake_build libheif "$src" -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D=OFF \
  -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF -DENABLE_PLUGIN_LOADING=OFF \
  -DWITH_EXAMPLES=OFF -DBUILD_TESTING=OFF -DWITH_FUZZERS=OFF -DWITH_GDK_PIXBUF=OFF \
  -DWITH_DEFLATE_HEADER_COMPRESSION=ON -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"
# Its .pc does not name the zlib of its header compression.
sed -i -E 's/^(Requires.private:.*)/\1 zlib/' "$prefix/lib/pkgconfig/libheif.pc"
say "libheif $(version_of libheif) built"

# --- dlib's headers, once its library is there --------------------------------------------------
if [ -n "${dlib_job:-}" ]; then
  wait "$dlib_job" || { dlib_job=""; die "dlib failed (log: $work/dlib.log)"; }
  dlib_job=""
  jobs=$((jobs + 1))
fi
(cd "$dlib_src" && find dlib -name '*.h' ! -path 'dlib/test/*' -print0 | xargs -0 cp --parents -t "$prefix/include/")
# The Windows libraries of its sockets, timers and (unused) window code.
cat >"$prefix/lib/pkgconfig/dlib-1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: dlib
Description: Numerical and networking C++ library
Version: $dlib_major.$dlib_minor.$dlib_patch
Cflags: -I\${includedir}
Libs: -L\${libdir} -ldlib -lws2_32 -lwinmm -lcomctl32 -lgdi32 -limm32
EOF
say "dlib $dlib_version built"

# --- what a recipient of the programs needs: each library's licence and its exact sources --------
declare -A licence_files=([libjpeg-turbo]="LICENSE.md README.ijg" [libpng1.6]="LICENSE" [giflib]="COPYING"
  [libwebp]="COPYING PATENTS" [libde265]="COPYING" [libheif]="COPYING" [dlib]="dlib/LICENSE.txt")
{
  echo "Built by Pomaro's scripts/mingw-libs.sh with $cc $($cc -dumpfullversion) from these Debian"
  echo "source packages, Debian's patches applied; \`apt-get source PACKAGE=VERSION\` fetches each"
  echo "again, and snapshot.debian.org keeps every version."
  echo
  for pkg in "${packages[@]}"; do
    printf '%s %s (%s, SHA-256 %s)\n' "$pkg" "$(sed -n 's/^Version: //p' "$root/sources/${dsc[$pkg]}")" \
      "${dsc[$pkg]}" "$(sha256sum <"$root/sources/${dsc[$pkg]}" | cut -d' ' -f1)"
  done
} >"$prefix/SOURCES.txt"
for pkg in "${packages[@]}"; do
  mkdir -p "$prefix/share/licenses/$pkg"
  for f in ${licence_files[$pkg]}; do
    cp "$work/src-$pkg/$f" "$prefix/share/licenses/$pkg/$(basename "$f")"
  done
  cp "$work/src-$pkg/debian/copyright" "$prefix/share/licenses/$pkg/debian-copyright"
done

# The programs and manuals the packages install are not needed.
rm -rf "${prefix:?}/bin" "$prefix/share/doc" "$prefix/share/man"
# Only static libraries here: what a library needs privately, every program linking it needs,
# and pkg_check_modules' imported targets read only the public fields.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  awk '
    /^Libs.private:/ { libs = libs " " substr($0, 15); next }
    /^Requires.private:/ { reqs = reqs " " substr($0, 19); next }
    { line[n++] = $0 }
    END {
      for (i = 0; i < n; i++) {
        if (line[i] ~ /^Libs:/) line[i] = line[i] libs
        if (line[i] ~ /^Requires:/) { line[i] = line[i] reqs; reqs = "" }
      }
      for (i = 0; i < n; i++) { sub(/[ \t]+$/, "", line[i]); print line[i] }
      if (reqs != "") print "Requires:" reqs
    }' "$pc" >"$pc.new"
  mv "$pc.new" "$pc"
done
touch "$prefix/.complete"
rm -rf "$work"
# Prefixes of other versions of this script or of the sources, unused for a month.
for dir in "$root"/$hex16; do
  [ -n "$(find "$dir/.complete" -mtime +30 2>/dev/null)" ] && rm -rf "$dir"
done
say "done in $((SECONDS - start)) s"
echo "$prefix" >&3
exit 0
}
