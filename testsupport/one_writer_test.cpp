// One writer at a time, the board online and the wrong board, through the built
// programs: two changing runs started together (every one does its whole change, none is
// lost), a run that waits for another and one that gives up, a process that holds
// USERS.DAT open as the board in the emulator does, a holder killed with SIGKILL, a
// copied board and a board whose data folder lies outside its home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::testsupport {
namespace {

namespace fs = std::filesystem;

// Whether two runs really overlap is up to the scheduler, so one round proves little. Each race is
// repeated this often, and the round numbers stay within the four digits that Number gives.
constexpr int kRounds = 200;
// The exit codes the programs are expected to give when they refuse: 75 when the wait ends with
// another run still holding the lock, 76 when some process has the file open, 77 when the data
// folder belongs to a board with another home.
constexpr int kBusy = 75;
constexpr int kOnline = 76;
constexpr int kOtherBoard = 77;

// "0007": round numbers of one width, so that each value is found as it was set.
std::string Number(int n) {
  // Takes 0 to 9999: for 7 the string is "7", so 4 - 1 = 3 zeros go before it. A longer number
  // would make the unsigned difference wrap round.
  std::string s = std::to_string(n);
  return std::string(4 - s.size(), '0') + s;
}

// A text field's bytes as the user file holds them: the length byte, then the text.
std::string StoredText(const std::string& text) {
  // The length byte keeps a search from matching inside a longer text: "NEXT" is looked for as the
  // byte 4 and then its letters, which "NEXTDAY", stored after a 7, does not contain. One byte
  // holds lengths up to 255.
  return std::string(1, static_cast<char>(text.size())) + text;
}

// Counts the places where the text starts, overlapping ones too, since each search begins one byte
// after the last find. The tests want exactly 1: 0 means a lost change, 2 one that was stored
// twice.
std::size_t Count(const std::string& bytes, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// A program started with its keys to come from a pipe the test writes (and holds open,
// so it waits at its first question), standard error into a file.
class Started {
 public:
  Started(const char* exe, const std::vector<std::string>& args, const fs::path& cwd,
          const std::vector<std::string>& env, const fs::path& errFile)
      : errFile_(errFile) {
    int keys[2];
    if (::pipe(keys) != 0) throw std::runtime_error("pipe");
    // All strings are in place before the first data() is taken. A vector that grew afterwards
    // would move its strings and leave the pointers for execve dangling.
    std::vector<std::string> argStrings{exe};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    // execve gets this list as the whole environment, so nothing set in the shell that runs the
    // tests reaches the program.
    std::vector<std::string> envStrings = env;
    envStrings.emplace_back("MORVANE_NO_DELAY=1");
    envStrings.emplace_back("PATH=/usr/bin:/bin");
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Opened before the chdir below, so a relative errFile is taken from the test's own folder.
      // A relative exe, in contrast, is looked up by execve after the chdir, from cwd.
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int out = ::open("/dev/null", O_WRONLY);
      // The steps run in this order and stop at the first failure. Exit code 125 then tells a
      // failed preparation from 127, a program that could not be started.
      if (err < 0 || out < 0 || ::dup2(keys[0], 0) < 0 || ::dup2(out, 1) < 0 ||
          ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
        ::_exit(125);
      }
      ::close(keys[0]);
      ::close(keys[1]);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(keys[0]);
    // The child closed its own copy of this write end before execve; with it open, the program
    // would keep its own input from ending.
    keys_ = keys[1];
  }
  // Finish and Kill set pid_ to -1, so this stops and reaps just a program that is still running,
  // as when an assertion leaves the test early. Without it, that program would go on holding the
  // board's lock.
  ~Started() {
    if (keys_ >= 0) ::close(keys_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // The assertion returns from Keys alone, not from the test that called it. The key strings are a
  // few bytes long, so the pipe takes them in one write.
  void Keys(const std::string& keys) const {
    ASSERT_EQ(::write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Ends its input and waits for its end; gives the exit code.
  int Finish() {
    ::close(keys_);
    // Marked as closed so that the destructor does not close the number again, which by then may
    // belong to another file.
    keys_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A program ended by a signal gives 128 plus the signal's number, as a shell does: SIGKILL, 9,
    // gives 137, which cannot be mistaken for the exit codes 75 to 77.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Returns after waitpid has reaped the process, so its open files and the locks on them are gone
  // when the test goes on. The key pipe stays open until the destructor.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Standard error as written so far; it is complete once Finish or Kill has returned.
  std::string Err() const { return ReadFileBytes(errFile_); }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  fs::path errFile_;
};

// A process that holds a file open for reading and writing, as the board does under the
// emulator, and writes into it when told.
class Holder {
 public:
  // The child answers on one pipe and takes its orders from the other. The constructor returns
  // after the answer "y", so the file is known to be open in the other process before the test
  // starts a program against it.
  explicit Holder(const fs::path& file) {
    int ready[2], orders[2];
    if (::pipe(ready) != 0 || ::pipe(orders) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // The child opens the file itself, so the process that holds it is the one whose number Pid
      // gives and which the programs are to name in their refusal.
      const int fd = ::open(file.c_str(), O_RDWR);
      (void)!::write(ready[1], fd >= 0 ? "y" : "n", 1);
      char order[16];
      while (::read(orders[0], order, sizeof order) > 0) {
        // An order is the offset at which the holder writes "HOLDER!!".
        const off_t offset = std::atol(order);
        // pwrite goes to the given offset in the file that was opened at the start, even if its
        // name has since been given to another file. The answer follows the write and the fsync,
        // so once WriteAt returns true the bytes can be read back.
        const bool ok = ::pwrite(fd, "HOLDER!!", 8, offset) == 8 && ::fsync(fd) == 0;
        (void)!::write(ready[1], ok ? "w" : "x", 1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(orders[0]);
    ready_ = ready[0];
    orders_ = orders[1];
    char answer = 0;
    // A child that ended early leaves the read with 0 bytes, and one that could not open the file
    // answers "n"; both stop the test here.
    if (::read(ready_, &answer, 1) != 1 || answer != 'y') throw std::runtime_error("holder");
  }
  // The child ends by the kill: it still has its own copy of the write end of its orders, so
  // closing orders_ here does not end its read.
  ~Holder() {
    ::close(orders_);
    ::close(ready_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }
  // One order, one answer: offset 3764 goes out as its four digits and twelve zero bytes, and "w"
  // comes back. A failed write or fsync in the child gives "x", and so false.
  bool WriteAt(off_t offset) const {
    char order[16] = {};
    std::snprintf(order, sizeof order, "%ld", static_cast<long>(offset));
    char answer = 0;
    return ::write(orders_, order, sizeof order) == static_cast<ssize_t>(sizeof order) &&
           ::read(ready_, &answer, 1) == 1 && answer == 'w';
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  int orders_ = -1;
};

// A board that SETUP installed with every default in C:\BBS of a scratch drive.
class OneWriterTest : public ::testing::Test {
 protected:
  // Home() has to exist first because Run starts SETUP in it. A fatal failure here makes
  // GoogleTest skip the test's body, so no test runs on a half-installed board.
  void SetUp() override {
    fs::create_directories(Home());
    const ProgramRun setup = Run(SETUP_EXE, {"--defaults"});
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
  }

  fs::path Home() const { return drive_ / "BBS"; }
  fs::path Users() const { return Home() / "DATA" / "USERS.DAT"; }
  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"MORVANE_DRIVE_C", drive_.Path().string()}};
  }

  // An empty cwd stands for Home(). The programs find their board from the folder they start in,
  // so tests of a copied board pass the copy's folder here.
  ProgramRun Run(const char* exe, std::vector<std::string> args, std::string keys = "",
                 const fs::path& cwd = {}) const {
    RunOptions options;
    options.args = std::move(args);
    options.input = std::move(keys);
    options.cwd = cwd.empty() ? Home() : cwd;
    options.env = Env();
    return RunBuiltProgram(exe, options);
  }
  ProgramRun Morvane(std::vector<std::string> args, const fs::path& cwd = {}) const {
    return Run(MORVANE_EXE, std::move(args), "", cwd);
  }
  // MVFLAGS setting every account's start menu.
  ProgramRun StartMenu(const std::string& menu, std::vector<std::string> args = {},
                       const fs::path& cwd = {}) const {
    // For MENUX the keys are "5MENUX", a newline and "Q": the choice, the menu's name and the end
    // of the program.
    return Run(MVFLAGS_EXE, std::move(args), "5" + menu + "\nQ", cwd);
  }
  // Two runs started together.
  static std::pair<ProgramRun, ProgramRun> Together(const std::function<ProgramRun()>& a,
                                                    const std::function<ProgramRun()>& b) {
    ProgramRun first;
    // The first run gets a thread of its own while the second runs on the caller's. The result is
    // written in that thread and read after the join, so the two threads do not touch it at once.
    std::thread other([&] { first = a(); });
    ProgramRun second = b();
    other.join();
    return {first, second};
  }
  // Returned as a temporary, so it is built straight into the caller's variable. A copy would
  // leave two destructors closing one pipe and killing one process.
  Started StartMvflags(std::vector<std::string> args = {}) const {
    return Started(MVFLAGS_EXE, args, Home(), {"MORVANE_DRIVE_C=" + drive_.Path().string()},
                   drive_ / "mvflags.err");
  }
  // Waits until the lock file names the process as its holder.
  void AwaitHolder(pid_t pid) const {
    // The line end is part of the search, so that process 123 is not found in the line of process
    // 1234.
    const std::string line = "holder=MVFLAGS pid " + std::to_string(pid) + "\r\n";
    // Up to 6000 looks 5 ms apart, 30 seconds at the least, before giving up. Looking for the line
    // replaces a fixed sleep: the program is known to hold the lock as soon as this returns.
    for (int i = 0; i < 6000; ++i) {
      if (ReadFileBytes(Home() / "DATA" / "MVLOCK.DAT").find(line) != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Marks the test as failed and returns from this function, not from the test.
    FAIL() << "MVFLAGS never held the lock";
  }

  // GoogleTest builds a new fixture for each test, so every test has a drive and a board of its
  // own.
  ScratchDir drive_;
};

// Both runs append to the user file and to its index. If one read either file before the other's
// write and wrote after it, an account would be missing or overwritten.
TEST_F(OneWriterTest, TwoAccountsAddedTogetherAreBothThereAndIndexed) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = Number(round);
    const auto [a, b] = Together(
        [&] {
          return Morvane({"user", "add", "A" + n, "--like", "#1", "Password=x", "--wait", "60"});
        },
        [&] {
          return Morvane({"user", "add", "B" + n, "--like", "#1", "Password=x", "--wait", "60"});
        });
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
  }
  // Read once after all rounds, so that an account lost in a later round than its own is noticed
  // too.
  const std::string users = ReadFileBytes(Users());
  const std::string index = ReadFileBytes(Home() / "DATA" / "USERS.IDX");
  for (int round = 0; round < kRounds; ++round) {
    for (const char* who : {"A", "B"}) {
      SCOPED_TRACE(who + Number(round));
      EXPECT_EQ(Count(users, StoredText(who + Number(round))), 1u);
      // The index holds each name in the same form, length byte first, so a name is counted there
      // as in the user file.
      EXPECT_EQ(Count(index, StoredText(who + Number(round))), 1u);
    }
  }
  // The index grew by one entry at a time under the lock. That a full rebuild finds nothing to
  // change shows that it agrees with the user file as a whole.
  const ProgramRun reindex = Morvane({"user", "reindex", "--dry-run"});
  EXPECT_NE(reindex.out.find("(0 new or changed)"), std::string::npos) << reindex.out;
}

// The two runs change different fields of one record. A run that read the record before the
// other's write would put the other's old field back with its own change.
TEST_F(OneWriterTest, TwoChangesOfOneAccountTogetherKeepBoth) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = Number(round);
    const auto [a, b] = Together(
        [&] {
          return Morvane({"user", "set", "#1", "Occupation=OCC" + n, "--wait", "60"});
        },
        [&] {
          return Morvane({"user", "set", "#1", "Reference=REF" + n, "--wait", "60"});
        });
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Read in every round because the next round replaces both values. The number in them keeps a
    // value left from an earlier round from passing: round 7 wants OCC0007 and REF0007.
    const std::string users = ReadFileBytes(Users());
    ASSERT_EQ(Count(users, StoredText("OCC" + n)), 1u) << "round " << round;
    ASSERT_EQ(Count(users, StoredText("REF" + n)), 1u) << "round " << round;
  }
}

// The same race between two different programs, which holds only if both take the same lock before
// they read the record.
TEST_F(OneWriterTest, MvflagsAndAChangeOfOneAccountTogetherKeepBoth) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = Number(round);
    const auto [a, b] = Together(
        [&] {
          return StartMenu("M" + n, {"--wait", "60"});
        },
        [&] {
          return Morvane({"user", "set", "#1", "Occupation=OCC" + n, "--wait", "60"});
        });
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const std::string users = ReadFileBytes(Users());
    ASSERT_EQ(Count(users, StoredText("M" + n)), 1u) << "round " << round;
    ASSERT_EQ(Count(users, StoredText("OCC" + n)), 1u) << "round " << round;
  }
}

// A load replaces the whole file, so keeping both changes is not expected here. What must hold is
// that the result equals one of the two orders run one after the other, byte for byte.
TEST_F(OneWriterTest, LoadAndMvflagsTogetherRunOneAfterTheOther) {
  const std::string base = ReadFileBytes(Users());
  // The document: the board's user file with another occupation for the sysop.
  ASSERT_EQ(Morvane({"user", "set", "#1", "Occupation=LOADED"}).exitCode, 0);
  const ProgramRun shown = Morvane({"show", "--json", Users().string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  WriteFileBytes(drive_ / "users.json", shown.out);
  // What the file must be when load comes last, whatever MVFLAGS wrote before it.
  const std::string loaded = ReadFileBytes(Users());
  // The two orders: MVFLAGS after load, and load after MVFLAGS (its change replaced).
  WriteFileBytes(Users(), base);
  ASSERT_EQ(Morvane({"load", (drive_ / "users.json").string(), Users().string()}).exitCode, 0);
  ASSERT_EQ(StartMenu("MENUX").exitCode, 0);
  const std::string mvflagsLast = ReadFileBytes(Users());
  // If the two orders gave the same bytes, the rounds below could not tell them apart and the
  // count would mean nothing.
  ASSERT_NE(mvflagsLast, loaded);

  int eachOrder[2] = {0, 0};
  for (int round = 0; round < kRounds; ++round) {
    // Without this, a round in which neither program wrote would pass on the result of the round
    // before.
    WriteFileBytes(Users(), base);
    const auto [a, b] = Together(
        [&] {
          return StartMenu("MENUX", {"--wait", "60"});
        },
        [&] {
          return Morvane(
              {"load", (drive_ / "users.json").string(), Users().string(), "--wait", "60"});
        });
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const std::string after = ReadFileBytes(Users());
    // Whole files are compared, so a mixture of the two writes fails even where each changed field
    // looks right.
    ASSERT_TRUE(after == mvflagsLast || after == loaded) << "round " << round;
    ++eachOrder[after == loaded ? 1 : 0];
  }
  // Printed and not asserted: which program gets the lock first depends on timing, and both orders
  // are right.
  std::cout << "MVFLAGS last " << eachOrder[0] << ", load last " << eachOrder[1] << " of "
            << kRounds << " rounds\n";
}

// MVFLAGS takes the lock before its first question and, with no keys sent, keeps it while the
// other programs are tried against it.
TEST_F(OneWriterTest, ASecondWriterWaitsForTheHolderOrEndsHavingChangedNothing) {
  Started mvflags = StartMvflags();
  AwaitHolder(mvflags.Pid());
  const std::string before = ReadFileBytes(Users());
  const std::string holder = "MVFLAGS pid " + std::to_string(mvflags.Pid());

  // One second is long enough to announce the wait and then give up, so both messages are seen.
  // The later runs use --wait 0, which refuses without waiting.
  const ProgramRun gaveUp = Morvane({"user", "set", "#1", "Occupation=LATE", "--wait", "1"});
  EXPECT_EQ(gaveUp.exitCode, kBusy);
  EXPECT_EQ(gaveUp.err, "morvane user set: the board in C:\\BBS\\DATA\\ is in use by " + holder +
                            "; waiting up to 1 second (--wait SECONDS waits longer)\n"
                            "morvane user set: the board in C:\\BBS\\DATA\\ (host folder " +
                            (Home() / "DATA").string() + ") is still in use by " + holder +
                            " after 1 second; nothing was changed. Run it again once that has "
                            "ended, or give --wait SECONDS to wait longer.\n");
  EXPECT_EQ(ReadFileBytes(Users()), before);
  // A reader waits for the writer too.
  EXPECT_EQ(Morvane({"user", "list", "--wait", "0"}).exitCode, kBusy);
  EXPECT_EQ(Morvane({"show", "--wait", "0", Users().string()}).exitCode, kBusy);
  EXPECT_EQ(Morvane({"check", "--wait", "0"}).exitCode, kBusy);

  // Every changing program waits in the same way.
  const ProgramRun setup = Run(SETUP_EXE, {"--defaults", "--reinstall", "--wait", "0"});
  EXPECT_EQ(setup.exitCode, kBusy) << setup.err;
  EXPECT_NE(setup.err.find("is still in use by " + holder), std::string::npos) << setup.err;
  const ProgramRun other = StartMenu("OTHER", {"--wait", "0"});
  EXPECT_EQ(other.exitCode, kBusy) << other.err;
  EXPECT_EQ(ReadFileBytes(Users()), before);
  // MORVANE.DAT lies in the home and not in the data folder, yet a change of it has to wait for
  // the same lock.
  const std::string config = ReadFileBytes(Home() / "MORVANE.DAT");
  const ProgramRun configSet = Morvane({"config", "set", "BbsName=LATE", "--wait", "0"});
  EXPECT_EQ(configSet.exitCode, kBusy) << configSet.err;
  EXPECT_EQ(ReadFileBytes(Home() / "MORVANE.DAT"), config);

  ProgramRun waited;
  std::thread waiting([&] {
    waited = Morvane({"user", "set", "#1", "Occupation=WAITED", "--wait", "60"});
  });
  // Gives the waiting run time to meet the held lock. If MVFLAGS ended before that, there would be
  // no "waiting up to 60 seconds" to find below.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  mvflags.Keys("5MENUX\nQ");
  EXPECT_EQ(mvflags.Finish(), 0) << mvflags.Err();
  waiting.join();
  EXPECT_EQ(waited.exitCode, 0) << waited.err;
  EXPECT_NE(waited.err.find("waiting up to 60 seconds"), std::string::npos) << waited.err;
  // Both values are there, so the waiting run read the record after MVFLAGS had written it, not
  // before it began to wait.
  const std::string users = ReadFileBytes(Users());
  EXPECT_EQ(Count(users, StoredText("MENUX")), 1u);
  EXPECT_EQ(Count(users, StoredText("WAITED")), 1u);
}

TEST_F(OneWriterTest, AHolderKilledWithSigkillLeavesNothingToWaitFor) {
  Started mvflags = StartMvflags();
  AwaitHolder(mvflags.Pid());
  mvflags.Kill();
  const auto start = std::chrono::steady_clock::now();
  // With --wait 0 there is no second try, so success means that the lock was free at once,
  // although its holder had no chance to clean up.
  const ProgramRun next = Morvane({"user", "set", "#1", "Occupation=NEXT", "--wait", "0"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  // The killed run had changed nothing: the change is the history's next entry (the
  // board's install was the first).
  EXPECT_EQ(next.err, "Undo: morvane undo 2 (C:\\BBS\\MVHIST\\H0000002)\n");
  // Wide enough for a slow machine, but short enough to show a hidden wait for the dead process.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(Count(ReadFileBytes(Users()), StoredText("NEXT")), 1u);
}

TEST_F(OneWriterTest, EveryChangingRunNamesTheDataFolderItChanges) {
  const std::string host = (Home() / "DATA").string();
  const ProgramRun mvflags = StartMenu("MENUX");
  // The helper that runs the programs hands this line over apart from err, which is why other
  // tests can compare err with a whole text that lacks it.
  EXPECT_EQ(mvflags.boardLine,
            "MVFLAGS: changing the board in C:\\BBS\\DATA\\ (host folder " + host + ")\n");
  const ProgramRun set = Morvane({"user", "set", "#1", "Occupation=NAMED"});
  EXPECT_EQ(set.boardLine,
            "morvane user set: changing the board in C:\\BBS\\DATA\\ (host folder " + host + ")\n");
  // The transcript keeps its texts: the line is on standard error alone.
  EXPECT_EQ(mvflags.out.find("changing the board"), std::string::npos);
  // A run that only looks names nothing.
  EXPECT_EQ(Morvane({"user", "list"}).boardLine, "");
  EXPECT_EQ(Morvane({"user", "set", "#1", "Occupation=DRY", "--dry-run"}).boardLine, "");
}

// A process such as the emulated board takes no part in the programs' lock, so they have to notice
// the open file itself. Each of them must refuse, say who holds it and leave the whole drive as it
// was.
TEST_F(OneWriterTest, AProcessHoldingUsersDatKeepsEveryChangingProgramOut) {
  const ProgramRun shown = Morvane({"show", "--json", Users().string()});
  WriteFileBytes(drive_ / "users.json", shown.out);
  // Kept to tell, at the end, a file rewritten in place from a new file put under the same name.
  struct stat inode {};
  ASSERT_EQ(::stat(Users().c_str(), &inode), 0);
  const auto before = SnapshotTree(drive_.Path());

  const Holder holder(Users());
  const std::string held = "process " + std::to_string(holder.Pid()) + " (";
  struct Case {
    const char* what;
    const char* exe;
    std::vector<std::string> args;
    std::string keys;
    // Also picks the advice expected in the refusal: to stop the board first where this is true,
    // or to give --online where it is false.
    bool replaces;  // --online does not let it go ahead
  };
  const Case cases[] = {
      {"SETUP --reinstall", SETUP_EXE, {"--defaults", "--reinstall"}, "", true},
      {"MVFLAGS", MVFLAGS_EXE, {}, "5MENUX\nQ", false},
      {"morvane load",
       MORVANE_EXE,
       {"load", (drive_ / "users.json").string(), Users().string()},
       "",
       true},
      {"morvane user set", MORVANE_EXE, {"user", "set", "#1", "Occupation=X"}, "", false},
      {"morvane user rename", MORVANE_EXE, {"user", "rename", "#1", "NEWNAME"}, "", false},
      {"morvane user add",
       MORVANE_EXE,
       {"user", "add", "NEW", "--like", "#1", "Password=x"},
       "",
       false},
      {"morvane user lock", MORVANE_EXE, {"user", "lock", "#1"}, "", false},
      {"morvane user purge", MORVANE_EXE, {"user", "purge"}, "", true},
  };
  ForEachNamedCase(cases, [&](const Case& c) {
    const ProgramRun run = Run(c.exe, c.args, c.keys);
    EXPECT_EQ(run.exitCode, kOnline) << run.err;
    EXPECT_NE(run.err.find(held), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(") holds C:\\BBS\\DATA\\"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.replaces ? "stop the board first" : "or give --online"),
              std::string::npos)
        << run.err;
    // The snapshot covers the whole drive, so a refused run may not leave a history entry or a
    // temporary file either.
    EXPECT_TRUE(SnapshotTree(drive_.Path()) == before);
  });
  // MORVANE.DAT held open: config set, which replaces it, is refused.
  {
    // Held for this block alone; its destructor lets go of MORVANE.DAT before the steps that
    // follow, while USERS.DAT stays held.
    const Holder config(Home() / "MORVANE.DAT");
    const std::string settings = ReadFileBytes(Home() / "MORVANE.DAT");
    const ProgramRun run = Morvane({"config", "set", "BbsName=HELD"});
    EXPECT_EQ(run.exitCode, kOnline) << run.err;
    EXPECT_NE(run.err.find("holds MORVANE.DAT"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(Home() / "MORVANE.DAT"), settings);
  }
  // A replacing run is refused even with --online (load has no such option).
  EXPECT_EQ(Morvane({"user", "reindex"}).exitCode, 0);  // USERS.IDX is not held

  // With --online, MVFLAGS rewrites the accounts in place: the holder's file stays the
  // board's, and what the holder writes afterwards stays too.
  const ProgramRun online = StartMenu("MENUX", {"--online"});
  EXPECT_EQ(online.exitCode, 0) << online.err;
  // 2 * 1886 - 8 = 3764, so the eight bytes written there fill 3764 to 3771 and stop just before
  // 3772, twice 1886.
  const off_t recordOneEnd = 2 * 1886 - 8;
  // Written after MVFLAGS has ended. Had it put a new file in place of the old one, these bytes
  // would go into the old file, which the holder still has open, and the read by name below would
  // not show them.
  ASSERT_TRUE(holder.WriteAt(recordOneEnd));
  const std::string users = ReadFileBytes(Users());
  EXPECT_EQ(Count(users, StoredText("MENUX")), 1u);
  EXPECT_EQ(users.substr(static_cast<std::size_t>(recordOneEnd), 8), "HOLDER!!");
  struct stat after {};
  ASSERT_EQ(::stat(Users().c_str(), &after), 0);
  // The same inode number as at the start: the name still leads to the file that the holder has
  // open.
  EXPECT_EQ(after.st_ino, inode.st_ino);
  const ProgramRun set = Morvane({"user", "set", "#1", "Occupation=ONLINE", "--online"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
}

TEST_F(OneWriterTest, AStringTableHeldOpenKeepsMvstrOut) {
  fs::copy_file(MORVANE_SOURCE_DIR "/strcomp/sample/MORVSTR.CTL", Home() / "DATA" / "MORVSTR.CTL");
  // The first run makes the table, with nothing holding it, so the refused second run has a table
  // that must stay as it is.
  ASSERT_EQ(Run(MVSTR_EXE, {}).exitCode, 0);
  const std::string table = ReadFileBytes(Home() / "DATA" / "STRING.DAT");
  const Holder holder(Home() / "DATA" / "STRING.DAT");
  const ProgramRun run = Run(MVSTR_EXE, {});
  EXPECT_EQ(run.exitCode, kOnline) << run.err;
  EXPECT_NE(run.err.find("holds C:\\BBS\\DATA\\STRING.DAT open"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(Home() / "DATA" / "STRING.DAT"), table);
}

// A copied board starts from its own folder but, through its settings, would change the original's
// data. The programs have to notice that the data folder's home is not the one they were started
// in.
TEST_F(OneWriterTest, ACopiedBoardLeavesTheOriginalAloneUnlessTheSysopSaysSo) {
  // cp -a of the home on the same drive, and of the drive mounted as D: for a test board:
  // both MORVANE.DAT still name C:\BBS\DATA\, the live board's.
  fs::copy(Home(), drive_ / "COPY", fs::copy_options::recursive);
  ScratchDir testDrive;
  fs::copy(Home(), testDrive / "BBS", fs::copy_options::recursive);
  struct Place {
    const char* what;
    fs::path home;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const Place places[] = {
      {"a copy beside it", drive_ / "COPY", Env()},
      {"a test board on drive D:",
       testDrive / "BBS",
       {{"MORVANE_DRIVE_C", drive_.Path().string()},
        {"MORVANE_DRIVE_D", testDrive.Path().string()}}},
  };
  const std::string live = ReadFileBytes(Users());
  for (const Place& p : places) {
    SCOPED_TRACE(p.what);
    // Like the fixture's Run, but with the folder and the drives of the place at hand, which the
    // D: board needs.
    const auto run = [&](const char* exe, std::vector<std::string> args, std::string keys = "") {
      RunOptions options;
      options.args = std::move(args);
      options.input = std::move(keys);
      options.cwd = p.home;
      options.env = p.env;
      return RunBuiltProgram(exe, options);
    };
    // Both runs are over before the loop's first check, because the list is built first. The
    // comparison with the live file therefore covers both from the first pass on.
    for (const ProgramRun& refused : {run(MVFLAGS_EXE, {}, "5MENUX\nQ"),
                                      run(MORVANE_EXE, {"user", "set", "#1", "Occupation=X"})}) {
      EXPECT_EQ(refused.exitCode, kOtherBoard) << refused.err;
      EXPECT_NE(refused.err.find("belongs to the board whose home is " + Home().string() +
                                 ", not to this one in "),
                std::string::npos)
          << refused.err;
      EXPECT_NE(refused.err.find("--other-board"), std::string::npos) << refused.err;
      // The line naming the folder comes out even though the run is then refused, so the sysop
      // sees which board was meant.
      EXPECT_NE(refused.boardLine.find("changing the board in C:\\BBS\\DATA\\ (host folder " +
                                       (Home() / "DATA").string() + ")"),
                std::string::npos)
          << refused.boardLine;
      EXPECT_EQ(ReadFileBytes(Users()), live);
    }
    // morvane check finds the copy.
    const ProgramRun check = run(MORVANE_EXE, {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("the data folder of the board whose home is " + Home().string()),
              std::string::npos)
        << check.out;
  }
  // The sysop's word changes the live board, and the lock file keeps naming its home.
  RunOptions options;
  options.args = {"--other-board"};
  options.input = "5MENUX\nQ";
  options.cwd = drive_ / "COPY";
  options.env = Env();
  const ProgramRun confirmed = RunBuiltProgram(MVFLAGS_EXE, options);
  EXPECT_EQ(confirmed.exitCode, 0) << confirmed.err;
  EXPECT_EQ(Count(ReadFileBytes(Users()), StoredText("MENUX")), 1u);
  // Had the confirmed run written the copy's home into the lock file, the live board would be the
  // one refused from then on.
  EXPECT_NE(ReadFileBytes(Home() / "DATA" / "MVLOCK.DAT").find("home=" + Home().string() + "\r\n"),
            std::string::npos);
  // The live board itself has no finding of its data folder.
  const ProgramRun liveCheck = Morvane({"check"});
  EXPECT_EQ(liveCheck.out.find("field DataPath"), std::string::npos) << liveCheck.out;
}

// A run with standard input and error on a terminal of its own (a pseudo-terminal the
// test answers through): gives the exit code and what the terminal showed.
std::pair<int, std::string> OnTerminal(const char* exe, const std::vector<std::string>& args,
                                       const fs::path& cwd, const std::string& drive,
                                       const std::string& question, const std::string& answer) {
  // The programs ask their question when they are on a terminal, while the runs through pipes are
  // refused outright. The test therefore plays the terminal and types the answer through its
  // master side.
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
  std::vector<std::string> argStrings{exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string env0 = "MORVANE_DRIVE_C=" + drive, env1 = "MORVANE_NO_DELAY=1";
  char* envp[] = {env0.data(), env1.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Standard output is thrown away, so the text collected is what goes to standard error and
    // what the terminal echoes.
    const int out = ::open("/dev/null", O_WRONLY);
    if (out < 0 || ::dup2(slave, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(slave, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0) {
      ::_exit(125);
    }
    ::close(master);
    ::close(slave);
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  ::close(slave);
  // The question may come in pieces over several reads, so it is looked for in everything shown so
  // far and not in the last piece.
  std::string shown;
  bool answered = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Half a minute without output ends the reading, so a program that asks some other question
    // does not hang the test here.
    if (::poll(&p, 1, 30000) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    // On Linux this read fails once the last slave side is closed, instead of giving 0, so both
    // count as the end. It depends on the parent having closed its own slave above.
    if (n <= 0) break;  // the terminal closed with the program's end
    shown.append(buf, static_cast<std::size_t>(n));
    if (!answered && shown.find(question) != std::string::npos) {
      (void)!::write(master, answer.data(), answer.size());
      // The question stays in the collected text, so without this the answer would be typed again
      // after every later read.
      answered = true;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), shown};
}

TEST_F(OneWriterTest, OnATerminalTheSysopIsAskedBeforeAnotherBoardIsChanged) {
  fs::copy(Home(), drive_ / "COPY", fs::copy_options::recursive);
  const std::string live = ReadFileBytes(Users());
  const std::vector<std::string> args = {"user", "set", "#1", "Occupation=ASKED"};
  const std::string question = "Change that board all the same? [y/N] ";
  // The refused run comes first and must change nothing, so the second one, with the same
  // arguments, starts from the same board and differs in the answer alone.
  const auto [no, noShown] =
      OnTerminal(MORVANE_EXE, args, drive_ / "COPY", drive_.Path().string(), question, "n\n");
  EXPECT_EQ(no, kOtherBoard) << noShown;
  EXPECT_NE(noShown.find("belongs to the board whose home is " + Home().string()),
            std::string::npos)
      << noShown;
  EXPECT_EQ(ReadFileBytes(Users()), live);
  const auto [yes, yesShown] =
      OnTerminal(MORVANE_EXE, args, drive_ / "COPY", drive_.Path().string(), question, "y\n");
  EXPECT_EQ(yes, 0) << yesShown;
  EXPECT_EQ(Count(ReadFileBytes(Users()), StoredText("ASKED")), 1u);
}

// morvane config set asks the same way before it moves the data files to a new data
// folder.
TEST_F(OneWriterTest, OnATerminalConfigSetAsksBeforeTheDataFilesMove) {
  // The new folder is there before the first run, so the question is the one thing between the
  // command and the move.
  fs::create_directories(Home() / "NEWDATA");
  const std::string users = ReadFileBytes(Users());
  const std::string config = ReadFileBytes(Home() / "MORVANE.DAT");
  const std::vector<std::string> args = {"config", "set", "DataPath=C:\\BBS\\NEWDATA"};
  // Begins with a space because the program prints something before these words, which the test
  // leaves open.
  const std::string question = " data files from C:\\BBS\\DATA\\ to C:\\BBS\\NEWDATA\\? [y/N] ";
  const auto [no, noShown] =
      OnTerminal(MORVANE_EXE, args, Home(), drive_.Path().string(), question, "n\n");
  // Saying no here ends with 1 and not with 77: the board is the sysop's own, and just the move
  // was declined.
  EXPECT_EQ(no, 1) << noShown;
  EXPECT_NE(noShown.find("the data files stay in C:\\BBS\\DATA\\"), std::string::npos) << noShown;
  // Settings and data have to stay together: a new DataPath with the files still in the old folder
  // would leave the board without its accounts.
  EXPECT_EQ(ReadFileBytes(Home() / "MORVANE.DAT"), config);
  EXPECT_EQ(ReadFileBytes(Users()), users);
  const auto [yes, yesShown] =
      OnTerminal(MORVANE_EXE, args, Home(), drive_.Path().string(), question, "y\n");
  EXPECT_EQ(yes, 0) << yesShown;
  // The accounts arrive byte for byte, and the next check makes sure that they were moved, not
  // copied.
  EXPECT_EQ(ReadFileBytes(Home() / "NEWDATA" / "USERS.DAT"), users);
  EXPECT_FALSE(fs::exists(Users()));
}

TEST_F(OneWriterTest, ADataFolderOutsideTheHomeIsTheBoardsOwnAndACopyIsStillFound) {
  // A second board on the same drive, beside the one from SetUp, with its data in C:\SDDATA\.
  // Ownership must therefore come from what is recorded about the home, not from the data folder
  // lying inside it.
  const fs::path home = drive_ / "SD";
  fs::create_directories(home);
  const ProgramRun setup = Run(SETUP_EXE, {"--defaults", "--data", "C:\\SDDATA\\"}, "", home);
  ASSERT_EQ(setup.exitCode, 0) << setup.err;
  // (A new board lacks its menus and prompts; its data folder is no finding.)
  const ProgramRun check = Morvane({"check"}, home);
  EXPECT_EQ(check.out.find("field DataPath"), std::string::npos) << check.out;
  const ProgramRun mvflags = StartMenu("MENUX", {}, home);
  EXPECT_EQ(mvflags.exitCode, 0) << mvflags.err;
  EXPECT_EQ(mvflags.boardLine, "MVFLAGS: changing the board in C:\\SDDATA\\ (host folder " +
                                   (drive_ / "SDDATA").string() + ")\n");

  // A copy of that home names the same outside folder, which is not the copy's.
  fs::copy(home, drive_ / "SDCOPY", fs::copy_options::recursive);
  // The same keys and program as in the accepted run above, with another menu name; the folder it
  // starts in is what makes the difference.
  const ProgramRun refused = StartMenu("OTHER", {}, drive_ / "SDCOPY");
  EXPECT_EQ(refused.exitCode, kOtherBoard) << refused.err;
  EXPECT_NE(refused.err.find("belongs to the board whose home is " + home.string()),
            std::string::npos)
      << refused.err;
  const ProgramRun copyCheck = Morvane({"check"}, drive_ / "SDCOPY");
  // The check from the original home is asked just about DataPath, since a new board has other
  // findings; the copy's check has to name the home that the folder belongs to.
  EXPECT_EQ(copyCheck.exitCode, 1);
  EXPECT_NE(copyCheck.out.find("the data folder of the board whose home is " + home.string()),
            std::string::npos)
      << copyCheck.out;
}

}  // namespace
}  // namespace morvane::testsupport
