// R2M on Renegade boards as real ones are, written byte by byte from Renegade's own
// layout: over-long length bytes, the locked-out flag, files of another version,
// accounts without a name or a password, PC letters in paths, message folders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/test_renegade_board.h"
#include "convert/test_renegade_bytes.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::convert::test {
namespace {

namespace rb = renegade_bytes;
using morvane::testsupport::ReadFileBytes;

// These tests build a Renegade board from raw record bytes, write it into a scratch directory that
// stands for drive C:, run R2M there and compare the exit code, the messages and the converted
// files. The board must be on disk before the run, and the converted files are read back only
// after it. RecordOf then cuts them into records by the three sizes below, which are those of the
// converted files: an account is 1567 bytes in Renegade's USERS.DAT and 1886 in USERS.MVD. Tests
// that need several boards take a new scratch directory for each, since the fixture holds one per
// test.
constexpr std::size_t kUserSize = 1886;
constexpr std::size_t kIndexEntrySize = 226;
constexpr std::size_t kMessageBoardSize = 494;

// Records count from 0. A file too short for record k fails the test and gives an empty string,
// where substr could throw or return part of a record. Callers that index into the result assert
// the file's size first.
std::string RecordOf(const std::string& file, std::size_t k, std::size_t size) {
  EXPECT_GE(file.size(), (k + 1) * size) << "no record " << k;
  return file.size() < (k + 1) * size ? std::string() : file.substr(k * size, size);
}

// The search resumes one character after the start of each match, so overlapping matches count:
// "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class R2MRealBoardTest : public R2MTest {
 protected:
  // Hides the inherited Convert, which takes a board built through the converter's own record
  // declarations. The exit code is checked with EXPECT because gtest's ASSERT macros need a
  // function that returns void; the run comes back even when it failed.
  morvane::testsupport::ProgramRun Convert(const rb::Board& board) {
    board.WriteTo(scratch_.Path());
    auto run = Run();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
};

TEST_F(R2MRealBoardTest, AMessageBasesFileNameIsEightCharactersAndItsOwnPathIsNamed) {
  rb::Board board;
  // Taken at its word, 18 would read the 8 characters of the name, the path's length byte at 50
  // and the first 9 characters of the path.
  board.messageBases = {
      // A length byte of 18 at 41: the next field, the base's own path, is no part of
      // the name.
      rb::MessageBase("Echo", "ABCDEFGH", "C:\\ECHO\\X\\").Raw(41, "\x12"),
      rb::MessageBase("Local", "LOCAL"),
  };
  const auto run = Convert(board);
  const std::string boards = ReadFileBytes(Data("MBOARDS.DAT"));
  ASSERT_EQ(boards.size(), 2 * kMessageBoardSize);
  const std::string echo = RecordOf(boards, 0, kMessageBoardSize);
  // The length byte stands in a literal of its own because a hex escape takes every hex digit that
  // follows it, and A to F would be read as part of the number.
  EXPECT_EQ(echo.substr(41, 9),
            "\x08"
            "ABCDEFGH");
  // 21 bytes are the length byte and 20 characters: 11 of the message path, 8 of the name and the
  // closing backslash.
  EXPECT_EQ(echo.substr(51, 21),
            "\x14"
            "C:\\RG\\MSGS\\ABCDEFGH\\");
  EXPECT_EQ(RecordOf(boards, 1, kMessageBoardSize).substr(51, 18),
            "\x11"
            "C:\\RG\\MSGS\\LOCAL\\");
  EXPECT_NE(run.err.find("C:\\DATA\\MBOARDS.DAT record 0 (Echo): Renegade's own message folder "
                         "of this base, \"C:\\ECHO\\X\\\", is not converted; the board keeps the "
                         "base's messages in \"C:\\RG\\MSGS\\ABCDEFGH\\\"\n"),
            std::string::npos)
      << run.err;
  // The second base has an empty path of its own, so it must not add a line.
  EXPECT_EQ(Count(run.err, "own message folder"), 1u) << run.err;
}

TEST_F(R2MRealBoardTest, LockedOutIsTheStatusFlagAndTheLockoutFileStaysCopied) {
  struct Account {
    std::uint8_t status;
    const char* lockoutFile;
    char lockedOut;  // the converted byte at 365
  };
  const Account accounts[] = {
      {0x01, "LOCKOUT", 1},  // locked
      {0x00, "LOCKOUT", 0},  // unlocked by the sysop, who kept the file's name
      {0x00, "", 0},        {0x01, "", 1}, {0xFE, "LOCKOUT", 0},  // every other flag
  };
  rb::Board board;
  // Record 0 is the reserved one, so accounts[i] becomes record i + 1 in both files.
  board.users = {rb::User("")};
  for (const Account& a : accounts) {
    board.users.push_back(rb::User("USER", "SECRET", a.status, a.lockoutFile));
  }
  Convert(board);
  const std::string users = ReadFileBytes(Data("USERS.MVD"));
  ASSERT_EQ(users.size(), board.users.size() * kUserSize);
  for (std::size_t i = 0; i < std::size(accounts); ++i) {
    SCOPED_TRACE("account " + std::to_string(i + 1));
    const std::string out = RecordOf(users, i + 1, kUserSize);
    EXPECT_EQ(out[365], accounts[i].lockedOut);
    const std::string file = accounts[i].lockoutFile;
    // Compares the length byte and the text only, 8 bytes for "LOCKOUT" and a single zero byte for
    // an empty name; what lies behind the text is not checked.
    EXPECT_EQ(out.substr(367, 1 + file.size()), static_cast<char>(file.size()) + file);
  }
}

TEST_F(R2MRealBoardTest, ARenegadeDatOfAnotherSizeIsRefusedBeforeAnythingIsWritten) {
  // A later version's file ends in a text of its own.
  const std::string tail = "Runtime error 2 at open What was your favorite pet's name?FBASES.DAT";
  const std::string later = std::string(11392 - tail.size(), '\0') + tail;
  // The later version's file, one byte less and one byte more than 9471, and an empty file.
  for (const std::string& config :
       {later, std::string(9470, '\0'), std::string(9472, '\0'), std::string()}) {
    SCOPED_TRACE(config.size());
    morvane::testsupport::ScratchDir scratch;
    rb::Board().WriteTo(scratch.Path());
    // Replaces the valid configuration of a complete board, so its size is the only reason to
    // refuse. The snapshot has to come after this write, or the test's own change would count as
    // R2M's.
    morvane::testsupport::WriteFileBytes(scratch / "RENEGADE.DAT", config);
    const auto before = morvane::testsupport::SnapshotTree(scratch.Path());
    const auto run = RunR2MIn(scratch.Path());
    EXPECT_EQ(run.exitCode, 11);
    EXPECT_EQ(run.err, "this is not a Renegade 10.05 board: RENEGADE.DAT is " +
                           std::to_string(config.size()) + " bytes, 10.05's is 9471\n");
    EXPECT_EQ(run.out.find("Converting"), std::string::npos) << run.out;
    EXPECT_EQ(morvane::testsupport::SnapshotTree(scratch.Path()), before);
  }
}

TEST_F(R2MRealBoardTest, AUserFileWithAPartialRecordConvertsAndSaysSo) {
  rb::Board board;
  // Written and run in separate steps, because Convert would write the board's own USERS.DAT over
  // the one put in its place below.
  board.WriteTo(scratch_.Path());
  // Ten records of a later 516-byte layout: three whole 10.05 records and 459 bytes.
  std::string later;
  // 10 * 516 = 5160 bytes, and 3 * 1567 = 4701 of them are whole records, which leaves 459.
  for (int k = 0; k < 10; ++k) later += rb::Record(516, static_cast<char>('a' + k)).bytes;
  morvane::testsupport::WriteFileBytes(Data("USERS.DAT"), later);
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(Data("USERS.MVD")).size(), 3 * kUserSize);
  EXPECT_NE(run.err.find("C:\\DATA\\USERS.DAT: the last 459 bytes, a partial record, were passed "
                         "over; the file may not be a Renegade 10.05 user file (records of 1567 "
                         "bytes)\n"),
            std::string::npos)
      << run.err;
  // A file of whole records says nothing of the kind.
  morvane::testsupport::ScratchDir whole;
  rb::Board().WriteTo(whole.Path());
  EXPECT_EQ(RunR2MIn(whole.Path()).err.find("partial record"), std::string::npos);
}

