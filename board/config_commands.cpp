/*
 * Prints and edits the fields of the board's MORVANE.DAT from the command line. RunConfigCommand
 * parses the arguments into one ConfigOptions and passes it to Show or Set, and both find fields
 * in a single table built from the record's layout. Set keeps two copies of the record, the loaded
 * one and one that takes the new values, and writes nothing until every value has passed its
 * check. When DataPath changes, the data files can follow: they are renamed after the new record
 * is written to its pending file and before that file is committed. LoadConfig must run before
 * paths are checked, since it may change the current DOS folder.
 */
#include "board/config_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "board/account_files.h"
#include "board/board_file.h"
#include "board/board_io.h"
#include "board/display_text.h"
#include "board/driver.h"
#include "board/record_json.h"
#include "board/user_fields.h"
#include "host/board_lock.h"
#include "host/console/cp437.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/interrupt.h"
#include "host/stored_paths.h"
#include "host/tool_io.h"
#include "records/board_files.h"
#include "records/main_config.h"
#include "records/user_rules.h"

namespace morvane::board {

namespace {

using records::FieldType;
using records::MainConfigRecord;

constexpr std::string_view kFileName = records::kMainConfigFileName;
// The main configuration's path fields hold 79 characters.
constexpr std::size_t kPathLength = 79;

// Both subcommands bind their free arguments to the same `fields`, which works because the parser
// demands exactly one subcommand per run.
struct ConfigOptions {
  std::string board;
  bool dryRun = false;
  bool secrets = false;
  bool moveData = false;
  // Kept as text until parsing is over; when it stays empty, `access` keeps its own default wait.
  std::string wait;
  host::BoardAccess access;
  std::vector<std::string> fields;       // show: the fields asked for; set: FIELD=VALUE
  std::string passwordField;             // --password-stdin FIELD
  std::vector<std::string> historyArgs;  // the command line, passwords left out
};

// Folds ASCII letters alone and ignores the locale, so the bytes of a UTF-8 character pass through
// unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Built on the first call and kept for the rest of the process. The pointers that FindConfigField
// and Show take into it therefore stay valid, and Set can tell two changes to one field by
// comparing addresses.
const std::vector<FieldLine>& ConfigFieldLines() {
  static const std::vector<FieldLine> lines =
      FieldLines(records::LayoutOf<MainConfigRecord>::value);
  return lines;
}

// Matches the whole path without regard to case and gives null when there is none. Unlike the
// matching in Show, a name that merely heads a group of fields is not found here.
const FieldLine* FindConfigField(std::string_view name) {
  const std::string wanted = Lower(name);
  for (const FieldLine& field : ConfigFieldLines()) {
    if (Lower(field.path) == wanted) return &field;
  }
  return nullptr;
}

// A view, not a copy: writing through it changes `config`, which must outlive the span.
std::span<std::uint8_t> BytesOf(MainConfigRecord& config) {
  return {reinterpret_cast<std::uint8_t*>(&config), sizeof config};
}
std::span<const std::uint8_t> BytesOf(const MainConfigRecord& config) {
  return {reinterpret_cast<const std::uint8_t*>(&config), sizeof config};
}

// The folders and the passwords are marked so in the record's field table.
bool IsPathField(const FieldLine& field) { return field.role == records::FieldRole::kPath; }
// Takes a pointer and answers false for null, so RunConfigCommand can pass it the result of
// FindConfigField without a test of its own.
bool IsPasswordField(const FieldLine* field) {
  return field != nullptr && field->role == records::FieldRole::kPassword;
}
// The directories SETUP stores, each with one trailing backslash; AttachPath keeps the
// form it was given in, as SETUP keeps the attach answer's.
bool IsDirectoryField(const FieldLine& field) {
  return IsPathField(field) && field.path != "AttachPath";
}

// The fields that name a file the board opens by a name of up to 8 characters (a menu,
// the bulletin file), and the dates, as the field table marks them.
bool IsFileNameField(const FieldLine& field) { return field.role == records::FieldRole::kFileName; }
bool IsDateField(const FieldLine& field) { return field.role == records::FieldRole::kDate; }

std::string TextOf(const FieldLine& field, std::span<const std::uint8_t> record) {
  const auto bytes = record.subspan(field.offset, field.kind->size);
  // The first byte holds the length and the text follows it. The length comes from the file, so it
  // is capped at the field's capacity: a length byte of 200 in a 79-character field gives 79
  // characters.
  const std::size_t length = std::min<std::size_t>(bytes[0], field.kind->count);
  return std::string(reinterpret_cast<const char*>(bytes.data() + 1), length);
}

// A field's value in the form config set takes back: texts as they are (control
// characters escaped), sets and lists with commas, numbers as numbers.
std::string ValueText(const FieldLine& field, std::span<const std::uint8_t> record, bool secrets) {
  if (field.kind->type == FieldType::kText) {
    const std::string text = TextOf(field, record);
    // A hidden password still tells its length, so a sysop can see whether one is set: seven
    // characters give "(hidden, 7 characters; --secrets shows it)", an empty one says 0
    // characters.
    if (IsPasswordField(&field) && !secrets) {
      return "(hidden, " + std::to_string(text.size()) + " character" +
             (text.size() == 1 ? "" : "s") + "; --secrets shows it)";
    }
    return EscapedDisplay(host::Cp437TextToUtf8(text));
  }
  const Json value = FieldToJson(*field.kind, record.subspan(field.offset, field.kind->size));
  if (value.is_string()) return EscapedDisplay(value.get<std::string>());
  // A flat list loses its brackets, so [1,2,5] is printed as 1,2,5, and an empty list passes the
  // test too and prints as nothing. A list with anything else inside falls through to its JSON
  // text.
  if (value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& v) {
        return v.is_number() || v.is_boolean();
      })) {
    std::string out;
    for (const Json& v : value) out += (out.empty() ? "" : ",") + v.dump();
    return out;
  }
  return EscapedDisplay(value.dump());
}

