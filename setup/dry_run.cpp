/*
 * Builds the text that tells what an installation would do, by comparing the install state and the
 * step tables with the folders and files found now. The plan goes in order: missing folders, files
 * the creation steps write, files that relocations move, then the history entry and the board
 * lock. The creation pass records the home names it covers, and the relocation pass skips those,
 * so no file is reported twice. Bare names are resolved through the current DosNames, which must
 * therefore already point at the home.
 */
#include "setup/dry_run.h"

#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "host/board_lock.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/history.h"
#include "setup/creation_steps.h"
#include "setup/directory_tree.h"
#include "setup/file_moves.h"
#include "setup/install_paths.h"
#include "setup/kept_copy.h"
#include "setup/pattern_search.h"

namespace morvane::setup {

namespace {

std::string Upper(std::string_view text) { return host::DosUpper(std::string(text)); }

// "C:\BBS\DATA\USERS.DAT (/srv/dos/BBS/DATA/USERS.DAT)".
std::string Where(const std::string& dosName) {
  const host::DosNames& names = host::DosNames::Current();
  const std::string full = names.Expand(dosName);
  return full + " (" + names.ToHost(full).string() + ")";
}

bool FolderIsThere(const std::string& full) {
  PatternSearch search;
  search.Start(full);
  return search.Found();
}

bool IsFileThere(const std::string& dosName) { return IsExistingFile(dosName); }

// The files of the home a name or a pattern takes, files only.
std::vector<std::string> Matching(std::string_view nameOrPattern) {
  std::vector<std::string> names;
  PatternSearch search;
  for (search.Start(nameOrPattern); search.Found(); search.Continue()) {
    if (!search.IsDirectory()) names.push_back(search.Name());
  }
  return names;
}

// The folders the tree step makes, in its order, as full DOS names.
std::vector<std::string> TreeFolders(const InstallState& state) {
  std::vector<std::string> folders;
  const auto stored = [&](int entry) {
    return StoredDirectory(state.systemDirs[static_cast<std::size_t>(entry)]);
  };
  // The range includes both ends, and an entry left empty in the state adds no folder.
  for (int i = kDataDir; i <= kSwapDir; ++i) {
    if (!state.systemDirs[static_cast<std::size_t>(i)].empty()) folders.push_back(stored(i));
  }
  for (std::string& path :
       TreeSubFolders(stored(kDownloadsDir), stored(kMiscDir), stored(kTempDir))) {
    folders.push_back(std::move(path));
  }
  folders.push_back(StoredDirectory(state.attachDir));
  const host::DosNames& names = host::DosNames::Current();
  std::vector<std::string> full;
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    const std::string expanded = names.Expand(folder);
    // A drive root such as "C:\" needs no making. The set drops repeats by expanded name, while
    // the vector keeps the order of first appearance.
    if (expanded.ends_with(":\\") || !seen.insert(expanded).second) continue;
    full.push_back(expanded);
  }
  return full;
}

// The directory a relocation takes a name to, or nothing when none does.
const Relocation* RelocationOf(std::string_view name) {
  // The first entry that takes the name wins, so table order matters. The result points into the
  // table and is valid only as long as the table is.
  for (const Relocation& move : Relocations()) {
    // A pattern is passed as it stands against the uppercased name; a plain name is uppercased on
    // both sides.
    if (IsPattern(move.nameOrPattern) ? host::MatchesDosPattern(move.nameOrPattern, Upper(name))
                                      : Upper(move.nameOrPattern) == Upper(name)) {
      return &move;
    }
  }
  return nullptr;
}

}  // namespace

std::string DryRunPlan(const InstallState& state) {
  const host::DosNames& names = host::DosNames::Current();
  std::string plan =
      "SETUP --dry-run: nothing was changed. An installation in " + state.installDir + " would:\n";
  const auto line = [&](const std::string& text) { plan += "  " + text + "\n"; };
  // File names are appended straight to the result, so it has to end in a separator.
  const auto dirOf = [&](int entry) {
    return StoredDirectory(state.systemDirs[static_cast<std::size_t>(entry)]);
  };

  for (const std::string& folder : TreeFolders(state)) {
    if (!FolderIsThere(folder)) line("make folder " + Where(folder));
  }

  // The files the creation steps write: into the home (or their own folder), then moved.
  std::set<std::string> handled;
  for (const CreationStep& step : CreationSteps()) {
    for (const std::string_view name : step.files) {
      if (name.empty()) continue;
      const std::string upper = Upper(name);
      // An intoDir of 0 stands for the home, and the name then stays bare.
      const std::string written = step.intoDir == 0 ? upper : dirOf(step.intoDir) + upper;
      const Relocation* move = RelocationOf(upper);
      std::string final = written;
      if (move != nullptr) final = dirOf(move->dirIndex) + upper;
      // Expanded names are compared because a bare name and a full path can mean the same file:
      // with home C:\BBS, "A.DAT" and "C:\BBS\A.DAT" are no move.
      const bool moves = names.Expand(final) != names.Expand(written);
      // A moved file can overwrite twice, once where it is written and once at its destination, so
      // each gets its own line.
      if (moves && IsFileThere(written)) {
        line("replace " + Where(written) + ", the old file kept in the history");
      }
      std::string text = (IsFileThere(final) ? "replace " : "create ") + Where(final);
      if (IsFileThere(final)) text += ", the old file kept in the history";
      if (moves) text += ", written as " + names.Expand(written) + " and moved there";
      line(text);
      // Only names written into the home count; a step writing to its own folder leaves a home
      // file of the same name open to relocation.
      if (step.intoDir == 0) handled.insert(upper);
    }
  }

  // The distributed files of the home: each moves once, by the first name or pattern
  // that takes it.
  for (const Relocation& move : Relocations()) {
    const std::string dir = dirOf(move.dirIndex);
    for (const std::string& source : Matching(move.nameOrPattern)) {
      // The name is claimed before the checks below, so a file its first entry leaves in place is
      // not offered to a later pattern.
      if (!handled.insert(Upper(source)).second) continue;
      const std::string destination = dir + source;
      if (names.Expand(destination) == names.Expand(source)) continue;
      // Two different names can still reach one file, which the name comparison above cannot tell.
      if (host::SameFile(source, destination)) continue;
      std::string text = "move " + Where(source) + " to " + Where(destination);
      if (IsFileThere(destination)) text += ", replacing the file there (kept in the history)";
      line(text);
    }
  }

  // "C:\BBS" gains a backslash, while "C:\" stays as it is.
  const std::string home =
      state.installDir.ends_with('\\') ? state.installDir : state.installDir + "\\";
  line("keep the run as one entry of the board's history in " +
       Where(home + std::string(host::kHistoryFolder)));
  line("hold the board lock " + Where(dirOf(kDataDir) + std::string(host::kLockFileName)) +
       " while it runs");
  return plan;
}

}  // namespace morvane::setup
