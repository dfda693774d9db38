// R2M meets a FIFO or a device where a Renegade file should be: each is refused at its
// open as DOS refused a name it could not open as a file, and nothing waits on it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "convert/test_renegade_board.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::convert::test {
namespace {

TEST(R2MOddFiles, EachInputThatIsNoRegularFileIsRefusedAtOnce) {
  // Each case: the file made odd, below the board's root; the exit code and the first
  // line of standard error.
  const testsupport::TestCase<std::string, std::pair<int, std::string>> cases[] = {
      // Only a missing RENEGADE.DAT gets the converter's own answer; one that is there
      // but no regular file is refused.
      {"RENEGADE.DAT", {5, "Runtime error 5 at open RENEGADE.DAT\n"}},
      {"DATA/FBASES.DAT", {5, "Runtime error 5 at open C:\\DATA\\FBASES.DAT\n"}},
      {"DATA/NETWORK.DAT", {5, "Runtime error 5 at open C:\\DATA\\NETWORK.DAT\n"}},
      {"DATA/MBASES.DAT", {5, "Runtime error 5 at open C:\\DATA\\MBASES.DAT\n"}},
      {"DATA/USERS.DAT", {5, "Runtime error 5 at open C:\\DATA\\USERS.DAT\n"}},
      {"DATA/USERS.IDX", {5, "Runtime error 5 at open C:\\DATA\\USERS.IDX\n"}},
  };
  testsupport::ForEachCase(cases, [](const std::string& file, const auto& expected) {
    for (const auto kind : morvane::testsupport::kOddFiles) {
      SCOPED_TRACE(morvane::testsupport::OddFileName(kind));
      morvane::testsupport::ScratchDir dir;
      RenegadeBoard().WriteTo(dir.Path());
      morvane::testsupport::MakeOddFile(dir.Path() / file, kind);
      morvane::testsupport::RunOptions options;
      options.input = "y\n";
      options.cwd = dir.Path();
      options.env = {{"MORVANE_DRIVE_C", dir.Path().string()}};
      options.timeoutSeconds = 20;  // killed then: exit code 137
      const auto run = morvane::testsupport::RunBuiltProgram(R2M_EXE, options);
      EXPECT_EQ(run.exitCode, expected.first) << run.err;
      EXPECT_EQ(morvane::testsupport::FirstLine(run.err), expected.second);
      EXPECT_EQ(run.out.find("You must run this file from the same path as your RENEGADE.DAT"),
                std::string::npos);
    }
  });
}

}  // namespace
}  // namespace morvane::convert::test
