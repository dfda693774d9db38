// The installer's first creation step: the board's directory tree, made from the
// directory table, whose entries it puts into their stored form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/install_state.h"

namespace morvane::setup {

// Creates one directory (the parent must exist) after dropping trailing backslashes
// and expanding the path against the current drive and directory; an empty path is
// the current directory. True when the system made it; an existing one gives false.
bool MakeDir(std::string_view path);

// The folders the tree holds besides the system directories and AttachDir, in the order
// they are made (each parent before its children), from the download, miscellaneous and
// temporary directories in their stored form.
std::vector<std::string> TreeSubFolders(std::string_view downloads, std::string_view misc,
                                        std::string_view temp);

// Puts directory entries 1 to 11 and AttachDir into their stored form (exactly one
// trailing backslash; empty becomes "\") and creates the board's tree. Failures are
// ignored.
void MakeDirTree(InstallState& state);

}  // namespace morvane::setup
