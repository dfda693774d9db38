// morvane user through the real program, on a board SETUP installed and on one whose
// user files R2M converted: only the bytes named change, refusals and failures leave
// both files as they were, the index stays in step under failed writes and ending
// signals, reindex writes the index the programs write, and list's forms parse back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/driver.h"
#include "board/record_json.h"
#include "board/test_user_boards.h"
#include "host/system_calls.h"
#include "host/tool_io.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::board {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::ProgramRun;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::RunOptions;
using morvane::testsupport::ScratchDir;
using morvane::testsupport::WriteFileBytes;
using namespace std::literals;

constexpr std::size_t kUser = 1886;  // a user record's size
constexpr std::size_t kEntry = 226;  // an index entry's size

// A short text field's bytes as the tool stores a value: the length, the characters,
// zero behind them.
std::string Text(const std::string& text, std::size_t capacity) {
  std::string field(capacity + 1, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

std::string Le16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::size_t FilesIn(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// One test's board, a copy of a template on drive C: at a scratch folder.
class UserCommand : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    fs::copy(UserBoards::Get().Template(GetParam()), drive_.Path(), fs::copy_options::recursive);
  }
  bool Converted() const { return GetParam() == "r2m"; }
  fs::path Home() const { return drive_.Path() / "BBS"; }
  fs::path Users() const { return Home() / "DATA" / "USERS.DAT"; }
  fs::path Index() const { return Home() / "DATA" / "USERS.IDX"; }
  // Account 1's name as the board holds it, and as a sysop may type it.
  std::string FirstName() const { return Converted() ? "USER NAME 1" : "SYSOP"; }
  std::string FirstNameTyped() const { return Converted() ? "user Name 1" : "sysop"; }

  RunOptions Options(std::vector<std::string> args) const {
    RunOptions options;
    options.args = {"user"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return options;
  }
  ProgramRun Run(std::vector<std::string> args) const {
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, Options(std::move(args)));
  }

  // morvane in a child of the test, its file service's system calls changed first.
  struct ChildRun {
    int exitCode;
    std::string out, err;
  };
  ChildRun RunWithCalls(const std::vector<std::string>& args,
                        const std::function<void(host::SystemCalls&)>& change) const {
    const fs::path out = drive_.Path() / "child.out";
    const fs::path err = drive_.Path() / "child.err";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      morvane::testsupport::DefaultEndingSignals();
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(Home().c_str()) != 0) {
        ::_exit(125);
      }
      std::vector<std::string> names;
      for (char** v = environ; *v != nullptr; ++v) {
        const std::string_view entry(*v);
        if (entry.starts_with("MORVANE_")) names.emplace_back(entry.substr(0, entry.find('=')));
      }
      for (const std::string& name : names) ::unsetenv(name.c_str());
      ::setenv("MORVANE_DRIVE_C", drive_.Path().c_str(), 1);
      host::SystemCallOverride calls;
      change(calls.Calls());
      std::vector<std::string> words = {"morvane", "user"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<const char*> argv;
      for (const std::string& w : words) argv.push_back(w.c_str());
      argv.push_back(nullptr);
      const int code = host::RunHostTool(
          [&] { return RunBoardTool(static_cast<int>(words.size()), argv.data()); },
          kFailureReport);
      std::fflush(nullptr);
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string errText = ReadFileBytes(err);
    (void)morvane::testsupport::TakeBoardLine(errText);
    ChildRun run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                 ReadFileBytes(out), errText};
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  ScratchDir drive_;
};

INSTANTIATE_TEST_SUITE_P(Boards, UserCommand, ::testing::Values("setup", "r2m"));

// Last week's document loaded over today's accounts: the dry run names the account it
// would take away, the load says so, and morvane undo gives today's file back; undoing
// the account's addition too gives the file as it was before it.
TEST_P(UserCommand, AnOlderDocumentIsNamedByTheDryRunAndUndone) {
  const auto morvane = [&](std::vector<std::string> args) {
    RunOptions options = Options({});
    options.args = std::move(args);
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  };
  const std::string original = ReadFileBytes(Users());
  const ProgramRun shown = morvane({"show", "--json", "DATA/USERS.DAT"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const fs::path document = drive_.Path() / "last-week.json";
  morvane::testsupport::WriteFileBytes(document, shown.out);
  const std::uint64_t count = original.size() / sizeof(records::UserRecord);
  const ProgramRun added = Run({"add", "NEW CALLER", "--like", "#1", "Password=SECRET"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string today = ReadFileBytes(Users());

  const ProgramRun dry = morvane({"load", "--dry-run", document.string(), "DATA/USERS.DAT"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find("0 records added, 1 removed (#" + std::to_string(count) +
                         " NEW CALLER), 0 changed; nothing written (--dry-run)"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(ReadFileBytes(Users()), today);

  const ProgramRun load = morvane({"load", document.string(), "DATA/USERS.DAT"});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_NE(
      load.err.find("record " + std::to_string(count) + " is gone (morvane undo takes them back)"),
      std::string::npos)
      << load.err;
  EXPECT_EQ(ReadFileBytes(Users()), original);
  const ProgramRun undo = morvane({"undo"});
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(ReadFileBytes(Users()), today);
  const ProgramRun history = morvane({"history"});
  ASSERT_EQ(history.exitCode, 0) << history.err;
  // The addition is the entry below the load's and the undo's.
  std::istringstream lines(history.out);
  std::vector<int> numbers;
  for (std::string line; std::getline(lines, line);) numbers.push_back(std::atoi(line.c_str()));
  ASSERT_GE(numbers.size(), 3u) << history.out;
  const ProgramRun back = morvane({"undo", std::to_string(numbers[2])});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(ReadFileBytes(Users()), original);
}

// A load's file changed since by the board itself (an account's record written as a
// caller logs on, which no history sees): the undo of the load names that account's
// record and only it, and changes nothing; without the entry's hashes of the records
// it names the file alone; --force puts today's file back all the same.
TEST_P(UserCommand, TheUndoOfALoadNamesTheAccountChangedSince) {
  const auto morvane = [&](std::vector<std::string> args) {
    RunOptions options = Options({});
    options.args = std::move(args);
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  };
  const ProgramRun shown = morvane({"show", "--json", "DATA/USERS.DAT"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const fs::path document = drive_.Path() / "last-week.json";
  WriteFileBytes(document, shown.out);
  ASSERT_EQ(Run({"add", "NEW CALLER", "--like", "#1", "Password=SECRET"}).exitCode, 0);
  const std::string today = ReadFileBytes(Users());
  const ProgramRun load = morvane({"load", document.string(), "DATA/USERS.DAT"});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  const ProgramRun history = morvane({"history"});
  ASSERT_EQ(history.exitCode, 0) << history.err;
  const std::string entry = std::to_string(std::atoi(history.out.c_str()));
  ASSERT_NE(entry, "0") << history.out;

  std::string changed = ReadFileBytes(Users());
  ASSERT_GE(changed.size(), 2 * kUser);
  changed[kUser + 522] = static_cast<char>(changed[kUser + 522] ^ 0x10);  // account 1
  WriteFileBytes(Users(), changed);
  const std::string file = "C:\\BBS\\DATA\\USERS.DAT: changed since entry " + entry + ": " +
                           std::to_string(changed.size()) + " bytes now, " +
                           std::to_string(changed.size()) + " then";
  const ProgramRun refused = morvane({"undo", entry});
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_NE(refused.err.find("  " + file + " (record 1 differs)\n"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == changed);

  fs::remove(Home() / "MVHIST" / ("H" + std::string(7 - entry.size(), '0') + entry) /
             "RECHASH.DAT");
  const ProgramRun alone = morvane({"undo", entry});
  EXPECT_EQ(alone.exitCode, 1) << alone.err;
  EXPECT_NE(alone.err.find("  " + file + "\n"), std::string::npos) << alone.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == changed);

  const ProgramRun forced = morvane({"undo", entry, "--force"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == today);
}

TEST_P(UserCommand, SetChangesOnlyTheNamedBytes) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const auto run = Run({"set", FirstNameTyped(), "Password=newpass", "StartMenu=logoff",
                        "ARFlags=-A", "SchemeConference=7"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("#1 " + FirstName() + ": set Password (hidden), StartMenu"), 0u)
      << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;

  std::string expected = users;
  expected.replace(kUser + 74, 21, Text("NEWPASS", 20));
  expected.replace(kUser + 503, 9, Text("LOGOFF", 8));
  expected[kUser + 380] = static_cast<char>(users[kUser + 380] & ~0x02);  // A: byte 0, bit 1
  ASSERT_NE(expected[kUser + 380], users[kUser + 380]);
  expected[kUser + 522] = 7;
  EXPECT_TRUE(ReadFileBytes(Users()) == expected);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);
}

TEST_P(UserCommand, LetterSetsTakeAddRemoveAndExact) {
  // Each case: the value set, in order; the four bytes of ARFlags after it.
  const testsupport::TestCase<std::string, std::string_view> cases[] = {
      {"ARFlags=ABC", "\x0E\x00\x00\x00"sv}, {"ARFlags=+z", "\x0E\x00\x00\x04"sv},
      {"ARFlags=+ab", "\x0E\x00\x00\x04"sv}, {"ARFlags=-AZ", "\x0C\x00\x00\x00"sv},
      {"ARFlags=+@_", "\x0D\x00\x00\x80"sv}, {"ARFlags=", "\x00\x00\x00\x00"sv},
      {"ARFlags=gh", "\x80\x01\x00\x00"sv},
  };
  testsupport::ForEachCase(cases, [&](const std::string& value, std::string_view bytes) {
    const std::string before = ReadFileBytes(Users());
    const auto run = Run({"set", "#1", value});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string expected = before;
    expected.replace(kUser + 380, 4, std::string(bytes));
    EXPECT_TRUE(ReadFileBytes(Users()) == expected);
  });
  // An option set the same way.
  const auto run = Run({"set", "#1", "OptionFlags=1,9,31"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(Users()).substr(kUser + 376, 4), std::string("\x02\x02\x00\x80", 4));
  // A field given twice, or a field and an entry of it, is refused: each run one value.
  const std::string before = ReadFileBytes(Users());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "#1", "OptionFlags=-9,31", "OptionFlags=+0"},
        {"set", "#1", "optionflags=1", "OptionFlags=1"}}) {
    const auto twice = Run(args);
    EXPECT_EQ(twice.exitCode, 2) << twice.err;
    EXPECT_NE(twice.err.find("(which value is meant cannot be told); give each once"),
              std::string::npos)
        << twice.err;
    EXPECT_TRUE(ReadFileBytes(Users()) == before);
  }
  ASSERT_EQ(Run({"set", "#1", "OptionFlags=-9,31"}).exitCode, 0);
  ASSERT_EQ(Run({"set", "#1", "OptionFlags=+0"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Users()).substr(kUser + 376, 4), std::string("\x03\x00\x00\x00", 4));
}

// A password from standard input, kept off the command line that others can see.
TEST_P(UserCommand, PasswordFromStandardInput) {
  const std::string users = ReadFileBytes(Users());
  const auto runWithInput = [&](std::vector<std::string> args, std::string input) {
    RunOptions options = Options(std::move(args));
    options.input = std::move(input);
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  };
  const auto set = runWithInput({"set", "#1", "--password-stdin"}, "new pw\r\nignored\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out.find("#1 " + FirstName() + ": set Password (hidden)"), 0u) << set.out;
  EXPECT_EQ(set.out.find("NEW PW"), std::string::npos);
  std::string expected = users;
  expected.replace(kUser + 74, 21, Text("NEW PW", 20));
  EXPECT_TRUE(ReadFileBytes(Users()) == expected);

  const auto add =
      runWithInput({"add", "Co Sysop", "--like", "#1", "--password-stdin", "StartMenu=co"}, "pw2");
  ASSERT_EQ(add.exitCode, 0) << add.err;
  const std::string after = ReadFileBytes(Users());
  ASSERT_EQ(after.size(), expected.size() + kUser);
  EXPECT_EQ(after.substr(expected.size() + 74, 21), Text("PW2", 20));

  // Each case: the arguments and standard input; the exit code and a part of standard
  // error.
  const testsupport::TestCase<std::pair<std::vector<std::string>, std::string>,
                              std::pair<int, std::string>>
      cases[] = {
          {{{"set", "#1", "--password-stdin", "Password=x"}, "y\n"}, {2, "both give the password"}},
          {{{"set", "#1", "--password-stdin"}, ""}, {1, "needs a password"}},
          {{{"set", "#1", "--password-stdin"}, std::string(300, 'p') + "\n"},
           {1, "over the capacity"}},
          {{{"set", "#1"}, ""}, {2, "give FIELD=VALUE or --password-stdin"}},
      };
  testsupport::ForEachCase(cases, [&](const auto& in, const auto& outcome) {
    const auto run = runWithInput(in.first, in.second);
    EXPECT_EQ(run.exitCode, outcome.first) << run.err;
    EXPECT_NE(run.err.find(outcome.second), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(Users()) == after);
  });
}

// The board's history keeps each run's command line, readable by `morvane history` and
// as a plain file of MVHIST: a password given on it, under its field's name in any
// letter case, is kept as "(hidden)", as for set and add.
TEST_P(UserCommand, TheHistoryKeepsNoPasswordOfTheCommandLine) {
  const auto morvane = [&](std::vector<std::string> args) {
    RunOptions options = Options({});
    options.args = std::move(args);
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  };
  const auto set = Run({"set", "#1", "password=Topsecret1", "StartMenu=logoff"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const auto add = Run({"add", "Co Sysop", "--like", "#1", "PASSWORD=Topsecret2"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  std::string kept;
  for (const auto& entry : fs::recursive_directory_iterator(Home() / "MVHIST")) {
    if (entry.path().filename() == "MANIFEST.TXT") kept += ReadFileBytes(entry.path());
  }
  const ProgramRun history = morvane({"history"});
  ASSERT_EQ(history.exitCode, 0) << history.err;
  for (const std::string& text : {kept, history.out}) {
    EXPECT_EQ(text.find("opsecret"), std::string::npos) << text;
  }
  EXPECT_NE(kept.find("password=(hidden)"), std::string::npos) << kept;
  EXPECT_NE(kept.find("PASSWORD=(hidden)"), std::string::npos) << kept;
  EXPECT_NE(kept.find("StartMenu=logoff"), std::string::npos) << kept;
}

// The user file holds passwords: whatever rights for others it had when a change was
// undone, the undo leaves it with none, as every program that writes it does, whether it
// puts changed bytes back in place or a kept file in its place.
TEST_P(UserCommand, TheUndoLeavesTheUserFileWithNoRightsForOthers) {
  const auto morvane = [&](std::vector<std::string> args) {
    RunOptions options = Options({});
    options.args = std::move(args);
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  };
  const auto others = [&] {
    return fs::status(Users()).permissions() &
           (fs::perms::others_read | fs::perms::others_write | fs::perms::others_exec);
  };
  const std::string original = ReadFileBytes(Users());
  // Changed in place.
  ASSERT_EQ(Run({"set", "#1", "StartMenu=logoff"}).exitCode, 0);
  fs::permissions(Users(), fs::perms::others_read | fs::perms::others_write, fs::perm_options::add);
  const auto inPlace = morvane({"undo"});
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == original);
  EXPECT_EQ(others(), fs::perms::none);
  // Replaced whole, by a load.
  const ProgramRun shown = morvane({"show", "--json", "DATA/USERS.DAT"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  Json document = Json::parse(shown.out);
  document["records"][1]["StartMenu"] = "LOGOFF";
  WriteFileBytes(drive_.Path() / "edited.json", document.dump());
  const ProgramRun load =
      morvane({"load", (drive_.Path() / "edited.json").string(), "DATA/USERS.DAT"});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  fs::permissions(Users(), fs::perms::others_read, fs::perm_options::add);
  const auto replaced = morvane({"undo"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_TRUE(ReadFileBytes(Users()) == original);
  EXPECT_EQ(others(), fs::perms::none);
}

// A command line the tool cannot take is a usage error (exit 2) that names the mistake.
TEST_P(UserCommand, UsageErrorsNameTheMistake) {
  // Each case: the arguments; a part of standard error.
  const testsupport::TestCase<std::vector<std::string>, std::string> cases[] = {
      {{"lst"}, "\"lst\" is no command (list, show, set, rename, add, reindex, delete"},
      {{"--board", "list", "bogus"}, "\"bogus\" is no command"},
      {{}, "A subcommand is required"},
      {{"list", "--csv", "--json"}, "excludes"},
      {{"rename", "#1"}, "NEWNAME is required"},
      {{"add", "Third", "Password=x"}, "--like is required"},
  };
  testsupport::ForEachCase(
      cases, [&](const std::vector<std::string>& args, const std::string& message) {
        const auto run = Run(args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("see morvane user --help"), std::string::npos) << run.err;
      });
}

TEST_P(UserCommand, RefusalsLeaveBothFilesUnchanged) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  // A second account, so that a rename can meet a taken name.
  ASSERT_EQ(Run({"add", "SECOND", "--like", "#1", "Password=two"}).exitCode, 0);
  const std::string users2 = ReadFileBytes(Users());
  const std::string index2 = ReadFileBytes(Index());
  ASSERT_NE(users2, users);
  // Each case: the arguments; a part of standard error.
  const testsupport::TestCase<std::vector<std::string>, std::string> cases[] = {
      {{"rename", "second", FirstNameTyped()}, "is taken by #1"},
      {{"add", FirstNameTyped(), "--like", "#1", "Password=x"}, "is taken by #1"},
      {{"add", "Third", "--like", "#1"}, "needs its password"},
      {{"add", "Third", "--like", "#1", "Password=" + std::string(21, 'x')}, "over the capacity"},
      {{"set", "#2", "Password=caf\xC3\xA9"}, "printable ASCII"},
      {{"set", "#2", "Password="}, "needs a password"},
      {{"set", "#2", "Bogus=1"}, "no field named \"Bogus\""},
      {{"set", "#2", "SchemeConference=256"}, "256 is out of range"},
      {{"set", "#2", "SchemeConference=0"}, "needs a scheme conference"},
      {{"set", "#2", "ScreenWidth=-1"}, "-1 is out of range"},
      {{"set", "#2", "Value391=12x"}, "is no number"},
      {{"set", "#2", "StartMenu=MAIN.MNU"}, "names no menu file"},
      {{"set", "#2", "StartMenu=TOOLONGNAME"}, "over the capacity of 8"},
      {{"set", "#2", "ARFlags=+1"}, "outside @ to _"},
      {{"set", "#2", "UserName=X"}, "use morvane user rename"},
      {{"set", "#2", "Password"}, "is no FIELD=VALUE"},
      {{"set", "#2", "StartMenu=NEW", "Gender=xy"}, "expected one character"},
      {{"set", "#9", "StartMenu=NEW"}, "no account #9"},
      {{"set", "#0", "StartMenu=NEW"}, "record 0 is reserved"},
      {{"set", "nobody", "StartMenu=NEW"}, "no account is named \"nobody\""},
      {{"set", "2", "StartMenu=NEW"}, "no account is named \"2\" (#2 names record 2)"},
      {{"set", "#2", "StatusFlag=2"}, "\"2\" is no boolean"},
      // Exactly the four words the manual page gives.
      {{"set", "#2", "StatusFlag=yes"}, "\"yes\" is no boolean (true, false, 1 or 0)"},
      {{"set", "#2", "StatusFlag=TRUE"}, "\"TRUE\" is no boolean"},
      {{"rename", "#2", ""}, "needs a name"},
      {{"rename", "#2", std::string(37, 'N')}, "over the 36"},
      {{"rename", "#2", "#3"}, "does not start with \"#\""},
      {{"rename", "#2", " PADDED"}, "no blank"},
      {{"add", std::string(37, 'N'), "--like", "#1", "Password=x"}, "over the 36"},
      {{"add", "Third", "--like", "#1", "Password=x", "Bogus=1"}, "no field named \"Bogus\""},
      {{"add", "Third", "--like", "#1", "Password=x", "SchemeConference=256"},
       "256 is out of range"},
      {{"add", "Third", "--like", "nobody", "Password=x"}, "no account is named \"nobody\""},
  };
  testsupport::ForEachCase(
      cases, [&](const std::vector<std::string>& args, const std::string& message) {
        const auto run = Run(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << "got: " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(ReadFileBytes(Users()) == users2);
        EXPECT_TRUE(ReadFileBytes(Index()) == index2);
      });
  // A dry run says what it would do and writes nothing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "#2", "StartMenu=NEW", "--dry-run"},
        {"rename", "#2", "Other", "--dry-run"},
        {"add", "Third", "--like", "#1", "Password=x", "--dry-run"},
        {"reindex", "--dry-run"}}) {
    const auto run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << "\n" << run.err;
    EXPECT_NE(run.out.find("would"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nothing written"), std::string::npos) << run.out;
    EXPECT_TRUE(ReadFileBytes(Users()) == users2) << args[0];
    EXPECT_TRUE(ReadFileBytes(Index()) == index2) << args[0];
  }
}

TEST_P(UserCommand, RenameChangesTheNameInBothFilesAndNothingElse) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const auto run = Run({"rename", FirstNameTyped(), "New Name"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("#1 " + FirstName() + ": renamed New Name in "), 0u) << run.out;
  std::string expectedUsers = users;
  expectedUsers.replace(kUser, 37, Text("New Name", 36));
  std::string expectedIndex = index;
  expectedIndex.replace(kEntry, 37, Text("New Name", 36));
  EXPECT_TRUE(ReadFileBytes(Users()) == expectedUsers);
  EXPECT_TRUE(ReadFileBytes(Index()) == expectedIndex);
  // Another letter case of its own name is a rename too; the old name is free again.
  ASSERT_EQ(Run({"rename", "new name", "NEW NAME"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Index()).substr(kEntry, 9), Text("NEW NAME", 36).substr(0, 9));
  ASSERT_EQ(Run({"add", FirstName(), "--like", "#1", "Password=x"}).exitCode, 0);
}

TEST_P(UserCommand, AddAppendsTheModelAccountWithPersonalFieldsBlank) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const std::size_t number = users.size() / kUser;
  const std::size_t like = Converted() ? 2 : 1;  // R2M's #2 has its status flag set
  const auto run = Run({"add", "Co Sysop", "--like", "#" + std::to_string(like), "--with-flags",
                        "Password=secret", "StartMenu=co"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("added #" + std::to_string(number) + " Co Sysop like #"), 0u) << run.out;

  std::string account = users.substr(like * kUser, kUser);
  account.replace(0, 37, Text("Co Sysop", 36));
  account.replace(37, 37, std::string(37, '\0'));  // RealName
  account.replace(74, 21, Text("SECRET", 20));
  for (const auto& [offset, size] : std::vector<std::pair<std::size_t, std::size_t>>{
           {95, 13}, {108, 9}, {139, 31}, {170, 31}, {201, 11}, {212, 31}, {243, 41}, {284, 41}}) {
    account.replace(offset, size, std::string(size, '\0'));  // phone to reference
  }
  account[390] = '\0';  // Gender
  account.replace(503, 9, Text("CO", 8));
  EXPECT_TRUE(ReadFileBytes(Users()) == users + account);

  std::string entry(kEntry, '\0');
  entry.replace(0, 37, Text("Co Sysop", 36));
  entry.replace(37, 2, Le16(static_cast<int>(number)));
  entry[225] = users[like * kUser + 366];
  EXPECT_EQ(entry[225], Converted() ? 1 : 0);
  EXPECT_TRUE(ReadFileBytes(Index()) == index + entry);
}

TEST_P(UserCommand, ShowPrintsTheRecordAsShowRecordDoes) {
  RunOptions options = Options({});
  options.args = {"show", "--record", "1", Users().string()};
  const auto whole = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const auto run = Run({"show", FirstNameTyped()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, whole.out);

  options.args = {"show", "--json", Users().string()};
  const auto document = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  const auto json = Run({"show", "#1", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(Json::parse(json.out), Json::parse(document.out)["records"][1]);
}

// Writes that fail midway, by a file-size limit between the index entry's end and the
// user record's: the entry is written, the record cannot be, and the entry goes back.
TEST_P(UserCommand, AFailedWriteLeavesBothFilesAsTheyWere) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  struct Case {
    std::vector<std::string> args;
    std::uint64_t limit;
  } cases[] = {
      {{"rename", "#1", "New Name"}, 2000},
      {{"rename", "#1", "New Name"}, 300},  // the index entry itself fails
      {{"add", "Third", "--like", "#1", "Password=x"}, 2000},
      {{"add", "Third", "--like", "#1", "Password=x"}, 500},
      {{"set", "#1", "StatusFlag=true"}, 2000},
      {{"reindex"}, 300},  // the new index, beside the old one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " under a limit of " + std::to_string(c.limit));
    RunOptions options = Options(c.args);
    options.fileSizeLimit = c.limit;
    const auto run = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Runtime error 101 at write"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(ReadFileBytes(Users()) == users);
    EXPECT_TRUE(ReadFileBytes(Index()) == index);
  }
  EXPECT_EQ(FilesIn(Home() / "DATA"),
            FilesIn(UserBoards::Get().Template(GetParam()) / "BBS" / "DATA"))
      << "a temporary file was left in the data folder";
}

// The file name a descriptor of this process stands for.
std::string FileNameOf(int fd) {
  std::error_code ec;
  const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : target.filename().string();
}

// System calls that fail, or an ending signal that arrives, at the chosen moments of a
// rename and an add: the user record's write failing halfway, the index entry not
// forced to disk, a signal right after the entry's write (before the record's), a
// signal and then a failed record, and a failed put-back of the entry. Run in a child
// of the test, whose file service uses the changed calls.
TEST_P(UserCommand, FailedCallsAndSignalsBetweenTheTwoWritesLeaveBothFilesInStep) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const host::SystemCalls real = host::SystemCalls::Host();
  const auto failing = [](int err) {
    return [err](int, const void*, size_t, off_t) -> ssize_t {
      errno = err;
      return -1;
    };
  };
  struct Case {
    const char* what;
    std::function<void(host::SystemCalls&)> change;
    int signal;           // the signal that ends the run with both files as after the
                          // command; 0 where both stay as before
    const char* message;  // in the error output
  };
  const auto datFails = [&](int err, bool halfFirst) {
    return [&real, err, halfFirst, failing](host::SystemCalls& calls) {
      auto count = std::make_shared<int>(0);
      calls.pwrite = [=, &real](int fd, const void* bytes, size_t size, off_t offset) -> ssize_t {
        if (FileNameOf(fd) != "USERS.DAT") return real.pwrite(fd, bytes, size, offset);
        ++*count;
        if (halfFirst && *count == 1) return real.pwrite(fd, bytes, size / 2, offset);
        if (*count <= (halfFirst ? 2 : 1)) return failing(err)(fd, bytes, size, offset);
        return real.pwrite(fd, bytes, size, offset);  // the undo
      };
    };
  };
  // After the index entry's write, an ending signal arrives.
  const auto signalAfterEntry = [&real](int sig) {
    return [&real, sig](host::SystemCalls& calls) {
      calls.pwrite = [&real, sig](int fd, const void* bytes, size_t size, off_t offset) -> ssize_t {
        const ssize_t n = real.pwrite(fd, bytes, size, offset);
        if (FileNameOf(fd) == "USERS.IDX") std::raise(sig);
        return n;
      };
    };
  };
  const Case cases[] = {
      {"the user record stops halfway on a full disk", datFails(ENOSPC, true), 0,
       "Runtime error 101 at write C:\\BBS\\DATA\\USERS.DAT"},
      {"the index entry cannot be forced to disk",
       [&real](host::SystemCalls& calls) {
         calls.fsync = [&real](int fd) {
           if (FileNameOf(fd) != "USERS.IDX") return real.fsync(fd);
           errno = EIO;
           return -1;
         };
       },
       0, "Runtime error 101 at write C:\\BBS\\DATA\\USERS.IDX"},
      {"TERM right after the index entry", signalAfterEntry(SIGTERM), SIGTERM, ""},
      {"INT right after the index entry", signalAfterEntry(SIGINT), SIGINT, ""},
      {"HUP right after the index entry", signalAfterEntry(SIGHUP), SIGHUP, ""},
      {"QUIT right after the index entry", signalAfterEntry(SIGQUIT), SIGQUIT, ""},
      {"an ending signal, then the user record fails",
       [&](host::SystemCalls& calls) {
         datFails(EIO, false)(calls);
         const auto dat = calls.pwrite;
         calls.pwrite = [dat](int fd, const void* bytes, size_t size, off_t offset) -> ssize_t {
           const ssize_t n = dat(fd, bytes, size, offset);
           if (FileNameOf(fd) == "USERS.IDX") std::raise(SIGTERM);
           return n;
         };
       },
       0, "Runtime error 101 at write C:\\BBS\\DATA\\USERS.DAT"},
  };
  for (const bool add : {false, true}) {
    const std::vector<std::string> args =
        add ? std::vector<std::string>{"add", "Third", "--like", "#1", "Password=x"}
            : std::vector<std::string>{"rename", "#1", "New Name"};
    SCOPED_TRACE(args[0]);
    // The files as the command leaves them, from a plain run on a copy.
    std::string usersAfter, indexAfter;
    {
      ScratchDir copy;
      fs::copy(drive_.Path(), copy.Path(), fs::copy_options::recursive);
      RunOptions once = Options(args);
      once.cwd = copy.Path() / "BBS";
      once.env = {{"MORVANE_DRIVE_C", copy.Path().string()}};
      ASSERT_EQ(morvane::testsupport::RunBuiltProgram(MORVANE_EXE, once).exitCode, 0);
      usersAfter = ReadFileBytes(copy.Path() / "BBS" / "DATA" / "USERS.DAT");
      indexAfter = ReadFileBytes(copy.Path() / "BBS" / "DATA" / "USERS.IDX");
    }
    testsupport::ForEachNamedCase(cases, [&](const Case& c) {
      WriteFileBytes(Users(), users);
      WriteFileBytes(Index(), index);
      const auto run = RunWithCalls(args, c.change);
      if (c.signal != 0) {
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.err;
        EXPECT_NE(run.out.find(add ? "added" : "renamed"), std::string::npos) << run.out;
        EXPECT_TRUE(ReadFileBytes(Users()) == usersAfter);
        EXPECT_TRUE(ReadFileBytes(Index()) == indexAfter);
      } else {
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.err.find(c.message), 0u) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(ReadFileBytes(Users()) == users);
        EXPECT_TRUE(ReadFileBytes(Index()) == index);
      }
    });
    // Neither the record nor the entry's put-back can be written: the failure says so
    // and names reindex, which makes the index agree with USERS.DAT (as it was) again.
    WriteFileBytes(Users(), users);
    WriteFileBytes(Index(), index);
    const auto stuck = RunWithCalls(args, [&](host::SystemCalls& calls) {
      datFails(EIO, false)(calls);
      const auto dat = calls.pwrite;
      auto entryWrites = std::make_shared<int>(0);
      calls.pwrite = [=](int fd, const void* bytes, size_t size, off_t offset) -> ssize_t {
        if (FileNameOf(fd) == "USERS.IDX" && ++*entryWrites > 1) {
          errno = EIO;
          return -1;
        }
        return dat(fd, bytes, size, offset);
      };
      calls.ftruncate = [&real](int fd, off_t length) {
        if (FileNameOf(fd) != "USERS.IDX") return real.ftruncate(fd, length);
        errno = EIO;
        return -1;
      };
    });
    EXPECT_NE(stuck.exitCode, 0);
    EXPECT_NE(stuck.err.find("entry " + std::to_string(add ? users.size() / kUser : 1) +
                             " could not be put back: rebuild it with morvane user reindex"),
              std::string::npos)
        << stuck.err;
    EXPECT_TRUE(ReadFileBytes(Users()) == users);
    EXPECT_TRUE(ReadFileBytes(Index()) == indexAfter);
    ASSERT_EQ(Run({"reindex"}).exitCode, 0);
    EXPECT_TRUE(ReadFileBytes(Index()) == index);
  }
}

// A purge writes both files anew and renames the index into place first: when the
// folder's sync fails after that rename, the user file is put in place too before the
// failure is reported, so the two never disagree.
TEST_P(UserCommand, PurgeKeepsBothFilesInStepWhenTheFolderSyncFailsAfterTheIndex) {
  ASSERT_EQ(Run({"add", "Second", "--like", "#1", "Password=x"}).exitCode, 0);
  ASSERT_EQ(Run({"add", "Third", "--like", "#1", "Password=x"}).exitCode, 0);
  ASSERT_EQ(Run({"delete", "Second"}).exitCode, 0);
  const std::string users = ReadFileBytes(Users());
  std::string usersAfter, indexAfter;
  {
    ScratchDir copy;
    fs::copy(drive_.Path(), copy.Path(), fs::copy_options::recursive);
    RunOptions once = Options({"purge"});
    once.cwd = copy.Path() / "BBS";
    once.env = {{"MORVANE_DRIVE_C", copy.Path().string()}};
    ASSERT_EQ(morvane::testsupport::RunBuiltProgram(MORVANE_EXE, once).exitCode, 0);
    usersAfter = ReadFileBytes(copy.Path() / "BBS" / "DATA" / "USERS.DAT");
    indexAfter = ReadFileBytes(copy.Path() / "BBS" / "DATA" / "USERS.IDX");
  }
  ASSERT_LT(usersAfter.size(), users.size());
  const host::SystemCalls real = host::SystemCalls::Host();
  const auto run = RunWithCalls({"purge"}, [&real](host::SystemCalls& calls) {
    auto indexRenamed = std::make_shared<bool>(false);
    calls.renameat = [&real, indexRenamed](int fromDir, const char* from, int toDir,
                                           const char* to) {
      const int r = real.renameat(fromDir, from, toDir, to);
      if (r == 0 && std::string_view(to) == "USERS.IDX") *indexRenamed = true;
      return r;
    };
    calls.fsync = [&real, indexRenamed](int fd) {
      if (*indexRenamed && FileNameOf(fd) == "DATA") {
        *indexRenamed = false;
        errno = EIO;
        return -1;
      }
      return real.fsync(fd);
    };
  });
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.err.find("Runtime error 101 at write C:\\BBS\\DATA\\USERS.IDX"), 0u) << run.err;
  EXPECT_EQ(run.out.find("purged"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFileBytes(Users()) == usersAfter);
  EXPECT_TRUE(ReadFileBytes(Index()) == indexAfter);
}

// A written file whose close fails (a network file system reports a lost write there)
// fails the command: no line says the change was made.
TEST_P(UserCommand, AFailedCloseOfAWrittenFileIsAFailure) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  const host::SystemCalls real = host::SystemCalls::Host();
  struct Case {
    std::vector<std::string> args;
    std::string file;  // whose close fails
  };
  const Case cases[] = {
      {{"set", "#1", "StatusFlag=true"}, "USERS.DAT"},
      {{"set", "#1", "StatusFlag=true"}, "USERS.IDX"},
      {{"set", "#1", "Password=newpass"}, "USERS.DAT"},  // the user record alone
      {{"rename", "#1", "New Name"}, "USERS.DAT"},
      {{"rename", "#1", "New Name"}, "USERS.IDX"},
      {{"add", "Third", "--like", "#1", "Password=x"}, "USERS.DAT"},
      {{"add", "Third", "--like", "#1", "Password=x"}, "USERS.IDX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2] + ", the close of " + c.file + " failing");
    WriteFileBytes(Users(), users);
    WriteFileBytes(Index(), index);
    const auto run = RunWithCalls(c.args, [&real, &c](host::SystemCalls& calls) {
      calls.close = [&real, file = c.file](int fd) {
        if (FileNameOf(fd) != file) return real.close(fd);
        real.close(fd);
        errno = EIO;
        return -1;
      };
    });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.find("Runtime error 101 at close C:\\BBS\\DATA\\" + c.file), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_P(UserCommand, ReindexWritesTheIndexTheProgramsWrote) {
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  ASSERT_EQ(Run({"reindex"}).exitCode, 0);
  EXPECT_TRUE(ReadFileBytes(Index()) == index) << "an index in step is written as it was";

  // Entry 1 out of step in all it repeats, and one entry too many.
  std::string broken = index;
  broken.replace(kEntry, 37, Text("SOMEONE ELSE", 36));
  broken.replace(kEntry + 37, 2, Le16(7));
  broken[kEntry + 225] = 1;
  broken += index.substr(kEntry, kEntry);
  WriteFileBytes(Index(), broken);
  RunOptions check = Options({});
  check.args = {"check"};
  const auto found = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, check);
  EXPECT_NE(found.out.find("morvane user reindex"), std::string::npos) << found.out;
  const auto run = Run({"reindex"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1 new or changed, 1 dropped"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFileBytes(Index()) == index);
  EXPECT_TRUE(ReadFileBytes(Users()) == users);
  const auto clean = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, check);
  EXPECT_EQ(clean.out.find("USERS.IDX"), std::string::npos) << clean.out;

  // An index of no whole number of entries gives nothing to keep: as from none.
  WriteFileBytes(Index(), std::string(45 * 3, 'i'));
  const auto odd = Run({"reindex"});
  ASSERT_EQ(odd.exitCode, 0) << odd.err;
  EXPECT_NE(odd.out.find("of no whole number of entries, was not read"), std::string::npos)
      << odd.out;
  const std::string fromOdd = ReadFileBytes(Index());

  // From no index at all: the index the installer or the converter wrote comes back
  // byte for byte (the installer's two entries with their 1 at offsets 39 and 41).
  fs::remove(Index());
  ASSERT_EQ(Run({"reindex"}).exitCode, 0);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);
  EXPECT_TRUE(fromOdd == index);
  if (!Converted()) {
    EXPECT_EQ(index.substr(kEntry + 39, 4), Le16(1) + Le16(1));
  }
}

// A user file whose numbering is full takes no account more.
TEST_P(UserCommand, AddRefusesABoardWhoseNumberingIsFull) {
  fs::resize_file(Users(), 32768 * kUser);
  fs::resize_file(Index(), 32768 * kEntry);
  const auto run = Run({"add", "One More", "--like", "#1", "Password=x"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("holds 32768 records: the board numbers accounts up to #32767"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(fs::file_size(Users()), 32768 * kUser);
  EXPECT_EQ(fs::file_size(Index()), 32768 * kEntry);
}

// Past 32,768 records no index can be in step, and reindex cannot make one: the advice
// is what works.
TEST_P(UserCommand, ABoardPastWhatAnIndexNumbersIsToldWhatWorks) {
  fs::resize_file(Users(), 32770 * kUser);
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Index());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"rename", "#1", "Other"}, {"set", "#1", "StatusFlag=true"}}) {
    const auto run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_NE(run.err.find("holds 32770 records, more than an index numbers (#0 to #32767)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("with morvane show --json and morvane load"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("reindex first"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(Users()) == users);
    EXPECT_TRUE(ReadFileBytes(Index()) == index);
  }
}

// Changing commands refuse to work on an index out of step, and say how to mend it.
TEST_P(UserCommand, AnIndexOutOfStepIsRefusedUntilReindexed) {
  const std::string users = ReadFileBytes(Users());
  std::string index = ReadFileBytes(Index());
  WriteFileBytes(Index(), index.substr(0, index.size() - kEntry));
  // An account is still found by its name, in the user file itself.
  EXPECT_EQ(Run({"show", FirstNameTyped()}).exitCode, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"rename", "#1", "Other"},
                                               {"add", "Third", "--like", "#1", "Password=x"},
                                               {"set", "#1", "StatusFlag=true"}}) {
    const auto run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_NE(run.err.find("reindex first"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(Users()) == users);
  }
  // A field the index does not repeat is the user file's alone: set changes it there.
  const auto password = Run({"set", "#1", "Password=mended"});
  EXPECT_EQ(password.exitCode, 0) << password.err;
  EXPECT_NE(ReadFileBytes(Users()).find("MENDED"), std::string::npos);
  WriteFileBytes(Users(), users);
  // A user file that ends in part of a record takes no change either.
  WriteFileBytes(Users(), users + "partial");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "#1", "StartMenu=NEW"},
        {"add", "Third", "--like", "#1", "Password=x"}}) {
    const auto run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_NE(run.err.find("ends in 7 bytes of a partial record"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(Users()) == users + "partial");
  }
  WriteFileBytes(Users(), users);
  ASSERT_EQ(Run({"reindex"}).exitCode, 0);
  EXPECT_TRUE(ReadFileBytes(Index()) == index);
}

// Every ending signal at random moments of a rename, an add and a reindex: the user
// file and the index both hold the account as it was, or both as changed (for reindex:
// the index out of step as it was, or the new one, and no temporary file left). The board has 3,000
// accounts more, so that the search for a taken name gives the signals a run to land
// in; the moments are random times from the start, and the moment right after the
// first write (the index entry), where a signal must wait for the user record.
TEST_P(UserCommand, EndingSignalsLeaveBothFilesInStep) {
  std::string users = ReadFileBytes(Users());
  const std::string model = users.substr(kUser, kUser);
  for (int n = 0; n < 3000; ++n) {
    std::string account = model;
    account.replace(0, 37, Text("FILLER " + std::to_string(n), 36));
    users += account;
  }
  WriteFileBytes(Users(), users);
  ASSERT_EQ(Run({"reindex"}).exitCode, 0);
  const std::string index = ReadFileBytes(Index());
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int stoppedMidway = 0;
  // Entry 1 out of step, for reindex to mend.
  std::string broken = index;
  broken.replace(kEntry, 37, Text("SOMEONE ELSE", 36));
  for (const std::string command : {"rename", "add", "reindex"}) {
    SCOPED_TRACE(command);
    const bool add = command == "add";
    const bool reindex = command == "reindex";
    const std::vector<std::string> args =
        add       ? std::vector<std::string>{"add", "Third", "--like", "#1", "Password=x"}
        : reindex ? std::vector<std::string>{"reindex"}
                  : std::vector<std::string>{"rename", "#1", "New Name"};
    const std::string& indexBefore = reindex ? broken : index;
    WriteFileBytes(Index(), indexBefore);
    // How long a whole run takes here, for the moments.
    ScratchDir timing;
    fs::copy(drive_.Path(), timing.Path(), fs::copy_options::recursive);
    RunOptions once = Options(args);
    once.cwd = timing.Path() / "BBS";
    once.env = {{"MORVANE_DRIVE_C", timing.Path().string()}};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(morvane::testsupport::RunBuiltProgram(MORVANE_EXE, once).exitCode, 0);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
    std::uniform_int_distribution<int> delay(0, static_cast<int>(micros));
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      for (int moment = 0; moment < 4; ++moment) {
        ScratchDir dir;
        fs::copy(drive_.Path(), dir.Path(), fs::copy_options::recursive);
        RunOptions options = Options(args);
        options.cwd = dir.Path() / "BBS";
        options.env = {{"MORVANE_DRIVE_C", dir.Path().string()}};
        options.signal = sig;
        options.signalAfterBytes = moment == 0 ? 1 : 0;
        options.signalDelayMicros = moment == 0 ? 0 : delay(random);
        const auto run = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
        SCOPED_TRACE("signal " + std::to_string(sig) + " after " +
                     std::to_string(options.signalAfterBytes) + " bytes and " +
                     std::to_string(options.signalDelayMicros) + " us");
        const std::string u = ReadFileBytes(dir.Path() / "BBS" / "DATA" / "USERS.DAT");
        const std::string i = ReadFileBytes(dir.Path() / "BBS" / "DATA" / "USERS.IDX");
        const bool old = u == users && i == indexBefore;
        const std::string renamed = Text("New Name", 36);
        const bool changed =
            reindex ? u == users && i == index
            : add   ? u.size() == users.size() + kUser && i.size() == index.size() + kEntry &&
                        u.compare(0, users.size(), users) == 0 &&
                        i.compare(0, index.size(), index) == 0
                  : u.size() == users.size() && i.size() == index.size() &&
                        u.compare(kUser, 37, renamed) == 0 && i.compare(kEntry, 37, renamed) == 0;
        EXPECT_EQ(FilesIn(dir.Path() / "BBS" / "DATA"), FilesIn(Home() / "DATA"))
            << "a file was left in the data folder";
        EXPECT_TRUE(old || changed) << "exit " << run.exitCode << "\n" << run.err;
        if (run.exitCode == 0) {
          EXPECT_TRUE(changed);
          continue;
        }
        EXPECT_EQ(run.exitCode, 128 + sig) << run.err;
        // The line that says what changed is written exactly when the change is on disk.
        EXPECT_EQ(run.out.find(add       ? "added"
                               : reindex ? "wrote"
                                         : "renamed") != std::string::npos,
                  changed)
            << run.out;
        ++stoppedMidway;
      }
    }
  }
  EXPECT_GT(stoppedMidway, 0);
}

// A minimal RFC 4180 reader: rows of fields, quotes doubled inside quoted fields.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = rows.back().back();
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      rows.emplace_back(1);
    } else {
      EXPECT_NE(c, '\n') << "a line end without its carriage return";
      field += c;
    }
  }
  EXPECT_TRUE(rows.back().size() == 1 && rows.back()[0].empty()) << "no line end at the end";
  rows.pop_back();
  return rows;
}

TEST_P(UserCommand, ListFiltersAndFormsParseBack) {
  ASSERT_EQ(Run({"add", "Smith, \"J\" \xC3\x87", "--like", "#1", "--with-flags", "Password=x",
                 "ARFlags=QZ", "AFFlags=+Q", "StartMenu=OTHER", "SchemeConference=3"})
                .exitCode,
            0);
  const std::string added = std::to_string(ReadFileBytes(Users()).size() / kUser - 1);
  // Each case: the filter; the accounts listed.
  testsupport::TestCase<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{},
       Converted() ? std::vector<std::string>{"1", "2", "3", "4"}
                   : std::vector<std::string>{"1", "2"}},
      {{"--ar", "qz"}, {"1", added}},
      {{"--af", "Q"},
       Converted() ? std::vector<std::string>{added} : std::vector<std::string>{"1", added}},
      {{"--menu", "other"}, {added}},
      {{"--name", "smith*"}, {added}},
      {{"--name", "*\xC3\x87"}, {added}},
      {{"--name", "?SER NAME ?"},
       Converted() ? std::vector<std::string>{"1", "2", "3"} : std::vector<std::string>{}},
      {{"--ar", "A", "--name", "*3"},
       Converted() ? std::vector<std::string>{"3"} : std::vector<std::string>{}},
  };
  if (Converted()) {
    cases[1].expected = {added};  // the converted accounts hold A and one more letter
  }
  testsupport::ForEachCase(
      cases, [&](const std::vector<std::string>& filter, const std::vector<std::string>& listed) {
        std::vector<std::string> args = {"list", "--csv"};
        args.insert(args.end(), filter.begin(), filter.end());
        const auto csv = Run(args);
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        const auto rows = ParseCsv(csv.out);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Number", "Name", "ARFlags", "AFFlags",
                                                     "StartMenu", "SchemeConference"}));
        std::vector<std::string> numbers;
        for (std::size_t r = 1; r < rows.size(); ++r) numbers.push_back(rows[r][0]);
        EXPECT_EQ(numbers, listed);

        args[1] = "--json";
        const auto json = Run(args);
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const Json list = Json::parse(json.out);
        ASSERT_EQ(list.size(), listed.size());
        for (std::size_t r = 0; r < list.size(); ++r) {
          EXPECT_EQ(std::to_string(list[r]["number"].get<int>()), listed[r]);
          EXPECT_EQ(list[r]["name"], rows[r + 1][1]);
          EXPECT_EQ(list[r]["ARFlags"], rows[r + 1][2]);
          EXPECT_EQ(list[r]["AFFlags"], rows[r + 1][3]);
          EXPECT_EQ(list[r]["StartMenu"], rows[r + 1][4]);
          EXPECT_EQ(std::to_string(list[r]["SchemeConference"].get<int>()), rows[r + 1][5]);
        }
      });
  // The added account's row holds its values as stored, the name in UTF-8.
  const auto rows = ParseCsv(Run({"list", "--csv", "--menu", "OTHER"}).out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{added, "Smith, \"J\" \xC3\x87", "QZ",
                                               Converted() ? "GQ" : "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                               "OTHER", "3"}));

  // From another folder, the board named by --board (before or after the command).
  for (const auto& args : {std::vector<std::string>{"user", "--board", Home().string(), "list"},
                           std::vector<std::string>{"user", "list", "--board", Home().string()}}) {
    RunOptions elsewhere = Options({});
    elsewhere.args = args;
    elsewhere.cwd = drive_.Path();
    const auto run = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, elsewhere);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Run({"list"}).out);
  }
  RunOptions nowhere = Options({"list"});
  nowhere.cwd = drive_.Path();
  const auto outside = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, nowhere);
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_NE(outside.err.find("holds no MORVANE.DAT"), std::string::npos) << outside.err;

  // The text form: a header, one line per account, none wider than 80 columns.
  const auto text = Run({"list"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.out.size();) {
    const std::size_t end = text.out.find('\n', at);
    const std::string line = text.out.substr(at, end - at);
    std::size_t columns = 0;
    for (char ch : line) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
    ++lines;
    at = end + 1;
  }
  EXPECT_EQ(lines, (Converted() ? 4u : 2u) + 1u);
  EXPECT_NE(text.out.find(Converted() ? "    1 USER NAME 1" : "    1 SYSOP      "),
            std::string::npos)
      << text.out;
}

}  // namespace
}  // namespace morvane::board
