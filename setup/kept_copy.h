// The copy SETUP keeps, before it writes over an existing board, of every file it is
// about to replace: one new folder under the home, named with the date.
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

// The copy folder's full DOS name: under the home, "MV" and the date as YYMMDD, then the
// first number from .001 that names nothing yet, so a second run the same day gets the
// next ("C:\BBS\MV261230.002").
std::string CopyFolderName(const InstallState& state);

// Makes the folder and copies each file into it, with its date and time: a file under
// the home keeps its place below the home (DATA\USERS.DAT), any other its drive letter
// and path (C\OTHER\DATA\USERS.DAT). Any failure is a run-time error, raised before a
// file of the board has been replaced.
void KeepCopies(std::string_view folder, const std::vector<std::string>& files,
                std::string_view installDir);

// Where KeepCopies puts one file, relative to the copy folder.
std::string PlaceInCopy(std::string_view fullDosName, std::string_view installDir);

}  // namespace morvane::setup
