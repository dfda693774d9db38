// SETUP --dry-run: what an installation with the same options would make, write, replace
// and move, and where, in DOS names and the host paths they stand for; it changes nothing.
#pragma once

#include <string>

#include "setup/install_state.h"

namespace morvane::setup {

// The plan of the run, one line each, with the board's history entry and its lock at the
// end. It only looks: no file or folder is made, opened for writing or taken.
std::string DryRunPlan(const InstallState& state);

}  // namespace morvane::setup
