// SETUP --dry-run through the real program: on a distribution folder and over a board in
// use it names what the run would make, write, replace and move, by DOS name and host
// path, and leaves the tree byte for byte as it was, its lock file and history included.
// The same run made for real then does what the dry run said.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "setup/scripted_keys.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::IsBoardLockFile;
using morvane::testsupport::ProgramRun;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::RunOptions;
using morvane::testsupport::ScratchDir;
using morvane::testsupport::SnapshotTree;
using morvane::testsupport::WriteFileBytes;
using Tree = std::map<std::string, std::string>;

class DryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Home());
    WriteFileBytes(Home() / "main.mnu", "menu");
    WriteFileBytes(Home() / "MORVSTR.CTL", "strings");
    WriteFileBytes(Home() / "welcome.ans", "ansi");
    WriteFileBytes(Home() / "readme.txt", "stays");
  }

  fs::path Home() const { return drive_.Path() / "BBS"; }

  ProgramRun Run(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return testsupport::RunBuiltProgram(SETUP_EXE, options);
  }

  // Every entry of the drive with its bytes, the lock files too (SnapshotTree leaves
  // them out).
  Tree Everything() const {
    Tree tree;
    for (auto& [name, bytes] : SnapshotTree(drive_.Path())) tree[name] = bytes;
    for (const auto& entry : fs::recursive_directory_iterator(drive_.Path())) {
      if (IsBoardLockFile(entry.path())) {
        tree[fs::relative(entry.path(), drive_.Path()).string()] = ReadFileBytes(entry.path());
      }
    }
    return tree;
  }

  // A dry run that must change nothing: its plan.
  std::string Plan(const std::vector<std::string>& args) {
    const Tree before = Everything();
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no lock named, no history entry";
    EXPECT_EQ(Everything(), before);
    return run.out;
  }

  // "C:\BBS\X (<host>/BBS/X)" as the plan names a path.
  std::string Named(const std::string& dos, const fs::path& host) const {
    return dos + " (" + host.string() + ")";
  }

  // Each file a real run made or changed outside the history is named in the plan by its
  // host path, as made (created, or the destination of a move) or replaced.
  void ExpectPlanCovers(const std::string& plan, const Tree& before, const Tree& after) {
    for (const auto& [name, bytes] : after) {
      if (name.find("MVHIST") != std::string::npos || IsBoardLockFile(name)) continue;
      const auto old = before.find(name);
      if (old != before.end() && old->second == bytes) continue;
      std::string host = (drive_.Path() / name).string();
      if (host.ends_with('/')) host.pop_back();
      EXPECT_NE(plan.find("(" + host + ")"), std::string::npos) << name << "\n" << plan;
    }
  }

  ScratchDir drive_;
};

