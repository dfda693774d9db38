// The starting message and file areas: mboards.dat, fboards.dat, and the directory
// files of the SysOp and Miscellaneous file areas with their marker records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/install_state.h"

namespace morvane::setup {

// The message boards take their origin line and colours from state.network.
void WriteMessageBoards(const InstallState& state);
void WriteFileBoards(const InstallState& state);
// The directory of each of the six file boards, before its fields cut it: the attach
// directory, then suffixes appended to the installation directory.
std::vector<std::string> DefaultFileBoardPaths(const InstallState& state);
// Creates base name + ".DIR" holding the single "CONVERTED" marker record.
void WriteFileDirectory(std::string_view baseName);

}  // namespace morvane::setup
