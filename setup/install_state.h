// What the installer's steps share: the installation directory, the directory table,
// the position at which the relocation messages are written, and the records that
// later steps take from earlier ones.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "host/dos_file.h"
#include "records/main_config.h"
#include "setup/system_records.h"

namespace morvane::setup {

// Indexes into the directory table (1 to 11).
enum DirIndex : int {
  kDataDir = 1,
  kMsgsDir = 2,
  kMenusDir = 3,
  kTextDir = 4,
  kMiscDir = 5,
  kLogsDir = 6,
  kTempDir = 7,
  kDownloadsDir = 8,
  kArcsDir = 9,
  kProtDir = 10,
  kSwapDir = 11,
};

struct InstallState {
  std::string installDir;                  // "C:\BBS": the current directory at start
  std::array<std::string, 12> systemDirs;  // entries 1 to 11; entry 0 unused
  std::string attachDir;
  // The date of the run, read once at its start: every date SETUP stores or names
  // is this one, also when midnight passes while it runs.
  host::DosDate today{};
  int messageX = 1;  // message position in the current window
  int messageY = 1;

  // The default passwords; when unset, the settings MORVANE_SYSOP_PASSWORD and
  // MORVANE_SYSTEM_PASSWORD, or "TRELM" and "QUARN" without them.
  std::optional<std::string> sysopPassword;
  std::optional<std::string> systemPassword;

  // Filled by the main configuration step; the later steps take DataPath, BbsName and
  // BbsPhone from it.
  records::MainConfigRecord mainConfig{};
  // Filled by the echomail step; the message boards copy its origin and colours.
  NetworkRecord network{};
};

// A directory under the installation directory: "\DATA\" under C:\BBS is C:\BBS\DATA\.
// At a drive's root the installation directory already ends in the separator, which
// is not doubled: C:\\DATA\ is no path the board can open.
inline std::string UnderInstallDir(const std::string& installDir, std::string_view suffix) {
  if (!installDir.empty() && installDir.back() == '\\' && !suffix.empty() &&
      suffix.front() == '\\') {
    suffix.remove_prefix(1);
  }
  return installDir + std::string(suffix);
}

}  // namespace morvane::setup
