// MVFLAGS end to end: the real program in a scratch board, keys piped in, the user file
// compared byte for byte with what the layout's offsets and literal values give.
#include "flagutil/mass_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "flagutil/account_bytes.h"
#include "records/main_config.h"
#include "records/user.h"
#include "testsupport/record_bytes.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::flagutil {
namespace {

namespace fs = std::filesystem;
using records::MainConfigRecord;
using testsupport::RecordBytes;
using namespace userbytes;

constexpr std::string_view kMenu =
    "\n"
    "1. Add AF Flag to All User Accounts.\n"
    "2. Remove AF Flag from All User Accounts.\n"
    "3. Add AR Flag to All User Accounts.\n"
    "4. Remove AR Flag from All User Accounts.\n"
    "5. Change START Menu in All User Accounts.\n"
    "6. Change Scheme Conference in All User Accounts.\n"
    "Q. Quit\n"
    "\n"
    "Enter Selection : ";

int CountOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A board's home directory as drive C:, with MORVANE.DAT naming C:\DATA\ and the user
// file in DATA.
class Board {
 public:
  Board() {
    fs::create_directory(dir_ / "DATA");
    MainConfigRecord config;
    config.DataPath.Set("C:\\DATA\\");
    config.BbsName.Set("Test Board");
    testsupport::WriteFileBytes(dir_ / "MORVANE.DAT", RecordBytes(config));
  }

  fs::path UserFile() const { return dir_ / "DATA" / "USERS.DAT"; }
  void WriteUsers(const std::vector<std::string>& users, const std::string& tail = {}) const {
    testsupport::WriteFileBytes(UserFile(), Joined(users) + tail);
  }
  std::string UserBytes() const { return testsupport::ReadFileBytes(UserFile()); }
  const fs::path& Path() const { return dir_.Path(); }

  // `fileSizeLimit` bytes: no write at or past it succeeds (0 for no limit).
  testsupport::ProgramRun Run(const std::string& keys, std::uint64_t fileSizeLimit = 0,
                              std::vector<std::string> args = {}) const {
    testsupport::RunOptions options;
    options.args = std::move(args);
    options.input = keys;
    options.cwd = dir_.Path();
    options.env = {{"MORVANE_DRIVE_C", dir_.Path().string()}};
    options.timeoutSeconds = 20;
    options.fileSizeLimit = fileSizeLimit;
    return testsupport::RunBuiltProgram(MVFLAGS_EXE, options);
  }