// MORVANE.DAT of the board's home (the current folder, or --board's as if the tool ran
// there).
MainConfigRecord LoadConfig(const std::string& board) {
  // This replaces the DOS names for the whole process, not just for this load. Later relative
  // names, such as the "." and the bare MORVANE.DAT in Set, then resolve in the chosen folder. The
  // folder itself is resolved with the names in force before the switch.
  if (!board.empty()) {
    const host::DosNames& names = host::DosNames::Current();
    host::DosNames::SetCurrent(host::DosNames(names.Drives(), names.ToHost(DosNameOf(board))));
  }
  MainConfigRecord config;
  if (const host::Status loaded = records::TryLoadMainConfig(config); !loaded) {
    throw UnfitInput(host::DosNames::Current().CurrentDirectory() +
                     " holds no MORVANE.DAT: run morvane config in the board's home folder, or "
                     "give it with --board FOLDER");
  }
  return config;
}

// ---------------------------------------------------------------------------------
// show

int Show(const ConfigOptions& o) {
  std::vector<const FieldLine*> picked;
  // Names are matched before the configuration is loaded, so an unknown one is refused first.
  // Fields come out in the order asked for, and a field covered by two of the names is printed
  // twice.
  for (const std::string& name : o.fields) {
    bool any = false;
    for (const FieldLine& field : ConfigFieldLines()) {
      const std::string path = Lower(field.path);
      const std::string wanted = Lower(name);
      // A field, or every field below a name ("Archivers[2]", "AccessProfiles").
      if (path == wanted || path.starts_with(wanted + ".") || path.starts_with(wanted + "[")) {
        // A longer path counts only when "." or "[" follows the wanted name, so asking for one
        // field does not bring in another whose name happens to start with the same letters.
        picked.push_back(&field);
        any = true;
      }
    }
    if (!any) {
      throw UnfitInput("no field named \"" + EscapedDisplay(name) +
                       "\" in MainConfigRecord (morvane config show lists them)");
    }
  }
  if (o.fields.empty()) {
    for (const FieldLine& field : ConfigFieldLines()) picked.push_back(&field);
  }
  const host::BoardLock lock;  // a look at one file read whole: no lock needed
  const MainConfigRecord config = LoadConfig(o.board);
  Output out;
  for (const FieldLine* field : picked) {
    // Spare bytes are left out here and not while matching, so a name that covers nothing but
    // spare bytes is accepted and prints no line.
    if (field->kind->type == FieldType::kSpare) continue;
    out << field->path << "=" << ValueText(*field, BytesOf(config), o.secrets) << "\n";
  }
  out.Flush();
  return kExitDone;
}

