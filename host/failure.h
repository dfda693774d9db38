// How a program fails: the DOS error numbers and the errors that travel as exceptions
// to RunProgram (host/program.h), the one place that reports them and picks the exit
// code.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane::host {

// DOS error numbers, as the DOS programs reported them.
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kNoMoreFiles = 18;  // a directory search found no (more) entry
inline constexpr int kDiskRead = 100;    // read past the end, or a short record
inline constexpr int kDiskWrite = 101;   // write failed, disk full
inline constexpr int kFileNotOpen = 103;
}  // namespace dos_error

// Exit code when the working directory lies under no mapped drive.
inline constexpr int kNoDriveExitCode = 3;

// A DOS run-time error: the number DOS would have given and the place, the operation
// and the file as the program named it ("open C:\BBS\DATA\USERS.DAT"). `dosPath` is
// the DOS path the failure concerns, when it concerns one: the report then tells where
// on the host that path led. what() is the report's line, "Runtime error N at PLACE".
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int code, std::string place, std::string dosPath = {});
  int Code() const { return code_; }
  const std::string& Place() const { return place_; }
  const std::string& DosPath() const { return dosPath_; }

 private:
  int code_;
  std::string place_;
  std::string dosPath_;
};

// Whether a DOS error number says that a name led nowhere usable (file or path not
// found, access denied, invalid drive): the errors a wrong drive mapping gives.
bool IsPathError(int code);

// Whether a failed open's DOS error says that the name is simply not there: no such
// file, a folder on the way missing or no folder, an unmapped drive. Only these let a
// program pass a file over as absent; any other error is a failure to report.
bool IsNotThere(int code);

// One line that tells where a DOS path leads on the host and which drive mapping made
// it so, with the variable that changes it.
std::string HostPathNote(std::string_view dosPath);

// Standard input ended while the program waited for a key or a line.
class InputEnded : public std::runtime_error {
 public:
  InputEnded();
};

// The host cannot give the program a DOS world, or gives it something the board cannot
// use: the message says what and how to fix it. The exit code is kNoDriveExitCode unless
// the program has one of its own for the case.
class HostSetupError : public std::runtime_error {
 public:
  explicit HostSetupError(const std::string& message, int exitCode = kNoDriveExitCode)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// The run ends refused: the program refuses what it was given (a document that does not
// fit its file, a usage error on its command line, a board another run holds). RunProgram
// reports the message as the report's line and ends with the program's own exit code.
class RunRefused : public std::runtime_error {
 public:
  RunRefused(const std::string& message, int exitCode)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// Maps a failed host call's errno to the DOS error number of the same failure.
int DosErrorFromErrno(int err);

}  // namespace morvane::host