 private:
  testsupport::ScratchDir dir_;
};

// The sysop's account in record 0 and three accounts behind it.
std::vector<std::string> FourRecords() {
  return {Account(0, "SYSOP"), Account(1, "ANN ARBOR"), Account(2, "BOB BAKER"),
          Account(3, "CY CONRAD")};
}

TEST(MassUpdate, RewritesAccountsOneToLastInOrderAndPassesOverRecordZero) {
  Board board;
  auto users = FourRecords();
  board.WriteUsers(users);
  records::UserIndexRecord entry;
  entry.UserName.Set("ANN ARBOR");
  testsupport::WriteFileBytes(board.Path() / "DATA" / "USERS.IDX", RecordBytes(entry));
  auto othersBefore = testsupport::SnapshotTree(board.Path());

  const auto run = board.Run("1G\nQ");
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // Only the user file changes: the index and the configuration stay as they were (the
  // history keeps the old bytes in MVHIST).
  auto othersAfter = testsupport::SnapshotTree(board.Path());
  const auto userFileOrHistory = [](const auto& e) {
    return e.first == "DATA/USERS.DAT" || e.first.starts_with("MVHIST/");
  };
  std::erase_if(othersBefore, userFileOrHistory);
  std::erase_if(othersAfter, userFileOrHistory);
  EXPECT_EQ(othersAfter, othersBefore);

  auto expected = users;
  for (std::size_t k = 1; k <= 3; ++k) Put(expected[k], kAFFlags, Flags(0x80, 0, 0, 0));
  EXPECT_EQ(board.UserBytes(), Joined(expected));

  const std::string transcript =
      "Morvane BBS StartMenu - AF/AR Flag Utility\n"
      "Copyright (C) 1995 Morvane BBS. All rights reserved.\n"
      "\n\n" +
      std::string(kMenu) + "\n" +
      "Add which AF flags to ALL users? :G\n\n"
      "Converting :ANN ARBOR\n"
      "Converting :BOB BAKER\n"
      "Converting :CY CONRAD\n" +
      std::string(kMenu) + "\n" + "\nDone\n";
  EXPECT_EQ(run.out, transcript);
  EXPECT_EQ(run.err, "Undo: morvane undo 1 (C:\\MVHIST\\H0000001)\n");
}

// --dry-run asks as ever and says, per change, how many accounts it would alter and how
// many hold the value already; nothing is written and no history entry is made.
TEST(MassUpdate, ADryRunSaysWhatWouldChangeAndChangesNothing) {
  Board board;
  auto users = FourRecords();
  Put(users[2], kAFFlags, Flags(0x80, 0, 0, 0));  // BOB BAKER holds G already
  board.WriteUsers(users);
  const auto before = testsupport::SnapshotTree(board.Path());
  const auto run = board.Run("1G\n5MAIN\nQ", 0, {"--dry-run"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Would change 2 of 3 accounts in C:\\DATA\\USERS.DAT (1 hold it already); "
                         "nothing written (--dry-run)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Would change 3 of 3 accounts in C:\\DATA\\USERS.DAT (0 hold it already)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Converting :"), std::string::npos) << run.out;
  EXPECT_EQ(testsupport::SnapshotTree(board.Path()), before);
  EXPECT_EQ(run.err.find("Undo:"), std::string::npos) << run.err;
}

// One option on three accounts (record 0 never changes): the keys typed and the bytes
// every account should show at one offset, against its bytes before.
struct OptionCase {
  std::string keys;  // from the menu choice to the option's input
  std::function<void(std::string&)> before;
  std::function<void(std::string&)> expect;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << "keys " << ::testing::PrintToString(c.keys);
}

class OptionBytes : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionBytes, ChangesOnlyTheFieldOfTheOption) {
  const OptionCase& c = GetParam();
  SCOPED_TRACE("keys: " + c.keys);
  Board board;
  auto users = FourRecords();
  for (std::size_t k = 1; k < users.size(); ++k) c.before(users[k]);
  board.WriteUsers(users);

  const auto run = board.Run(c.keys + "Q");
  ASSERT_EQ(run.exitCode, 0) << run.err;

  auto expected = users;
  for (std::size_t k = 1; k < expected.size(); ++k) c.expect(expected[k]);
  const std::string after = board.UserBytes();
  ASSERT_EQ(after.size(), Joined(expected).size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::string got = AccountAt(after, k);
    EXPECT_EQ(got, expected[k]) << "record " << k;
    EXPECT_EQ(got.substr(kAFFlags, 4), expected[k].substr(kAFFlags, 4)) << "AF flags of " << k;
    EXPECT_EQ(got.substr(kARFlags, 4), expected[k].substr(kARFlags, 4)) << "AR flags of " << k;
  }
  EXPECT_EQ(CountOf(run.out, "Converting :"), 3);
}

void Nothing(std::string&) {}
auto SetAF(std::array<std::uint8_t, 4> b) {
  return [b](std::string& u) { Put(u, kAFFlags, Flags(b[0], b[1], b[2], b[3])); };
}
auto SetAR(std::array<std::uint8_t, 4> b) {
  return [b](std::string& u) { Put(u, kARFlags, Flags(b[0], b[1], b[2], b[3])); };
}
auto SetBoth(std::array<std::uint8_t, 4> b) {
  return [b](std::string& u) {
    Put(u, kAFFlags, Flags(b[0], b[1], b[2], b[3]));
    Put(u, kARFlags, Flags(b[0], b[1], b[2], b[3]));
  };
}
auto Set(std::size_t at, std::string bytes) {
  return [at, bytes](std::string& u) { Put(u, at, bytes); };
}

