// Test fixture: drive C: is a fresh scratch directory and the current directory is its
// root, so the relative DOS names of the record files land in the scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/dos_path.h"
#include "host/failure.h"
#include "testsupport/scratch_drive.h"

namespace morvane::records {

class ScratchDriveTest : public ::testing::Test {
 protected:
  std::string HostBytes(const std::string& hostName) const {
    return morvane::testsupport::ReadFileBytes(scratch_.Drive() / hostName);
  }
  void PutHostBytes(const std::string& hostName, const std::string& bytes) const {
    morvane::testsupport::WriteFileBytes(scratch_.Drive() / hostName, bytes);
  }

  morvane::testsupport::ScratchDrive scratch_;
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

// A record's bytes as they go to the file.
template <class T>
std::string AsBytes(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(T));
}

}  // namespace morvane::records
