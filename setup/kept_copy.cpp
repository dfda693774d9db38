#include "setup/kept_copy.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "setup/creation_steps.h"
#include "setup/file_moves.h"
#include "setup/install_paths.h"

namespace morvane::setup {

namespace {

std::string Upper(std::string_view text) { return host::DosUpper(std::string(text)); }

bool IsAbsent(int error) {
  return error == host::dos_error::kFileNotFound || error == host::dos_error::kPathNotFound ||
         error == host::dos_error::kNoMoreFiles;
}

// The files of the current directory that a name or pattern matches (files only).
std::vector<std::string> Matching(std::string_view nameOrPattern) {
  std::vector<std::string> names;
  host::DosFind find;
  host::Status found = find.First(nameOrPattern, host::attr::kAnyFile & ~host::attr::kDirectory);
  for (; found; found = find.Next()) names.push_back(find.Found().name);
  if (!IsAbsent(found.error())) {
    throw host::RunTimeError(found.error(), "find " + std::string(nameOrPattern),
                             std::string(nameOrPattern));
  }
  return names;
}

}  // namespace

namespace {

enum class Look { kFile, kNoFile, kNoFolder };

// Whether a file of the name is there, and when not, whether its folder is.
Look LookFor(std::string_view dosName) {
  host::DosFind find;
  const host::Status found = find.First(dosName, host::attr::kAnyFile & ~host::attr::kDirectory);
  if (found) return Look::kFile;
  if (found.error() == host::dos_error::kPathNotFound) return Look::kNoFolder;
  if (IsAbsent(found.error())) return Look::kNoFile;
  throw host::RunTimeError(found.error(), "find " + std::string(dosName), std::string(dosName));
}

}  // namespace

bool IsExistingFile(std::string_view dosName) { return LookFor(dosName) == Look::kFile; }

std::vector<std::string> FilesToReplace(const InstallState& state) {
  const host::DosNames& names = host::DosNames::Current();
  std::vector<std::string> files;
  std::set<std::string> seen;
  const auto addExisting = [&](const std::string& dosName) {
    const std::string full = names.Expand(dosName);
    if (seen.insert(full).second) files.push_back(full);
  };
  const auto add = [&](const std::string& dosName) {
    if (IsExistingFile(dosName)) addExisting(dosName);
  };
  // What the creation steps write, and so what the relocation finds in the home.
  std::vector<std::string> created;
  for (const CreationStep& step : CreationSteps()) {
    for (const std::string_view name : step.files) {
      if (name.empty()) continue;
      if (step.intoDir == 0) {
        add(std::string(name));
        created.push_back(Upper(name));
      } else {
        add(StoredDirectory(state.systemDirs[static_cast<std::size_t>(step.intoDir)]) +
            std::string(name));
      }
    }
  }
  // The moves: each file of the home moves once, by the first name or pattern that
  // takes it, and replaces a file of its name in the destination.
  std::set<std::string> moved;
  // Destination folders that are not there (often not made yet): no file below them is.
  std::set<std::string> absentFolders;
  // The home is listed once: each pattern takes its files from that one listing.
  std::optional<std::vector<std::string>> homeFiles;
  for (const Relocation& move : Relocations()) {
    std::vector<std::string> sources;
    if (IsPattern(move.nameOrPattern)) {
      if (!homeFiles) homeFiles = Matching("*.*");
      for (const std::string& name : *homeFiles) {
        if (host::MatchesDosPattern(move.nameOrPattern, name)) sources.push_back(name);
      }
    } else {
      sources = Matching(move.nameOrPattern);
    }
    for (const std::string& name : created) {
      if (host::MatchesDosPattern(move.nameOrPattern, name)) sources.push_back(name);
    }
    const std::string dir =
        StoredDirectory(state.systemDirs[static_cast<std::size_t>(move.dirIndex)]);
    for (const std::string& source : sources) {
      if (!moved.insert(Upper(source)).second) continue;
      const std::string destination = dir + source;
      // A destination that is the file itself is left alone by the move.
      if (names.Expand(destination) == names.Expand(source)) continue;
      // Nothing there, nothing replaced (its folder is often not made yet): the source
      // is looked at only when a file of its name is in the destination.
      if (absentFolders.contains(dir)) continue;
      if (const Look look = LookFor(destination); look != Look::kFile) {
        if (look == Look::kNoFolder) absentFolders.insert(dir);
        continue;
      }
      if (IsExistingFile(source) && host::SameFile(source, destination)) continue;
      addExisting(destination);
    }
  }
  return files;
}

}  // namespace morvane::setup