INSTANTIATE_TEST_SUITE_P(
    EachOption, OptionBytes,
    ::testing::Values(
        // Add AF: lower case is upper-cased; the blank and the digit change nothing.
        OptionCase{"1ab 1g\n", Nothing, SetAF({0x86, 0, 0, 0})},
        // The six positions that are no letter: "@" is byte 0 bit 0, "[" to "_" byte 3.
        OptionCase{"1@[\\]^_\n", Nothing, SetAF({0x01, 0, 0, 0xF8})},
        // Digits, blanks, punctuation and characters above "_" are no flags.
        OptionCase{"10 9!?.,;:<>`{|}~\n", Nothing, Nothing},
        // Flags already held stay; repeats add nothing more.
        OptionCase{"1aAa\n", SetAF({0, 0x01, 0, 0x04}), SetAF({0x02, 0x01, 0, 0x04})},
        // Remove AF.
        OptionCase{"2Ab\n", SetBoth({0xFE, 0xFF, 0xFF, 0x07}), SetAF({0xF8, 0xFF, 0xFF, 0x07})},
        OptionCase{"2@[\\]^_\n", SetBoth({0xFF, 0xFF, 0xFF, 0xFF}),
                   SetAF({0xFE, 0xFF, 0xFF, 0x07})},
        OptionCase{"2 123-=+*/\n", SetAF({0xFF, 0xFF, 0xFF, 0xFF}), Nothing},
        // Add AR: X, Y, Z are byte 3 bits 0 to 2; "G" byte 0 bit 7, "H" byte 1 bit 0.
        OptionCase{"3xyz\n", Nothing, SetAR({0, 0, 0, 0x07})},
        OptionCase{"3[^@\n", Nothing, SetAR({0x01, 0, 0, 0x48})},
        OptionCase{"3 5 , .\n", Nothing, Nothing},
        // Remove AR.
        OptionCase{"4g h\n", SetBoth({0xFE, 0xFF, 0xFF, 0x07}), SetAR({0x7E, 0xFE, 0xFF, 0x07})},
        OptionCase{"4_]\\\n", SetBoth({0xFF, 0xFF, 0xFF, 0xFF}), SetAR({0xFF, 0xFF, 0xFF, 0x4F})},
        OptionCase{"4#9 \n", SetAR({0xFE, 0xFF, 0xFF, 0x07}), Nothing},
        // Start menu: upper-cased, cut to 8; the bytes behind the new length keep the
        // old name's tail.
        OptionCase{"5newusers1\n", Nothing, Set(kStartMenu, "\x08NEWUSERS")},
        OptionCase{"5abc\n", Nothing,
                   Set(kStartMenu,
                       "\x03"
                       "ABC")},
        // Scheme conference: the key through the number conversion, not upper-cased.
        OptionCase{"67", Nothing, Set(kSchemeConference, std::string(1, '\x07'))},
        OptionCase{"60", Nothing, Set(kSchemeConference, std::string(1, '\x00'))},
        // A key that is no digit changes no account (its own test below).
        OptionCase{"69", Nothing, Set(kSchemeConference, std::string(1, '\x09'))}));

TEST(MassUpdate, StartMenuKeepsTheOldNamesTailBehindTheLength) {
  Board board;
  auto users = FourRecords();
  board.WriteUsers(users);
  ASSERT_EQ(board.Run("5abc\nQ").exitCode, 0);
  const std::string after = board.UserBytes();
  EXPECT_EQ(AccountAt(after, 1).substr(kStartMenu, 9),
            "\x03"
            "ABCNMENU");
}

TEST(MassUpdate, EmptyLineRewritesEveryAccountUnchanged) {
  for (const std::string keys : {"1\n", "2\n", "3\n", "4\n"}) {
    SCOPED_TRACE("keys: " + keys);
    Board board;
    auto users = FourRecords();
    for (auto& u : users) SetBoth({0x12, 0x34, 0x56, 0x07})(u);
    board.WriteUsers(users);
    const auto run = board.Run(keys + "Q");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(board.UserBytes(), Joined(users));
    EXPECT_EQ(CountOf(run.out, "Converting :"), 3);
  }
}