// ---------------------------------------------------------------------------------
// set

// "C:\BBS\DATA" as SETUP stores a directory: upper case, one trailing backslash.
std::string StoredDirectory(std::string text) {
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  // Trailing slashes of both kinds are gone by now, so "C:\BBS\DATA//" and "C:\BBS\DATA" both end
  // as "C:\BBS\DATA\". The upper case is ApplyChange's work, done before the call.
  return text + "\\";
}

// Why the board could not use `path` here: the stored-path rule, a drive no variable
// maps, a folder that is not there.
std::optional<std::string> PathProblem(const std::string& path) {
  // The rule and the length limit apply to the path as it will be stored; the checks below use its
  // expanded form.
  if (auto fault = host::StoredPathFault(path, kPathLength)) return *fault;
  const host::DosNames& names = host::DosNames::Current();
  const std::string full = names.Expand(path);
  // The expanded path starts with its drive letter, so a path typed without a drive is also
  // checked against a real one.
  if (!names.Drives().Root(full[0])) {
    return "drive " + std::string(1, full[0]) + ": is mapped to no host folder (set " +
           "MORVANE_DRIVE_" + std::string(1, full[0]) + ", or see morvane drives)";
  }
  std::string folder = full;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  // The search below needs the folder's name without its closing backslash, but "C:\" is kept at
  // three characters. A root has no directory entry to find, so a mapped drive is proof enough for
  // it.
  if (folder.size() <= 3) return std::nullopt;  // a drive's root
  host::DosFind find;
  const host::Status found = find.First(folder, host::attr::kAnyFile);
  // A plain file of that name is refused in the same way as a missing folder.
  if (!found || (find.Found().attributes & host::attr::kDirectory) == 0) {
    return "the folder " + full + " (host " + names.ToHost(folder).string() +
           ") does not exist: make it first";
  }
  return std::nullopt;
}

// `field` points into the table of ConfigFieldLines and is not owned; `text` stays unchecked until
// ApplyChange.
struct Change {
  const FieldLine* field;
  std::string text;  // as typed, UTF-8
};

// Stores one value into the record, checked as SETUP checks the same answer; a refusal
// names the field and leaves the record as it was.
void ApplyChange(const Change& c, MainConfigRecord& config) {
  const FieldLine& field = *c.field;
  const std::string name = "field " + field.path + ": ";
  if (field.kind->type == FieldType::kSpare) {
    throw UnfitInput(name + "spare bytes, which the board keeps zero, are not set");
  }
  std::string text = c.text;
  if (IsPathField(field)) {
    // The path is checked and upper-cased in code page 437, since the 79-character limit counts
    // stored bytes: an e with an acute accent is two bytes in UTF-8 but one here. It goes back to
    // UTF-8 afterwards because ApplyFieldText is given UTF-8 in the other branches too.
    const auto cp437 = host::Utf8TextToCp437(text);
    if (!cp437) throw UnfitInput(name + "the path holds a character the PC character set lacks");
    std::string path = host::DosUpper(*cp437);
    if (path.empty()) {
      // SwapPath alone may be emptied, and an empty path skips the directory and existence checks.
      if (field.path != "SwapPath") throw UnfitInput(name + "the board needs this folder");
    } else {
      // AttachPath gets no backslash added, yet it must still pass PathProblem like the others.
      if (IsDirectoryField(field)) path = StoredDirectory(path);
      if (auto problem = PathProblem(path)) throw UnfitInput(name + *problem);
    }
    text = host::Cp437TextToUtf8(path);
  } else if (IsPasswordField(&field)) {
    // The password is checked as typed and put in upper case only after it has passed. Emptiness
    // has a refusal of its own, from which Password878 is exempt.
    if (auto problem = records::PasswordProblem(text)) throw UnfitInput(name + *problem);
    if (text.empty() && field.path != "Password878") {
      throw UnfitInput(name + "the board needs this password");
    }
    text = host::DosUpper(text);
  } else if (IsFileNameField(field)) {
    const auto cp437 = host::Utf8TextToCp437(text);
    const std::string upper = cp437 ? host::DosUpper(*cp437) : std::string();
    // A name that cannot be converted leaves `upper` empty, so the conversion is tested first;
    // otherwise BulletinFile, which may be empty, would accept it. MAIN passes, MAIN.MNU fails for
    // its dot, and BULLETINS fails with nine letters.
    if (!cp437 ||
        (!upper.empty() &&
         (upper.size() > 8 || upper.find('.') != std::string::npos || host::DosNameFault(upper))) ||
        (upper.empty() && field.path != "BulletinFile")) {
      throw UnfitInput(name + "\"" + EscapedDisplay(c.text) +
                       "\" names no file the board can open (up to 8 characters of a DOS name, "
                       "no extension)");
    }
    text = host::Cp437TextToUtf8(upper);
  } else if (IsDateField(field)) {
    // Tests the form: eight characters with slashes in the third and sixth places. 01/31/95 fits,
    // while 1/5/95 is refused for having six characters. An empty text is let through.
    const bool form = text.size() == 8 && text[2] == '/' && text[5] == '/' &&
                      std::all_of(text.begin(), text.end(),
                                  [](char ch) { return ch == '/' || (ch >= '0' && ch <= '9'); });
    if (!text.empty() && !form)
      throw UnfitInput(name + "\"" + EscapedDisplay(text) + "\" is no date MM/DD/YY");
  }
  // The value goes into a copy first, so if ApplyFieldText throws, the caller's record is
  // untouched.
  MainConfigRecord changed = config;
  ApplyFieldText(records::LayoutOf<MainConfigRecord>::value, field, text, BytesOf(changed));
  config = changed;
}

