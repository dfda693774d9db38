#!/usr/bin/env bash
# Checks that every tracked C and C++ source is named in the CMakeLists.txt of its folder
# or of a folder above it, and that every folder's CMakeLists.txt is added by its
# parent's: sources and folders are listed by name, so one left out would silently not
# be built.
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
while IFS= read -r list; do
  [ "$list" = CMakeLists.txt ] && continue
  dir=$(dirname "$list")
  grep -q "^ *add_subdirectory($(basename "$dir"))" \
    "$(dirname "$dir")/CMakeLists.txt" || { echo "$dir is not added by its parent"; missing=1; }
done < <(git ls-files '*CMakeLists.txt')
[ "$missing" = 0 ] || exit 1
echo "sources: every one is built"
