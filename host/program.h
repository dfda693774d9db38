// A program's run from start to end: RunProgram puts the standard descriptors in
// place, catches the ending signals, sets up the DOS world, runs the program's body,
// finishes the console and prints the warnings that waited for the end; any failure
// (host/failure.h) is reported here, and only here, and turned into the exit code.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/command_line.h"

namespace morvane::host {

// Exit code when standard input ends while a program waits for a key or a line.
inline constexpr int kInputEndedExitCode = 99;

// A folder that the program passes over in silence, as its DOS original did, is named
// in one warning line on standard error when the program ends.
void WarnMissingFolder(std::string_view what, std::string_view dosFolder);
// Any other line for standard error that waits, as those do, for the end of the run,
// however it ends (also by a signal).
void Warn(std::string line);

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed (standard input then
// ends at once: a program that waits for keys ends with "Input ended"). RunProgram does
// it first of all; false when /dev/null cannot be opened.
bool OccupyStandardDescriptors();

// Runs a program's body: sets up the DOS world (drives, console), runs the body and
// returns its exit code; any failure (host/failure.h) is reported on standard error
// here and turned into the exit code: "Runtime error N at PLACE" and N for a
// RunTimeError. An ending signal n, once the run is cleaned up (console finished,
// warnings printed), ends the process by that same signal, which a shell reports as
// 128 + n; only where it cannot (the signal's default action refused) does RunProgram
// return 128 + n.
//
// `report` is how a program's failures read where they are not the DOS programs' own: a
// Linux tool (morvane) ends every run-time error with one exit code of its own and
// shows each line of a report with its control characters escaped.
struct FailureReport {
  int exitCode = 0;  // of every run-time error; 0: its DOS error number
  std::string (*line)(std::string_view) = nullptr;  // each line made safe; none: as it is
};
int RunProgram(const std::function<int()>& body, const FailureReport& report = {});

// The same for a program's main: --help, --version and unknown "--" options are answered
// first (before the DOS world is set up, a file is opened or the screen is touched);
// otherwise the body runs with the arguments behind the program name.
int RunProgram(int argc, const char* const* argv, const ProgramInfo& info,
               const std::function<int(std::span<const std::string>)>& body);
// The same for a program with "--" options of its own (info.options): the body gets
// them taken out of its arguments, each checked for its value.
int RunProgram(int argc, const char* const* argv, const ProgramInfo& info,
               const std::function<int(const CommandLine&)>& body);

}  // namespace morvane::host