TEST(MassUpdate, AnEmptyStartMenuNameChangesNoAccount) {
  // The keys, and the start menu every account holds afterwards.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"5\n", "MAINMENU"},     {"5   \n", "MAINMENU"},  // Enter, or blanks only
      {"5\r\n", "MAINMENU"},   {"5x\n", "X"},
      {"5 logon\n", " LOGON"},  // a name with a blank in front is still a name
  };
  testsupport::ForEachCase(cases, [](const std::string& keys, const std::string& stored) {
    Board board;
    auto users = FourRecords();
    board.WriteUsers(users);
    const auto run = board.Run(keys + "Q");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto expected = users;
    for (std::size_t k = 1; k < expected.size(); ++k) Put(expected[k], kStartMenu, Text(stored));
    EXPECT_EQ(board.UserBytes(), Joined(expected));
    const bool unchanged = stored == "MAINMENU";
    EXPECT_EQ(CountOf(run.out, "Converting :"), unchanged ? 0 : 3);
    EXPECT_EQ(CountOf(run.out, "No start menu name given: no account was changed.\n"),
              unchanged ? 1 : 0);
    // The menu comes back after the option either way.
    EXPECT_EQ(CountOf(run.out, "Enter Selection : "), 2);
  });
  // The line sits right after the prompt's line end, before the menu again.
  Board board;
  board.WriteUsers(FourRecords());
  const auto run = board.Run("5\nQ");
  EXPECT_NE(run.out.find("Enter Start Menu Filename : \n\n"
                         "No start menu name given: no account was changed.\n" +
                         std::string(kMenu)),
            std::string::npos)
      << run.out;
}

TEST(MassUpdate, ASchemeConferenceKeyThatIsNoDigitChangesNoAccount) {
  const std::pair<std::string, std::string> cases[] = {
      {"q", "q"},     {"Q", "Q"}, {"Esc", "\x1b"},    {"Enter", "\n"},  {"blank", " "},
      {"minus", "-"}, {"x", "x"}, {"Down", "\x1b[B"}, {"F1", "\x1bOP"}, {"Ctrl+C byte", "\x03"},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE("key: " + name);
    Board board;
    const auto users = FourRecords();
    board.WriteUsers(users);
    const auto run = board.Run("6" + key + "q");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(board.UserBytes(), Joined(users));
    EXPECT_EQ(CountOf(run.out, "Converting :"), 0);
    // The line under the prompt, then the menu again.
    EXPECT_NE(run.out.find("Enter New Scheme Conference : \n"
                           "No scheme conference digit given: no account was changed.\n" +
                           std::string(kMenu)),
              std::string::npos)
        << run.out;
  }
  // A digit still changes every account.
  Board board;
  auto users = FourRecords();
  board.WriteUsers(users);
  ASSERT_EQ(board.Run("60q").exitCode, 0);
  for (std::size_t k = 1; k < users.size(); ++k)
    Put(users[k], kSchemeConference, std::string(1, '\0'));
  EXPECT_EQ(board.UserBytes(), Joined(users));
}

TEST(MassUpdate, OtherKeysShowTheMenuAgainAndTouchNoFile) {
  Board board;  // no user file at all: a key that opened it would fail
  const auto before = testsupport::SnapshotTree(board.Path());
  const auto run = board.Run("\n7z0 \x1b[Bq");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testsupport::SnapshotTree(board.Path()), before);
  // Enter, 7, z, 0, blank and Down each show the menu once more.
  EXPECT_EQ(CountOf(run.out, "Enter Selection : "), 7);
  EXPECT_EQ(run.out.substr(run.out.size() - 6), "\nDone\n");
}

TEST(MassUpdate, SeveralOptionsInOneRun) {
  Board board;
  auto users = FourRecords();
  board.WriteUsers(users);
  const auto run = board.Run("1AB\n3C\n2a\n5Sysop\n68Q");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto expected = users;
  for (std::size_t k = 1; k < expected.size(); ++k) {
    Put(expected[k], kAFFlags, Flags(0x04, 0, 0, 0));
    Put(expected[k], kARFlags, Flags(0x08, 0, 0, 0));
    Put(expected[k], kStartMenu, Text("SYSOP"));
    Put(expected[k], kSchemeConference, "\x08");
  }
  EXPECT_EQ(board.UserBytes(), Joined(expected));
  EXPECT_EQ(CountOf(run.out, "Converting :ANN ARBOR\n"), 5);
  EXPECT_EQ(CountOf(run.out, "Enter Selection : "), 6);
}

