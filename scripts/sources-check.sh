#!/usr/bin/env bash
# Checks that every tracked C and C++ source is named in the CMakeLists.txt of its folder
# or of a folder above it: sources are listed by name, so a file left out would
# silently not be built.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== sources"
missing=0
while IFS= read -r file; do
  dir=$(dirname "$file")
  rel=$(basename "$file")
  found=0
  while :; do
    if [ -f "$dir/CMakeLists.txt" ] && grep -qE "(^|[[:space:]/(])${rel//./\\.}([[:space:])]|$)" "$dir/CMakeLists.txt"; then
      found=1
      break
    fi
    [ "$dir" = . ] && break
    rel="$(basename "$dir")/$rel"
    dir=$(dirname "$dir")
  done
  [ "$found" = 1 ] || { echo "$file is in no CMakeLists.txt"; missing=1; }
done < <(git ls-files '*.cpp' '*.c')
[ "$missing" = 0 ] || exit 1
echo "sources: every one is built"