TEST_F(R2MRealBoardTest, AnAccountWithoutANameOrAPasswordBecomesADeletedOne) {
  struct Case {
    rb::Record record;
    bool deleted;
    bool said;  // a line on standard error
  };
  // A case's place in the list is its record number. Records 0 and 1 hold the same bytes, yet only
  // record 0 is exempt. The line on standard error depends on the missing name or password, not on
  // the deleted flag: the last case is already deleted and is still reported, while GONE is not.
  const std::vector<Case> cases = {
      {rb::Record(rb::kUserSize), false, false},  // record 0, the reserved one
      {rb::Record(rb::kUserSize), true, true},    // all zero bytes
      {rb::Record(rb::kUserSize, '\xFF'), true, true},
      {rb::User("   "), true, true},
      {rb::User("NOPASS", ""), true, true},
      {rb::User("BLANKPASS", "\xFF\xFF"), true, true},
      {rb::User("GOOD"), false, false},
      {rb::User("GONE", "SECRET", 0x02), true, false},  // deleted in Renegade
      {rb::User("", "", 0x02), true, true},
  };
  rb::Board board;
  board.users.clear();
  for (const Case& c : cases) board.users.push_back(c.record);
  const auto run = Convert(board);

  const std::string users = ReadFileBytes(Data("USERS.MVD"));
  const std::string index = ReadFileBytes(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), cases.size() * kUserSize);
  ASSERT_EQ(index.size(), cases.size() * kIndexEntrySize);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    EXPECT_EQ(RecordOf(users, k, kUserSize)[366], cases[k].deleted ? 1 : 0);
    // The deleted flag is stored twice, at 366 in the account and in the last byte of its index
    // entry, and the two must agree.
    EXPECT_EQ(RecordOf(index, k, kIndexEntrySize)[225], cases[k].deleted ? 1 : 0);
    // A record without a name has a colon after its number, one with a name has the name in
    // parentheses. Matching what follows the number keeps record 1 from also matching a record 10.
    EXPECT_EQ(Count(run.err, "USERS.MVD record " + std::to_string(k) + ":") +
                  Count(run.err, "USERS.MVD record " + std::to_string(k) + " ("),
              cases[k].said ? 1u : 0u)
        << run.err;
  }
  EXPECT_NE(run.err.find("C:\\DATA\\USERS.MVD record 4 (NOPASS): the Renegade account has no "
                         "password, so it is converted as a deleted account; give it a name "
                         "and a password, then StatusFlag=false, with morvane user set #4 to "
                         "let it log on\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("C:\\DATA\\USERS.MVD record 1: the Renegade account has no name,"),
            std::string::npos)
      << run.err;
  // The screen names every account as before.
  EXPECT_NE(run.out.find("Converting NOPASS\n"), std::string::npos) << run.out;
}

