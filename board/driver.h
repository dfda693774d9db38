// The morvane command line: show, load and check, with --help and --version, run
// inside host::RunHostTool. Exit codes: 0 done, 1 refused, failed or (for check)
// something found, 2 a usage error; every failure travels to RunProgram, where it is
// reported: a refusal as a host::RunRefused with its code, a run-time error as
// kFailureReport says.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/program.h"

namespace CLI {
class App;
}

namespace morvane::board {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunBoardTool(int argc, const char* const* argv);

// Parses the arguments of a command with words of its own ("morvane user", given last
// first, as CLI11 takes them). False when --help was asked for: its text is written. A
// usage error is refused (exit 2) with the command's name and where its help is.
bool ParseCommand(CLI::App& app, const std::vector<std::string>& args, std::string_view command,
                  const std::function<std::string()>& help);

// How RunProgram reports morvane's run-time errors: with exit code 1, each line with
// its control characters escaped (a file name can hold any byte).
extern const host::FailureReport kFailureReport;

}  // namespace morvane::board
