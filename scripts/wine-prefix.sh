#!/usr/bin/env bash
# Makes the Wine prefix $WINEPREFIX once: wineboot, Wine's own fonts (Debian's Wine does not
# find them), and a Chinese font linked to Tahoma so that boxes with language id 1028 show
# their button text. Safe to call from several processes at once.
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -f "$WINEPREFIX/.pomaro-ready-2" ] && exit 0

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ -f "$WINEPREFIX/.pomaro-ready-2" ] && exit 0

# No display while the prefix is made: wineboot needs none, and must not open windows.
DISPLAY= "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$fonts/" 2>/dev/null || true
if [ -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ]; then
  cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$fonts/"
  for face in Tahoma "MS Shell Dlg" "MS Sans Serif" "Microsoft Sans Serif"; do
    DISPLAY= "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f </dev/null >/dev/null 2>&1 || true
  done
  # Wine writes its own links for Tahoma and Microsoft Sans Serif again whenever a program's
  # code page differs from the last one's (the UTF-8 programs after reg.exe, say); those links
  # name these faces first, so they are made the Chinese font too.
  for face in "MS UI Gothic" PMingLiU; do
    DISPLAY= "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$face" /t REG_SZ /d 'WenQuanYi Micro Hei' /f </dev/null >/dev/null 2>&1 || true
  done
fi
touch "$WINEPREFIX/.pomaro-ready-2"
