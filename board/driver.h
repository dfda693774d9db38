// The morvane command line: show, load and check, with --help and --version, run
// inside host::RunHostTool. Exit codes: 0 done, 1 refused, failed or (for check)
// something found, 2 a usage error; every failure travels to RunProgram as a
// host::Refused with its code, where it is reported.
#pragma once

namespace morvane::board {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunBoardTool(int argc, const char* const* argv);

}  // namespace morvane::board
