#include "setup/stored_paths.h"

#include <algorithm>

#include "host/failure.h"
#include "setup/default_boards.h"
#include "setup/driver.h"

namespace morvane::setup {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr std::string_view kNotInNames = "*?:<>|\"+=;,[]";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

// A name as it can be shown: bytes the screen cannot show become "?".
std::string Shown(std::string_view name) {
  std::string text;
  for (const char c : name) text += IsPrintableAscii(c) ? c : '?';
  return text;
}

std::string StoredDirectory(std::string_view answer) {
  while (!answer.empty() && answer.back() == '\\') answer.remove_suffix(1);
  return std::string(answer) + '\\';
}

}  // namespace

std::optional<std::string> DosNameFault(std::string_view name) {
  if (name == "." || name == "..") return std::nullopt;
  const std::string quoted = "\"" + Shown(name) + "\" ";
  for (const char c : name) {
    if (!IsPrintableAscii(c)) return quoted + "holds a character outside printable ASCII";
    if (c == ' ') return quoted + "holds a blank";
    if (kNotInNames.find(c) != std::string_view::npos) {
      return quoted + "holds \"" + std::string(1, c) + "\"";
    }
  }
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos) {
    return quoted + "has more than one dot";
  }
  const std::string_view base = name.substr(0, dot);
  if (base.empty()) return quoted + "has no name before the dot";
  if (base.size() > kNameLength) {
    return quoted + "has more than " + std::to_string(kNameLength) + " characters before the dot";
  }
  if (dot != std::string_view::npos && name.size() - dot - 1 > kExtensionLength) {
    return quoted + "has more than " + std::to_string(kExtensionLength) +
           " characters after the dot";
  }
  return std::nullopt;
}

std::optional<std::string> StoredPathFault(std::string_view path, std::size_t limit) {
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    rest.remove_prefix(2);
  }
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    if (j > i) {
      if (auto fault = DosNameFault(rest.substr(i, j - i))) return fault;
    }
    i = j;
  }
  if (path.size() > limit) {
    return "the path has " + std::to_string(path.size()) + " characters; the board keeps " +
           std::to_string(limit);
  }
  return std::nullopt;
}

std::optional<std::string> AnswerFault(int entry, std::string_view answer) {
  if (entry == 0) return StoredPathFault(answer, std::min(kConfigPathLength, kFileBoardPathLength));
  return StoredPathFault(StoredDirectory(answer), kConfigPathLength);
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
  if (auto fault = StoredPathFault(home, kConfigPathLength)) {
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
