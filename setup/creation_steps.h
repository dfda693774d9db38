// The installer's creation steps, in the order of the sequence: the directory tree,
// then the default data files, each written under its bare name into the current
// directory (automail.dat straight into the data directory).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "setup/install_state.h"

namespace morvane::setup {

// One step: the text of its progress line, then its work. A file that cannot be written
// is the run-time error report.
struct CreationStep {
  std::string_view banner;
  void (*work)(InstallState& state);  // null for a step that only shows its banner
  // The files its work writes (unused places empty), replacing any of that name: into
  // the current directory, or into the directory table entry `intoDir` when not 0.
  std::array<std::string_view, 2> files{};
  int intoDir = 0;
};

// The nineteen steps in the order they run.
std::span<const CreationStep> CreationSteps();

}  // namespace morvane::setup
