#include "testsupport/scratch_drive.h"

#include <utility>

#include "host/board_owner.h"
#include "host/dos_path.h"
#include "host/history.h"

namespace morvane::testsupport {

ScratchDrive::ScratchDrive(const std::string& home, std::string keys)
    : home_(home.empty() ? drive_.Path() : drive_.Path() / home), console_(std::move(keys)) {
  std::filesystem::create_directories(home_);
  host::DriveMap drives;
  drives.Map('C', drive_.Path());
  host::DosNames::SetCurrent(host::DosNames(drives, home_));
}

// A test that took a board's home leaves root's or its user's own rights behind; a
// history entry it began ends as RunProgram would end it.
ScratchDrive::~ScratchDrive() {
  (void)host::FinishHistory("done");
  host::ForgetBoardHome();
  host::DosNames::ResetCurrent();
}

}  // namespace morvane::testsupport