TEST_F(DryRun, OnADistributionFolderItListsTheRunAndChangesNothing) {
  // Each case: the options; where the data files go, as DOS names it and below the home.
  const testsupport::TestCase<std::vector<std::string>, std::pair<std::string, std::string>>
      cases[] = {
          {{"--dry-run"}, {"C:\\BBS\\DATA", "DATA"}},
          {{"--dry-run", "--defaults"}, {"C:\\BBS\\DATA", "DATA"}},
          {{"--data", "c:\\bbs\\files", "--dry-run"}, {"C:\\BBS\\FILES", "FILES"}},
      };
  testsupport::ForEachCase(cases, [&](const std::vector<std::string>& args, const auto& where) {
    const std::string& dataDos = where.first;
    fs::remove_all(Home() / "MVHIST");
    const std::string plan = Plan(args);
    const fs::path data = Home() / where.second;
    for (const std::string& line : {
             "  make folder " + Named(dataDos, data) + "\n",
             "  make folder " + Named("C:\\BBS\\TEMP\\NODE1\\QWK", Home() / "TEMP/NODE1/QWK") +
                 "\n",
             "  create " + Named("C:\\BBS\\MORVANE.DAT", Home() / "MORVANE.DAT") + "\n",
             "  create " + Named(dataDos + "\\USERS.DAT", data / "USERS.DAT") +
                 ", written as C:\\BBS\\USERS.DAT and moved there\n",
             "  move " + Named("C:\\BBS\\MAIN.MNU", Home() / "main.mnu") + " to " +
                 Named("C:\\BBS\\MENUS\\MAIN.MNU", Home() / "MENUS/MAIN.MNU") + "\n",
             "  move " + Named("C:\\BBS\\MORVSTR.CTL", Home() / "MORVSTR.CTL") + " to " +
                 Named(dataDos + "\\MORVSTR.CTL", data / "MORVSTR.CTL") + "\n",
             "  keep the run as one entry of the board's history in " +
                 Named("C:\\BBS\\MVHIST", Home() / "MVHIST") + "\n",
             "  hold the board lock " + Named(dataDos + "\\MVLOCK.DAT", data / "MVLOCK.DAT") +
                 " while it runs\n",
         }) {
      EXPECT_NE(plan.find(line), std::string::npos) << line << "\n" << plan;
    }
    EXPECT_EQ(plan.find("replace"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("README.TXT"), std::string::npos) << "a file no move takes stays";
    EXPECT_EQ(plan.find("existing board"), std::string::npos);
    EXPECT_EQ(plan.find("\x1b"), std::string::npos) << "no screen";
  });
  // The same run for real: everything it makes was named.
  const Tree before = Everything();
  std::vector<std::string> args = cases[0].input;
  const std::string plan = Plan(args);
  args.front() = "--defaults";
  const ProgramRun real = Run(args);
  ASSERT_EQ(real.exitCode, 0) << real.err;
  ExpectPlanCovers(plan, before, Everything());
}

TEST_F(DryRun, OverABoardInUseItNamesWhatItReplacesAndChangesNothing) {
  ASSERT_EQ(Run({"--defaults"}).exitCode, 0);
  WriteFileBytes(Home() / "DATA" / "USERS.DAT", "the board's accounts");
  WriteFileBytes(Home() / "MENUS" / "MAIN.MNU", "the board's own menu");
  WriteFileBytes(Home() / "main.mnu", "a newer menu of the distribution");
  ASSERT_TRUE(fs::exists(Home() / "DATA" / "MVLOCK.DAT"));

  // Without --reinstall it still says what would happen, and that the run would refuse.
  const std::string refused = Plan({"--dry-run"});
  EXPECT_NE(refused.find("This is an existing board: SETUP installs over it only with "
                         "--reinstall"),
            std::string::npos)
      << refused;

  const std::string plan = Plan({"--dry-run", "--defaults", "--reinstall"});
  for (const std::string& line : {
           "  replace " + Named("C:\\BBS\\MORVANE.DAT", Home() / "MORVANE.DAT") +
               ", the old file kept in the history\n",
           "  replace " + Named("C:\\BBS\\DATA\\USERS.DAT", Home() / "DATA/USERS.DAT") +
               ", the old file kept in the history, written as C:\\BBS\\USERS.DAT and moved "
               "there\n",
           "  move " + Named("C:\\BBS\\MAIN.MNU", Home() / "main.mnu") + " to " +
               Named("C:\\BBS\\MENUS\\MAIN.MNU", Home() / "MENUS/MAIN.MNU") +
               ", replacing the file there (kept in the history)\n",
       }) {
    EXPECT_NE(plan.find(line), std::string::npos) << line << "\n" << plan;
  }
  EXPECT_EQ(plan.find("make folder"), std::string::npos) << "every folder is there" << plan;
  EXPECT_EQ(plan.find("existing board"), std::string::npos) << plan;

  const Tree before = Everything();
  const ProgramRun real = Run({"--defaults", "--reinstall"});
  ASSERT_EQ(real.exitCode, 0) << real.err;
  ExpectPlanCovers(plan, before, Everything());
}

TEST_F(DryRun, RefusedAnswersAreRefusedAsInTheRun) {
  const Tree before = Everything();
  const ProgramRun run = Run({"--dry-run", "--data", "d:\\data"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("--data D:\\DATA is refused: drive D: is not mapped"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Everything(), before);
}

}  // namespace
}  // namespace morvane::setup
