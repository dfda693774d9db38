#include "board/driver.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "board/check.h"
#include "board/host_files.h"
#include "host/dos_path.h"
#include "host/failure.h"

#ifndef MORVANE_VERSION
#define MORVANE_VERSION "0"
#endif

namespace morvane::board {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShowUsage =
    "morvane show [--as KIND] [--record N] [--field NAME] [--json | --table] FILE...";
constexpr std::string_view kLoadUsage = "morvane load JSON FILE";
constexpr std::string_view kCheckUsage = "morvane check [--json] [FOLDER]";

std::string UsageLines() {
  return "Usage: " + std::string(kShowUsage) + "\n       " + std::string(kLoadUsage) + "\n       " +
         std::string(kCheckUsage) + "\n       morvane --help | --version\n";
}

std::string Wrapped(std::string_view prefix, const std::string& text) {
  std::string out;
  std::string line(prefix);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (line.size() + word.size() + 1 > 80 && line.size() > prefix.size()) {
      out += line + "\n";
      line = std::string(prefix.size(), ' ');
    }
    if (line.size() > prefix.size()) line += ' ';
    line += word;
    start = end + 1;
  }
  return out + line + "\n";
}

std::string ShowHelp() {
  return "Usage: " + std::string(kShowUsage) +
         "\n\n"
         "Prints every record of each board file, field by field: numbers, texts,\n"
         "booleans, flag letters, option sets; bytes no field names as hex. Files are\n"
         "known by their names in any case (MORVANE.DAT, USERS.DAT, *.DIR, STRING*.DAT,\n"
         "RENEGADE.DAT, ...); where a name fits two kinds, --as names one.\n"
         "\n"
         "  --as KIND      read the files as this kind\n"
         "  --record N     only record N, counted from 0\n"
         "  --field NAME   only the fields of this name, a part of one or a keyword\n"
         "  --json         one JSON document per file that holds every byte\n"
         "  --table        user files: number, name, AR and AF flags, start menu\n"
         "\n" +
         Wrapped("Kinds: ", AllKindIds()) + "\nManual: man morvane\n";
}

std::string LoadHelp() {
  return "Usage: " + std::string(kLoadUsage) +
         "\n\n"
         "Writes FILE from JSON, a document as show --json prints it (- for standard\n"
         "input). Every value is checked first; a value that does not fit its field is\n"
         "refused with the record, the field and the limit, and nothing is written. The\n"
         "new file is written beside FILE and renamed over it only when whole.\n"
         "\nManual: man morvane\n";
}

std::string CheckHelp() {
  return "Usage: " + std::string(kCheckUsage) +
         "\n\n"
         "Checks the board whose home folder (the one that holds MORVANE.DAT) is FOLDER,\n"
         "the current one by default: stored paths and the host folders they map to,\n"
         "DOS names, whole records, USERS.IDX against USERS.DAT, the string tables, each\n"
         "account's start menu and scheme conference. One line per finding.\n"
         "\n"
         "  --json         the findings as JSON\n"
         "\n"
         "Settings (environment variables):\n"
         "  MORVANE_DRIVE_C=/srv/dos  DOS drive C: is that host folder, as a DOS emulator\n"
         "                            mounts it (any letter A to Z); with none set, C: is /\n"
         "\nExit status: 0 nothing found, 1 something found, 2 usage error.\n"
         "\nManual: man morvane\n";
}

std::string MainHelp() {
  return UsageLines() +
         "\n"
         "Looks into the board's files, changes them through JSON with every other byte\n"
         "kept, and checks a whole board. A Linux tool beside SETUP, MVSTR, R2M and\n"
         "MVFLAGS, reading the files with the record layouts they write.\n"
         "\n"
         "  show    print every record of board files, field by field\n"
         "  load    write a board file from a document of show --json\n"
         "  check   check the board whose home folder holds MORVANE.DAT\n"
         "\n"
         "morvane COMMAND --help tells more of each.\n"
         "\n"
         "Settings (environment variables):\n"
         "  MORVANE_DRIVE_C=/srv/dos  DOS drive C: is that host folder, as a DOS emulator\n"
         "                            mounts it (any letter A to Z); with none set, C: is /\n"
         "\n"
         "Exit status: 0 done (check: nothing found); 1 a file could not be read or\n"
         "written, a document was refused, or check found something; 2 usage error.\n"
         "\nManual: man morvane\n";
}

