// A scratch board for the installer's tests: drive C: is a scratch directory, the
// current directory is C:\BBS inside it, and the console writes into a string.
#pragma once

#include <string>

#include "setup/install_state.h"
#include "testsupport/scratch_drive.h"

namespace morvane::setup::fixtures {

class ScratchBoard : public morvane::testsupport::ScratchDrive {
 public:
  ScratchBoard() : ScratchDrive("BBS") {}

  // The date of the fixture's runs, and as the board stores it.
  static constexpr host::DosDate kDate{1996, 3, 7};
  static constexpr const char* kDateText = "03/07/96";

  // The directory table as the driver fills it with every answer accepted.
  static InstallState DefaultState(const std::string& installDir = "C:\\BBS") {
    InstallState state;
    state.installDir = installDir;
    const char* suffixes[12] = {"",         "\\DATA\\", "\\MSGS\\", "\\MENUS\\",
                                "\\TEXT\\", "\\MISC\\", "\\LOGS\\", "\\TEMP\\",
                                "\\DLS\\",  "\\ARCS\\", "\\PROT\\", nullptr};
    for (std::size_t i = 1; i <= 10; ++i) state.systemDirs[i] = installDir + suffixes[i];
    state.attachDir = installDir + "\\FMAIL\\";
    state.today = kDate;
    return state;
  }
};

}  // namespace morvane::setup::fixtures
