// The morvane command line: show, load and check, with --help and --version. Every
// failure ends here, in one place, as a message on standard error and an exit code:
// 0 done, 1 refused, failed or (for check) something found, 2 a usage error.
#pragma once

#include <iosfwd>

namespace morvane::board {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunBoardTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace morvane::board