TEST(MassUpdate, FilesWithoutAccountsAndTrailingBytes) {
  struct Case {
    std::string what;
    std::vector<std::string> users;
    std::string tail;  // bytes behind the last whole record
    int accounts;
  };
  const std::vector<Case> cases = {
      {"one record", {Account(0, "SYSOP")}, "", 0},
      {"empty file", {}, "", 0},
      {"half a record", {}, std::string(900, '\x5A'), 0},
      {"two records and a partial one",
       {Account(0, "SYSOP"), Account(1, "ANN")},
       std::string(1000, '\x33'),
       1},
  };
  testsupport::ForEachNamedCase(cases, [](const Case& c) {
    Board board;
    board.WriteUsers(c.users, c.tail);
    const auto run = board.Run("1ABC\nQ");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto expected = c.users;
    for (std::size_t k = 1; k < expected.size(); ++k)
      Put(expected[k], kAFFlags, Flags(0x0E, 0, 0, 0));
    EXPECT_EQ(board.UserBytes(), Joined(expected) + c.tail);
    EXPECT_EQ(CountOf(run.out, "Converting :"), c.accounts);
    EXPECT_EQ(CountOf(run.out, "Enter Selection : "), 2);
  });
}

std::vector<std::string> NumberedAccounts(int count) {
  std::vector<std::string> users;
  for (int k = 0; k < count; ++k) users.push_back(Account(k, "USER " + std::to_string(k)));
  return users;
}

TEST(MassUpdate, AccountsAcrossTransferBlocksAreEachRewrittenAndNamedOnceInOrder) {
  // A file inside one block of 256 accounts, files that end just past a block, one in,
  // and well beyond two.
  for (const int records : {100, 257, 258, 513, 700}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    Board board;
    const auto users = NumberedAccounts(records);
    board.WriteUsers(users);
    const auto run = board.Run("3q\nQ");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto expected = users;
    std::string names;
    for (std::size_t k = 1; k < expected.size(); ++k) {
      Put(expected[k], kARFlags, Flags(0, 0, 0x02, 0));  // "Q": byte 2 bit 1
      names += "Converting :USER " + std::to_string(k) + "\n";
    }
    EXPECT_EQ(board.UserBytes(), Joined(expected));
    EXPECT_NE(run.out.find("Add which AR flags to ALL users? :q\n\n" + names + "\n1. Add"),
              std::string::npos);
    EXPECT_EQ(CountOf(run.out, "Converting :"), records - 1);
  }
}

