/*
 * Runs MakeDir and MakeDirTree against a scratch board whose drive is a real host folder, then
 * compares the stored entries, the folders on disk and the screen transcript. Each test builds its
 * ScratchBoard before it calls either function, because relative paths and drive C: resolve
 * through the board's current directory. The tree tests cover the stored form of entries, the full
 * default tree and a second run over it. The MakeDir tests separate the outcomes that merely give
 * false from the system failures that must throw, which they provoke by replacing the mkdirat
 * call.
 */
#include "setup/directory_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/failure.h"
#include "host/system_calls.h"
#include "setup/test_scratch_board.h"
#include "testsupport/table_cases.h"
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
    // SnapshotTree marks a directory by a trailing slash in its name, so files drop out here.
    if (!name.empty() && name.back() == '/') dirs.push_back(name);
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

TEST(MakeDirTree, StoresEachEntryWithExactlyOneTrailingBackslash) {
  // Each case: the answer; the entry stored and the host directory made below the drive
  // ("" for none).
  const testsupport::TestCase<const char*, std::pair<const char*, const char*>> cases[] = {
      {"C:\\BBS\\DATA", {"C:\\BBS\\DATA\\", "BBS/DATA"}},
      {"C:\\BBS\\DATA\\\\\\", {"C:\\BBS\\DATA\\", "BBS/DATA"}},
      {"", {"\\", ""}},
      {"\\\\", {"\\", ""}},
      {"C:\\", {"C:\\", ""}},
      {"WORK", {"WORK\\", "BBS/WORK"}},  // relative: made inside the current directory
      {"WORK\\\\", {"WORK\\", "BBS/WORK"}},
  };
  testsupport::ForEachCase(cases, [](const char* answer, const auto& expected) {
    const auto [stored, created] = expected;
    ScratchBoard board;
    InstallState state = ScratchBoard::DefaultState();
    state.systemDirs[kDataDir] = answer;
    // Both entries get the same answer, so the attach directory, made last, meets the folder the
    // data entry has just created; that must pass without an error.
    state.attachDir = answer;
    MakeDirTree(state);
    EXPECT_EQ(state.systemDirs[kDataDir], stored);
    EXPECT_EQ(state.attachDir, stored) << "the attach directory takes the same form";
    EXPECT_EQ(state.systemDirs[kSwapDir], "\\");
    // An empty string here means the answer names a root, where no new folder is expected.
    if (*created) {
      EXPECT_TRUE(fs::is_directory(board.Drive() / created));
    }
  });
}

TEST(MakeDirTree, DefaultsCreateTheBoardsTreeAndReportNothing) {
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  MakeDirTree(state);
  // Twenty folders in sorted order: ten system directories, the attach directory and nine
  // subfolders. The swap entry adds none, and NETMAIL appears here because its path is relative to
  // the current directory.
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
  // The snapshot holds file contents too, so a second run that emptied or remade DATA would show
  // up in the comparison.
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
  // The missing parent gives false straight from the error code, before any directory search.
  EXPECT_FALSE(MakeDir("C:\\BBS\\MISSING\\CHILD\\"));  // parent missing
  EXPECT_FALSE(fs::exists(board.Home() / "MISSING"));
  EXPECT_FALSE(MakeDir(""));      // the current directory
  // Dropping the backslash leaves "C:", which expands to the drive's current directory and not to
  // its root.
  EXPECT_FALSE(MakeDir("C:\\"));  // the current directory of drive C
  EXPECT_TRUE(MakeDir("rel"));
  EXPECT_TRUE(fs::is_directory(board.Home() / "REL"));
  WriteFileBytes(board.Home() / "PLAIN.TXT", "a file");
  EXPECT_FALSE(MakeDir("C:\\BBS\\PLAIN.TXT\\"));  // a file of the name is there
}

// A directory that could be made but was not leaves the board without it: only one
// that is there already, or whose parent is not, is passed over.
TEST(MakeDir, AFailureOfTheSystemIsARunTimeError) {
  struct Case {
    const char* what;
    int err;
    int code;
  };
  const Case cases[] = {
      {"no right to write in the parent", EACCES, host::dos_error::kAccessDenied},
      {"a disk error", EIO, host::dos_error::kDiskRead},
      {"a full disk", ENOSPC, host::dos_error::kDiskWrite},
      {"a read-only file system", EROFS, host::dos_error::kAccessDenied},
  };
  testsupport::ForEachNamedCase(cases, [](const Case& c) {
    ScratchBoard board;
    host::SystemCallOverride seam;
    // Fails as the system call does, with -1 and errno set, so MakeDir has to translate the error
    // itself.
    seam.Calls().mkdirat = [err = c.err](int, const char*, mode_t) {
      errno = err;
      return -1;
    };
    try {
      MakeDir("C:\\BBS\\DATA\\");
      ADD_FAILURE() << "no error";
    } catch (const host::RunTimeError& e) {
      EXPECT_EQ(e.Code(), c.code);
      // The place carries the expanded path without the backslash that was passed in.
      EXPECT_EQ(e.Place(), "mkdir C:\\BBS\\DATA");
    }
    EXPECT_FALSE(fs::exists(board.Home() / "DATA"));
    // The tree step stops at it: the installation does not go on without its folders.
    InstallState state = ScratchBoard::DefaultState();
    // The override is still in force, so the data directory, first in the tree, already throws.
    EXPECT_THROW(MakeDirTree(state), host::RunTimeError);
  });
}

}  // namespace
}  // namespace morvane::setup
