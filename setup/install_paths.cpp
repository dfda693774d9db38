#include "setup/install_paths.h"

#include <algorithm>

#include "host/command_line.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/stored_paths.h"
#include "setup/default_boards.h"
#include "setup/driver.h"
#include "setup/kept_copy.h"
#include "setup/pattern_search.h"

namespace morvane::setup {

namespace {

bool IsPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

// A name as it can be shown: bytes the screen cannot show become "?".
std::string Shown(std::string_view name) {
  std::string text;
  for (const char c : name) text += IsPrintableAscii(c) ? c : '?';
  return text;
}

bool IsRoot(std::string_view full) { return full.size() == 3 && full.substr(1) == ":\\"; }

// True when the full DOS name is an existing directory; a drive's root always is.
bool IsExistingDirectory(const std::string& full) {
  if (IsRoot(full)) return true;
  // A listing that fails says nothing of the folder: the search makes it a run-time error.
  PatternSearch search;
  for (search.Start(full); search.Found(); search.Continue()) {
    if (search.IsDirectory()) return true;
  }
  return false;
}

// The directories the tree step makes before the entry's own, in its order: the table's
// entries from the data directory on, then NETMAIL and the folders inside the others.
// The attach directory comes last, but the archive and protocol answers are asked after
// it and may still change, so it cannot count on them.
std::vector<std::string> MadeBefore(const InstallState& state, int entry) {
  std::vector<std::string> dirs;
  const auto& table = state.systemDirs;
  const int last = entry == 0 ? kDownloadsDir : entry - 1;
  for (int i = kDataDir; i <= last; ++i) {
    dirs.push_back(StoredDirectory(table[static_cast<std::size_t>(i)]));
  }
  if (entry == 0) {
    const std::string downloads = StoredDirectory(table[kDownloadsDir]);
    const std::string misc = StoredDirectory(table[kMiscDir]);
    const std::string temp = StoredDirectory(table[kTempDir]);
    for (const std::string& dir :
         {std::string("NETMAIL\\"), downloads + "SYSOP\\", downloads + "MISC\\", misc + "1\\",
          downloads + "MORVANE\\", temp + "NODE1\\", temp + "NODE1\\MSG\\", temp + "NODE1\\QWK\\",
          temp + "NODE1\\LOG\\"}) {
      dirs.push_back(dir);
    }
  }
  return dirs;
}

}  // namespace

std::string StoredDirectory(std::string_view dir) {
  while (!dir.empty() && dir.back() == '\\') dir.remove_suffix(1);
  return std::string(dir) + '\\';
}

std::optional<std::string> AnswerHostFault(const InstallState& state, int entry,
                                           std::string_view answer) {
  const host::DosNames& names = host::DosNames::Current();
  const std::string full = names.Expand(answer);
  const char drive = full.empty() ? names.CurrentDrive() : full[0];
  if (!names.Drives().Root(drive)) {
    return "drive " + std::string(1, drive) + ": is not mapped (set MORVANE_DRIVE_" +
           std::string(1, drive) + ")";
  }
  // A link is no file, even one the file service lists as one because it does not
  // follow it: the run names it when it reaches it.
  if (IsExistingFile(full) && !host::IsSymbolicLink(full)) return Shown(full) + " is a file";
  if (IsRoot(full) || IsExistingDirectory(full)) return std::nullopt;
  const std::string parent = names.Expand(full + "\\..");
  if (IsExistingDirectory(parent)) return std::nullopt;
  for (const std::string& dir : MadeBefore(state, entry)) {
    if (names.Expand(dir) == parent) return std::nullopt;
  }
  return "its folder " + Shown(parent) + " does not exist";
}

std::optional<std::string> AnswerFault(int entry, std::string_view answer) {
  const std::size_t capacity =
      entry == 0 ? std::min(kConfigPathLength, kFileBoardPathLength) : kConfigPathLength;
  return host::StoredPathFault(StoredDirectory(answer), capacity);
}

std::vector<DefaultPath> DefaultPaths(const InstallState& state) {
  struct Entry {
    int index;
    std::string_view role;
  };
  static constexpr Entry kStored[] = {
      {kDataDir, "data directory"},      {kMsgsDir, "message directory"},
      {kMenusDir, "menu directory"},     {kTextDir, "text directory"},
      {kMiscDir, "misc directory"},      {kLogsDir, "log directory"},
      {kTempDir, "temporary directory"}, {kArcsDir, "archive directory"},
      {kProtDir, "protocol directory"},
  };
  std::vector<DefaultPath> paths;
  for (const Entry& e : kStored) {
    paths.push_back(
        {state.systemDirs[static_cast<std::size_t>(e.index)], kConfigPathLength, e.role});
  }
  paths.push_back({state.attachDir, kFileBoardPathLength, "attach directory"});
  for (const std::string& path : DefaultFileBoardPaths(state)) {
    paths.push_back({path, kFileBoardPathLength, "file board path"});
  }
  return paths;
}

void CheckMadeFolders(const InstallState& state) {
  const host::DosNames& names = host::DosNames::Current();
  const std::string home = names.Expand(state.installDir);
  const std::string data = names.Expand(state.systemDirs[static_cast<std::size_t>(kDataDir)]);
  for (const DefaultPath& d : DefaultPaths(state)) {
    // The folder and the folders between it and the home, which the tree makes too.
    for (std::string full = names.Expand(d.path);
         full.size() > home.size() && full.starts_with(home) && !IsRoot(full);
         full = names.Expand(full + "\\..")) {
      std::string what;
      if (host::IsSymbolicLink(full)) {
        if (full != data) what = "a symbolic link";
      } else if (IsExistingFile(full)) {
        what = "a file";
      }
      if (what.empty()) continue;
      throw host::HostSetupError("SETUP: " + Shown(full) + " (" + std::string(d.role) + ") is " +
                                     what + " where SETUP makes a folder. Move it away first. " +
                                     "Nothing was written.",
                                 host::kUsageExitCode);
    }
  }
}

void CheckDefaultPaths(const InstallState& state) {
  const std::string& home = state.installDir;
  const std::vector<DefaultPath> paths = DefaultPaths(state);
  // The longest installation directory that every path built from it fits.
  std::size_t longest = kConfigPathLength;
  for (const DefaultPath& d : paths) {
    const std::size_t added = d.path.size() - std::min(d.path.size(), home.size());
    longest = std::min(longest, d.limit - std::min(d.limit, added));
  }
  std::string why;
  if (auto fault = host::StoredPathFault(home, kConfigPathLength)) {
    why = *fault + ", and the board, running under DOS, could not open the paths built from it.";
  } else {
    for (const DefaultPath& d : paths) {
      if (d.path.size() <= d.limit) continue;
      why = "its " + std::string(d.role) + " " + Shown(d.path) + " has " +
            std::to_string(d.path.size()) + " characters, and the board keeps only " +
            std::to_string(d.limit) + " of them: the path would be cut.";
      break;
    }
  }
  if (why.empty()) return;
  throw host::HostSetupError(
      "SETUP cannot install the board in " + Shown(home) + ": " + why +
          "\nInstall it nearer a drive's root, in a directory of at most " +
          std::to_string(longest) +
          " characters whose names have at most 8 characters before a dot and 3 after it"
          " (C:\\BBS), or map a drive to a folder nearer the board, for example"
          " MORVANE_DRIVE_C=/srv/dos for a board in /srv/dos/BBS.",
      kInstallDirRefused);
}

}  // namespace morvane::setup
