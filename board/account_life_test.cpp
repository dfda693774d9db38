// morvane user delete, undelete, lock, unlock, purge and add's flags through the real
// program, on a board SETUP installed and on one whose user files R2M converted. The
// expected bytes come from the layouts: the status flag at offset 366 of a user record
// and 225 of its index entry, the lock-out flag at 365 and its file name at 367, the AR
// and AF flags at 380 and 384, an entry's UserNumber at 37.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "board/test_user_boards.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::board {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::ProgramRun;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::RunOptions;
using morvane::testsupport::ScratchDir;

constexpr std::size_t kUser = 1886;
constexpr std::size_t kEntry = 226;
constexpr std::size_t kStatus = 366;       // in a user record
constexpr std::size_t kEntryStatus = 225;  // in an index entry
constexpr std::size_t kLocked = 365;
constexpr std::size_t kLockFile = 367;  // a text of up to 8: 9 bytes
constexpr std::size_t kEntryNumber = 37;

std::string Text(const std::string& text, std::size_t capacity) {
  std::string field(capacity + 1, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

std::string Le16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

class AccountLife : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    fs::copy(UserBoards::Get().Template(GetParam()), drive_.Path(), fs::copy_options::recursive);
  }
  bool Converted() const { return GetParam() == "r2m"; }
  fs::path Home() const { return drive_.Path() / "BBS"; }
  fs::path Users() const { return Home() / "DATA" / "USERS.DAT"; }
  fs::path Index() const { return Home() / "DATA" / "USERS.IDX"; }
  ProgramRun Run(std::vector<std::string> args) const {
    RunOptions options;
    options.args = {"user"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  }
  // Accounts #2 to #4 on either board: added to SETUP's; R2M's #2 and #3 and one added
  // (its #2 is marked deleted, as the Renegade board had it).
  void ThreeMoreAccounts() {
    const std::vector<const char*> names =
        Converted() ? std::vector{"CAROL"} : std::vector{"ALICE", "BOB", "CAROL"};
    for (const char* name : names) {
      ASSERT_EQ(Run({"add", name, "--like", "#1", "Password=x"}).exitCode, 0);
    }
  }
  ScratchDir drive_;
};

INSTANTIATE_TEST_SUITE_P(Boards, AccountLife, ::testing::Values("setup", "r2m"));

TEST_P(AccountLife, DeleteAndUndeleteMarkTheRecordAndItsEntry) {
  ThreeMoreAccounts();
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const bool wasDeleted = users[3 * kUser + kStatus] != 0;
  ASSERT_FALSE(wasDeleted);

  const auto dry = Run({"delete", "#3", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find("would be marked deleted"), std::string::npos) << dry.out;
  EXPECT_TRUE(ReadFileBytes(Users()) == users);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);

  const auto run = Run({"delete", "#3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("#3 "), 0u) << run.out;
  EXPECT_NE(run.out.find(": marked deleted in C:\\BBS\\DATA\\USERS.DAT and "), std::string::npos)
      << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  std::string expectedUsers = users;
  expectedUsers[3 * kUser + kStatus] = 1;
  std::string expectedIndex = index;
  expectedIndex[3 * kEntry + kEntryStatus] = 1;
  EXPECT_TRUE(ReadFileBytes(Users()) == expectedUsers);
  EXPECT_TRUE(ReadFileBytes(Index()) == expectedIndex);

  // Again: nothing to change. The sysop's account is never deleted.
  const auto again = Run({"delete", "#3"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("nothing to change"), std::string::npos) << again.out;
  const auto sysop = Run({"delete", "#1"});
  EXPECT_EQ(sysop.exitCode, 1);
  EXPECT_NE(sysop.err.find("is the sysop's account"), std::string::npos) << sysop.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == expectedUsers);

  const auto back = Run({"undelete", "#3"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_NE(back.out.find("no longer marked deleted"), std::string::npos) << back.out;
  EXPECT_TRUE(ReadFileBytes(Users()) == users);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);
}

TEST_P(AccountLife, PurgeRemovesTheDeletedAndNumbersTheRestAnew) {
  ThreeMoreAccounts();
  if (!Converted()) {
    ASSERT_EQ(Run({"delete", "ALICE"}).exitCode, 0);
  }
  // #2 is marked deleted on both boards now.
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  ASSERT_EQ(users.size(), 5 * kUser);
  ASSERT_NE(users[2 * kUser + kStatus], 0);
  const std::string name2 = Converted() ? "USER NAME 2" : "ALICE";
  const std::string name3 = Converted() ? "USER NAME 3" : "BOB";
  const std::string name4 = "CAROL";
  const std::string list =
      "#2 " + name2 + ": removed\n#3 " + name3 + ": now #2\n#4 " + name4 + ": now #3\n";

  const auto dry = Run({"purge", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.out.substr(0, list.size()), list) << dry.out;
  EXPECT_NE(dry.out.find("would purge 1 deleted account from "), std::string::npos) << dry.out;
  EXPECT_TRUE(ReadFileBytes(Users()) == users);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);

  const auto run = Run({"purge"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, list +
                         "purged 1 deleted account from C:\\BBS\\DATA\\USERS.DAT and "
                         "C:\\BBS\\DATA\\USERS.IDX, 3 kept, 2 numbered anew\n");
  // The records in their order without #2; each entry goes with its account and holds
  // its new number.
  const std::string expectedUsers =
      users.substr(0, 2 * kUser) + users.substr(3 * kUser, kUser) + users.substr(4 * kUser, kUser);
  std::string entry3 = index.substr(3 * kEntry, kEntry);
  std::string entry4 = index.substr(4 * kEntry, kEntry);
  entry3.replace(kEntryNumber, 2, Le16(2));
  entry4.replace(kEntryNumber, 2, Le16(3));
  const std::string expectedIndex = index.substr(0, 2 * kEntry) + entry3 + entry4;
  EXPECT_TRUE(ReadFileBytes(Users()) == expectedUsers);
  EXPECT_TRUE(ReadFileBytes(Index()) == expectedIndex);
  // The index is the one reindex writes for these accounts.
  const auto reindex = Run({"reindex", "--dry-run"});
  ASSERT_EQ(reindex.exitCode, 0) << reindex.err;
  EXPECT_NE(reindex.out.find("4 entries from C:\\BBS\\DATA\\USERS.DAT (0 new or changed)"),
            std::string::npos)
      << reindex.out;

  const auto none = Run({"purge"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_NE(none.out.find("nothing to purge (no account of 3 is marked deleted)"),
            std::string::npos)
      << none.out;
  EXPECT_TRUE(ReadFileBytes(Users()) == expectedUsers);
}

TEST_P(AccountLife, PurgeRefusesAnIndexOutOfStepAndADeletedSysop) {
  ThreeMoreAccounts();
  const std::string users = ReadFileBytes(Users());
  ASSERT_EQ(Run({"set", "#1", "StatusFlag=true"}).exitCode, 0);
  const std::string flagged = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const auto sysop = Run({"purge"});
  EXPECT_EQ(sysop.exitCode, 1);
  EXPECT_NE(sysop.err.find("undelete \"#1\" first"), std::string::npos) << sysop.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == flagged);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);

  ASSERT_EQ(Run({"undelete", "#1"}).exitCode, 0);
  testsupport::WriteFileBytes(Index(), index.substr(0, 3 * kEntry));
  const auto outOfStep = Run({"purge"});
  EXPECT_EQ(outOfStep.exitCode, 1);
  EXPECT_NE(outOfStep.err.find("rebuild it with morvane user reindex first"), std::string::npos)
      << outOfStep.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == users);
}

TEST_P(AccountLife, LockAndUnlockSetTheFlagAndLockNamesTheFile) {
  ThreeMoreAccounts();
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const auto run = Run({"lock", "#3", "--file", "banned"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(": locked out (the board shows the caller BANNED) in "), std::string::npos)
      << run.out;
  std::string expected = users;
  expected[3 * kUser + kLocked] = 1;
  expected.replace(3 * kUser + kLockFile, 9, Text("BANNED", 8));
  EXPECT_TRUE(ReadFileBytes(Users()) == expected);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);

  // Another file name over a longer one: the bytes behind it are cleared.
  ASSERT_EQ(Run({"lock", "#3", "--file", "GO"}).exitCode, 0);
  expected.replace(3 * kUser + kLockFile, 9, Text("GO", 8));
  EXPECT_TRUE(ReadFileBytes(Users()) == expected);
  // Locked without a file name, the one there stays.
  const auto same = Run({"lock", "#3"});
  EXPECT_NE(same.out.find("nothing to change"), std::string::npos) << same.out;

  const auto unlock = Run({"unlock", "#3"});
  ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
  EXPECT_NE(unlock.out.find(": unlocked in "), std::string::npos) << unlock.out;
  // The file's name stays, as the board's user editor keeps it; a lock without --file
  // shows it again.
  std::string unlocked = expected;
  unlocked[3 * kUser + kLocked] = 0;
  EXPECT_TRUE(ReadFileBytes(Users()) == unlocked);
  ASSERT_EQ(Run({"lock", "#3"}).exitCode, 0);
  EXPECT_TRUE(ReadFileBytes(Users()) == expected);

  const std::string before = ReadFileBytes(Users());
  const testsupport::TestCase<std::vector<std::string>, std::string> refused[] = {
      {{"lock", "#1"}, "is the sysop's account"},
      {{"lock", "#3", "--file", "LOCKOUT.TXT"}, "names no file the board can show"},
      {{"lock", "#3", "--file", "TOOLONGNAME"}, "names no file the board can show"},
      {{"lock", "#3", "--file", "NUL"}, "names no file the board can show"},
      {{"unlock", "#9"}, "no account #9"},
  };
  testsupport::ForEachCase(refused, [&](const auto& args, const std::string& message) {
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFileBytes(Users()) == before);
  });
  const auto dry = Run({"unlock", "#3", "--dry-run"});
  EXPECT_NE(dry.out.find("would be unlocked"), std::string::npos) << dry.out;
  EXPECT_TRUE(ReadFileBytes(Users()) == before);
}

// The New User profile SETUP writes into MORVANE.DAT (profile 0): no AR flags, AF "G".
TEST_P(AccountLife, AddTakesTheModelsFlagsOnlyWithWithFlags) {
  const std::string users = ReadFileBytes(Users());
  const std::size_t number = users.size() / kUser;
  const std::string model = users.substr(kUser, kUser);
  const auto plain = Run({"add", "NEWBIE", "--like", "#1", "Password=x"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("AR flags none and AF flags G of the New User profile in MORVANE.DAT, "
                           "not the model's (--with-flags copies them)"),
            std::string::npos)
      << plain.out;
  const std::string added = ReadFileBytes(Users()).substr(number * kUser);
  EXPECT_EQ(added.substr(380, 4), std::string("\x00\x00\x00\x00", 4));
  EXPECT_EQ(added.substr(384, 4), std::string("\x80\x00\x00\x00", 4));
  // Every other field but the name, the password and the personal ones is the model's.
  EXPECT_TRUE(added.substr(391) == model.substr(391));

  const auto flags = Run({"add", "DEPUTY", "--like", "#1", "--with-flags", "Password=x"});
  ASSERT_EQ(flags.exitCode, 0) << flags.err;
  EXPECT_NE(flags.out.find("AR and AF flags copied (--with-flags)"), std::string::npos)
      << flags.out;
  const std::string deputy = ReadFileBytes(Users()).substr((number + 1) * kUser);
  EXPECT_EQ(deputy.substr(380, 8), model.substr(380, 8));
  // Flags given are applied over either.
  ASSERT_EQ(Run({"add", "THIRD", "--like", "#1", "Password=x", "ARFlags=+D"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Users()).substr((number + 2) * kUser + 380, 4),
            std::string("\x10\x00\x00\x00", 4));
}

TEST_P(AccountLife, TheSysopsPasswordNamesMainConfigurationsOwn) {
  ThreeMoreAccounts();
  const auto sysop = Run({"set", "#1", "Password=newpass"});
  ASSERT_EQ(sysop.exitCode, 0) << sysop.err;
  EXPECT_NE(sysop.err.find("MORVANE.DAT's own SysopPassword and SystemPassword are separate "
                           "(morvane config set"),
            std::string::npos)
      << sysop.err;
  // Another account's password, or the sysop's start menu: no note, only the line
  // that names the change's way back.
  const std::regex undoLineAlone(R"(Undo: morvane undo \d+ \(C:\\BBS\\MVHIST\\H\d{7}\)\n)");
  const auto other = Run({"set", "#3", "Password=newpass"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_TRUE(std::regex_match(other.err, undoLineAlone)) << other.err;
  const auto menu = Run({"set", "#1", "StartMenu=OTHER"});
  EXPECT_TRUE(std::regex_match(menu.err, undoLineAlone)) << menu.err;
}

}  // namespace
}  // namespace morvane::board
