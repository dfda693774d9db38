#!/usr/bin/env bash
# Builds the suite and installs a demo board: SETUP in a fresh scratch directory (on
# your terminal, so you see the whole installation; with the default answers when not
# on a terminal), then MVSTR on the sample control file, then a listing of the board.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/prereqs.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

# The scratch directory plays the DOS emulator's drive C:, the board lives in C:\BBS.
drive=$(mktemp -d "${TMPDIR:-/tmp}/morvane-demo-XXXXXX")
board="$drive/BBS"
mkdir -p "$board"
# A distributed control file: SETUP moves it into the data directory.
cp strcomp/sample/MORVSTR.CTL "$board/"
export MORVANE_DRIVE_C="$drive"
cd "$board"

echo "== SETUP in $board (drive C: is $drive)"
if [ -t 0 ] && [ -t 1 ]; then
  "$top/build/bin/SETUP"
else
  # Start question, four directory answers and the pauses: Enter takes every default.
  printf '\n\n\n\n\n\n\n\n\n\n' | "$top/build/bin/SETUP"
fi

echo
echo "== MVSTR: compiles DATA\\MORVSTR.CTL into DATA\\STRING.DAT"
"$top/build/bin/MVSTR" </dev/null
echo "== MVSTR /EXPORT 10: writes the string table back out as a control file"
"$top/build/bin/MVSTR" /EXPORT 10 </dev/null

echo
echo "== The board in $board"
find . -printf '%y %8s  %p\n' | sort -k3
