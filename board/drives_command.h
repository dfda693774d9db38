// morvane drives: the DOS drive mapping in force for every program, each drive with its
// host folder and where the setting came from, the differences between the
// MORVANE_DRIVE_ variables and the DOS emulator's configuration, and the same mapping
// as shell lines for a profile.
#pragma once

#include <string>
#include <vector>

namespace morvane::board {

// The arguments behind "drives"; gives the exit code.
int RunDrivesCommand(const std::vector<std::string>& args);

std::string DrivesHelp();

}  // namespace morvane::board
