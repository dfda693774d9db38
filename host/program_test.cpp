#include "host/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/console/console.h"
#include "host/console/display.h"
#include "host/console/key_input.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/interrupt.h"
#include "testsupport/scratch_drive.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::ScratchDir;

struct Outcome {
  int exitCode;
  std::string err;
};

Outcome RunCaptured(const std::function<int()>& body, const FailureReport& report = {}) {
  ::testing::internal::CaptureStderr();
  const int code = RunProgram(body, report);
  return {code, ::testing::internal::GetCapturedStderr()};
}

// Drive C: is the scratch directory, which is also the current directory.
class RunProgramTest : public ::testing::Test {
 protected:
  morvane::testsupport::ScratchDrive drive_;
  const fs::path& dir_ = drive_.Drive();
};

TEST_F(RunProgramTest, RunTimeErrorIsReportedOnOneLineWithItsNumberAsExitCode) {
  // Each case: the error raised (its number and place) and the report it gives, whose
  // number is also the exit code.
  const testsupport::TestCase<std::pair<int, std::string>, std::string> cases[] = {
      {{2, "open C:\\BBS\\DATA\\USERS.DAT"}, "Runtime error 2 at open C:\\BBS\\DATA\\USERS.DAT\n"},
      {{100, "read users.dat"}, "Runtime error 100 at read users.dat\n"},
      {{101, "write STRING.DAT"}, "Runtime error 101 at write STRING.DAT\n"},
      {{103, "close MORVANE.DAT"}, "Runtime error 103 at close MORVANE.DAT\n"},
  };
  testsupport::ForEachCase(cases, [](const auto& raised, const std::string& report) {
    const Outcome out =
        RunCaptured([&]() -> int { throw RunTimeError(raised.first, raised.second); });
    EXPECT_EQ(out.exitCode, raised.first);
    EXPECT_EQ(out.err, report);
  });
}

// A tool's own report: its one exit code for every run-time error, and each line of the
// report (the error's, the host-path note's) shown through its line form.
TEST_F(RunProgramTest, AToolsFailureReportGivesItsExitCodeAndItsLineForm) {
  const FailureReport bracketed{
      1, [](std::string_view line) { return "[" + std::string(line) + "]"; }};
  const Outcome failed =
      RunCaptured([]() -> int { throw RunTimeError(101, "write STRING.DAT"); }, bracketed);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "[Runtime error 101 at write STRING.DAT]\n");
  const Outcome missing = RunCaptured(
      [] {
        DosFile::Open("MORVANE.DAT", OpenMode::kRead);
        return 0;
      },
      bracketed);
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_NE(missing.err.find('\n'), std::string::npos);
  EXPECT_EQ(morvane::testsupport::FirstLine(missing.err),
            "[Runtime error 2 at open MORVANE.DAT]\n");
  const std::string note = missing.err.substr(missing.err.find('\n') + 1);
  EXPECT_TRUE(note.starts_with("[C:\\MORVANE.DAT is the host path ") && note.ends_with("]\n"))
      << note;
  const Outcome done = RunCaptured([] { return 0; }, bracketed);
  EXPECT_EQ(done.exitCode, 0);
  EXPECT_EQ(done.err, "");
}

TEST_F(RunProgramTest, FailingFileOperationEndsTheProgramWithItsReport) {
  const Outcome out = RunCaptured([] {
    DosFile file = DosFile::Open("MORVANE.DAT", OpenMode::kRead);
    return 0;
  });
  EXPECT_EQ(out.exitCode, 2);
  EXPECT_EQ(morvane::testsupport::FirstLine(out.err), "Runtime error 2 at open MORVANE.DAT\n");
}

