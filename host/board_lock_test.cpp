/*
 * Exercises the lock of a board's data folder, its refusals and the question of whose board a
 * folder is, on real files in a scratch drive. Two table tests cover the pure text functions; the
 * rest share a fixture that creates C:\BBS\DATA and takes locks on it by its DOS path, then reads
 * MVLOCK.DAT through the host path to see what was written. Contention is staged inside one
 * process by holding one lock object while asking for another, so object lifetimes and scopes
 * decide each result. Failures of the kernel calls are staged by replacing the call, and the
 * search for open files needs a forked child.
 */
#include "host/board_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "host/failure.h"
#include "host/system_calls.h"
#include "testsupport/scratch_drive_fixture.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testsupport::ReadFileBytes;
using testsupport::TestCase;
using testsupport::WriteFileBytes;

TEST(BoardLockText, WaitTakesWholeSecondsUpToADay) {
  // The limit is tested on both sides: 86400 seconds gives 86400000 ms, 86401 gives nothing. The
  // twenty-digit value is larger than a 64-bit integer can hold, so it must be refused and not
  // wrap round to some valid wait. A blank, sign, unit or fraction makes the whole text invalid;
  // no leading number is salvaged from "5s".
  const TestCase<std::string, std::optional<milliseconds>> cases[] = {
      {"0", milliseconds(0)},
      {"5", milliseconds(5000)},
      {"86400", milliseconds(86400000)},
      {"86401", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"5s", std::nullopt},
      {" 5", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::string& s) { return WaitFromText(s); });
}

TEST(BoardLockText, TheFolderOfAFileIsUpToItsLastSeparator) {
  // The separator stays in the result, so a file name can be put straight behind it. The colon
  // counts as one, because "C:USERS.DAT" lies in the current folder of C:, and so does the forward
  // slash.
  const TestCase<std::string, std::string> cases[] = {
      {"C:\\BBS\\DATA\\USERS.DAT", "C:\\BBS\\DATA\\"},
      // A data path is a plain prefix: "C:\DATA" and "FBASES.DAT" lie in C:\.
      {"C:\\DATAFBASES.DAT", "C:\\"},
      {"C:USERS.DAT", "C:"},
      {"USERS.DAT", ""},
      {"data/users.dat", "data/"},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::string& s) { return FolderOfFile(s); });
}

// Gives each test an existing data folder without a lock file. Take and TakeRefusal default to a
// zero wait, so a conflict shows at once instead of after five seconds.
class BoardLockTest : public testsupport::ScratchDriveTest {
 protected:
  // The folder has to be there first: an exclusive Take on a missing folder gives an object that
  // holds nothing, and throws no error.
  void SetUp() override { fs::create_directories(Data()); }
  // The host side of the DOS path that Take uses; the two must be changed together.
  fs::path Data() const { return scratch_.Drive() / "BBS" / "DATA"; }
  fs::path LockFile() const { return Data() / "MVLOCK.DAT"; }
  static BoardLock Take(LockMode mode, milliseconds wait = milliseconds(0),
                        const char* program = "MVFLAGS") {
    return BoardLock::Take("C:\\BBS\\DATA\\", mode, program, wait);
  }
  // The exit code and message of a Take that is refused, or 0 and "" when it is not.
  static std::pair<int, std::string> TakeRefusal(LockMode mode,
                                                 milliseconds wait = milliseconds(0)) {
    try {
      // A lock that is granted goes again at the end of the try block, so a call that returns 0
      // leaves the board free.
      BoardLock lock = Take(mode, wait, "morvane user set");
    } catch (const RunRefused& e) {
      return {e.ExitCode(), e.what()};
    }
    return {0, ""};
  }
};

TEST_F(BoardLockTest, AWriterExcludesEveryOtherAndNamesItselfInTheLockFile) {
  {
    BoardLock held = Take(LockMode::kExclusive);
    ASSERT_TRUE(held.Held());
    // Take itself writes the holder line. There is no home line, since only RecordHome adds one.
    EXPECT_EQ(ReadFileBytes(LockFile()),
              "holder=MVFLAGS pid " + std::to_string(::getpid()) + "\r\n");
    // Each open of the file is a lock of its own, so one process shows the rule.
    for (const LockMode mode : {LockMode::kExclusive, LockMode::kShared}) {
      const auto [code, message] = TakeRefusal(mode);
      EXPECT_EQ(code, kBoardBusyExitCode);
      EXPECT_EQ(message, "morvane user set: the board in C:\\BBS\\DATA\\ (host folder " +
                             Data().string() + ") is still in use by MVFLAGS pid " +
                             std::to_string(::getpid()) +
                             " after 0 seconds; nothing was changed. Run it again once that has "
                             "ended, or give --wait SECONDS to wait longer.");
    }
  }
  // Let go with the object: the next one has it at once.
  EXPECT_TRUE(Take(LockMode::kExclusive).Held());
}

