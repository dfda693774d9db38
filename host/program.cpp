#include "host/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <utility>
#include <vector>

#include "host/board_owner.h"
#include "host/console/console.h"
#include "host/console/cp437.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/interrupt.h"

namespace morvane::host {

namespace {

// Exit code of a failure that is no DOS error: a fault of the program itself.
constexpr int kInternalErrorExitCode = 255;
// Exit code of a program ended by signal n where the signal cannot end it: 128 + n, as
// a shell reports a program the signal ended.
constexpr int kSignalExitBase = 128;

// Standard error is read on a UTF-8 host: a DOS name's CP437 letters are shown as such.
// When memory is out the line goes as it is: a report is never lost for want of memory.
void PrintLine(const std::string& line) {
  try {
    std::fputs((ShownAsUtf8(line) + "\n").c_str(), stderr);
  } catch (const std::bad_alloc&) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

// Warnings wait for the end: on a terminal they would land inside the screen.
void PrintWarnings() {
  for (const std::string& line : Warnings()) PrintLine(line);
  Warnings().clear();
}

void ReportRunTimeError(const RunTimeError& e, const FailureReport& report) {
  const auto shown = [&](const std::string& line) {
    return report.line != nullptr ? report.line(line) : line;
  };
  PrintLine(shown(e.what()));
  if (IsPathError(e.Code()) && !e.DosPath().empty()) PrintLine(shown(HostPathNote(e.DosPath())));
}

// The exit code of a run-time error: the report's own, else its DOS error number (an
// exit code of 0 would tell a script that all went well).
int ExitCodeOf(const RunTimeError& e, const FailureReport& report) {
  if (report.exitCode != 0) return report.exitCode;
  return e.Code() > 0 && e.Code() < 256 ? e.Code() : kInternalErrorExitCode;
}

// The terminal is left as it was found before anything is reported on it.
void FinishConsole() noexcept {
  try {
    Console::FinishCurrent();
  } catch (...) {
    // Nothing more can be done for the terminal; the report still goes out.
  }
}

// The end of a run, however it ended: the terminal as it was found, then the warnings,
// then the line that says why it ended (if any).
// The run's history entry ends last of all, and its undo line is the run's last line.
// An entry whose end could not be written is a failure of the run: reported, and its
// error number the exit code of a run that had succeeded.
int EndHistory(std::string_view how, int code, const FailureReport& report) {
  const HistoryEnd end = FinishHistory(how);
  if (end.failure) {
    ReportRunTimeError(*end.failure, report);
    if (code == 0) code = ExitCodeOf(*end.failure, report);
  }
  if (!end.undoLine.empty()) PrintLine(end.undoLine);
  return code;
}

// A failed allocation: the run ends with run-time error 8, reported as any other run-time
// error where memory lets it, else as a line of fixed text written without allocating
// (memory may still be out); the history's end only as far as memory lets it: an entry
// whose end could not be written takes the board back all the same, as one of a killed
// run. What the run had begun was undone on the way here (a temporary file removed with
// its handle); DOS said the same of a request it could not meet.
int OutOfMemory(const FailureReport& report) noexcept {
  FinishConsole();
  try {
    PrintWarnings();
  } catch (...) {
    Warnings().clear();
  }
  const int code = report.exitCode != 0 ? report.exitCode : dos_error::kInsufficientMemory;
  bool reported = false;
  try {
    ReportRunTimeError(RunTimeError(dos_error::kInsufficientMemory, "allocate memory"), report);
    reported = true;
  } catch (...) {
    // Reported below without memory.
  }
  if (!reported) {
    std::fflush(stdout);
    static constexpr char kLine[] = "Runtime error 8 at allocate memory\n";
    for (std::size_t done = 0; done < sizeof kLine - 1;) {
      const ssize_t n = ::write(STDERR_FILENO, kLine + done, sizeof kLine - 1 - done);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }
  try {
    return EndHistory("failed: out of memory", code, report);
  } catch (...) {
    return code;
  }
}

int EndRun(std::string_view how, int code, const FailureReport& report) {
  FinishConsole();
  PrintWarnings();
  return EndHistory(how, code, report);
}

int EndRun(const std::string& line, std::string_view how, int code, const FailureReport& report) {
  FinishConsole();
  PrintWarnings();
  PrintLine(line);
  return EndHistory(how, code, report);
}

// Ends the process by the ending signal that arrived, its clean-up done: by the signal's
// own default action, so that whoever waits for it (a shell running a loop over the
// program) sees it ended by that signal and stops as it would for any program. No core
// is dumped for SIGQUIT: the memory of a run can hold passwords. Returns only where the
// signal cannot end the process; the caller then exits with 128 + the signal.
void EndBySignal(int sig) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (sig == SIGQUIT) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  if (::sigaction(sig, &action, nullptr) != 0) return;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
}

int RunBody(const std::function<int()>& body, const FailureReport& report);
int RunCommandLine(int argc, const char* const* argv, const ProgramInfo& info,
                   const std::function<int(const CommandLine&)>& body);

}  // namespace

void WarnMissingFolder(std::string_view what, std::string_view dosFolder) {
  Warnings().push_back("Warning: " + std::string(what) + " " + std::string(dosFolder) +
                       " does not exist. " + HostPathNote(dosFolder));
}

void Warn(std::string line) { Warnings().push_back(std::move(line)); }

bool OccupyStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one (those below it are open).
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      const int moved = ::dup2(opened, fd);
      ::close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

int RunProgram(const std::function<int()>& body, const FailureReport& report) {
  // Before any descriptor is made: a file or the signal pipe opened on a closed 0, 1
  // or 2 would take keys from it or have the screen written into it.
  if (!OccupyStandardDescriptors()) return kInternalErrorExitCode;
  // A host file size limit then fails the write (error 101) instead of killing the
  // program with a half-written record.
  std::signal(SIGXFSZ, SIG_IGN);
  InstallInterruptHandlers();

  try {
    DosNames::Current();
    // The board is the one of the working folder (a tool that names a file of another
    // board takes that one's home in turn): its owner's rights, before any file is
    // opened.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) TakeBoardHome(cwd);
  } catch (const HostSetupError& e) {
    PrintLine(e.what());
    return e.ExitCode();
  } catch (const std::bad_alloc&) {
    return OutOfMemory(report);
  }

  // Memory that runs out while another failure is reported ends the run as one that
  // ran out of memory.
  try {
    return RunBody(body, report);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(report);
  }
}

namespace {

// The run of the body, and the report of however it ends.
int RunBody(const std::function<int()>& body, const FailureReport& report) {
  try {
    const int code = body();
    Console::FlushCurrent();
    return EndRun(code == 0 ? std::string("done") : "done, exit " + std::to_string(code), code,
                  report);
  } catch (const RunTimeError& e) {
    FinishConsole();
    PrintWarnings();
    ReportRunTimeError(e, report);
    return EndHistory(std::string("failed: ") + e.what(), ExitCodeOf(e, report), report);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(report);
  } catch (const Interrupted& e) {
    // Ended between records; the terminal is left as it was found, the warnings and the
    // undo line are out, and then the signal ends the process.
    const int code = EndRun("ended by signal " + std::to_string(e.Signal()),
                            kSignalExitBase + e.Signal(), report);
    EndBySignal(e.Signal());
    return code;
  } catch (const InputEnded& e) {
    return EndRun(e.what(), "failed: input ended", kInputEndedExitCode, report);
  } catch (const HostSetupError& e) {
    return EndRun(e.what(), std::string("failed: ") + e.what(), e.ExitCode(), report);
  } catch (const RunRefused& e) {
    return EndRun(e.what(), std::string("refused: ") + e.what(), e.ExitCode(), report);
  } catch (const std::exception& e) {
    return EndRun(std::string("Internal error: ") + e.what(), "failed: internal error",
                  kInternalErrorExitCode, report);
  } catch (...) {
    return EndRun("Internal error: unknown failure", "failed: internal error",
                  kInternalErrorExitCode, report);
  }
}

}  // namespace

int RunProgram(int argc, const char* const* argv, const ProgramInfo& info,
               const std::function<int(const CommandLine&)>& body) {
  if (!OccupyStandardDescriptors()) return kInternalErrorExitCode;
  try {
    return RunCommandLine(argc, argv, info, body);
  } catch (const std::bad_alloc&) {
    return OutOfMemory({});
  }
}

namespace {

// The options answered, or the body run with the command line.
int RunCommandLine(int argc, const char* const* argv, const ProgramInfo& info,
                   const std::function<int(const CommandLine&)>& body) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const OptionDecision decision = DecideOptions(args, info.options);
  switch (decision.action) {
    case OptionAction::kHelp:
      std::fputs(HelpText(info).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : dos_error::kDiskWrite;
    case OptionAction::kVersion:
      std::fputs(VersionText(info).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : dos_error::kDiskWrite;
    case OptionAction::kRefuse:
      PrintLine(RefusalLine(info, decision.option, decision.problem));
      return kUsageExitCode;
    case OptionAction::kRun:
      break;
  }
  return RunProgram([&] { return body(decision.line); });
}

}  // namespace

int RunProgram(int argc, const char* const* argv, const ProgramInfo& info,
               const std::function<int(std::span<const std::string>)>& body) {
  return RunProgram(argc, argv, info,
                    std::function<int(const CommandLine&)>(
                        [&](const CommandLine& line) { return body(line.args); }));
}

}  // namespace morvane::host
