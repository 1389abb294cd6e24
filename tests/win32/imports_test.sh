#!/usr/bin/env bash
# Every .exe must run on a bare Windows: it may import only DLLs that the system itself ships.
#   imports_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
[ -x "$objdump" ] || { echo "no objdump for PE files: $objdump"; exit 1; }
# ole32: the Windows Imaging Component (pictures in, GIFs out) is reached through COM.
# comdlg32: the window's Open dialog for a photo.
# ws2_32, winmm: dlib's library is one object, whose sockets and timers the face finder links in
# with it; both ship with every Windows.
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll shell32.dll comctl32.dll comdlg32.dll ole32.dll oleaut32.dll windowscodecs.dll ws2_32.dll winmm.dll "
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$dlls" ] || { echo "$exe: no imports found"; status=1; continue; }
  for dll in $dlls; do
    if [[ "$system_dlls" != *" $dll "* ]]; then
      echo "$exe imports $dll, which is not a system DLL"
      status=1
    fi
  done
  echo "$(basename "$exe"): $(echo $dlls)"
done
exit $status
