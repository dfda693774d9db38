#include "host/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvane::host {
namespace {

TEST(DosErrorFromErrnoTest, MapsHostFailuresToDosNumbers) {
  struct Case {
    int err;
    int dos;
  };
  const Case cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},   {EACCES, 5},  {EPERM, 5}, {EISDIR, 5},
      {EROFS, 5},  {EEXIST, 5},  {EBADF, 6},  {ENOSPC, 101}, {EFBIG, 101}, {EIO, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace morvane::host