TEST_F(BoardLockTest, ReadersShareTheLockAndKeepAWriterOut) {
  // A shared Take never creates MVLOCK.DAT, so without this step both readers below would hold
  // nothing and the writer would get in.
  BoardLock first = Take(LockMode::kExclusive);  // makes the file
  first.Release();
  BoardLock a = Take(LockMode::kShared);
  BoardLock b = Take(LockMode::kShared);
  EXPECT_TRUE(a.Held());
  EXPECT_TRUE(b.Held());
  const auto [code, message] = TakeRefusal(LockMode::kExclusive);
  EXPECT_EQ(code, kBoardBusyExitCode);
  EXPECT_NE(message.find("is still in use by a program that reads it"), std::string::npos)
      << message;
}

TEST_F(BoardLockTest, AReaderMakesNoLockFile) {
  const BoardLock lock = Take(LockMode::kShared);
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(fs::exists(LockFile()));
}

TEST_F(BoardLockTest, AWaitEndsAsSoonAsTheHolderLetsGo) {
  BoardLock held = Take(LockMode::kExclusive);
  // Releases through a reference to `held`, so the thread must be joined before that object goes
  // out of scope.
  std::thread letGo([&] {
    std::this_thread::sleep_for(milliseconds(100));
    held.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  const BoardLock mine = Take(LockMode::kExclusive, milliseconds(60000), "SETUP");
  const auto waited = std::chrono::steady_clock::now() - start;
  letGo.join();
  EXPECT_TRUE(mine.Held());
  // Far above the 100 ms the holder keeps the lock and far below the 60 s allowed: a Take that
  // slept through its whole wait fails here, a slow machine does not.
  EXPECT_LT(waited, std::chrono::seconds(30));
  // "SETUP" is two characters shorter than the "MVFLAGS" written before it, so the exact match
  // also shows that no tail of the longer line is left behind.
  EXPECT_EQ(ReadFileBytes(LockFile()), "holder=SETUP pid " + std::to_string(::getpid()) + "\r\n");
}

TEST_F(BoardLockTest, TheHomeRecordedStaysWhenAnotherHolderComes) {
  {
    BoardLock lock = Take(LockMode::kExclusive);
    lock.RecordHome(scratch_.Drive() / "BBS");
    EXPECT_EQ(lock.RecordedHome(), scratch_.Drive() / "BBS");
  }
  // The first lock went with its block; with a zero wait this Take would otherwise be refused. It
  // replaces the holder line and must carry the home line over.
  BoardLock next = Take(LockMode::kExclusive, milliseconds(0), "MVSTR");
  EXPECT_EQ(ReadFileBytes(LockFile()), "home=" + (scratch_.Drive() / "BBS").string() +
                                           "\r\nholder=MVSTR pid " + std::to_string(::getpid()) +
                                           "\r\n");
}

TEST_F(BoardLockTest, FailedCallsOfTheLockAreRunTimeErrors) {
  {
    SystemCallOverride o;
    // EIO does not mean that someone else has the lock, so it has to surface as a run-time error
    // and not as a busy board.
    o.Calls().fcntlLock = [](int, int, struct flock*) {
      errno = EIO;
      return -1;
    };
    try {
      (void)Take(LockMode::kExclusive);
      FAIL() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Place(), "lock C:\\BBS\\DATA\\MVLOCK.DAT");
      EXPECT_EQ(e.Code(), dos_error::kDiskRead);
    }
  }
  {
    SystemCallOverride o;
    // The lock call is the real one again here, so the lock is won and the failure comes
    // afterwards, while the holder line is written. The Take after this block succeeds only if
    // that lock was given up on the way out.
    o.Calls().pwrite = [](int, const void*, size_t, off_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    };
    try {
      (void)Take(LockMode::kExclusive);
      FAIL() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Place(), "write C:\\BBS\\DATA\\MVLOCK.DAT");
      EXPECT_EQ(e.Code(), dos_error::kDiskWrite);
    }
  }
  // A failed lock lets its file go: the next run has it.
  EXPECT_TRUE(Take(LockMode::kExclusive).Held());
}

TEST_F(BoardLockTest, AMissingDataFolderIsLeftToTheProgramsOwnOpen) {
  const BoardLock lock =
      BoardLock::Take("C:\\NONE\\", LockMode::kExclusive, "MVFLAGS", milliseconds(0));
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(fs::exists(scratch_.Drive() / "NONE"));
}

