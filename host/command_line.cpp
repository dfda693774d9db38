/*
 * Sorts a program's arguments into options and plain parameters, and words its help, version and
 * refusal texts. DecideOptions checks the arguments against the program's option list and reports
 * what to do as an OptionDecision, without printing or exiting. The text functions build strings
 * from a ProgramInfo and leave the output to the caller. RefusalLine words the reason for a
 * refused option and hands it to UsageLine, which adds the accepted forms.
 */
#include "host/command_line.h"

#ifndef MORVANE_SUITE_VERSION
#error "MORVANE_SUITE_VERSION comes from the project version"
#endif

namespace morvane::host {

namespace {

// Lines of `text`, each with its line end.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  // Each piece is passed without its '\n': "A\nB\n" gives "A" and "B", with no empty piece after
  // the last line end, and an empty text gives no call at all.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    each(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

bool CommandLine::Has(std::string_view name) const { return Value(name) != nullptr; }

// Null means the option was not given; one given without a value yields a pointer to an empty
// string. The pointer leads into options, so do not keep it across a change to that list.
const std::string* CommandLine::Value(std::string_view name) const {
  for (const auto& [option, value] : options) {
    if (option == name) return &value;
  }
  return nullptr;
}

OptionDecision DecideOptions(std::span<const std::string> args,
                             std::span<const OptionSpec> options) {
  OptionDecision decision;
  const auto refuse = [](const std::string& option, std::string problem) {
    OptionDecision refused;
    refused.action = OptionAction::kRefuse;
    refused.option = option;
    refused.problem = std::move(problem);
    return refused;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      decision.line.args.push_back(arg);
      continue;
    }
    // Arguments are judged from left to right, so --help wins over a mistake after it, while a
    // mistake before it is refused.
    if (arg == "--help") return {OptionAction::kHelp, {}, {}, {}};
    if (arg == "--version") return {OptionAction::kVersion, {}, {}, {}};
    const OptionSpec* known = nullptr;
    for (const OptionSpec& o : options) {
      if (o.name == arg) known = &o;
    }
    // The empty problem stands for an unknown option; RefusalLine supplies the words.
    if (known == nullptr) return refuse(arg, "");
    if (decision.line.Has(arg)) return refuse(arg, "option '" + arg + "' is given twice");
    std::string value;
    if (!known->value.empty()) {
      // A value that looks like an option is a forgotten one.
      if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) {
        return refuse(arg, "option '" + arg + "' needs " + std::string(known->value));
      }
      // Steps over the value, so the loop does not take it for a parameter.
      value = args[++i];
    }
    decision.line.options.emplace_back(arg, std::move(value));
  }
  return decision;
}

std::string HelpText(const ProgramInfo& info) {
  std::string out;
  bool first = true;
  auto usage = [&](std::string_view form) {
    out += first ? "Usage: " : "       ";
    out += info.name;
    if (!form.empty()) {
      out += ' ';
      out += form;
    }
    out += '\n';
    first = false;
  };
  // A program without parameters has one form: its bare name.
  if (info.synopsis.empty()) usage("");
  ForEachLine(info.synopsis, usage);
  usage("--help | --version");
  out += '\n';
  out += info.about;
  if (!info.options.empty()) {
    out += "\nOptions:\n";
    for (const OptionSpec& o : info.options) {
      std::string head = "  " + std::string(o.name);
      if (!o.value.empty()) head += " " + std::string(o.value);
      out += head + "\n";
      // Added as it stands, like about and settings, so the text has to bring its own line ends.
      out += o.help;
    }
  }
  out += "\nSettings (environment variables):\n";
  out +=
      "  MORVANE_DRIVE_C=/srv/dos  DOS drive C: is that host folder, as a DOS emulator\n"
      "                            mounts it (any letter A to Z); with none set, C: is /\n"
      "  MORVANE_DOSBOX_CONF=FILE  the drives the DOS emulator's configuration file\n"
      "                            mounts; a MORVANE_DRIVE_x wins over it\n"
      "  MORVANE_NO_DELAY          when set, no timed waits (they happen only on a\n"
      "                            terminal anyway)\n";
  out += info.settings;
  out +=
      "\nA failure ends the program with \"Runtime error N at PLACE\" on standard error\n"
      "and exit status N; an unknown \"--\" option ends it with status 2.\n";
  out += "\nManual: " + std::string(info.manual) + "\n";
  return out;
}

std::string VersionText(const ProgramInfo& info) {
  // A Linux tool of the suite (morvane) has no DOS banner.
  const std::string banner =
      info.banner.empty() ? "" : "Banner: " + std::string(info.banner) + "\n";
  return std::string(info.name) + " (Morvane maintenance suite) " MORVANE_SUITE_VERSION "\n" +
         banner +
         "Copyright (C) 2026 the Morvane maintenance suite developers.\n"
         "License: MIT. This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string RefusalLine(const ProgramInfo& info, std::string_view option,
                        std::string_view problem) {
  return UsageLine(info, problem.empty() ? "unknown option '" + std::string(option) + "'"
                                         : std::string(problem));
}

std::string UsageLine(const ProgramInfo& info, std::string_view why) {
  std::string forms;
  ForEachLine(info.synopsis, [&](std::string_view form) {
    // "[/INIT]" is one of the forms: its brackets say it may be left out.
    if (form.size() > 2 && form.front() == '[' && form.find(']') == form.size() - 1) {
      // "[/INIT]" becomes "/INIT", but "[A] [B]" stays whole, since its first ']' is not its last
      // character.
      form = form.substr(1, form.size() - 2);
    }
    if (!form.empty()) forms += std::string(form) + " | ";
  });
  const std::string choices = forms + "--help | --version";
  // Brackets around the choices say that the bare program name is accepted too; with formRequired
  // they are left out.
  return std::string(info.name) + ": " + std::string(why) + "; usage: " + std::string(info.name) +
         (info.formRequired ? " " + choices : " [" + choices + "]");
}

}  // namespace morvane::host