std::string VersionText() {
  return "morvane (Morvane maintenance suite) " MORVANE_VERSION
         "\n"
         "Copyright (C) 2026 the Morvane maintenance suite developers.\n"
         "License: MIT. This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

struct Options {
  std::vector<std::string> files;
  std::string as;
  std::optional<std::uint64_t> record;
  std::string field;
  bool json = false;
  bool table = false;
  std::string document;
  std::string target;
  std::string folder = ".";
};

const FileKind& KindFor(const std::string& file, std::uint64_t size, const std::string& as) {
  if (!as.empty()) return *FindKind(as);
  std::string why;
  const FileKind* kind = KindOfFile(file, size, &why);
  if (!kind) throw Refusal(file + ": " + why);
  return *kind;
}

int Show(const Options& o, std::ostream& out) {
  Selection selection;
  selection.record = o.record;
  if (!o.field.empty()) selection.field = o.field;
  if (o.json && selection.Whole()) {
    // Whole documents are written a record at a time: a large user file never has to
    // be held as one JSON value. Every file is read and known before anything is
    // written, so that a file that fails leaves no half document.
    std::vector<std::pair<const FileKind*, Bytes>> files;
    for (const std::string& file : o.files) {
      Bytes bytes = ReadHostFile(FindCaseless(file));
      files.emplace_back(&KindFor(file, bytes.size(), o.as), std::move(bytes));
    }
    const bool several = files.size() > 1;
    if (several) out << "[\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (several) out << (i == 0 ? "  " : ",\n  ");
      WriteDocument(out, *files[i].first, fs::path(o.files[i]).filename().string(), files[i].second,
                    several ? 2 : 0);
    }
    out << (several ? "\n]\n" : "\n");
    return kExitDone;
  }
  Json documents = Json::array();
  std::string text;
  for (const std::string& file : o.files) {
    const Bytes bytes = ReadHostFile(FindCaseless(file));
    const FileKind& kind = KindFor(file, bytes.size(), o.as);
    const std::string name = fs::path(file).filename().string();
    if (o.json) {
      documents.push_back(ShowJson(kind, name, bytes, selection));
    } else if (o.table) {
      text += ShowTable(kind, name, bytes);
    } else {
      if (&file != &o.files.front()) out << "\n";
      WriteShowText(out, kind, name, bytes, selection);
    }
  }
  if (o.json) {
    out << PrettyJson(documents.size() == 1 ? documents[0] : documents);
  } else {
    out << text;
  }
  return kExitDone;
}

int Load(const Options& o, std::ostream& out) {
  const Bytes text = ReadHostFile(o.document);
  const FileKind* kind = nullptr;
  Bytes bytes;
  try {
    bytes = BytesOfDocumentText(text, &kind);
  } catch (const Refusal& e) {
    throw Refusal(o.document + ": " + e.what() + "; nothing was written");
  }
  const auto named = KindsNamed(o.target);
  if (!named.empty() && std::find(named.begin(), named.end(), kind) == named.end()) {
    throw Refusal(o.target + " is a file of kind " + KindIds(named) + ", the document of kind " +
                  std::string(kind->id) + "; nothing was written");
  }
  ReplaceHostFile(FindCaseless(o.target), bytes);
  out << o.target << ": " << bytes.size() << " bytes written\n";
  return kExitDone;
}

int Check(const Options& o, std::ostream& out) {
  const auto findings = CheckBoard(o.folder, host::DriveMap::FromEnvironment());
  if (o.json) {
    out << PrettyJson(FindingsJson(o.folder, findings));
  } else {
    out << FindingsText(findings);
  }
  return findings.empty() ? kExitDone : kExitFailed;
}

}  // namespace

int RunBoardTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "morvane"};
  app.set_version_flag("--version", "");
  app.set_help_flag("-h,--help");
  app.require_subcommand(1);

  Options o;
  auto* show = app.add_subcommand("show");
  show->add_option("FILE", o.files, "Board files, known by their names in any case")->required();
  show->add_option("--as", o.as, "Read the files as this kind (where a name fits several)")
      ->check(CLI::IsMember([] {
        std::vector<std::string> ids;
        for (const FileKind& k : FileKinds()) ids.emplace_back(k.id);
        return ids;
      }()))
      ->option_text("KIND");
  show->add_option("--record", o.record, "Only record N (counted from 0)");
  show->add_option("--field", o.field, "Only the fields of this name (or below it)");
  auto* json = show->add_flag("--json", o.json, "One JSON document that holds every byte");
  show->add_flag("--table", o.table, "User files: one line per account")->excludes(json);

  auto* load = app.add_subcommand("load");
  load->add_option("JSON", o.document, "The document (- for standard input)")->required();
  load->add_option("FILE", o.target, "The file to write")->required();

  auto* check = app.add_subcommand("check");
  check->add_option("FOLDER", o.folder, "The board's home folder (default: the current one)");
  check->add_flag("--json", o.json, "The findings as JSON");

  for (CLI::App* sub : {show, load, check})
    sub->set_help_flag("-h,--help", "Print this help and exit");

  // An unknown "--" option is named as such, as the other programs name it, before
  // anything else is looked at.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (!arg.starts_with("--")) continue;
    const std::string_view name = arg.substr(0, arg.find('='));
    constexpr std::string_view kKnown[] = {"--help",  "--version", "--as",   "--record",
                                           "--field", "--json",    "--table"};
    if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
      err << "morvane: unknown option '" << arg
          << "'; usage: morvane show|load|check ... | --help | --version\n";
      return kExitUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << (show->parsed()    ? ShowHelp()
            : load->parsed()  ? LoadHelp()
            : check->parsed() ? CheckHelp()
                              : MainHelp());
    return kExitDone;
  } catch (const CLI::CallForVersion&) {
    out << VersionText();
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    err << "morvane: " << what << "; usage: morvane show|load|check ... | --help | --version\n";
    return kExitUsage;
  }

  try {
    if (show->parsed()) return Show(o, out);
    if (load->parsed()) return Load(o, out);
    return Check(o, out);
  } catch (const std::exception& e) {
    // A refusal, a file that cannot be read or written, or a document of the wrong form.
    err << "morvane: " << e.what() << "\n";
  }
  return kExitFailed;
}

}  // namespace morvane::board
