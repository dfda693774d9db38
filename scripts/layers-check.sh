#!/usr/bin/env bash
# Checks the dependency rules ARCHITECTURE.md draws, from the include lines of every
# tracked source (or of every source under the folder given, for the checker's own
# test): arrows point down only (programs -> records -> host), no program includes
# another program's headers, records/ never reaches the console, nothing outside host/
# reaches the console's internals, a library never includes a test fixture, and only
# host/ (and test, bench and fixture code) calls the operating system directly.
#
# The build already refuses most of these (every target compiles through an include root
# that holds only what its layer may include; see morvane_include_root). This check
# stands beside it for what a compiler cannot see: a header found through a relative or
# absolute path, the operating system's headers outside host/, an include written in a
# form that a reader's grep would miss. Every include is read whatever its spacing, so
# "  #  include <pwd.h>" counts like "#include <pwd.h>".
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== layers"
if [ $# -gt 0 ]; then
  cd "$1"
  files() { find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' -o -name '*.cc' \) |
    sed 's|^\./||' | sort; }
else
  files() { git ls-files '*.cpp' '*.h' '*.c' '*.hpp' '*.cc'; }
fi

files | xargs -d '\n' awk '
function fail(message) { printf "%s:%d: %s\n", FILENAME, FNR, message; bad = 1 }
function is_test(file) {
  return file ~ /_(test|fuzz)\.cpp$/ || file ~ /^(testsupport|bench)\// ||
    file ~ /\/(test|expected)_[^\/]*\.h$/ || file == "convert/make_renegade_board.cpp" ||
    file == "convert/fuzz_input.h"
}
BEGIN {
  n = split("setup strcomp convert flagutil board", list, " ")
  for (i = 1; i <= n; i++) { program[list[i]] = 1; project[list[i]] = 1 }
  n = split("host records testsupport bench", list, " ")
  for (i = 1; i <= n; i++) project[list[i]] = 1
  # What code outside host/ may include in angle brackets: the C++ library (less
  # <csignal>, the signals are the host'\''s) and the libraries the tree builds on.
  n = split("algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv " \
    "cfloat charconv chrono cinttypes climits clocale cmath codecvt compare complex " \
    "concepts condition_variable coroutine cstdarg cstddef cstdint cstdio cstdlib " \
    "cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem " \
    "format forward_list fstream functional future initializer_list iomanip ios iosfwd " \
    "iostream istream iterator latch limits list locale map memory memory_resource mutex " \
    "new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator " \
    "semaphore set shared_mutex source_location span sstream stack stdexcept stop_token " \
    "streambuf string string_view syncstream system_error thread tuple type_traits " \
    "typeindex typeinfo unordered_map unordered_set utility valarray variant vector version",
    list, " ")
  for (i = 1; i <= n; i++) library[list[i]] = 1
}
FNR == 1 {
  file = FILENAME
  folder = file; sub(/\/.*/, "", folder)
  if (!(folder in project)) folder = ""
  test = is_test(file)
}
# __has_include names a header too: "#if __has_include(<pwd.h>)" is an include in waiting.
/__has_include/ {
  rest = $0
  while (match(rest, /__has_include(_next)?[ \t]*\([ \t]*[<"][^>"]*[>"]/)) {
    name = substr(rest, RSTART, RLENGTH); sub(/^[^(]*\([ \t]*/, "", name)
    rest = substr(rest, RSTART + RLENGTH)
    check(name)
  }
}
/^[ \t]*#[ \t]*(include|include_next|import)([^A-Za-z0-9_]|$)/ {
  if ($0 !~ /^#include [<"]/)
    fail("write an include as #include \"folder/file.h\" or #include <header>, at the start of the line")
  rest = $0; sub(/^[ \t]*#[ \t]*[a-z_]+[ \t]*/, "", rest)
  if (match(rest, /^("[^"]*"|<[^>]*>)/)) check(substr(rest, 1, RLENGTH))
  else fail("includes a header named by a macro: name it")
}
function check(name,    path, target) {
  path = substr(name, 2, length(name) - 2)
  target = path; sub(/\/.*/, "", target)
  if (substr(name, 1, 1) == "<") {
    if (target in project) { fail("includes " name ": a header of the tree is included in quotes"); return }
    if (folder == "" || folder == "host" || test) return
    if (path in library || path ~ /^(CLI|nlohmann)\//) return
    fail("includes " name ": only host/ calls the operating system, and code outside it includes the C++ library and the libraries the tree builds on")
    return
  }
  if (path ~ /^\// || path ~ /(^|\/)\.\.?(\/|$)/) {
    fail("includes " name ": name a header from the top of the tree, as \"host/dos_file.h\", never by a relative or absolute path"); return
  }
  if (!(target in project) || path !~ /\//) {
    fail("includes " name ": name a header from the top of the tree (its folder, then the file)"); return
  }
  if (path ~ /\.(cpp|cc|c)$/) { fail("includes " name ": a source includes headers, never another source"); return }
  if (path ~ /^host\/console\/internal\// && folder != "host" && folder != "bench") {
    fail("includes " name ": the console'\''s internals are for host/console/ alone"); return
  }
  if (folder == "" || folder == "bench" || target == folder) return
  if (target == "testsupport") {
    if (!test) fail("includes " name ": only tests and fixtures use testsupport/")
    return
  }
  if (folder == "host") { fail("includes " name ": host/ knows nothing above it"); return }
  if (folder == "records") {
    if (target != "host") fail("includes " name ": records/ is below every program")
    else if (path ~ /^host\/console\//) fail("includes " name ": records/ never uses the console")
    return
  }
  if (folder == "testsupport") {
    if (target != "host" && target != "records") fail("includes " name ": testsupport/ is over host/ and records/ only")
    return
  }
  if (target in program) {
    # One known exception: the board tool'\''s tests build their Renegade boards with
    # R2M'\''s fixture.
    if (test && folder == "board" && path == "convert/test_renegade_board.h") return
    fail("includes " name ": a program never includes another program'\''s headers")
  }
}
END { exit bad }
' || { echo "layers: some arrow points the wrong way (above)"; exit 1; }
echo "layers: every arrow points down"
