#include "board/driver.h"

#include <CLI/CLI.hpp>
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

constexpr const char* kVersion = "morvane (Morvane maintenance suite) " MORVANE_VERSION;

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
      if (!text.empty()) text += "\n";
      text += ShowText(kind, name, bytes, selection);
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
  Json document;
  try {
    document = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    throw Refusal(o.document + " is no JSON document: " + e.what());
  }
  const FileKind* kind = nullptr;
  const Bytes bytes = BytesOfDocument(document, &kind);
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
  CLI::App app{
      "Look into any board file, change it through JSON with every byte kept, and "
      "check a whole board.",
      "morvane"};
  app.set_version_flag("--version", kVersion, "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.require_subcommand(1);
  app.footer("File kinds for --as: " + AllKindIds() +
             "\nExit status: 0 done (check: nothing found), 1 refused, failed or found "
             "something, 2 usage error.\nSee morvane(1) for the JSON forms and examples.");

  Options o;
  auto* show = app.add_subcommand("show", "Print every record of board files, field by field");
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

  auto* load = app.add_subcommand("load", "Write a board file from a document of show --json");
  load->add_option("JSON", o.document, "The document (- for standard input)")->required();
  load->add_option("FILE", o.target, "The file to write")->required();

  auto* check = app.add_subcommand("check", "Check the board whose home folder holds MORVANE.DAT");
  check->add_option("FOLDER", o.folder, "The board's home folder (default: the current one)");
  check->add_flag("--json", o.json, "The findings as JSON");

  for (CLI::App* sub : {show, load, check})
    sub->set_help_flag("-h,--help", "Print this help and exit");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitDone;
  } catch (const CLI::CallForVersion&) {
    out << kVersion << "\n";
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    // A subcommand's own --help.
    if (e.get_exit_code() == 0) {
      for (CLI::App* sub : {show, load, check}) {
        if (sub->parsed()) {
          out << sub->help();
          return kExitDone;
        }
      }
      out << app.help();
      return kExitDone;
    }
    err << "morvane: " << e.what() << "\nTry 'morvane --help' for more information.\n";
    return kExitUsage;
  }

  try {
    if (show->parsed()) return Show(o, out);
    if (load->parsed()) return Load(o, out);
    return Check(o, out);
  } catch (const Refusal& e) {
    err << "morvane: " << e.what() << "\n";
  } catch (const FileFailure& e) {
    err << "morvane: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "morvane: " << e.what() << "\n";
  }
  return kExitFailed;
}

}  // namespace morvane::board