TEST_F(R2MRealBoardTest, PcLettersInTheDataPathFindTheFolderHoweverTheHostSpellsThem) {
  // C:\RG\DÄTEN\ with Ä as the PC's byte 8Eh.
  const std::string dosPath = "C:\\RG\\D\x8ETEN\\";
  // The letter as UTF-8, as the raw PC byte, and as UTF-8 among lower-case letters; in the last
  // one the Ä itself stays a capital.
  for (const std::string folder : {"RG/D\xC3\x84TEN", "RG/D\x8ETEN", "rg/d\xC3\x84ten"}) {
    SCOPED_TRACE(folder);
    morvane::testsupport::ScratchDir scratch;
    rb::Board board;
    board.config = rb::Config(dosPath, "C:\\RG\\MSGS\\");
    board.dataDir = folder;
    board.WriteTo(scratch.Path());
    const auto run = RunR2MIn(scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"FBOARDS.DAT", "MBOARDS.DAT", "USERS.MVD", "USERS.NEX"}) {
      EXPECT_TRUE(fs::exists(scratch / folder / name)) << name;
    }
    // Standard error speaks UTF-8: the message folder line names the data path so.
    EXPECT_NE(run.err.find("C:\\RG\\D\xC3\x84TEN\\MBOARDS.DAT record 0"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\x8E'), std::string::npos) << run.err;
    // The line that names the data folder the run changes, too.
    EXPECT_EQ(run.boardLine.rfind("R2M: changing the board in C:\\RG\\D\xC3\x84TEN\\ (", 0), 0u)
        << run.boardLine;
  }
  // A run-time error's DOS path, too.
  morvane::testsupport::ScratchDir scratch;
  rb::Board board;
  board.config = rb::Config(dosPath, "C:\\RG\\MSGS\\");
  board.WriteTo(scratch.Path());  // the files in DATA, not in the folder named
  const auto run = RunR2MIn(scratch.Path());
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(morvane::testsupport::FirstLine(run.err),
            "Runtime error 3 at open C:\\RG\\D\xC3\x84TEN\\FBASES.DAT\n");
}

TEST_F(R2MRealBoardTest, EachMessageFolderToMakeAndEachCutPathIsNamedOnce) {
  rb::Board board;
  // "GENERAL" and "general" are one folder to DOS, so the two bases must share one line.
  board.messageBases = {
      rb::MessageBase("General", "GENERAL"),
      rb::MessageBase("General again", "general"),
      rb::MessageBase("Local", "LOCAL"),
  };
  board.WriteTo(scratch_.Path());
  // Made in lower case, it must still be found as C:\RG\MSGS\LOCAL\, and it has to exist before
  // the run.
  fs::create_directories(scratch_ / "rg/msgs/local");  // made already
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("C:\\DATA\\MBOARDS.DAT record 0 (General), field MessagePath: the folder "
                         "\"C:\\RG\\MSGS\\GENERAL\\\" is not there (Renegade keeps its messages "
                         "as files in \"C:\\RG\\MSGS\\\"); make it once, or let R2M --into HOME "
                         "make it\n"),
            std::string::npos)
      << run.err;
  // Three bases give one line: the second repeats the first one's folder, and the third one's is
  // there.
  EXPECT_EQ(Count(run.err, "the folder \""), 1u) << run.err;

  // A message path cut to its 40 characters loses its backslash, and says so; it names
  // no folder to make.
  morvane::testsupport::ScratchDir scratch;
  rb::Board longer;
  const std::string msgPath = "C:\\RENEGADE\\MESSAGES\\AREAS\\ECHOMAIL\\";  // 36
  longer.config = rb::Config("C:\\DATA\\", msgPath);
  longer.messageBases = {rb::MessageBase("Fido", "FIDONET")};
  longer.WriteTo(scratch.Path());
  const auto cut = RunR2MIn(scratch.Path());
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  // 36 characters and the 8 of "FIDONET\" make 44; the cut at 40 leaves a path that ends in
  // "ECHOMAIL\FIDO".
  const std::string stored = (msgPath + "FIDONET\\").substr(0, 40);
  // The whole field is compared: the length byte 28h, which is 40, and then all 40 characters.
  EXPECT_EQ(ReadFileBytes(scratch / "DATA" / "MBOARDS.DAT").substr(51, 41), "\x28" + stored);
  EXPECT_NE(cut.err.find("C:\\DATA\\MBOARDS.DAT record 0 (Fido), field MessagePath: \"" + msgPath +
                         "FIDONET\\\" has 44 characters, and the board keeps 40: it is stored as "
                         "\"" +
                         stored + "\", without its closing backslash;"),
            std::string::npos)
      << cut.err;
  EXPECT_EQ(cut.err.find("the folder \""), std::string::npos) << cut.err;
}

}  // namespace
}  // namespace morvane::convert::test