TEST_F(RunProgramTest, FilesWrittenBeforeTheFailureStay) {
  const Outcome out = RunCaptured([] {
    DosFile file = DosFile::Create("users.dat");
    const std::uint8_t record[3] = {1, 2, 3};
    file.WriteAll(record);
    file.Close();
    std::uint8_t more[4];
    DosFile again = DosFile::Open("USERS.DAT", OpenMode::kRead);
    again.ReadExact(more);
    return 0;
  });
  EXPECT_EQ(out.exitCode, 100);
  EXPECT_EQ(out.err, "Runtime error 100 at read USERS.DAT\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), std::string("\x01\x02\x03", 3));
}

// Every error about a name that led nowhere gets a second line: the full DOS name, the
// host path it became and the drive mapping that made it so.
TEST_F(RunProgramTest, PathErrorsNameTheHostPathAndTheMapping) {
  fs::create_directories(dir_ / "Data");
  const std::string drive = dir_.string();
  const std::string mapping = ": drive C: is " + drive + ", set by MORVANE_DRIVE_C.";
  // Each case: a DOS path and whether it is made (else opened); the error number and the
  // report's second line.
  const testsupport::TestCase<std::pair<std::string, bool>, std::pair<int, std::string>> cases[] = {
      {{"data\\USERS.DAT", false},
       {2, "C:\\DATA\\USERS.DAT is the host path " + drive + "/Data/USERS.DAT" + mapping}},
      {{"C:\\BBS\\DATA\\users.dat", false},
       {3, "C:\\BBS\\DATA\\USERS.DAT is the host path " + drive + "/BBS/DATA/USERS.DAT" + mapping}},
      {{"DATA", false}, {5, "C:\\DATA is the host path " + drive + "/Data" + mapping}},
      {{"C:\\NEW\\MORVANE.DAT", true},
       {3, "C:\\NEW\\MORVANE.DAT is the host path " + drive + "/NEW/MORVANE.DAT" + mapping}},
      {{"D:\\FILES\\X.DIR", true},
       {15, "D:\\FILES\\X.DIR names drive D:, which no variable maps (drives now: C: " + drive +
                "); set MORVANE_DRIVE_D to the host folder of the board's drive D:."}},
  };
  testsupport::ForEachCase(cases, [](const auto& in, const auto& expected) {
    const std::string& dosPath = in.first;
    const bool create = in.second;
    const auto& [code, second] = expected;
    const Outcome out = RunCaptured([&] {
      if (create) {
        DosFile::Create(dosPath);
      } else {
        DosFile::Open(dosPath, OpenMode::kRead);
      }
      return 0;
    });
    EXPECT_EQ(out.exitCode, code);
    const std::string first = std::string("Runtime error ") + std::to_string(code) + " at " +
                              (create ? "create " : "open ") + dosPath + "\n";
    EXPECT_EQ(out.err, first + second + "\n");
  });
}

TEST_F(RunProgramTest, ErrorsAboutAFileThatWasFoundGetNoHostLine) {
  const Outcome out = RunCaptured(
      []() -> int { throw RunTimeError(dos_error::kDiskWrite, "write USERS.DAT", "USERS.DAT"); });
  EXPECT_EQ(out.err, "Runtime error 101 at write USERS.DAT\n");
}

TEST_F(RunProgramTest, WarningOfAMissingFolderComesAtTheEndOnItsOwnLine) {
  const Outcome out = RunCaptured([] {
    WarnMissingFolder("the data directory", "C:\\BBS\\DATA\\");
    return 0;
  });
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.err,
            "Warning: the data directory C:\\BBS\\DATA\\ does not exist. C:\\BBS\\DATA is "
            "the host path " +
                dir_.string() + "/BBS/DATA: drive C: is " + dir_.string() +
                ", set by MORVANE_DRIVE_C.\n");
}

TEST_F(RunProgramTest, OrderlyEndPassesTheExitCodeAndPrintsNothing) {
  for (const int code : {0, 1, 10}) {
    const Outcome out = RunCaptured([code] { return code; });
    EXPECT_EQ(out.exitCode, code);
    EXPECT_EQ(out.err, "");
  }
}

TEST_F(RunProgramTest, InputEndedIsOnePlainLine) {
  const Outcome out = RunCaptured([]() -> int { throw InputEnded(); });
  EXPECT_EQ(out.exitCode, kInputEndedExitCode);
  EXPECT_EQ(out.err, "Input ended while waiting for a key or a line.\n");
}