// The result goes both to the screen and into the board's history, so a password change gives only
// the field's name. Other values are cut to a width of 40 on each side of the arrow.
std::string ChangeText(const FieldLine& field, const MainConfigRecord& before,
                       const MainConfigRecord& after) {
  if (IsPasswordField(&field)) return field.path + " (hidden)";
  const auto shown = [&](const MainConfigRecord& c) {
    const std::string v = ValueText(field, BytesOf(c), false);
    return FitToWidth(v.empty() ? std::string("(empty)") : v, 40);
  };
  return field.path + " " + shown(before) + " -> " + shown(after);
}

// Compares the stored bytes over the field's full size, so for a text the bytes past its length
// count as well.
bool SameField(const FieldLine& field, const MainConfigRecord& a, const MainConfigRecord& b) {
  return std::memcmp(BytesOf(a).data() + field.offset, BytesOf(b).data() + field.offset,
                     field.kind->size) == 0;
}

// The files of the data folder, by their DOS names in it.
std::vector<std::string> FilesIn(const std::string& folder) {
  // `folder` is joined straight to the pattern and must therefore end in a backslash. The search
  // takes in read-only, hidden and system files but does not ask for directories, so subfolders
  // are not part of a move.
  std::vector<std::string> files;
  host::DosFind find;
  host::Status found = find.First(folder + "*.*", host::attr::kReadOnly | host::attr::kHidden |
                                                      host::attr::kSystem | host::attr::kArchive);
  for (; found; found = find.Next()) {
    // The board lock's own file stays with the folder it locks.
    if (host::DosUpper(find.Found().name) != host::kLockFileName) {
      files.push_back(find.Found().name);
    }
  }
  // The loop ends on an error in every case. Running out of files, or finding none, is a normal
  // end; anything else is thrown, so that a listing cut short is not taken for the whole folder
  // and half the files left behind.
  if (found.error() != host::dos_error::kNoMoreFiles && !host::IsNotThere(found.error())) {
    throw host::RunTimeError(found.error(), "find " + folder + "*.*", folder);
  }
  // Sorting makes the order of the moves independent of the order in which the host lists the
  // folder.
  std::sort(files.begin(), files.end());
  return files;
}

// Puts moved files back, newest first; what could not go back is named.
std::string MoveBack(const std::vector<std::string>& moved, const std::string& from,
                     const std::string& to) {
  std::string lost;
  // Goes on after a failure so that as many files as possible return. The result is empty when all
  // went back, and also when nothing had been moved.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    if (!host::RenameFile(to + *it, from + *it)) lost += (lost.empty() ? "" : ", ") + *it;
  }
  return lost;
}

