// The Linux conventions every program keeps in front of its DOS command line:
// --help and --version answer on standard output, any other "--" option is refused
// with a one-line usage, and all of it happens before a file or the screen is touched.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace morvane::host {

// What a program says about itself on --help and --version.
struct ProgramInfo {
  std::string_view name;      // as the sysop types it: "MVSTR"
  std::string_view banner;    // the program's banner line, with the version it shows
  std::string_view synopsis;  // the usage lines, one per form, each without the name
  std::string_view about;     // what it does, to which files, its keys; lines of text
  std::string_view settings;  // its own settings beyond the drive mappings ("" if none)
  std::string_view manual;    // where the manual is: "man MVSTR"
};

// Exit code of a refused option, as GNU programs give for a usage error.
inline constexpr int kUsageExitCode = 2;

enum class OptionAction { kRun, kHelp, kVersion, kRefuse };

struct OptionDecision {
  OptionAction action = OptionAction::kRun;
  std::string option;  // the refused option
};

// The first argument that begins with "--" decides; with none the program runs with its
// arguments as its DOS command line.
OptionDecision DecideOptions(std::span<const std::string> args);

std::string HelpText(const ProgramInfo& info);
std::string VersionText(const ProgramInfo& info);
// One line, for standard error.
std::string RefusalLine(const ProgramInfo& info, std::string_view option);

}  // namespace morvane::host
