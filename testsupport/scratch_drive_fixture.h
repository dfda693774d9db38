// Test fixture: drive C: is a fresh scratch directory and the current directory is its
// root, so the relative DOS names of board files land in the scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/failure.h"
#include "testsupport/scratch_drive.h"
#include "testsupport/testsupport.h"

namespace morvane::testsupport {

class ScratchDriveTest : public ::testing::Test {
 protected:
  std::string HostBytes(const std::string& hostName) const {
    return ReadFileBytes(scratch_.Drive() / hostName);
  }
  void PutHostBytes(const std::string& hostName, const std::string& bytes) const {
    WriteFileBytes(scratch_.Drive() / hostName, bytes);
  }

  ScratchDrive scratch_;
};

// The DOS error number that an action raises, or 0 when it raises none.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const host::RunTimeError& e) {
    return e.Code();
  }
  return 0;
}

}  // namespace morvane::testsupport