int Set(const ConfigOptions& o) {
  std::vector<Change> changes;
  for (const std::string& assignment : o.fields) {
    // Splits at the first equals sign, so a value may contain more of them: BbsName=A=B sets
    // "A=B", and BbsName= sets an empty text.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
      throw UnfitInput("\"" + EscapedDisplay(assignment) + "\" is no FIELD=VALUE");
    }
    const std::string name = assignment.substr(0, equals);
    const FieldLine* field = FindConfigField(name);
    if (!field) {
      throw UnfitInput("no field named \"" + EscapedDisplay(name) +
                       "\" in MainConfigRecord (morvane config show lists them)");
    }
    if (field->path == o.passwordField) {
      throw host::RunRefused(
          "morvane config: " + field->path + "= and --password-stdin both give it; give one",
          kExitUsage);
    }
    changes.push_back({field, assignment.substr(equals + 1)});
  }
  if (!o.passwordField.empty()) {
    const FieldLine* field = FindConfigField(o.passwordField);
    if (!field || (field->path != "SysopPassword" && field->path != "SystemPassword")) {
      throw host::RunRefused(
          "morvane config: --password-stdin takes SysopPassword or "
          "SystemPassword, not \"" +
              EscapedDisplay(o.passwordField) + "\"",
          kExitUsage);
    }
    // Standard input is read only after the field has been accepted, so a wrong field name is
    // refused without waiting for a password.
    changes.push_back({field, PasswordLine()});
  }
  if (changes.empty()) {
    throw host::RunRefused(
        "morvane config set: give FIELD=VALUE or --password-stdin FIELD; see morvane config "
        "--help",
        kExitUsage);
  }
  const MainConfigRecord before = LoadConfig(o.board);
  MainConfigRecord after = before;
  // Values are applied in order to one record: a later value for the same field wins, and the
  // first bad one throws before anything is written.
  for (const Change& c : changes) ApplyChange(c, after);

  std::string text;
  std::vector<const FieldLine*> named;
  for (const Change& c : changes) {
    // A field given twice is reported once, from its first value on disk to its final one.
    if (std::find(named.begin(), named.end(), c.field) != named.end()) continue;
    named.push_back(c.field);
    if (!SameField(*c.field, before, after)) {
      text += (text.empty() ? "" : ", ") + ChangeText(*c.field, before, after);
    }
  }
  Output out;
  // Leaves before the lock and the history, so a set that changes nothing adds no entry to the
  // board's history.
  if (std::memcmp(&before, &after, sizeof before) == 0) {
    out << kFileName << ": nothing to change (the fields hold these values)\n";
    out.Flush();
    return kExitDone;
  }

  // A new data folder: the data files go there with it when the sysop says so.
  const std::string oldData = before.DataPath.Get();
  const std::string newData = after.DataPath.Get();
  std::vector<std::string> toMove;
  // Two DOS spellings can lead to one host folder. Without this test each file there would be
  // found to clash with itself.
  if (oldData != newData &&
      !host::SameFile(oldData.empty() ? "." : oldData, newData.empty() ? "." : newData)) {
    const std::vector<std::string> files = FilesIn(oldData);
    const std::vector<std::string> there = FilesIn(newData);
    if (!files.empty()) {
      const auto upper = [](std::string s) { return host::DosUpper(s); };
      std::vector<std::string> clash;
      for (const std::string& f : files) {
        for (const std::string& t : there) {
          // Names are compared in upper case because DOS ignores case: a.dat in the old folder
          // clashes with A.DAT in the new one.
          if (upper(f) == upper(t)) clash.push_back(f);
        }
      }
      // A user file in the new folder is taken as a sign that a board's data is there already.
      // Without --move-data the path then changes and the old files stay where they are, with no
      // question asked.
      const bool hasUsers = std::any_of(there.begin(), there.end(), [&](const std::string& t) {
        return upper(t) == records::kUserFileName;
      });
      bool move = o.moveData;
      if (!move && !hasUsers) {
        const std::string question = "Move the " + std::to_string(files.size()) +
                                     " data files from " + oldData + " to " + newData + "?";
        // The question needs a terminal and an input not already used for a password. A dry run
        // neither asks nor refuses; it reports the new path without a move.
        if (host::StandardInputIsTerminal() && !o.dryRun && o.passwordField.empty()) {
          move = host::ConfirmOnTerminal(question);
          if (!move) {
            throw UnfitInput("the data files stay in " + oldData +
                             ", so the board would find none in " + newData +
                             ": move them there first, or give --move-data; nothing was written");
          }
        } else if (!o.dryRun) {
          throw UnfitInput(oldData + " holds the board's " + std::to_string(files.size()) +
                           " data files and " + newData +
                           " holds none: give --move-data to move them there, or move them first; "
                           "nothing was written");
        }
      }
      if (move) {
        // Files of the same name matter only when a move will happen, and one is enough to refuse
        // the whole move, so no file in the new folder is replaced.
        if (!clash.empty()) {
          std::string names;
          for (const std::string& f : clash) names += (names.empty() ? "" : ", ") + f;
          throw UnfitInput(newData + " holds files of the same names already (" + names +
                           "): nothing was moved or written");
        }
        toMove = files;
      }
    }
  }
  const std::string moves = toMove.empty()
                                ? ""
                                : "; " + std::to_string(toMove.size()) + " data files moved from " +
                                      oldData + " to " + newData;
  if (o.dryRun) {
    out << kFileName << ": would set " << text
        << (toMove.empty() ? ""
                           : "; would move " + std::to_string(toMove.size()) + " data files from " +
                                 oldData + " to " + newData)
        << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }

  host::BoardChange change;
  change.program = "morvane config set";
  change.dataFolder = oldData;
  change.home = host::DosNames::Current().CurrentDirectory();
  change.replaced = {std::string(kFileName)};
  // Each file to be moved is listed by its old path, next to MORVANE.DAT, before the change
  // begins.
  for (const std::string& f : toMove) change.replaced.push_back(oldData + f);
  // The lock lives until Set returns, so the history, the renames and the commit all happen while
  // it is held.
  const host::BoardLock lock = host::BeginBoardChange(change, o.access);
  // One entry of the board's history: MORVANE.DAT kept whole, the moves recorded.
  host::BeginHistory({.homeDos = ".",
                      .program = "morvane",
                      .args = o.historyArgs,
                      .neededBytes = 2 * sizeof(MainConfigRecord) + 1024 * 1024});
  host::DescribeHistory("config set " + text + moves);

  // MORVANE.DAT is written beside the old one and put in its place when whole.
  auto pending =
      host::PendingFile::TryCreate(kFileName, records::kSecrecyOf<records::MainConfigRecord>);
  if (!pending) {
    throw host::RunTimeError(pending.error(), "create " + std::string(kFileName),
                             std::string(kFileName));
  }
  pending->File().SetRecordSize(sizeof(MainConfigRecord));
  // The whole new record is written before the first data file moves. If writing fails, say on a
  // full disk, the old MORVANE.DAT and the data files are still in their places.
  pending->File().WriteAll(BytesOf(after));
  // Taken before the first rename and released after the success text, so it spans the stretch in
  // which the data files and the DataPath on disk can disagree.
  host::InterruptHold hold;
  std::vector<std::string> moved;
  for (const std::string& f : toMove) {
    if (const host::Status renamed = host::RenameFile(oldData + f, newData + f); !renamed) {
      // With three files to move and the third failing, the second goes back first, then the
      // first. The message either says that they returned or names those that could not.
      const std::string lost = MoveBack(moved, oldData, newData);
      throw host::RunTimeError(
          renamed.error(),
          "rename " + oldData + f + " to " + newData + f +
              (lost.empty() ? " (the files moved before it went back; MORVANE.DAT is as it was; "
                              "a data folder on another file system is moved by hand)"
                            : " (" + lost + " could not go back from " + newData + ")"),
          oldData + f);
    }
    moved.push_back(f);
  }
  try {
    pending->Commit();
  } catch (const host::RunTimeError& e) {
    // The old MORVANE.DAT still names the old folder when the commit fails, so the files must
    // return there. The error keeps its code and path and gains a note on the files, which is left
    // out when none had moved.
    const std::string lost = MoveBack(moved, oldData, newData);
    throw host::RunTimeError(
        e.Code(),
        e.Place() + (moved.empty()  ? ""
                     : lost.empty() ? " (the data files went back to " + oldData + ")"
                                    : " (" + lost + " could not go back from " + newData + ")"),
        e.DosPath());
  }
  host::SealHistory();  // the history is whole before the success text
  out << kFileName << ": set " << text << moves << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

