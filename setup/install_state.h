// What the installer's steps share: the installation directory, the directory table
// and the position at which the relocation messages are written.
#pragma once

#include <array>
#include <string>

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
  std::string installDir;                 // "C:\BBS": the current directory at start
  std::array<std::string, 12> systemDirs;  // entries 1 to 11; entry 0 unused
  std::string attachDir;
  int messageX = 1;  // message position in the current window
  int messageY = 1;
};

}  // namespace morvane::setup
