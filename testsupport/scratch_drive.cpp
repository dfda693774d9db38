#include "testsupport/scratch_drive.h"

#include <memory>
#include <utility>

#include "host/console/console.h"
#include "host/console/display.h"
#include "host/console/key_input.h"
#include "host/dos_path.h"

namespace morvane::testsupport {

ScratchDrive::ScratchDrive(const std::string& home, std::string keys)
    : home_(home.empty() ? drive_.Path() : drive_.Path() / home) {
  std::filesystem::create_directories(home_);
  host::DriveMap drives;
  drives.Map('C', drive_.Path());
  host::DosNames::SetCurrent(host::DosNames(drives, home_));
  UseKeys(std::move(keys));
}

ScratchDrive::~ScratchDrive() {
  // The transcript dies with this object: the process's console must not outlive it.
  static std::string discarded;
  host::Console::Install(std::make_unique<host::Console>(host::MakeStringDisplay(&discarded),
                                                         host::MakeStringByteSource("")));
  host::DosNames::ResetCurrent();
}

void ScratchDrive::UseKeys(std::string keys) {
  host::Console::Install(std::make_unique<host::Console>(
      host::MakeStringDisplay(&transcript_), host::MakeStringByteSource(std::move(keys))));
}

}  // namespace morvane::testsupport