constexpr std::string_view kUsage =
    "morvane config show [FIELD...] [--secrets]\n"
    "       morvane config set FIELD=VALUE... [--password-stdin FIELD] [--move-data]\n"
    "                  [--dry-run]\n";

}  // namespace

std::string ConfigHelp() {
  return "Usage: " + std::string(kUsage) +
         "\n"
         "The board's settings in MORVANE.DAT, in the board's home folder or the one\n"
         "--board FOLDER gives.\n"
         "\n"
         "  show      every field as FIELD=VALUE, under the names show prints, in the\n"
         "            form set takes; FIELD... only those (or those below a name, as\n"
         "            Archivers[0]); passwords hidden unless --secrets\n"
         "  set       each value checked as SETUP checks its answer: a folder (DataPath,\n"
         "            ArcsPath, ...) by the rules of a stored DOS path, upper case, one\n"
         "            trailing backslash, on a mapped drive, the folder there; a\n"
         "            password up to 20 printable ASCII characters, stored in upper\n"
         "            case; a number by its range; a text by its capacity; MORVANE.DAT\n"
         "            written anew beside the old one\n"
         "\n"
         "  --password-stdin FIELD  SysopPassword or SystemPassword from the first line of\n"
         "                  standard input (never shown, out of the shell's history)\n"
         "  --move-data     with a new DataPath, move the data files there (on a terminal\n"
         "                  set asks); without it set refuses to leave them behind\n"
         "  --secrets       show the passwords\n"
         "  --dry-run       print what would change and write nothing\n"
         "\nExamples:\n"
         "  morvane config show DataPath BbsName\n"
         "  printf '%s\\n' \"$pw\" | morvane config set --password-stdin SysopPassword\n"
         "  morvane config set BbsName=\"The Night Owl\" BbsPhone=555-010-2233\n"
         "  mkdir /srv/dos/BBSDATA && morvane config set 'DataPath=C:\\BBSDATA' --move-data\n"
         "\nExit status: 0 done, 1 refused or failed, 2 usage error.\n"
         "\nManual: man morvane\n";
}

