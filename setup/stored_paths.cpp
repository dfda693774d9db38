/*
 * Holds the installer's directories to the lengths and name rules the board's records can take. A
 * typed answer is checked alone, in the form with a closing backslash, and its fault is returned.
 * The defaults are checked together: they are gathered into one list with a limit and a role each,
 * and the first failure is thrown as an error that also says how long an installation directory
 * may be.
 */
#include "setup/stored_paths.h"

#include <algorithm>

#include "host/failure.h"
#include "host/stored_paths.h"
#include "setup/default_boards.h"
#include "setup/driver.h"

namespace morvane::setup {

namespace {

bool IsPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

// A name as it can be shown: bytes the screen cannot show become "?".
std::string Shown(std::string_view name) {
  std::string text;
  for (const char c : name) text += IsPrintableAscii(c) ? c : '?';
  return text;
}

// Ends the answer in exactly one backslash, however many were typed: "C:\BBS" and "C:\BBS\\" both
// give "C:\BBS\", and an empty answer gives "\". The added backslash counts towards the length
// limit.
std::string StoredDirectory(std::string_view answer) {
  while (!answer.empty() && answer.back() == '\\') answer.remove_suffix(1);
  return std::string(answer) + '\\';
}

}  // namespace

std::optional<std::string> AnswerFault(int entry, std::string_view answer) {
  // Entry 0 has to fit both kinds of record, so the smaller limit applies to it.
  const std::size_t capacity =
      entry == 0 ? std::min(kConfigPathLength, kFileBoardPathLength) : kConfigPathLength;
  return host::StoredPathFault(StoredDirectory(answer), capacity);
}

// The order matters to the check below, which reports the first path that is too long.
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

void CheckDefaultPaths(const InstallState& state) {
  const std::string& home = state.installDir;
  const std::vector<DefaultPath> paths = DefaultPaths(state);
  // The longest installation directory that every path built from it fits.
  std::size_t longest = kConfigPathLength;
  for (const DefaultPath& d : paths) {
    // Sizes are unsigned, so both subtractions are capped to stop at 0 instead of wrapping. With
    // home "C:\BBS" (6 characters) and "C:\BBS\DATA\" (12), 6 are added; a limit of 40 would leave
    // 34 for home.
    const std::size_t added = d.path.size() - std::min(d.path.size(), home.size());
    longest = std::min(longest, d.limit - std::min(d.limit, added));
  }
  std::string why;
  // The directory itself comes first, since a bad name in it would recur in the paths built from
  // it.
  if (auto fault = host::StoredPathFault(home, kConfigPathLength)) {
    why = *fault + ", and the board, running under DOS, could not open the paths built from it.";
  } else {
    for (const DefaultPath& d : paths) {
      // A path of exactly the limit still fits.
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
