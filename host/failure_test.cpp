#include "host/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testsupport/table_cases.h"

namespace morvane::host {
namespace {

TEST(DosErrorFromErrnoTest, MapsHostFailuresToDosNumbers) {
  // Each case: an errno and the DOS error number it gives.
  const testsupport::TestCase<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},   {EACCES, 5},  {EPERM, 5}, {EISDIR, 5},
      {EROFS, 5},  {EEXIST, 5},  {EBADF, 6},  {ENOSPC, 101}, {EFBIG, 101}, {EIO, 100},
  };
  testsupport::ExpectResultsMatch(cases, [](int err) { return DosErrorFromErrno(err); });
}

}  // namespace
}  // namespace morvane::host
