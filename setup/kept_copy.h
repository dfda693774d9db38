// The files SETUP would replace over an existing board (each kept in the board's history
// as it is replaced, see host/history.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/install_state.h"

namespace morvane::setup {

// True when the DOS name is an existing file (not a directory). Only "no such file or
// folder" means absence; any other failure of the look-up is a run-time error.
bool IsExistingFile(std::string_view dosName);

// Every existing file that the run would replace or rewrite, as full DOS names, each
// once, in the order the run would write them: the files the creation steps write, and
// the files that the relocation would move over (a distributed file of the home on its
// older copy in the menu directory, say). The directory table may be in the form the
// sysop typed it or in its stored form.
std::vector<std::string> FilesToReplace(const InstallState& state);

}  // namespace morvane::setup
