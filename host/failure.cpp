#include "host/failure.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>

#include "host/console.h"
#include "host/dos_path.h"
#include "host/interrupt.h"

namespace morvane::host {

namespace {

// Exit code of a failure that is no DOS error: a fault of the program itself.
constexpr int kInternalErrorExitCode = 255;
// Exit code of a program ended by signal n: 128 + n, as a shell reports it.
constexpr int kSignalExitBase = 128;

void PrintLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// The terminal is left as it was found before anything is reported on it.
void FinishConsole() noexcept {
  try {
    Console::FinishCurrent();
  } catch (...) {
    // Nothing more can be done for the terminal; the report still goes out.
  }
}

}  // namespace

RunTimeError::RunTimeError(int code, std::string place)
    : std::runtime_error("Runtime error " + std::to_string(code) + " at " + place),
      code_(code),
      place_(std::move(place)) {}

InputEnded::InputEnded() : std::runtime_error("Input ended while waiting for a key or a line.") {}

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EBADF:
      return dos_error::kInvalidHandle;
    case ENOMEM:
      return 8;  // insufficient memory
    case EXDEV:
      return 17;  // not the same device
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return dos_error::kDiskWrite;
    case EIO:
      return dos_error::kDiskRead;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    default:
      return dos_error::kAccessDenied;
  }
}

int RunProgram(const std::function<int()>& body) {
  // A host file size limit then fails the write (error 101) instead of killing the
  // program with a half-written record.
  std::signal(SIGXFSZ, SIG_IGN);
  InstallInterruptHandlers();

  try {
    DosNames::Current();
  } catch (const HostSetupError& e) {
    PrintLine(e.what());
    return kNoDriveExitCode;
  }

  try {
    const int code = body();
    FinishConsole();
    return code;
  } catch (const RunTimeError& e) {
    FinishConsole();
    PrintLine("Runtime error " + std::to_string(e.Code()) + " at " + e.Place());
    // An exit code of 0 would tell a script that all went well.
    return e.Code() > 0 && e.Code() < 256 ? e.Code() : kInternalErrorExitCode;
  } catch (const Interrupted& e) {
    // Ended between records; the terminal is left as it was found.
    FinishConsole();
    return kSignalExitBase + e.Signal();
  } catch (const InputEnded& e) {
    FinishConsole();
    PrintLine(e.what());
    return kInputEndedExitCode;
  } catch (const HostSetupError& e) {
    FinishConsole();
    PrintLine(e.what());
    return kNoDriveExitCode;
  } catch (const std::exception& e) {
    FinishConsole();
    PrintLine(std::string("Internal error: ") + e.what());
    return kInternalErrorExitCode;
  } catch (...) {
    FinishConsole();
    PrintLine("Internal error: unknown failure");
    return kInternalErrorExitCode;
  }
}

}  // namespace morvane::host
