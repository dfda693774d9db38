#!/usr/bin/env bash
# Checks the dependency rules ARCHITECTURE.md draws, from the include lines of every
# tracked source: arrows point down only (programs -> records -> host), no program
# includes another program's headers, records/ never reaches the console, and only
# host/ (and test, bench and fixture code) calls the operating system directly.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== layers"
programs=(setup strcomp convert flagutil board)
bad=0
fail() { echo "$1"; bad=1; }
is_test() { case "$1" in *_test.cpp | *_fuzz.cpp | testsupport/* | bench/* | */test_*.h | \
  */expected_*.h | convert/make_renegade_board.cpp | convert/fuzz_input.h) return 0 ;; esac; return 1; }

while IFS= read -r file; do
  folder=${file%%/*}
  while IFS= read -r inc; do
    target=${inc%%/*}
    case "$folder" in
      host)
        case "$target" in host) ;; testsupport) is_test "$file" || fail "$file includes $inc (host/ includes host/ only)" ;;
          *) fail "$file includes $inc (host/ knows nothing above it)" ;; esac ;;
      records)
        case "$target" in records) ;; host)
            case "$inc" in host/console/*) fail "$file includes $inc (records/ never uses the console)" ;; esac ;;
          testsupport) is_test "$file" || fail "$file includes $inc" ;;
          *) fail "$file includes $inc (records/ is below every program)" ;; esac ;;
      testsupport)
        case "$target" in host | records | testsupport) ;; *) fail "$file includes $inc (testsupport/ is over host/ and records/ only)" ;; esac ;;
      bench) ;;
      *)
        for p in "${programs[@]}"; do
          if [ "$target" = "$p" ] && [ "$p" != "$folder" ]; then
            # One known exception: the board tool's end-to-end tests build their
            # Renegade boards with R2M's fixture.
            [ "$file:$inc" = "board/board_e2e_test.cpp:convert/test_board.h" ] ||
              [ "$file:$inc" = "board/user_commands_test.cpp:convert/test_board.h" ] ||
              fail "$file includes $inc (a program never includes another program's headers)"
          fi
        done ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if [ "$folder" != host ] && ! is_test "$file"; then
    if grep -qE '^#include <(unistd|fcntl|dirent|signal|termios|poll|sys/[a-z_]+)\.h>' "$file"; then
      fail "$file calls the operating system (only host/ does)"
    fi
  fi
done < <(git ls-files '*.cpp' '*.h')
[ "$bad" = 0 ] || exit 1
echo "layers: every arrow points down"
