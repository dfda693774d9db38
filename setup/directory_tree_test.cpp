#include "setup/directory_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/test_board.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;
using fixtures::ScratchBoard;
using morvane::testsupport::SnapshotTree;
using morvane::testsupport::WriteFileBytes;

std::vector<std::string> Directories(const fs::path& root) {
  std::vector<std::string> dirs;
  for (const auto& [name, bytes] : SnapshotTree(root)) {
    if (!name.empty() && name.back() == '/') dirs.push_back(name);
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

TEST(MakeDirTree, StoresEachEntryWithExactlyOneTrailingBackslash) {
  struct Case {
    const char* answer;
    const char* stored;
    const char* created;  // host directory below the drive, or "" for none
  };
  const Case cases[] = {
      {"C:\\BBS\\DATA", "C:\\BBS\\DATA\\", "BBS/DATA"},
      {"C:\\BBS\\DATA\\\\\\", "C:\\BBS\\DATA\\", "BBS/DATA"},
      {"", "\\", ""},
      {"\\\\", "\\", ""},
      {"C:\\", "C:\\", ""},
      {"WORK", "WORK\\", "BBS/WORK"},  // relative: made inside the current directory
      {"WORK\\\\", "WORK\\", "BBS/WORK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ScratchBoard board;
    InstallState state = ScratchBoard::DefaultState();
    state.systemDirs[kDataDir] = c.answer;
    state.attachDir = c.answer;
    MakeDirTree(state);
    EXPECT_EQ(state.systemDirs[kDataDir], c.stored);
    EXPECT_EQ(state.attachDir, c.stored) << "the attach directory takes the same form";
    EXPECT_EQ(state.systemDirs[kSwapDir], "\\");
    if (*c.created) {
      EXPECT_TRUE(fs::is_directory(board.Drive() / c.created));
    }
  }
}

TEST(MakeDirTree, DefaultsCreateTheBoardsTreeAndReportNothing) {
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  MakeDirTree(state);
  const std::vector<std::string> expected = {
      "ARCS/",           "DATA/", "DLS/",   "DLS/MISC/",   "DLS/MORVANE/",    "DLS/SYSOP/",
      "FMAIL/",          "LOGS/", "MENUS/", "MISC/",       "MISC/1/",         "MSGS/",
      "NETMAIL/",        "PROT/", "TEMP/",  "TEMP/NODE1/", "TEMP/NODE1/LOG/", "TEMP/NODE1/MSG/",
      "TEMP/NODE1/QWK/", "TEXT/"};
  EXPECT_EQ(Directories(board.Home()), expected);
  EXPECT_EQ(state.systemDirs[kDataDir], "C:\\BBS\\DATA\\");
  EXPECT_EQ(state.systemDirs[kDownloadsDir], "C:\\BBS\\DLS\\");
  EXPECT_EQ(board.Transcript(), "");
}

TEST(MakeDirTree, SecondRunOverAnExistingTreeCreatesNothing) {
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  MakeDirTree(state);
  WriteFileBytes(board.Home() / "DATA" / "KEEP.DAT", "kept");
  const auto before = SnapshotTree(board.Drive());
  InstallState again = ScratchBoard::DefaultState();
  MakeDirTree(again);
  EXPECT_EQ(SnapshotTree(board.Drive()), before);
  EXPECT_EQ(again.systemDirs, state.systemDirs);
  EXPECT_FALSE(MakeDir("C:\\BBS\\DATA\\"));
  EXPECT_EQ(board.Transcript(), "");
}

TEST(MakeDir, MakesOneLevelAndTellsWhetherItDid) {
  ScratchBoard board;
  EXPECT_TRUE(MakeDir("C:\\BBS\\ONE\\\\"));
  EXPECT_TRUE(fs::is_directory(board.Home() / "ONE"));
  EXPECT_FALSE(MakeDir("C:\\BBS\\ONE"));               // exists
  EXPECT_FALSE(MakeDir("C:\\BBS\\MISSING\\CHILD\\"));  // parent missing
  EXPECT_FALSE(fs::exists(board.Home() / "MISSING"));
  EXPECT_FALSE(MakeDir(""));      // the current directory
  EXPECT_FALSE(MakeDir("C:\\"));  // the current directory of drive C
  EXPECT_TRUE(MakeDir("rel"));
  EXPECT_TRUE(fs::is_directory(board.Home() / "REL"));
}

}  // namespace
}  // namespace morvane::setup
