// The paths SETUP stores for the board as it installs it (the answers to its directory
// questions and the defaults built from InstallDir), checked by the rules of
// host/stored_paths.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/install_state.h"

namespace morvane::setup {

// The lengths of the path fields: the main configuration's paths, and a file board's.
inline constexpr std::size_t kConfigPathLength = 79;
inline constexpr std::size_t kFileBoardPathLength = 40;

// A directory entry in its stored form: one trailing backslash (an empty one becomes "\").
std::string StoredDirectory(std::string_view dir);

// Why an answer to a directory question cannot be stored, or nothing. `entry` is the
// directory table entry it goes to (data, archive, protocol), or 0 for the attach
// directory (also the path of the private file board); each is stored with one
// trailing backslash.
std::optional<std::string> AnswerFault(int entry, std::string_view answer);

// Why an answer cannot be carried out on this host, or nothing, for an answer that
// AnswerFault takes: its drive is mapped by no MORVANE_DRIVE_x, it names a file, or its
// folder's parent does not exist and is none that the directory tree step makes before
// it (the other directories of the table, with the answers given so far).
std::optional<std::string> AnswerHostFault(const InstallState& state, int entry,
                                           std::string_view answer);

// Every stored path the installation builds from InstallDir, with the length of its
// field: the main configuration's defaults, the attach directory and the file boards.
struct DefaultPath {
  std::string path;
  std::size_t limit;
  std::string_view role;  // "data directory", "file board path", ...
};
std::vector<DefaultPath> DefaultPaths(const InstallState& state);

// Throws HostSetupError with exit code kInstallDirRefused, before anything is written,
// when a path built from InstallDir could not be used by the board: InstallDir holds a
// name that is no DOS name, or is too long for a path built from it to fit its field.
void CheckDefaultPaths(const InstallState& state);

// Throws HostSetupError with exit code kUsageExitCode, before anything is written, when a
// folder the tree step makes has a file in its place, or a symbolic link (the data
// folder may be the sysop's link to a folder elsewhere, never a file).
void CheckMadeFolders(const InstallState& state);

}  // namespace morvane::setup