// Which board a data folder belongs to, seen from a home, by what the folders hold.
TEST_F(BoardLockTest, ADataFolderBelongsToTheBoardWhoseHomeHoldsItOrIsRecorded) {
  const fs::path root = scratch_.Drive();
  // One row: a home, a data folder, the home its lock file records if any, and the expected
  // answer. An empty `other` stands both for a folder of this home and for one of no board.
  struct Layout {
    const char* what;
    fs::path home;
    fs::path data;
    std::optional<fs::path> recorded;
    std::optional<fs::path> other;  // what OtherBoardHome gives
  };
  fs::create_directories(root / "LIVE" / "DATA");
  fs::create_directories(root / "COPY" / "DATA");
  fs::create_directories(root / "SDDATA");
  // Stays without a MORVANE.DAT, so a lock file that records it points at no board and gives no
  // answer.
  fs::create_directories(root / "OLD");
  WriteFileBytes(root / "LIVE" / "MORVANE.DAT", "live");
  WriteFileBytes(root / "COPY" / "morvane.dat", "copy");
  const Layout layouts[] = {
      {"the data folder in the home", root / "LIVE", root / "LIVE" / "DATA", std::nullopt,
       std::nullopt},
      {"the home its own data folder", root / "LIVE", root / "LIVE", std::nullopt, std::nullopt},
      {"a copy naming the original's data folder", root / "COPY", root / "LIVE" / "DATA",
       std::nullopt, root / "LIVE"},
      {"a copied tree whose lock file names the original", root / "COPY", root / "COPY" / "DATA",
       root / "LIVE", std::nullopt},
      {"a data folder outside, recorded for no one", root / "LIVE", root / "SDDATA", std::nullopt,
       std::nullopt},
      {"a data folder outside, recorded for this home", root / "LIVE", root / "SDDATA",
       root / "LIVE", std::nullopt},
      {"a data folder outside, recorded for another board", root / "COPY", root / "SDDATA",
       root / "LIVE", root / "LIVE"},
      {"a data folder outside, recorded for a home that is no board now", root / "COPY",
       root / "SDDATA", root / "OLD", std::nullopt},
      {"a data folder that is not there", root / "LIVE", root / "NONE", std::nullopt, std::nullopt},
  };
  testsupport::ForEachNamedCase(layouts, [&](const Layout& l) {
    // Rows share folders, SDDATA alone serving four of them, so a record left by an earlier row
    // would change the next result. Removing a file that does not exist is no error, which also
    // covers the NONE row.
    fs::remove(l.data / "MVLOCK.DAT");
    if (l.recorded) WriteFileBytes(l.data / "MVLOCK.DAT", "home=" + l.recorded->string() + "\r\n");
    EXPECT_EQ(OtherBoardHome(l.home, l.data), l.other);
  });
}

TEST_F(BoardLockTest, AProcessHoldingAFileOpenIsNamedAndThisOneIsNot) {
  WriteFileBytes(Data() / "USERS.DAT", "users");
  WriteFileBytes(Data() / "USERS.IDX", "index");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only opens the file, reports and sleeps until it is killed; it must never return
  // into the test framework, where it would run on as a second copy of the tests.
  if (child == 0) {
    const int fd = ::open((Data() / "USERS.DAT").c_str(), O_RDWR);
    (void)::write(ready[1], fd >= 0 ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  // Blocks until the child has tried its open. Without this the search could run too early and
  // find no holder.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  // Opened after the fork on purpose: a descriptor opened earlier would be inherited by the child,
  // which would then count as a holder of USERS.IDX too.
  const int mine = ::open((Data() / "USERS.IDX").c_str(), O_RDONLY);
  const std::string files[] = {"C:\\BBS\\DATA\\USERS.DAT", "C:\\BBS\\DATA\\USERS.IDX",
                               "C:\\BBS\\DATA\\NONE.DAT"};
  const std::vector<FileHolder> holders = ProcessesHolding(files);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(mine);
  ::close(ready[0]);
  ::close(ready[1]);
  // Checked only after the child is killed and reaped, so a wrong count leaves no process behind.
  // One entry means that this process's own hold on USERS.IDX was left out and the missing
  // NONE.DAT was passed over.
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, child);
  EXPECT_EQ(holders[0].file, "C:\\BBS\\DATA\\USERS.DAT");
  EXPECT_FALSE(holders[0].command.empty());
}

}  // namespace
}  // namespace morvane::host
