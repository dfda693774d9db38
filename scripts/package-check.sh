#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch root and
# proves it there: every manual page renders without warnings, and the unpacked SETUP
# and MVSTR install a board and compile its strings with piped keys.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
top=$(pwd)
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
echo "unpacked $(basename "$deb"):"
(cd "$root" && find . -type f | sort)

for page in SETUP MVSTR R2M MVFLAGS; do
  file="$root/usr/share/man/man1/$page.1"
  [ -f "$file" ] || file="$file.gz"
  [ -f "$file" ] || { echo "missing manual page $page"; exit 1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
done

drive="$root/dos"
mkdir -p "$drive/BBS"
cp strcomp/sample/MORVSTR.CTL "$drive/BBS/"
cd "$drive/BBS"
printf '\n\n\n\n\n\n\n\n\n' | MORVANE_DRIVE_C="$drive" MORVANE_NO_DELAY=1 "$root/usr/bin/SETUP" >setup.log
[ -f MORVANE.DAT ] || [ -f morvane.dat ] || { echo "SETUP left no MORVANE.DAT"; exit 1; }
[ -f DATA/USERS.DAT ] || { echo "SETUP left no DATA/USERS.DAT"; exit 1; }
MORVANE_DRIVE_C="$drive" "$root/usr/bin/MVSTR" </dev/null >mvstr.log
grep -q "All Strings have been updated" mvstr.log || { cat mvstr.log; exit 1; }
[ "$(stat -c %s DATA/STRING.DAT)" = 17468 ] || { echo "MVSTR wrote no STRING.DAT"; exit 1; }
echo "package proven: SETUP installed a board, MVSTR compiled DATA/MORVSTR.CTL"
cd "$top"
