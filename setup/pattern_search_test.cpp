/*
 * Runs PatternSearch over real files in a scratch board, checking which entries a pattern finds
 * and how the search ends.
 */
#include "setup/pattern_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/test_scratch_board.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;
using fixtures::ScratchBoard;
using morvane::testsupport::WriteFileBytes;

TEST(PatternSearch, FindsEveryMatchThenStops) {
  ScratchBoard board;
  // The lower-case name must match the upper-case pattern and come back in its own case.
  WriteFileBytes(board.Home() / "one.ctl", "");
  WriteFileBytes(board.Home() / "TWO.CTL", "");
  WriteFileBytes(board.Home() / "RO.CTL", "");
  fs::permissions(board.Home() / "RO.CTL", fs::perms::owner_read);
  fs::create_directory(board.Home() / "OLD.CTL");
  WriteFileBytes(board.Home() / "OTHER.DAT", "");
  PatternSearch search;
  std::vector<std::string> found, directories;
  for (search.Start("*.CTL"); search.Found(); search.Continue()) {
    found.push_back(search.Name());
    if (search.IsDirectory()) directories.push_back(search.Name());
  }
  // Read-only files and directories are found too; only the directory says it is one.
  std::sort(found.begin(), found.end());
  // Upper-case letters sort before lower-case ones, so one.ctl comes last; OTHER.DAT does not
  // match.
  EXPECT_EQ(found, (std::vector<std::string>{"OLD.CTL", "RO.CTL", "TWO.CTL", "one.ctl"}));
  EXPECT_EQ(directories, std::vector<std::string>{"OLD.CTL"});
  // The same object is searched again: Start replaces the old result, and no match gives false,
  // not an exception.
  search.Start("*.none");
  EXPECT_FALSE(search.Found());
}

}  // namespace
}  // namespace morvane::setup
