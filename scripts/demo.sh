#!/usr/bin/env bash
# A tour of the four programs in a fresh scratch folder that plays the DOS emulator's
# drive C:. It builds them (showing the build's progress), installs a board in C:\BBS
# with SETUP (on your terminal, so you see the whole installation; with the default
# answers when not on a terminal), compiles the sample prompt strings with MVSTR and
# exports a string table beside them, gives every account of the new board AF flags
# with MVFLAGS, looks at the accounts and checks the board with morvane, converts a
# small Renegade board in C:\RG with R2M, and lists what was made. The scratch folder stays for you to look at; the last lines say how to remove it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bin="$top/build/bin"
# A line at least every few seconds of work, and the total time at the end.
source scripts/progress.sh

say() { step "$@"; }
# A program's transcript, set off from the demo's own lines.
shown() { sed 's/^/   | /'; }

say "Prerequisites (scripts/prereqs.sh)"
heartbeat "checking the prerequisites" bash scripts/prereqs.sh
say "Building the four programs, morvane and the Renegade board writer in build/"
heartbeat "configuring build/" quietly cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
heartbeat "building SETUP, MVSTR, R2M, MVFLAGS, morvane and make_renegade_board" \
  cmake --build build -j"$(nproc)" --target SETUP MVSTR R2M MVFLAGS morvane make_renegade_board

drive=$(mktemp -d "${TMPDIR:-/tmp}/morvane-demo-XXXXXX")
board="$drive/BBS"
mkdir -p "$board"
export MORVANE_DRIVE_C="$drive"
# The sample control file as a distributed file, twice: MORVSTR.CTL keeps its comments,
# MORVSTR0.CTL is the one the export below writes anew.
cp strcomp/sample/MORVSTR.CTL "$board/MORVSTR.CTL"
cp strcomp/sample/MORVSTR.CTL "$board/MORVSTR0.CTL"
# A distribution brings the board's menus, which SETUP moves into MENUS; an empty
# LOGON.MNU stands in for them, the start menu of the sysop's account.
: >"$board/LOGON.MNU"
cd "$board"

if [ -t 0 ] && [ -t 1 ]; then
  say "SETUP in C:\\BBS ($board): on your terminal; Enter takes each default"
  "$bin/SETUP"
else
  say "SETUP in C:\\BBS ($board), with every default answer (not on a terminal)"
  # Two pages, the start question, four directories, the two closing pauses.
  printf '\n\n\n\n\n\n\n\n\n' | "$bin/SETUP" >"$drive/setup.log"
  echo "   Its transcript is in $drive/setup.log; the creation steps:"
  grep -E '\[ (Creating|Indexing) ' "$drive/setup.log" | sed 's/[^A-Za-z]*\[ //; s/ \].*//' | shown
fi
ran="SETUP"

say "MVSTR: compiles DATA\\MORVSTR0.CTL and DATA\\MORVSTR.CTL into their string tables"
"$bin/MVSTR" </dev/null | shown
say "MVSTR /EXPORT 0: writes DATA\\STRING0.DAT back out as DATA\\MORVSTR0.CTL"
"$bin/MVSTR" /EXPORT 0 </dev/null | shown
echo "   The sample beside it keeps its comments; the export has every prompt, none:"
echo "   DATA/MORVSTR.CTL, first lines:"
head -n 4 DATA/MORVSTR.CTL | tr -d '\r' | shown
echo "   DATA/MORVSTR0.CTL, first lines:"
head -n 4 DATA/MORVSTR0.CTL | tr -d '\r' | shown
ran="$ran MVSTR"

say "MVFLAGS: adds the AF flags A and B to every account (keys piped in: 1, AB, Enter, Q)"
printf '1AB\nQ' | "$bin/MVFLAGS" | grep -E '^(Add which|Converting|Done)' | shown
ran="$ran MVFLAGS"

say "morvane: the accounts as a table, then a check of the whole board (no line: all is well)"
"$bin/morvane" show --table DATA/USERS.DAT | shown
"$bin/morvane" check && echo "   morvane check: nothing found"
ran="$ran morvane"

say "R2M: converts a small Renegade board in C:\\RG, written by the converter's test fixture"
"$bin/make_renegade_board" "$drive/RG" 'C:\RG\DATA\'
cd "$drive/RG"
printf 'y\n' | "$bin/R2M" | sed -n '/^Converting/,/^Done with IDX/p; /^R2M converted/p' | shown
echo "   The converted accounts, as morvane shows them:"
"$bin/morvane" show --table DATA/USERS.MVD | shown
ran="$ran R2M"

say "What was made in $drive (drive C:)"
(cd "$drive" && find . -type f -printf '%10s  %P\n' | sort -k2)

cat <<EOT

== Ran: $ran

Try next (the board is C:\\BBS, drive C: is $drive):
  export MORVANE_DRIVE_C=$drive
  cd $board
  # MVFLAGS's menu on your terminal (Q quits); every program answers --help, --version
  $bin/MVFLAGS
  $bin/MVSTR --help
  # any board file field by field, or as JSON to edit and load back (man morvane)
  $bin/morvane show --record 1 DATA/USERS.DAT
  # the manual pages, R2M's among them (the R2M.DOC its opening screen names)
  man -l $top/build/man/R2M.1.gz
  # the Renegade board again: R2M writes its results into RG/DATA
  cd $drive/RG && $bin/R2M

Remove the scratch folder when done:
  rm -rf $drive
EOT