TEST_F(RunProgramTest, OtherFailuresAreInternalErrors) {
  const Outcome out = RunCaptured([]() -> int { throw std::logic_error("table overflow"); });
  EXPECT_EQ(out.exitCode, 255);
  EXPECT_EQ(out.err, "Internal error: table overflow\n");
}

// A request for memory the host cannot meet ends the run as DOS ended it, run-time
// error 8, never with an abort; what it had begun is undone on the way (a file being
// written under a temporary name is removed, the old one stays).
TEST_F(RunProgramTest, AFailedAllocationIsError8AndLeavesNoTemporaryFile) {
  morvane::testsupport::WriteFileBytes(dir_ / "USERS.DAT", "old");
  const Outcome out = RunCaptured([]() -> int {
    DosFile file = DosFile::Create("USERS.DAT");
    file.WriteAll(std::vector<std::uint8_t>{'n', 'e', 'w'});
    throw std::bad_alloc();
  });
  EXPECT_EQ(out.exitCode, 8);
  EXPECT_EQ(out.err, "Runtime error 8 at allocate memory\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "old");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u) << "a temporary file is left";
}

// However the program reports its failures (the board tool: exit 1, each line made
// safe), a failed allocation is run-time error 8 in that form, after the warnings that
// waited for the end of the run.
TEST_F(RunProgramTest, AFailedAllocationIsReportedInTheProgramsFormAfterItsWarnings) {
  const FailureReport bracketed{
      1, [](std::string_view line) { return "[" + std::string(line) + "]"; }};
  const testsupport::TestCase<const FailureReport*, Outcome> cases[] = {
      {nullptr, {8, "Warning: left for the end\nRuntime error 8 at allocate memory\n"}},
      {&bracketed, {1, "Warning: left for the end\n[Runtime error 8 at allocate memory]\n"}},
  };
  testsupport::ForEachCase(cases, [](const FailureReport* report, const Outcome& expected) {
    const Outcome out = RunCaptured(
        []() -> int {
          Warn("Warning: left for the end");
          throw std::bad_alloc();
        },
        report == nullptr ? FailureReport{} : *report);
    EXPECT_EQ(out.exitCode, expected.exitCode);
    EXPECT_EQ(out.err, expected.err);
  });
}

TEST_F(RunProgramTest, ErrorNumberZeroDoesNotEndAsSuccess) {
  const Outcome out = RunCaptured([]() -> int { throw RunTimeError(0, "seek X"); });
  EXPECT_NE(out.exitCode, 0);
  EXPECT_EQ(out.err, "Runtime error 0 at seek X\n");
}

TEST(RunProgramSetupTest, WorkingDirectoryUnderNoDriveEndsBeforeTheBody) {
  ScratchDir dir;
  fs::create_directories(dir / "board");
  fs::create_directories(dir / "elsewhere");
  const fs::path savedCwd = fs::current_path();
  std::map<std::string, std::string> saved;
  for (char d = 'A'; d <= 'Z'; ++d) {
    const std::string var = std::string("MORVANE_DRIVE_") + d;
    if (const char* v = std::getenv(var.c_str())) saved[var] = v;
    ::unsetenv(var.c_str());
  }
  ::setenv("MORVANE_DRIVE_C", (dir / "board").c_str(), 1);
  fs::current_path(dir / "elsewhere");
  DosNames::ResetCurrent();

  bool ran = false;
  const Outcome out = RunCaptured([&] {
    ran = true;
    return 0;
  });

  ::unsetenv("MORVANE_DRIVE_C");
  for (const auto& [var, value] : saved) ::setenv(var.c_str(), value.c_str(), 1);
  fs::current_path(savedCwd);
  DosNames::ResetCurrent();

  EXPECT_FALSE(ran);
  EXPECT_EQ(out.exitCode, kNoDriveExitCode);
  EXPECT_NE(out.err.find((dir / "elsewhere").string()), std::string::npos) << out.err;
  EXPECT_NE(out.err.find("MORVANE_DRIVE_C"), std::string::npos) << out.err;
  EXPECT_EQ(out.err.back(), '\n');
  EXPECT_EQ(out.err.find('\n'), out.err.size() - 1) << "one line: " << out.err;
}

// In a child: RunProgram over a body that leaves a warning for the end, says it is ready
// on `ready` and then waits for a key from a pipe that never brings one; the parent
// sends `sig` once it is ready. The wait ends at once, the run is cleaned up (the
// warning printed), and then the same signal ends the process: a shell sees 128 + sig
// and, in a loop, stops.
TEST(EndingSignals, EndAWaitForAKeyAtOnceAndThenTheProcessBySignal) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    int keys[2], ready[2], err[2];
    ASSERT_EQ(::pipe(keys), 0);
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      morvane::testsupport::DefaultEndingSignals();
      ::close(keys[1]);
      ::close(ready[0]);
      ::close(err[0]);
      ::dup2(err[1], STDERR_FILENO);
      static std::string transcript;
      Console::Install(
          std::make_unique<Console>(MakeStringDisplay(&transcript), MakeFdByteSource(keys[0])));
      static int readyFd = ready[1];
      ::_exit(RunProgram([] {
        Warn("Warning: left for the end of the run");
        (void)!::write(readyFd, "r", 1);
        Console::Get().ReadKey();
        return 0;
      }));
    }
    ::close(keys[0]);
    ::close(ready[1]);
    ::close(err[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(pid, sig);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
      report.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(WCOREDUMP(status)) << "no core of a run that may hold passwords";
    EXPECT_EQ(report, "Warning: left for the end of the run\n");
    for (const int fd : {keys[1], ready[0], err[0]}) ::close(fd);
  }
}

