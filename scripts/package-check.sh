#!/usr/bin/env bash
# Builds the Debian package in its own Release folder (stripped programs), checks it with
# lintian (no error, no warning), unpacks it into a scratch root and proves it there:
# every manual page renders without warnings and lists its exit statuses in order, each
# program names the suite's version, the sample control file and its guide are among
# the examples, and the unpacked SETUP and MVSTR install a board and compile its strings
# from that sample with piped keys. A line at least every few seconds says which step
# runs; the total time comes at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
top=$(pwd)
source scripts/progress.sh
# What a fresh Debian machine lacks (cmake, dpkg-dev, lintian, ...), as test.sh and
# demo.sh install it.
step "Prerequisites (scripts/prereqs.sh)"
heartbeat "checking the prerequisites" bash scripts/prereqs.sh
# Release at Debian's optimisation level; the tests are not part of the package.
step "Configuring the Release build in $build/"
heartbeat "configuring $build/" quietly cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DMORVANE_TESTS=OFF \
  -DMORVANE_WERROR="${MORVANE_WERROR:-OFF}"
step "Building the programs and manual pages in $build/ (Release, stripped in the package)"
heartbeat "building the Release programs in $build/" quietly cmake --build "$build" -j"$(nproc)"
step "Packing the Debian package (cpack)"
rm -f "$build"/*.deb
heartbeat "cpack packing" quietly sh -c 'cd "$1" && cpack -G DEB' _ "$build"
deb=$(ls "$build"/*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"; progress_total' EXIT
dpkg -x "$deb" "$root"
echo "unpacked $(basename "$deb"):"
(cd "$root" && find . -type f | sort)

# The examples, as the package lists them.
examples=./usr/share/doc/morvane-tools/examples
for file in MORVSTR.CTL README; do
  dpkg -c "$deb" | awk '{print $1, $NF}' | grep -qx -- "-rw-r--r-- $examples/$file" ||
    { echo "the package holds no $examples/$file (mode 644)"; dpkg -c "$deb"; exit 1; }
done
cmp -s "$root/$examples/MORVSTR.CTL" strcomp/sample/MORVSTR.CTL ||
  { echo "$examples/MORVSTR.CTL is not strcomp/sample/MORVSTR.CTL"; exit 1; }
echo "examples: MORVSTR.CTL and its guide README in ${examples#.}"

# As root lintian adds a notice about it; its findings are what count.
step "lintian on $(basename "$deb")"
status=0
heartbeat "lintian running" sh -c 'lintian --fail-on error,warning --tag-display-limit 0 "$1" \
  >"$2" 2>&1' _ "$deb" "$root/lintian.log" || status=$?
grep -v 'running with root privileges' "$root/lintian.log" || true
[ "$status" = 0 ] || { echo "lintian found errors or warnings"; exit 1; }
echo "lintian: no error, no warning"
step "The unpacked programs: manual pages, versions, a trial board"

version=$(sed -n 's/^project(Morvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
doc="$root/usr/share/doc/morvane-tools"
[ -f "$doc/copyright" ] || { echo "missing copyright file"; exit 1; }
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^morvane-tools ($version)" ||
  { echo "changelog does not name $version"; exit 1; }

for exe in "$root"/usr/bin/*; do
  page=$(basename "$exe")
  file "$exe" | grep -q ', stripped' || { echo "$page is not stripped"; exit 1; }
  "$exe" --version | head -n 1 | grep -qx "$page (Morvane maintenance suite) $version" ||
    { echo "$page --version does not name $version"; exit 1; }
  file="$root/usr/share/man/man1/$page.1.gz"
  [ -f "$file" ] || { echo "missing compressed manual page $page"; exit 1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
  # The EXIT STATUS section: one tagged paragraph per status, in ascending order.
  statuses=$(MANWIDTH=80 man -l "$file" 2>/dev/null |
    sed -n '/^EXIT STATUS/,/^[A-Z]/p' | sed -n 's/^       \([0-9][0-9]*\) .*/\1/p')
  [ -n "$statuses" ] || { echo "$page.1 lists no exit status"; exit 1; }
  sort -n -C <<<"$statuses" && [ -z "$(uniq -d <<<"$statuses")" ] ||
    { echo "$page.1: exit statuses out of order:" $statuses; exit 1; }
done

drive="$root/dos"
mkdir -p "$drive/BBS"
# A distribution brings the board's menus, which SETUP moves into MENUS; an empty
# LOGON.MNU stands in for them, the start menu of the sysop's account.
: >"$drive/BBS/LOGON.MNU"
cd "$drive/BBS"
printf '\n\n\n\n\n\n\n\n\n' | MORVANE_DRIVE_C="$drive" MORVANE_NO_DELAY=1 "$root/usr/bin/SETUP" >setup.log
[ -f MORVANE.DAT ] || [ -f morvane.dat ] || { echo "SETUP left no MORVANE.DAT"; exit 1; }
[ -f DATA/USERS.DAT ] || { echo "SETUP left no DATA/USERS.DAT"; exit 1; }
# What the package's guide says comes next: its sample into the data directory, MVSTR.
cp "$root/$examples/MORVSTR.CTL" DATA/
MORVANE_DRIVE_C="$drive" "$root/usr/bin/MVSTR" </dev/null >mvstr.log
grep -q "All Strings have been updated" mvstr.log || { cat mvstr.log; exit 1; }
[ "$(stat -c %s DATA/STRING.DAT)" = 17468 ] || { echo "MVSTR wrote no STRING.DAT"; exit 1; }
MORVANE_DRIVE_C="$drive" "$root/usr/bin/morvane" check >check.log || { cat check.log; exit 1; }
"$root/usr/bin/morvane" show --json DATA/USERS.DAT >users.json
cp DATA/USERS.DAT users.before
"$root/usr/bin/morvane" load users.json DATA/USERS.DAT >/dev/null
cmp -s users.before DATA/USERS.DAT || { echo "morvane load changed USERS.DAT"; exit 1; }
echo "package proven: SETUP installed a board, MVSTR compiled the packaged sample, morvane found it whole"
cd "$top"
