// A scratch board for the installer's tests: drive C: is a scratch directory, the
// current directory is C:\BBS inside it, and the console writes into a string.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/console.h"
#include "host/dos_path.h"
#include "setup/install_state.h"
#include "testsupport/testsupport.h"

namespace morvane::setup::testing {

class ScratchBoard {
 public:
  ScratchBoard() {
    std::filesystem::create_directory(Home());
    host::DriveMap drives;
    drives.Map('C', drive_.Path());
    host::DosNames::SetCurrent(host::DosNames(drives, Home()));
    host::Console::Install(std::make_unique<host::Console>(host::MakeStringDisplay(&transcript_),
                                                           host::MakeStringByteSource("")));
  }
  ~ScratchBoard() {
    host::Console::Install(std::make_unique<host::Console>(host::MakeStringDisplay(&discard_),
                                                           host::MakeStringByteSource("")));
    host::DosNames::ResetCurrent();
  }
  ScratchBoard(const ScratchBoard&) = delete;
  ScratchBoard& operator=(const ScratchBoard&) = delete;

  const std::filesystem::path& Drive() const { return drive_.Path(); }
  std::filesystem::path Home() const { return drive_.Path() / "BBS"; }
  const std::string& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }

  // The directory table as the driver fills it with every answer accepted.
  static InstallState DefaultState(const std::string& installDir = "C:\\BBS") {
    InstallState state;
    state.installDir = installDir;
    const char* suffixes[12] = {"",         "\\DATA\\", "\\MSGS\\", "\\MENUS\\",
                                "\\TEXT\\", "\\MISC\\", "\\LOGS\\", "\\TEMP\\",
                                "\\DLS\\",  "\\ARCS\\", "\\PROT\\", nullptr};
    for (std::size_t i = 1; i <= 10; ++i) state.systemDirs[i] = installDir + suffixes[i];
    state.attachDir = installDir + "\\FMAIL\\";
    return state;
  }

 private:
  morvane::testing::ScratchDir drive_;
  std::string transcript_;
  std::string discard_;
};

}  // namespace morvane::setup::testing