// A signal to a child that runs a program, forked after the parent caught the ending
// signals, wakes the child alone: the parent's own waits (for a key, for a delay) are
// not cut short, now or later, by a wake-up meant for another process.
TEST(EndingSignals, ASignalToAForkedChildWakesNoWaitOfItsParent) {
  const pid_t parent = ::fork();
  if (parent == 0) {
    morvane::testsupport::DefaultEndingSignals();
    InstallInterruptHandlers();
    const int wake = InterruptWaitFd();
    const pid_t child = ::fork();
    if (child == 0) {
      InstallInterruptHandlers();
      ::raise(SIGTERM);
      ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) ::_exit(2);
    pollfd woken{wake, POLLIN, 0};
    ::_exit(::poll(&woken, 1, 0) == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The last words of a run sit in the transcript's buffer until the end: when they
// cannot be written (a full disk behind standard output), the run is no success.
TEST(RunProgramOutput, AFailedFinalFlushIsError101) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err[0]);
    ::dup2(err[1], STDERR_FILENO);
    const int full = ::open("/dev/full", O_WRONLY);
    Console::Install(
        std::make_unique<Console>(MakeTranscriptDisplay(full), MakeStringByteSource("")));
    ::_exit(RunProgram([] {
      Console::Get().WriteLn("All done");
      return 0;
    }));
  }
  ::close(err[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), dos_error::kDiskWrite);
  EXPECT_EQ(report, "Runtime error 101 at write CON\n");
}

// Output to a pipe that nobody reads fills it; an ending signal then still ends the
// program (the text it could not write is lost), rather than waiting for a reader.
TEST(EndingSignals, EndAProgramWhoseOutputIsNotRead) {
  int out[2], ready[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    morvane::testsupport::DefaultEndingSignals();
    ::close(out[0]);
    ::close(ready[0]);
    Console::Install(
        std::make_unique<Console>(MakeTranscriptDisplay(out[1]), MakeStringByteSource("")));
    static int readyFd = ready[1];
    ::_exit(RunProgram([] {
      (void)!::write(readyFd, "r", 1);
      for (int line = 0; line < 100000; ++line) Console::Get().WriteLn("Converting ACCOUNT");
      Console::Get().Flush();
      return 0;
    }));
  }
  ::close(out[1]);
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "ended by the signal, after its clean-up";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  ::close(out[0]);
  ::close(ready[0]);
}

}  // namespace
}  // namespace morvane::host
