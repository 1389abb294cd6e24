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

ended="the picture data ends early; the rest of the picture is not decoded"
clipped="the picture data reaches past the picture's edge and was cut there"
grey="PCX without its 256-colour palette block: read with a grey palette"
stop="a frame record ends without its stop code"

# status|stderr (\n between lines)|command and its arguments (FILE in stderr: the input; OUTname:
# an output in the scratch folder)
while IFS='|' read -r status err args; do
  [ -n "$status" ] || continue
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
0|pomaro-cli: FILE: warning: frame 1 of 1: $ended|render $hostile/fli/brun-rows-end-early.fli OUTended.gif
0|pomaro-cli: FILE: $grey\npomaro-cli: FILE: warning: $ended|dump $work/cut.pcx --tolerant
0|pomaro-cli: FILE: $grey\npomaro-cli: FILE: warning: $ended|render $work/cut.pcx OUTcut.png
1|pomaro-cli: FILE: the file is truncated|dump $work/cut.pcx
ROWS

finish warnings