int RunConfigCommand(const std::vector<std::string>& args) {
  CLI::App app{"", "morvane config"};
  app.set_help_flag("-h,--help");
  app.require_subcommand(1);
  // Lets --board, --wait and --other-board stand after the subcommand's name as well as before it.
  app.fallthrough();
  ConfigOptions o;
  app.add_option("--board", o.board);
  app.add_option("--wait", o.wait);
  app.add_flag("--other-board", o.access.otherBoard);
  auto* show = app.add_subcommand("show");
  show->add_option("FIELD", o.fields);
  show->add_flag("--secrets", o.secrets);
  auto* set = app.add_subcommand("set");
  set->add_option("FIELD=VALUE", o.fields);
  set->add_option("--password-stdin", o.passwordField);
  set->add_flag("--move-data", o.moveData);
  set->add_flag("--dry-run", o.dryRun);
  for (CLI::App* sub : {show, set}) {
    sub->set_help_flag("-h,--help");
    sub->fallthrough();
  }
  o.historyArgs = {"config"};
  for (const std::string& a : args) {
    const std::size_t eq = a.find('=');
    // The field is looked up without regard to case, so sysoppassword=abc is also recorded as
    // sysoppassword=(hidden). Arguments that set no password field are recorded as given.
    const bool password =
        eq != std::string::npos && IsPasswordField(FindConfigField(a.substr(0, eq)));
    o.historyArgs.push_back(password ? a.substr(0, eq + 1) + "(hidden)" : a);
  }
  if (!ParseCommand(app, args, "morvane config", ConfigHelp)) return kExitDone;
  if (!o.wait.empty()) {
    const auto wait = host::WaitFromText(o.wait);
    if (!wait) {
      throw host::RunRefused("morvane config: --wait takes whole seconds, 0 to " +
                                 std::to_string(host::kMaxWaitSeconds) + ", not \"" +
                                 EscapedDisplay(o.wait) + "\"",
                             kExitUsage);
    }
    o.access.wait = *wait;
  }
  // The parser has made sure that one subcommand was given, so if it was not show it was set.
  if (show->parsed()) return Show(o);
  return Set(o);
}

}  // namespace morvane::board
