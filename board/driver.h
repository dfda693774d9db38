// The morvane command line: show, load and check, with --help and --version, run
// inside host::RunHostTool. Exit codes: 0 done, 1 refused, failed or (for check)
// something found, 2 a usage error; every failure travels to RunProgram, where it is
// reported: a refusal as a host::RunRefused with its code, a run-time error as
// kFailureReport says.
#pragma once

#include "host/program.h"

namespace morvane::board {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunBoardTool(int argc, const char* const* argv);

// How RunProgram reports morvane's run-time errors: with exit code 1, each line with
// its control characters escaped (a file name can hold any byte).
extern const host::FailureReport kFailureReport;

}  // namespace morvane::board
