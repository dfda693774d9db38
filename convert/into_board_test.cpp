// R2M --into HOME on a board SETUP installed: the converted files land in the board's
// data folder, record 0 of its FBOARDS.DAT (the private file board) stays, the message
// folders are made, and the board check of what was put in is clean; an --into that
// names no usable board is refused before anything is written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "convert/test_renegade_board.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::convert::test {
namespace {

using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::SnapshotTree;
using morvane::testsupport::WriteFileBytes;

constexpr std::size_t kFileBoardSize = 293;

morvane::testsupport::ProgramRun RunIn(const char* exe, const fs::path& cwd, const fs::path& drive,
                                       const std::string& keys,
                                       std::vector<std::string> args = {}) {
  morvane::testsupport::RunOptions options;
  options.input = keys;
  options.cwd = cwd;
  options.args = std::move(args);
  options.env = {{"MORVANE_DRIVE_C", drive.string()}, {"MORVANE_NO_DELAY", "1"}};
  options.timeoutSeconds = 60;
  return morvane::testsupport::RunBuiltProgram(exe, options);
}

// A board SETUP installed in C:\BBS and the tests' Renegade board in C:\RG, whose file
// base folders exist (so that the check of the converted boards has nothing to say of
// them).
class R2MIntoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Bbs());
    const auto setup = RunIn(SETUP_EXE, Bbs(), drive_.Path(), std::string(9, '\n'));
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    WriteFileBytes(Bbs() / "MENUS" / "MAIN.MNU", "menu\r\n");
    renegade_.config.RenegadeDataPath.Set("C:\\RG\\DATA\\");
    for (int k = 1; k <= 3; ++k) {
      fs::create_directories(drive_ / "RG" / "FILES" / ("DL" + std::to_string(k)));
      fs::create_directories(drive_ / "RG" / "FILES" / ("UL" + std::to_string(k)));
    }
  }
  fs::path Bbs() const { return drive_ / "BBS"; }
  fs::path BoardData(const std::string& name) const { return Bbs() / "DATA" / name; }
  fs::path Converted(const std::string& name) const { return drive_ / "RG" / "DATA" / name; }
  morvane::testsupport::ProgramRun Into(const std::string& home, const std::string& keys = "y\n") {
    renegade_.WriteTo(drive_ / "RG");
    return RunIn(R2M_EXE, drive_ / "RG", drive_.Path(), keys, {"--into", home});
  }

  morvane::testsupport::ScratchDir drive_;
  RenegadeBoard renegade_;
};

TEST_F(R2MIntoTest, PutsTheConversionIntoTheBoardAndKeepsItsPrivateFileBoard) {
  const std::string setupBoards = ReadFileBytes(BoardData("FBOARDS.DAT"));
  ASSERT_EQ(setupBoards.size(), 6 * kFileBoardSize);
  const auto run = Into("C:\\BBS");
  ASSERT_EQ(run.exitCode, 0) << run.err;

  EXPECT_EQ(ReadFileBytes(BoardData("USERS.DAT")), ReadFileBytes(Converted("USERS.MVD")));
  EXPECT_EQ(ReadFileBytes(BoardData("USERS.IDX")), ReadFileBytes(Converted("USERS.NEX")));
  EXPECT_EQ(ReadFileBytes(BoardData("MBOARDS.DAT")), ReadFileBytes(Converted("MBOARDS.DAT")));
  const std::string converted = ReadFileBytes(Converted("FBOARDS.DAT"));
  const std::string boards = ReadFileBytes(BoardData("FBOARDS.DAT"));
  ASSERT_EQ(boards.size(), 4 * kFileBoardSize);
  EXPECT_EQ(boards.substr(0, kFileBoardSize), setupBoards.substr(0, kFileBoardSize))
      << "the private file board";
  EXPECT_EQ(boards.substr(kFileBoardSize), converted.substr(kFileBoardSize));
  // The accounts hold passwords: no bits for others.
  EXPECT_EQ(fs::status(BoardData("USERS.DAT")).permissions() & fs::perms::others_all,
            fs::perms::none);

  // The message boards' folders, which Renegade never made.
  EXPECT_TRUE(fs::is_directory(drive_ / "RG" / "MSGS" / "MSGB1"));
  EXPECT_TRUE(fs::is_directory(drive_ / "RG" / "MSGS" / "MSGB2"));
  EXPECT_EQ(run.err.find("make it once"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The board check of what R2M put into C:\\BBS found nothing to mend.\n"),
            std::string::npos)
      << run.err;
  // The closing screen says where the files went, and no longer how to copy them.
  EXPECT_NE(run.out.find("\nC:\\BBS\\DATA\\\n(its FBOARDS.DAT kept your private file board)."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Copy USERS.MVD"), std::string::npos) << run.out;
}

TEST_F(R2MIntoTest, KeepsThePrivateFileBoardWhenRenegadeHasNoFileBase) {
  const std::string setupBoards = ReadFileBytes(BoardData("FBOARDS.DAT"));
  renegade_.fileBases->clear();
  const auto run = Into("c:\\bbs\\");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(BoardData("FBOARDS.DAT")), setupBoards.substr(0, kFileBoardSize));
}

TEST_F(R2MIntoTest, TheCheckNamesWhatTheImportedBoardsLack) {
  fs::remove_all(drive_ / "RG" / "FILES" / "UL2");
  fs::remove(Bbs() / "MENUS" / "MAIN.MNU");
  const auto run = Into("C:\\BBS");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const std::string line : {
           "The board check of what R2M put into C:\\BBS found 3 things to mend:\n",
           "USERS.DAT record 1, field StartMenu: the account (USER NAME 1) starts in \"MAIN\", "
           "but the menu folder C:\\BBS\\MENUS\\ holds no MAIN.MNU; put that menu file in the "
           "menu folder, or give the account a menu that is there\n",
           "FBOARDS.DAT record 2, field Path3: \"C:\\RG\\FILES\\UL2\\\" does not exist; create "
           "that folder, or correct Path3 (morvane show --json, edit, morvane load)\n",
       }) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "\nin\n" << run.err;
  }
}

