#!/usr/bin/env bash
# The layer check on a scratch tree: every deliberate violation below must be reported,
# on its own file and line, and none of the allowed includes beside them. Run by CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree="$(mktemp -d)"
trap "rm -rf \"$tree\"" EXIT

# One case a line: the file, then its one line of code.
violations=(
  'board/pwd.cpp|#include <pwd.h>'
  'board/csignal.cpp|#include <csignal>'
  'board/signal.cpp|#include <signal.h>'
  'setup/stat.cpp|#include <sys/stat.h>'
  'strcomp/unistd.h|#include <unistd.h>'
  'flagutil/spawn.cpp|#include <spawn.h>'
  'convert/linux.cpp|#include <linux/fs.h>'
  'records/fcntl.cpp|#include <fcntl.h>'
  'board/has_include.cpp|#if __has_include(<unistd.h>)'
  'board/internal.cpp|#include "host/console/internal/terminal_modes.h"'
  'testsupport/internal.cpp|#include "host/console/internal/terminal_modes.h"'
  'board/indented.cpp|  #  include <unistd.h>'
  'board/tab.cpp|#	include "setup/driver.h"'
  'board/include_next.cpp|#include_next <string>'
  'board/macro.cpp|#include BOARD_HEADER'
  'board/relative.cpp|#include "../setup/driver.h"'
  'board/dot.cpp|#include "./board/driver.h"'
  'board/absolute.cpp|#include "/usr/include/pwd.h"'
  'board/sibling.cpp|#include "driver.h"'
  'board/angle_own.cpp|#include <board/driver.h>'
  'board/angle_records.cpp|#include <records/user.h>'
  'board/other_program.cpp|#include "setup/driver.h"'
  'board/other_fixture_test.cpp|#include "setup/test_scratch_board.h"'
  'setup/source.cpp|#include "board/driver.cpp"'
  'convert/fixture.cpp|#include "testsupport/testsupport.h"'
  'records/console.cpp|#include "host/console/console.h"'
  'records/program.h|#include "board/driver.h"'
  'host/records.cpp|#include "records/user.h"'
  'host/program.cpp|#include "setup/driver.h"'
  'testsupport/program.cpp|#include "board/driver.h"'
)
allowed=(
  'host/os.cpp|#include <unistd.h>'
  'host/console/modes.cpp|#include "host/console/internal/terminal_modes.h"'
  'host/own_test.cpp|#include "testsupport/testsupport.h"'
  'records/host.cpp|#include "host/failure.h"'
  'board/library.cpp|#include <string_view>'
  'board/json.cpp|#include <nlohmann/json.hpp>'
  'board/console.cpp|#include "host/console/console.h"'
  'board/records.cpp|#include "records/user.h"'
  'board/own.cpp|#include "board/driver.h"'
  'board/comment.cpp|// #include <unistd.h> is for host/ alone'
  'board/os_test.cpp|#include <sys/wait.h>'
  'board/fixture_test.cpp|#include "testsupport/testsupport.h"'
  'board/renegade_test.cpp|#include "convert/test_renegade_board.h"'
  'setup/test_scratch_board.h|#include <unistd.h>'
  'testsupport/records.cpp|#include "records/user.h"'
  'bench/tool/bench.cpp|#include "board/driver.h"'
)

write() { mkdir -p "$tree/$(dirname "$1")"; printf '// case\n%s\n' "$2" >"$tree/$1"; }
for case in "${violations[@]}" "${allowed[@]}"; do write "${case%%|*}" "${case#*|}"; done

status=0
out="$(bash "$here/layers-check.sh" "$tree")" || status=$?
failed=0
if [ "$status" = 0 ]; then echo "the check passed a tree with violations"; failed=1; fi
for case in "${violations[@]}"; do
  grep -q "^${case%%|*}:2: " <<<"$out" || { echo "not reported: ${case%%|*}: ${case#*|}"; failed=1; }
done
for case in "${allowed[@]}"; do
  ! grep -q "^${case%%|*}:" <<<"$out" || { echo "reported though allowed: ${case%%|*}: ${case#*|}"; failed=1; }
done

# The allowed includes alone make a tree the check passes.
for case in "${violations[@]}"; do rm "$tree/${case%%|*}"; done
bash "$here/layers-check.sh" "$tree" >/dev/null || { echo "the check failed a tree without violations"; failed=1; }

[ "$failed" = 0 ] || { printf '%s\n' "$out"; exit 1; }
echo "layers-check: ${#violations[@]} violations reported, ${#allowed[@]} allowed includes passed"
