#!/usr/bin/env bash
# The fault-injection campaign on the programs built in build/ (or the folder given):
# each of SETUP, MVSTR (compile, /INIT and /EXPORT), R2M (also --into), MVFLAGS,
# morvane load and morvane user set, rename and add runs on realistic boards under
# Debian's fiu-run, with random failures of the posix/io calls at several
# probabilities, and every run's exit, transcript and files are checked
# (testsupport/fault_campaign.cpp says how). Before them each call kind fails once at
# chosen calls of each program, and each program is killed (SIGKILL) at calls drawn
# across its run and beside the calls that change the disk, the undo of its history
# entry checked, its allocations fail one at a time (run-time error 8 expected), and,
# as root, another user's folder is swapped in on its path while it runs.
# About two minutes; FAULT_SECONDS changes that.
# A run that breaks a rule is kept in build/fault-campaign-kept for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${FAULT_SECONDS:-120}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-faults-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
"$build/bin/fault_campaign" "$build/bin" strcomp/sample/MORVSTR.CTL "$build/lib/libfiu_observer.so" \
  "$work" --seconds "$seconds" --runs 3000 --jobs "$jobs" || status=$?
if [ "$status" != 0 ] && [ -d "$work/kept" ]; then
  rm -rf "$build/fault-campaign-kept"
  cp -a "$work/kept" "$build/fault-campaign-kept"
  echo "the runs that broke a rule are in $build/fault-campaign-kept"
fi
exit "$status"