TEST_F(R2MIntoTest, AnIntoThatNamesNoUsableBoardIsRefusedBeforeAnythingIsWritten) {
  fs::create_directories(drive_ / "EMPTY");
  fs::create_directories(drive_ / "SHORT");
  WriteFileBytes(drive_ / "SHORT" / "MORVANE.DAT", "x");
  // Each case: the home named by --into; the start of standard error.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"C:\\EMPTY",
       "R2M --into: C:\\EMPTY holds no MORVANE.DAT; give the home directory of the Morvane "
       "board, the one SETUP installed (nothing was converted)\n"},
      {"C:\\NOWHERE", "R2M --into: C:\\NOWHERE holds no MORVANE.DAT;"},
      {"C:\\SHORT", "R2M --into: C:\\SHORT\\MORVANE.DAT is 1 bytes, not one record of 8316"},
  };
  testsupport::ForEachCase(cases, [&](const std::string& home, const std::string& err) {
    renegade_.WriteTo(drive_ / "RG");
    const auto before = SnapshotTree(drive_.Path());
    const auto run = Into(home);
    EXPECT_EQ(run.exitCode, 12);
    EXPECT_EQ(run.err.rfind(err, 0), 0u) << run.err;
    EXPECT_EQ(run.out.find("Converting"), std::string::npos) << run.out;
    EXPECT_EQ(SnapshotTree(drive_.Path()), before);
  });
  // The board's data folder is the Renegade one: the conversion would replace the board's
  // FBOARDS.DAT and MBOARDS.DAT.
  renegade_.config.RenegadeDataPath.Set("C:\\BBS\\DATA\\");
  renegade_.dataDir = "../BBS/DATA";
  renegade_.WriteTo(drive_ / "RG");
  const auto written = SnapshotTree(drive_.Path());
  const auto run = RunIn(R2M_EXE, drive_ / "RG", drive_.Path(), "y\n", {"--into", "C:\\BBS"});
  EXPECT_EQ(run.exitCode, 12);
  EXPECT_EQ(run.err.rfind("R2M --into: the Renegade data directory C:\\BBS\\DATA is the board's "
                          "data folder",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(SnapshotTree(drive_.Path()), written);
}

// The files of a tree but for the board's history and its lock file, which a run and
// its undo leave behind.
std::vector<std::pair<std::string, std::string>> BoardFiles(const fs::path& home) {
  auto files = SnapshotTree(home);
  std::erase_if(files, [](const auto& f) {
    return f.first.starts_with("MVHIST") || f.first.ends_with("MVLOCK.DAT");
  });
  return files;
}

TEST_F(R2MIntoTest, IsOneEntryOfTheBoardsHistoryThatMorvaneUndoTakesBack) {
  const auto before = BoardFiles(Bbs());
  const auto run = Into("C:\\BBS");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_NE(BoardFiles(Bbs()), before);
  // "Undo: morvane undo 2 (C:\BBS\MVHIST\H0000002)", the last line.
  const std::string undoLine = "Undo: morvane undo ";
  const std::size_t at = run.err.rfind(undoLine);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::size_t from = at + undoLine.size();
  const std::string entry = run.err.substr(from, run.err.find(' ', from) - from);
  EXPECT_NE(run.err.find("(C:\\BBS\\MVHIST\\H", from), std::string::npos) << run.err;

  const auto undo = RunIn(MORVANE_EXE, Bbs(), drive_.Path(), "", {"undo", entry});
  ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
  EXPECT_EQ(BoardFiles(Bbs()), before);
  EXPECT_FALSE(fs::exists(drive_ / "RG" / "MSGS" / "MSGB1")) << "the folders made";
}

// The board online (another process holding its USERS.DAT open): --into changes
// nothing of either board, and converts nothing.
TEST_F(R2MIntoTest, ABoardOnlineIsRefusedBeforeAnythingIsConverted) {
  renegade_.WriteTo(drive_ / "RG");
  std::ifstream held(BoardData("USERS.DAT"));
  ASSERT_TRUE(held.is_open());
  const std::string users = ReadFileBytes(BoardData("USERS.DAT"));
  const auto run = Into("C:\\BBS");
  EXPECT_EQ(run.exitCode, 76) << run.err;
  EXPECT_EQ(run.out.find("Converting"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(Converted("USERS.MVD")));
  EXPECT_EQ(ReadFileBytes(BoardData("USERS.DAT")), users);
}

}  // namespace
}  // namespace morvane::convert::test
