#!/usr/bin/env bash
# Checks a demo run: its log (TMP/demo.log) and the scratch folder it left in TMP show
# that SETUP, MVSTR, MVFLAGS, morvane and R2M each ran and did their work.
set -euo pipefail
tmp=$1
log="$tmp/demo.log"
drive=$(ls -d "$tmp"/morvane-demo-*)
fail() { echo "demo check: $*"; cat "$log"; exit 1; }

grep -qx '== Ran: SETUP MVSTR MVFLAGS morvane R2M' "$log" || fail "not every program ran"
[ -f "$drive/BBS/MORVANE.DAT" ] && [ -f "$drive/BBS/DATA/USERS.DAT" ] || fail "SETUP made no board"
[ "$(stat -c %s "$drive/BBS/DATA/STRING.DAT")" = 17468 ] || fail "MVSTR compiled no STRING.DAT"
head -n 1 "$drive/BBS/DATA/MORVSTR.CTL" | grep -q '^;' || fail "the sample lost its comments"
head -n 1 "$drive/BBS/DATA/MORVSTR0.CTL" | grep -q '^\*' || fail "MVSTR exported no MORVSTR0.CTL"
grep -q 'Converting :SYSOP' "$log" || fail "MVFLAGS changed no account"
grep -q 'morvane check: nothing found' "$log" || fail "morvane check found something on the new board"
grep -qE '^   \| 2 +USER NAME 2 ' "$log" || fail "morvane showed no converted account"
grep -q '^   | R2M converted 3 users, 2 message bases and 3 file bases\.$' "$log" ||
  fail "R2M's count line is missing"
grep -q '^== demo.sh: .* in all$' "$log" || fail "no total time at the end"
for f in FBOARDS.DAT MBOARDS.DAT USERS.MVD USERS.NEX; do
  [ -s "$drive/RG/DATA/$f" ] || fail "R2M wrote no $f"
done
grep -q "rm -rf $drive" "$log" || fail "no word on removing the scratch folder"
echo "demo check: SETUP, MVSTR, MVFLAGS, morvane and R2M ran"
