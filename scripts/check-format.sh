#!/usr/bin/env bash
# Fails when a C++ file of the checkout differs from what clang-format makes of it (.clang-format
# at the root), and names the files; `check-format.sh --fix` rewrites them instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp')
else
  mapfile -t files < <(find . \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||')
fi
# Untracked files count too, but not those of a build tree (generated sources) under any name.
sources=()
for f in "${files[@]}"; do
  top=${f%%/*}
  [ "$top" != "$f" ] && [ -f "$top/CMakeCache.txt" ] && continue
  sources+=("$f")
done
files=("${sources[@]}")
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drifted=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done
if [ ${#drifted[@]} -ne 0 ]; then
  echo "Not formatted as .clang-format asks (fix with scripts/check-format.sh --fix):"
  printf '  %s\n' "${drifted[@]}"
  exit 1
fi
echo "clang-format: ${#files[@]} files as .clang-format asks"
