// The Linux conventions every program keeps in front of its DOS command line:
// --help and --version answer on standard output, any other "--" option is refused
// with a one-line usage, and all of it happens before a file or the screen is touched.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::host {

// A "--" option a program takes besides --help and --version.
struct OptionSpec {
  std::string_view name;   // "--data"
  std::string_view value;  // the name of its value in the usage ("DIR"), "" for a switch
  std::string_view help;   // what it does, for --help (lines of text, each indented)
};

// What a program says about itself on --help and --version.
struct ProgramInfo {
  std::string_view name;      // as the sysop types it: "MVSTR"
  std::string_view banner;    // the program's banner line, with the version it shows
  std::string_view synopsis;  // the usage lines, one per form, each without the name
  std::string_view about;     // what it does, to which files, its keys; lines of text
  std::string_view settings;  // its own settings beyond the drive mappings ("" if none)
  std::string_view manual;    // where the manual is: "man MVSTR"
  std::span<const OptionSpec> options = {};  // its own "--" options, if any
  // One of the forms must be given (the board tool's commands), so the usage line shows
  // them without the brackets of a part that may be left out.
  bool formRequired = false;
};

// A program's command line once its own options are taken out.
struct CommandLine {
  std::vector<std::string> args;  // every argument that is no "--" option: the DOS ones
  // The program's own options as given, in order, each with its value ("" for a switch).
  std::vector<std::pair<std::string, std::string>> options;

  bool Has(std::string_view name) const;
  // The value of an option given, or nothing.
  const std::string* Value(std::string_view name) const;
};

// Exit code of a refused option, as GNU programs give for a usage error.
inline constexpr int kUsageExitCode = 2;

enum class OptionAction { kRun, kHelp, kVersion, kRefuse };

struct OptionDecision {
  OptionAction action = OptionAction::kRun;
  std::string option;   // the refused option
  std::string problem;  // why, when it is a known one ("option '--data' needs DIR")
  CommandLine line;     // what the program runs with
};

// --help and --version decide as they come; the first other argument that begins with
// "--" and is none of `options` is refused, as is an option of them that lacks its value
// or comes twice. With none refused the program runs with its options and the rest of
// its arguments as its DOS command line.
OptionDecision DecideOptions(std::span<const std::string> args,
                             std::span<const OptionSpec> options = {});

std::string HelpText(const ProgramInfo& info);
std::string VersionText(const ProgramInfo& info);
// One line, for standard error: the option, or the problem when there is one.
std::string RefusalLine(const ProgramInfo& info, std::string_view option,
                        std::string_view problem = {});
// The same line for a command line refused for `why`: "NAME: WHY; usage: NAME [FORM | ...
// | --help | --version]", the forms those of the synopsis.
std::string UsageLine(const ProgramInfo& info, std::string_view why);

}  // namespace morvane::host