// Accounts that hold the value already are not written again: a run that changes no
// account leaves the file untouched (its time too) and keeps no history entry, though the
// screen names every account as always.
TEST(MassUpdate, ARunThatChangesNoAccountWritesNothing) {
  Board board;
  auto users = NumberedAccounts(600);
  for (std::size_t k = 1; k < users.size(); ++k) Put(users[k], kARFlags, Flags(0, 0, 0x02, 0));
  board.WriteUsers(users);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(board.UserFile(), old);
  const auto run = board.Run("3Q\nQ");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(board.UserBytes(), Joined(users));
  EXPECT_EQ(CountOf(run.out, "Converting :"), 599);
  EXPECT_TRUE(fs::last_write_time(board.UserFile()) == old);
  EXPECT_EQ(run.err.find("Undo:"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(board.Path() / "MVHIST" / "H0000001"));
}

TEST(MassUpdate, AWriteFailingInTheSecondBlockKeepsTheFirstNewTheRestOldAndNamesTheNew) {
  Board board;
  const auto users = NumberedAccounts(600);
  board.WriteUsers(users);
  // No write reaches past record 300 and a half: the first block of accounts 1 to 256
  // goes out, the second (257 to 512) fails at its cut.
  constexpr std::size_t kRoom = 300;
  const auto run = board.Run("1Z\nQ", kRoom * kAccountSize + kAccountSize / 2);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(testsupport::FirstLine(run.err), "Runtime error 101 at write C:\\DATA\\users.dat\n");
  EXPECT_EQ(run.out.find("Done"), std::string::npos);

  const std::string after = board.UserBytes();
  ASSERT_EQ(after.size(), Joined(users).size()) << "no record added or cut";
  const auto record = [&](std::size_t k) { return AccountAt(after, k); };
  auto changed = users;
  for (auto& user : changed) Put(user, kAFFlags, Flags(0, 0, 0, 0x04));  // "Z": byte 3 bit 2
  std::size_t rewritten = 0;  // accounts 1 to rewritten are new, the rest as they were
  while (rewritten + 1 < users.size() && record(rewritten + 1) == changed[rewritten + 1]) {
    ++rewritten;
  }
  EXPECT_GT(rewritten, 0u) << "the first block is on disk";
  EXPECT_LT(rewritten, kRoom) << "the failed block is not";
  EXPECT_EQ(record(0), users[0]);
  for (std::size_t k = rewritten + 1; k < users.size(); ++k) {
    ASSERT_EQ(record(k), users[k]) << "account " << k << " is not as it was";
  }
  // Named: exactly the accounts on disk, the last of them last.
  EXPECT_EQ(CountOf(run.out, "Converting :"), static_cast<int>(rewritten));
  EXPECT_NE(run.out.find("Converting :USER " + std::to_string(rewritten) + "\n"),
            std::string::npos);
}

TEST(MassUpdate, MissingFilesEndWithTheRunTimeErrorReport) {
  {
    SCOPED_TRACE("no MORVANE.DAT");
    Board board;
    fs::remove(board.Path() / "MORVANE.DAT");
    board.WriteUsers(FourRecords());
    const auto before = board.UserBytes();
    const auto run = board.Run("1A\nQ");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(morvane::testsupport::FirstLine(run.err), "Runtime error 2 at open morvane.dat\n");
    EXPECT_EQ(run.out.find("Enter Selection"), std::string::npos);
    EXPECT_EQ(board.UserBytes(), before);
  }
  {
    SCOPED_TRACE("no user file");
    Board board;
    const auto run = board.Run("1A\nQ");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(morvane::testsupport::FirstLine(run.err),
              "Runtime error 2 at open C:\\DATA\\users.dat\n");
    // The file is opened before the option's prompt.
    EXPECT_EQ(run.out.find("Add which AF flags"), std::string::npos);
    EXPECT_FALSE(fs::exists(board.UserFile()));
  }
  {
    SCOPED_TRACE("MORVANE.DAT shorter than its record");
    Board board;
    testsupport::WriteFileBytes(board.Path() / "MORVANE.DAT", std::string(100, '\0'));
    const auto run = board.Run("1A\nQ");
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_EQ(run.err.rfind("Runtime error 100 at read ", 0), 0u) << run.err;
  }
  {
    SCOPED_TRACE("no data directory");
    Board board;
    fs::remove(board.Path() / "DATA");
    const auto run = board.Run("6");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(morvane::testsupport::FirstLine(run.err),
              "Runtime error 3 at open C:\\DATA\\users.dat\n");
  }
}

TEST(MassUpdate, InputThatEndsStopsAtOnceAndKeepsWholeRecords) {
  // The keys, and whether "1AB" had its Enter before the input ended.
  const testsupport::TestCase<std::string, bool> cases[] = {
      {"", false},      {"1", false},      {"1AB", false},       {"6", false},     {"1AB\n", true},
      {"1AB\n3", true}, {"1AB\n3C", true}, {"1AB\n5MENU", true}, {"1AB\n6", true},
  };
  testsupport::ForEachCase(cases, [](const std::string& keys, bool firstOptionApplied) {
    Board board;
    auto users = FourRecords();
    board.WriteUsers(users);
    const auto run = board.Run(keys);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_LT(run.exitCode, 128) << "killed, not ended";
    EXPECT_NE(run.err, "");
    EXPECT_EQ(run.out.find("Done"), std::string::npos);
    auto expected = users;
    if (firstOptionApplied) {
      for (std::size_t k = 1; k < expected.size(); ++k)
        Put(expected[k], kAFFlags, Flags(0x06, 0, 0, 0));
    }
    EXPECT_EQ(board.UserBytes(), Joined(expected));
  });
}

TEST(MassUpdate, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
  // Each case: the file made odd, below the board's home, and the keys; the first line
  // of standard error.
  const testsupport::TestCase<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"MORVANE.DAT", "Q"}, "Runtime error 5 at open morvane.dat\n"},
      {{"DATA/USERS.DAT", "1G\nQ"}, "Runtime error 5 at open C:\\DATA\\users.dat\n"},
  };
  testsupport::ForEachCase(cases, [](const auto& in, const std::string& err) {
    const auto& [file, keys] = in;
    for (const auto kind : testsupport::kOddFiles) {
      SCOPED_TRACE(testsupport::OddFileName(kind));
      Board board;
      board.WriteUsers(FourRecords());
      testsupport::MakeOddFile(board.Path() / file, kind);
      const auto run = board.Run(keys);  // killed after 20 s: exit code 137
      EXPECT_EQ(run.exitCode, 5) << run.err;
      EXPECT_EQ(testsupport::FirstLine(run.err), err);
    }
  });
}

}  // namespace
}  // namespace morvane::flagutil
