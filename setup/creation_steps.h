// The work of the installer's creation steps 1 to 19, in the order of the sequence:
// the directory tree, then the default data files, each written under its bare name
// into the current directory (automail.dat straight into the data directory).
#pragma once

#include "setup/install_state.h"

namespace morvane::setup {

inline constexpr int kFirstCreationStep = 1;
inline constexpr int kLastCreationStep = 19;

// Does the work of one creation step; steps without work (4, 15, 16, 18) do nothing.
// A file that cannot be written is the run-time error report.
void DoCreationStep(int step, InstallState& state);

}  // namespace morvane::setup
