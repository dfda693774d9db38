// The installer's creation steps, in the order of the sequence: the directory tree,
// then the default data files, each written under its bare name into the current
// directory (automail.dat straight into the data directory).
#pragma once

#include <span>
#include <string_view>

#include "setup/install_state.h"

namespace morvane::setup {

// One step: the text of its progress line, then its work. A file that cannot be written
// is the run-time error report.
struct CreationStep {
  std::string_view banner;
  void (*work)(InstallState& state);  // null for a step that only shows its banner
};

// The nineteen steps in the order they run.
std::span<const CreationStep> CreationSteps();

}  // namespace morvane::setup
