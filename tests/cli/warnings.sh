#!/usr/bin/env bash
# A picture returned but not fully decoded adds a warning line: render (PNG and GIF) and dump,
# exact and tolerant, each with the line that says what is missing.
#   warnings.sh PATH/TO/pomaro-cli SOURCE_DIR
set -u
cli=$1
src=$2
. "$(dirname "$0")/../support/testlib.sh"

hostile="$src/tests/hostile"
# An 8 x 4 PCX without its palette block and with 20 of its 32 pixels: only the tolerant reader
# takes it.
{ printf '\12\5\1\10\0\0\0\0\7\0\3\0'; head -c 53 /dev/zero; printf '\1\10\0'; head -c 60 /dev/zero
  printf '\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20\21\22\23\24'; } >"$work/cut.pcx"
# A 2 x 1 colour-mapped TGA (two 24-bit entries) whose one run packet is of 6 pixels.
{ printf '\0\1\11\0\0\2\0\30\0\0\0\0\2\0\1\0\10\40'; printf '\1\2\3\4\5\6\205\1'; } >"$work/over.tga"

# A 4 x 2 24-bit run-length TGA, top row first, one run packet a row, the second row's cut.
{ printf '\0\0\12\0\0\0\0\0\0\0\0\0\4\0\2\0\30\40'; printf '\203\1\2\3\203\4'; } >"$work/cut.tga"

ended="the picture data ends early; the rest of the picture is not decoded"
tgacut="TGA body ends before the picture does: the rest is black"
clipped="the picture data reaches past the picture's edge and was cut there"
grey="PCX without its 256-colour palette block: read with a grey palette"
mapped="colour-mapped TGA: read as 8-bit indices with the map as palette"
stop="a frame record ends without its stop code"

# status|stderr (\n between lines)|command and its arguments (FILE in stderr: the input; OUTname:
# an output in the scratch folder)
while IFS='|' read -r status err args; do
  case $status in '' | '#'*) continue ;; esac
  read -r -a words <<<"$args"
  file=""
  for i in "${!words[@]}"; do
    case ${words[i]} in
      OUT*) words[i]="$work/${words[i]#OUT}" ;;
      /*) file=${words[i]} ;;
    esac
  done
  err=${err//FILE/$file}
  expect "$status" "*" "${err//'\n'/$'\n'}" -- "$cli" "${words[@]}"
done <<ROWS
0|pomaro-cli: FILE: warning: $clipped|render $hostile/pcx/run-past-picture.pcx OUTclipped.png
0|pomaro-cli: FILE: warning: $ended|dump $hostile/fli/brun-rows-end-early.fli
0|pomaro-cli: FILE: warning: frame 1 of 2: $stop|render $hostile/anm/no-stop-code.anm OUTstop.gif
0|pomaro-cli: FILE: warning: frame 1 of 2: $clipped|render $hostile/anm/run-past-picture.anm OUTclipped.gif
# A frame that breaks the animation is the one warning, over a frame not fully decoded before it.
0|pomaro-cli: FILE: warning: frame 2 of 3: no more frames; frames 1 to 1 are kept|render $hostile/fli/brun-rows-end-early.fli OUTended.gif
0|pomaro-cli: FILE: $grey\npomaro-cli: FILE: warning: $ended|dump $work/cut.pcx --tolerant
0|pomaro-cli: FILE: $grey\npomaro-cli: FILE: warning: $ended|render $work/cut.pcx OUTcut.png
1|pomaro-cli: FILE: the file is truncated|dump $work/cut.pcx
# Tolerant reading shows a cut TGA body as it does a cut PCX body.
0|pomaro-cli: FILE: $tgacut\npomaro-cli: FILE: warning: $ended|render $work/cut.tga OUTcuttga.png
1|pomaro-cli: FILE: the file is truncated|dump $work/cut.tga
0|pomaro-cli: FILE: $mapped\npomaro-cli: FILE: warning: $clipped|dump $work/over.tga --tolerant
0|pomaro-cli: FILE: $mapped\npomaro-cli: FILE: warning: $clipped|render $work/over.tga OUTover.png
ROWS

finish warnings
