#include "board/driver.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/account_files.h"
#include "board/board_file.h"
#include "board/board_io.h"
#include "board/check.h"
#include "board/config_commands.h"
#include "board/display_text.h"
#include "board/drives_command.h"
#include "board/history_commands.h"
#include "board/user_commands.h"
#include "host/board_lock.h"
#include "host/board_owner.h"
#include "host/command_line.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/interrupt.h"
#include "host/program.h"
#include "host/tool_io.h"
#include "records/board_files.h"

namespace morvane::board {

namespace {

constexpr std::string_view kShowUsage =
    "morvane show [--as KIND] [--record N] [--field NAME]\n"
    "                    [--json [--full-tables] | --table] [--wait SECONDS] FILE...";
constexpr std::string_view kLoadUsage =
    "morvane load [--as KIND] [--dry-run] [--wait SECONDS] JSON FILE";
constexpr std::string_view kCheckUsage = "morvane check [--json] [--wait SECONDS] [FOLDER]";

std::string UsageLines() {
  return "Usage: " + std::string(kShowUsage) + "\n       " + std::string(kLoadUsage) + "\n       " +
         std::string(kCheckUsage) +
         "\n       morvane user list|show|set|rename|add|reindex ..."
         "\n       morvane user delete|undelete|lock|unlock|purge ..."
         "\n       morvane drives [--from FILE] [--shell]"
         "\n       morvane history [show N | prune [--keep N]] [--board FOLDER]"
         "\n       morvane undo [N] [--force] [--dry-run] [--board FOLDER]"
         "\n       morvane config show|set ..."
         "\n       morvane --help | --version\n";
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
         "  --json         one JSON document per file that holds every byte; a table of\n"
         "                 450 booleans by its members, {\"set\": [0, 7]}\n"
         "  --full-tables  with --json: such tables as arrays of every entry\n"
         "  --table        user files: number, name, AR and AF flags, start menu\n"
         "  --wait SECONDS wait up to SECONDS (default 5) while a program changes\n"
         "                 the files (they are read under the board's shared lock)\n"
         "\n" +
         Wrapped("Kinds: ", AllKindIds()) + "\nManual: man morvane\n";
}

std::string LoadHelp() {
  return "Usage: " + std::string(kLoadUsage) +
         "\n\n"
         "Writes FILE from JSON, a document as show --json prints it (- for standard\n"
         "input). Every value is checked first, and every one that does not fit is named\n"
         "with its record and field: values outside their field or its rules, keys given\n"
         "twice, record counts the programs cannot open, a document of another kind than\n"
         "FILE holds (by its name and size). Then nothing is written. A missing FILE is\n"
         "created; the new file is written beside FILE and renamed over it only when\n"
         "whole, keeping its owner and mode (another name of it, a hard link, keeps\n"
         "the old bytes).\n"
         "\n"
         "  --as KIND      write FILE as this kind, whatever it holds now\n"
         "  --dry-run      say which records it would add, remove and change (by number\n"
         "                 and account name), and write nothing\n"
         "  --wait SECONDS wait up to SECONDS (default 5) while another program\n"
         "                 changes the board in FILE's folder\n"
         "\n"
         "The run names the folder it changes on standard error and holds the board\n"
         "lock (MVLOCK.DAT in that folder) while it writes. It refuses, with nothing\n"
         "written, a FILE that another process holds open (the board online): the\n"
         "process would go on writing into the file replaced.\n"
         "\nExit status: 0 written, 1 refused or failed, 2 usage error, 75 another\n"
         "program held the board for the whole wait, 76 another process holds FILE open.\n"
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
         "  --wait SECONDS wait up to SECONDS (default 5) while a program changes the\n"
         "                 board\n"
         "\n"
         "A data folder outside the home is the board's own unless the folder that\n"
         "holds it, or the home its MVLOCK.DAT records, holds another board's\n"
         "MORVANE.DAT (a copy of a board still naming the original's folders).\n"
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
         "  user    list, show, change, rename, add, delete, lock and purge accounts;\n"
         "          rebuild USERS.IDX\n"
         "  config  show and set MORVANE.DAT's fields, its passwords, the data folder\n"
         "  drives  the DOS drive mapping in force, from the variables or the DOS\n"
         "          emulator's configuration\n"
         "  history list the board's history: every run that changed it, newest first\n"
         "  undo    put the board back as it was before a run (morvane undo N)\n"
         "\n"
         "morvane COMMAND --help tells more of each.\n"
         "\n"
         "Settings (environment variables):\n"
         "  MORVANE_DRIVE_C=/srv/dos  DOS drive C: is that host folder, as a DOS emulator\n"
         "                            mounts it (any letter A to Z); with none set, C: is /\n"
         "  MORVANE_DOSBOX_CONF=FILE  the drives of the DOS emulator's configuration file\n"
         "                            (its mount lines); a MORVANE_DRIVE_x wins over it\n"
         "\n"
         "A run that changes a board names its data folder on standard error and holds\n"
         "the board lock; a second one waits (--wait SECONDS), and none replaces a file\n"
         "that the board online holds open. See man morvane.\n"
         "\n"
         "Exit status: 0 done (check: nothing found); 1 a file could not be read or\n"
         "written, a document was refused, or check found something; 2 usage error;\n"
         "75 another program held the board for the whole wait; 76 another process (the\n"
         "board online) holds a file the run would change open; 77 the data folder\n"
         "belongs to another board's home (--other-board changes it all the same).\n"
         "\nManual: man morvane\n";
}

struct Options {
  std::vector<std::string> files;
  std::string as;
  std::optional<std::uint64_t> record;
  std::string field;
  bool json = false;
  bool fullTables = false;
  bool table = false;
  bool dryRun = false;  // load: say what it would do
  std::string document;
  std::string target;
  std::string folder = ".";
  std::string wait;
  std::chrono::milliseconds waitFor{std::chrono::seconds(host::kDefaultWaitSeconds)};
};

// The name a file goes by in messages and documents: its last component.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A board file named on the command line, opened, with the kind it is read as.
// A stream (a pipe, /dev/stdin, a shell's <(...)) has no place to seek to: it is read
// whole, in its bytes, and the file is empty.
struct OpenFile {
  std::string path;
  std::optional<host::DosFile> file;
  Bytes bytes;
  const FileKind* kind = nullptr;
  RecordReader Records() {
    return file ? RecordReader(*file, kind->layout->size) : RecordReader(bytes, kind->layout->size);
  }
};

// The most records a stream is read for: more than any board file holds (a user file
// ends at 32,767 accounts), so that /dev/zero or an endless pipe is refused, not kept.
constexpr std::uint64_t kStreamRecords = 65536;

// A stream's bytes, read to its end; more than kStreamRecords records of the largest
// kind it may be read as are refused.
Bytes ReadStream(const std::string& path, const FileKind* as) {
  std::size_t recordSize = 0;
  if (as) {
    recordSize = as->layout->size;
  } else {
    for (const FileKind& kind : FileKinds()) recordSize = std::max(recordSize, kind.layout->size);
  }
  const std::uint64_t bound = kStreamRecords * recordSize;
  host::HostInputFile in = host::HostInputFile::Open(path);
  Bytes bytes;
  std::vector<std::uint8_t> piece(1 << 16);
  for (;;) {
    const std::size_t n = in.ReadSome(piece);
    if (n == 0) return bytes;
    if (bytes.size() + n > bound) {
      throw UnfitInput(EscapedDisplay(path) + ": a stream of more than " + std::to_string(bound) +
                       " bytes, more than any board file " +
                       (as ? "of the kind " + std::string(as->id) + " " : "") + "holds");
    }
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

// Opens each file and tells its kind; one that cannot be opened or told is noted on
// standard error for the end of the run, and the rest are shown.
std::vector<OpenFile> OpenAll(const Options& o, bool& noted) {
  std::vector<OpenFile> files;
  // The board of the first file named is the one whose owner the file service trusts;
  // a name that leads nowhere is reported by its open.
  if (!o.files.empty() && !host::IsStreamOffTheDrives(o.files.front())) {
    try {
      host::TakeBoardHomeOf(DosNameOf(o.files.front()));
    } catch (const host::RunTimeError&) {
    } catch (const host::HostSetupError&) {
    }
  }
  for (const std::string& path : o.files) {
    try {
      OpenFile f;
      f.path = path;
      const FileKind* as = o.as.empty() ? nullptr : FindKind(o.as);
      // A stream that is no board's file (/dev/stdin, a shell's <(...)) is opened by
      // the host path given and read whole, as load reads its document; a FIFO in a
      // board's folder is refused by the file service at once.
      const bool stream = host::IsStreamOffTheDrives(path);
      if (stream) {
        f.bytes = ReadStream(path, as);
      } else {
        f.file.emplace(OpenForReading(path));
      }
      if (as) {
        f.kind = as;
      } else {
        std::string why;
        f.kind = stream ? KindOfFile(FileNameOf(path), f.bytes.size(), &why)
                        : KindOfOpenFile(FileNameOf(path), *f.file, &why);
        if (!f.kind) throw UnfitInput(EscapedDisplay(path) + ": " + why);
      }
      files.push_back(std::move(f));
    } catch (const UnfitInput& e) {
      host::Warn(std::string("morvane: ") + e.what());
      noted = true;
    } catch (const host::RunTimeError& e) {
      host::Warn(std::string("morvane: ") + EscapedDisplay(e.what()));
      noted = true;
    }
  }
  return files;
}

int Show(const Options& o) {
  // A shared lock on each folder named, before any file is opened: a change under way
  // there ends first.
  std::vector<std::string> folders;
  for (const std::string& path : o.files) {
    if (host::IsStreamOffTheDrives(path)) continue;  // of no board
    std::string folder;
    try {
      folder = host::DosNames::Current().Expand(host::FolderOfFile(DosNameOf(path)));
    } catch (const host::RunTimeError&) {
      continue;  // named with the file below
    }
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  std::vector<host::BoardLock> locks;
  for (const std::string& folder : folders) {
    locks.push_back(
        host::BoardLock::Take(folder, host::LockMode::kShared, "morvane show", o.waitFor));
  }
  Selection selection;
  selection.record = o.record;
  if (!o.field.empty()) selection.field = o.field;
  bool noted = false;
  std::vector<OpenFile> files = OpenAll(o, noted);
  Output out;
  const bool several = o.json && files.size() > 1;
  if (several) out << "[\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    OpenFile& f = files[i];
    RecordReader records = f.Records();
    const std::string name = FileNameOf(f.path);
    if (o.json) {
      if (several) out << (i == 0 ? "  " : ",\n  ");
      if (selection.Whole()) {
        WriteDocument(out, *f.kind, name, records, several ? 2 : 0,
                      o.fullTables ? Tables::kFull : Tables::kBySet);
      } else {
        WriteShowView(out, *f.kind, name, records, selection, several ? 2 : 0);
      }
    } else if (o.table) {
      WriteShowTable(out, *f.kind, name, records);
    } else {
      if (i > 0) out << "\n";
      WriteShowText(out, *f.kind, name, records, selection);
    }
  }
  if (o.json) out << (several ? "\n]\n" : files.empty() ? "" : "\n");
  out.Flush();
  return noted ? kExitFailed : kExitDone;
}

// The kind an existing file to be replaced is taken for: the one --as names, or the one
// its name, size and records tell (as show tells it); nothing when none decides.
const FileKind* TargetKind(const Options& o, std::optional<std::uint64_t> size) {
  if (!o.as.empty()) return FindKind(o.as);
  if (!size) return nullptr;
  host::DosFile file = OpenForReading(o.target);
  return KindOfOpenFile(FileNameOf(o.target), file, nullptr);
}

void RequireKind(const Options& o, std::optional<std::uint64_t> size, const FileKind* existing,
                 const FileKind& kind) {
  const std::string target = EscapedDisplay(o.target);
  const std::string also = "; nothing was written";
  if (!o.as.empty()) {
    if (kind.id != o.as) {
      throw UnfitInput(target + ": --as names kind " + o.as + ", the document is of kind " +
                       std::string(kind.id) + also);
    }
    return;
  }
  // A file that is no board file (a menu, a text, a control file) is not replaced by a
  // guess: show would not read it either.
  if (size && KindsNamed(FileNameOf(o.target)).empty()) {
    throw UnfitInput(target + ": no board file is named so; name its kind with --as " +
                     std::string(kind.id) + " to replace it all the same" + also);
  }
  if (existing && existing != &kind) {
    throw UnfitInput(target + " holds " + std::string(existing->description) + " (kind " +
                     std::string(existing->id) +
                     ", by its name and size), the document is of kind " + std::string(kind.id) +
                     "; give --as " + std::string(kind.id) + " to replace it all the same" + also);
  }
  const auto named = KindsNamed(FileNameOf(o.target));
  if (!named.empty() && std::find(named.begin(), named.end(), &kind) == named.end()) {
    throw UnfitInput(target + " is a file of kind " + KindIds(named) + ", the document of kind " +
                     std::string(kind.id) + "; give --as " + std::string(kind.id) +
                     " to write it all the same" + also);
  }
}

// The board's home of a file: the nearest folder up from it (its own, its parent or
// the one above) that holds MORVANE.DAT; with none, the file's own folder.
std::string HomeOf(const std::string& dosName) {
  std::string folder = host::DosNames::Current().Expand(dosName);
  const auto up = [](std::string& f) {
    const std::size_t sep = f.find_last_of('\\');
    if (sep == std::string::npos || sep <= 2) return false;
    f.erase(sep);
    return true;
  };
  if (!up(folder)) return folder.substr(0, 3);
  std::string candidate = folder;
  for (int level = 0; level < 3; ++level) {
    host::DosFind find;
    const std::string config = candidate + "\\" + records::kMainConfigFileName;
    const host::Status found = find.First(config, host::attr::kArchive | host::attr::kReadOnly);
    if (found) return candidate;
    if (found.error() != host::dos_error::kNoMoreFiles && !host::IsNotThere(found.error())) {
      throw host::RunTimeError(found.error(), "find " + config, config);
    }
    if (!up(candidate)) break;
  }
  return folder;
}

// What a load does to the records of the file it replaces, record by record as the
// document's bytes arrive (for --dry-run): the records it adds and those it changes.
struct RecordChanges {
  std::vector<std::uint64_t> added, changed;
  std::vector<std::string> addedNames;
  std::uint64_t records = 0;  // whole records of the document so far
  Bytes partial;
};

// "#3 ANN ARBOR" for an account of a user file, "#3" for a record of any other file.
std::string RecordName(const FileKind& kind, std::uint64_t k, std::span<const std::uint8_t> bytes) {
  std::string name = "#" + std::to_string(k);
  if (kind.recordZeroReserved && bytes.size() == sizeof(records::UserRecord)) {
    records::UserRecord user;
    std::memcpy(&user, bytes.data(), sizeof user);
    name += " " + NameText(user.UserName);
  }
  return name;
}

int Load(const Options& o) {
  const std::string dosName = DosNameOf(o.target);
  host::TakeBoardHomeOf(dosName);
  // The folder of the file is the board it changes.
  host::BoardChange change;
  change.program = "morvane load";
  change.dataFolder = host::FolderOfFile(dosName);
  change.replaced = {dosName};
  host::BoardAccess access;
  access.wait = o.waitFor;
  // A dry run only reads: the shared lock, as a reader holds it.
  const host::BoardLock lock =
      o.dryRun ? host::BoardLock::Take(change.dataFolder, host::LockMode::kShared, change.program,
                                       access.wait)
               : host::BeginBoardChange(change, access);
  const std::optional<std::uint64_t> size = ExistingSize(o.target);
  const FileKind* const existing = TargetKind(o, size);
  // The file replaced is kept in the history by a second name of its old inode; the
  // room asked is for the new file.
  if (!o.dryRun) {
    host::BeginHistory({.homeDos = HomeOf(dosName),
                        .program = "morvane",
                        .args = {"load", o.document, o.target},
                        .neededBytes = size.value_or(0)});
  }
  RecordChanges changes;
  TextSource text(o.document);
  std::optional<host::PendingFile> pending;
  Bytes block;
  std::uint64_t written = 0;
  const auto flush = [&] {
    pending->File().WriteAll(block);
    written += block.size();
    block.clear();
  };
  DocumentReading reading;
  reading.valueRules = true;
  const FileKind* documentKind = nullptr;
  reading.kindKnown = [&](const FileKind& kind) {
    RequireKind(o, size, existing, kind);
    documentKind = &kind;
    if (o.dryRun) return;
    auto created = host::PendingFile::TryCreate(dosName, kind.secrecy);
    if (!created && created.error() == host::dos_error::kPathNotFound) {
      throw UnfitInput(EscapedDisplay(o.target) +
                       ": its folder does not exist (load makes a missing file, not a folder); "
                       "nothing was written");
    }
    if (!created) throw host::RunTimeError(created.error(), "create " + dosName, dosName);
    created->File().SetRecordSize(kind.layout->size);
    pending.emplace(std::move(*created));
  };
  // The file being replaced, read only where a record breaks a rule that a value it
  // already holds may keep (a lower-case password R2M kept).
  std::optional<host::DosFile> held;
  std::optional<RecordReader> heldRecords;
  reading.heldRecord = [&](std::uint64_t k) -> Bytes {
    if (!documentKind || existing != documentKind) return {};
    if (!heldRecords) {
      held.emplace(OpenForReading(o.target));
      heldRecords.emplace(*held, documentKind->layout->size);
    }
    if (k >= heldRecords->Count()) return {};
    const auto record = heldRecords->At(k);
    return Bytes(record.begin(), record.end());
  };
  const auto compare = [&](std::span<const std::uint8_t> bytes) {
    const std::size_t recordSize = documentKind->layout->size;
    changes.partial.insert(changes.partial.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    for (; changes.partial.size() - at >= recordSize; at += recordSize) {
      const std::uint64_t k = changes.records++;
      const Bytes old = reading.heldRecord(k);
      if (old.empty()) {
        changes.added.push_back(k);
        if (changes.addedNames.size() < 20) {
          changes.addedNames.push_back(
              RecordName(*documentKind, k, std::span(changes.partial).subspan(at, recordSize)));
        }
      } else if (!std::equal(old.begin(), old.end(),
                             changes.partial.begin() + static_cast<std::ptrdiff_t>(at))) {
        changes.changed.push_back(k);
      }
    }
    changes.partial.erase(changes.partial.begin(),
                          changes.partial.begin() + static_cast<std::ptrdiff_t>(at));
  };
  reading.bytes = [&](std::span<const std::uint8_t> bytes) {
    if (o.dryRun) {
      written += bytes.size();
      compare(bytes);
      return;
    }
    block.insert(block.end(), bytes.begin(), bytes.end());
    if (block.size() >= (1u << 18)) flush();
  };
  DocumentSummary summary;
  try {
    summary = ReadDocument(text, reading);
  } catch (const UnfitInput& e) {
    throw UnfitInput(EscapedDisplay(o.document) + ": " + e.what() + "\nnothing was written");
  }
  if (auto problem = CountProblem(*summary.kind, summary.records, summary.partialBytes)) {
    throw UnfitInput(EscapedDisplay(o.document) + ": " + *problem +
                     ", which the programs cannot open; nothing was written");
  }
  const std::uint64_t recordSize = summary.kind->layout->size;
  const std::uint64_t oldRecords = size && existing == summary.kind ? *size / recordSize : 0;
  if (o.dryRun) {
    const auto named = [&](const std::vector<std::uint64_t>& ks, bool fromFile) {
      std::string list;
      for (std::size_t i = 0; i < ks.size() && i < 20; ++i) {
        list += (i == 0 ? " (" : ", ") +
                (fromFile ? RecordName(*summary.kind, ks[i], reading.heldRecord(ks[i]))
                          : changes.addedNames[i]);
      }
      if (ks.size() > 20) list += " and " + std::to_string(ks.size() - 20) + " more";
      return ks.empty() ? list : list + ")";
    };
    std::vector<std::uint64_t> removed;
    for (std::uint64_t k = changes.records; k < oldRecords; ++k) removed.push_back(k);
    Output out;
    out << EscapedDisplay(o.target) << ": would write " << std::to_string(written) << " bytes"
        << (size ? "" : " (a new file)") << ": " << std::to_string(changes.added.size())
        << " records added" << named(changes.added, false) << ", " << std::to_string(removed.size())
        << " removed" << named(removed, true) << ", " << std::to_string(changes.changed.size())
        << " changed" << named(changes.changed, true) << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }
  flush();
  // Another name of the file (a hard link) keeps the old bytes.
  pending->Commit();
  host::SealHistory();  // the history is whole before the success text
  // A document with fewer records than the file (last week's, or one filtered down)
  // takes the rest away: said once more, after the undo line's entry is whole.
  if (const std::uint64_t newRecords = written / recordSize; newRecords < oldRecords) {
    host::Warn("morvane load: " + EscapedDisplay(o.target) + " held " + std::to_string(oldRecords) +
               " records, the document " + std::to_string(newRecords) + ": " +
               (oldRecords - newRecords == 1 ? "record " + std::to_string(newRecords) + " is"
                                             : "records " + std::to_string(newRecords) + " to " +
                                                   std::to_string(oldRecords - 1) + " are") +
               " gone (morvane undo takes them back)");
  }
  Output out;
  out << EscapedDisplay(o.target) << ": " << std::to_string(written) << " bytes written"
      << (size ? "\n" : " (a new file)\n");
  out.Flush();
  return kExitDone;
}

int Check(const Options& o) {
  // Each finding is written as it is made: a line, or a member of the "findings" array
  // of {"folder", "findings"} in the form PrettyJson gives the whole document.
  Output out;
  if (o.json) {
    out << "{\n  \"folder\": ";
    AppendPrettyJson(Json(EscapedDisplay(o.folder)), out.Text(), 2);
    out << ",\n  \"findings\": [";
  }
  bool any = false;
  const std::uint64_t found =
      CheckBoard(o.folder, host::DriveMap::FromEnvironment(), o.waitFor, [&](const Finding& f) {
        if (o.json) {
          out.Text() += any ? ",\n    " : "\n    ";
          any = true;
          AppendPrettyJson(FindingJson(f), out.Text(), 4);
          out.Flow();
        } else {
          out << FindingLine(f);
        }
      });
  if (o.json) out << (found > 0 ? "\n  ]\n}\n" : "]\n}\n");
  out.Flush();
  return found == 0 ? kExitDone : kExitFailed;
}

// What morvane says of itself on --version and in the usage line of a refused command
// line; its --help is each command's own (MainHelp and the commands' helps).
constexpr host::ProgramInfo kTool{.name = "morvane",
                                  .banner = "",
                                  .synopsis = "show|load|check|user ...",
                                  .about = "",
                                  .settings = "",
                                  .manual = "man morvane",
                                  .formRequired = true};

[[noreturn]] void UsageError(const std::string& what) {
  throw host::RunRefused(host::UsageLine(kTool, what), kExitUsage);
}

void Print(std::string_view text) {
  Output out;
  out << text;
  out.Flush();
}

// The "--" options some subcommand takes; any other is refused before anything else.
constexpr std::string_view kKnownOptions[] = {
    "--help",           "--version", "--as",      "--record",
    "--field",          "--json",    "--table",   "--full-tables",
    "--board",          "--dry-run", "--ar",      "--af",
    "--menu",           "--name",    "--csv",     "--like",
    "--password-stdin", "--wait",    "--online",  "--other-board",
    "--with-flags",     "--file",    "--from",    "--shell",
    "--force",          "--keep",    "--secrets", "--move-data"};

// One subcommand: its parser, its --help text and what it runs.
struct Command {
  CLI::App* app;
  std::string (*help)();
  std::function<int()> run;
};

int RunCommandLine(int argc, const char* const* argv) {
  CLI::App app{"", "morvane"};
  app.set_version_flag("--version", "");
  app.set_help_flag("-h,--help");
  app.require_subcommand(1);

  Options o;
  const auto kindIds = [] {
    std::vector<std::string> ids;
    for (const FileKind& k : FileKinds()) ids.emplace_back(k.id);
    return ids;
  }();
  auto* show = app.add_subcommand("show");
  show->add_option("FILE", o.files, "Board files, known by their names in any case")->required();
  show->add_option("--as", o.as, "Read the files as this kind (where a name fits several)")
      ->check(CLI::IsMember(kindIds))
      ->option_text("KIND");
  show->add_option("--record", o.record, "Only record N (counted from 0)");
  show->add_option("--field", o.field, "Only the fields of this name (or below it)");
  auto* json = show->add_flag("--json", o.json, "One JSON document that holds every byte");
  show->add_flag("--full-tables", o.fullTables, "With --json: tables of booleans as arrays")
      ->needs(json);
  show->add_flag("--table", o.table, "User files: one line per account")->excludes(json);
  show->add_option("--wait", o.wait, "Seconds to wait while another program changes the board");

  auto* load = app.add_subcommand("load");
  load->add_option("JSON", o.document, "The document (- for standard input)")->required();
  load->add_option("FILE", o.target, "The file to write")->required();
  load->add_option("--as", o.as, "Write the file as this kind, whatever it holds now")
      ->check(CLI::IsMember(kindIds))
      ->option_text("KIND");
  load->add_option("--wait", o.wait, "Seconds to wait while another program changes the board");
  load->add_flag("--dry-run", o.dryRun, "Say what the load would add, remove and change");

  auto* check = app.add_subcommand("check");
  check->add_option("FOLDER", o.folder, "The board's home folder (default: the current one)");
  check->add_flag("--json", o.json, "The findings as JSON");
  check->add_option("--wait", o.wait, "Seconds to wait while another program changes the board");

  // The account commands parse the rest of the line themselves.
  auto* user = app.add_subcommand("user")->prefix_command();
  auto* drives = app.add_subcommand("drives")->prefix_command();
  auto* history = app.add_subcommand("history")->prefix_command();
  auto* undo = app.add_subcommand("undo")->prefix_command();
  auto* config = app.add_subcommand("config")->prefix_command();

  // A new subcommand is one more entry here (its parser made above).
  const Command commands[] = {
      {show, ShowHelp, [&] { return Show(o); }},
      {load, LoadHelp, [&] { return Load(o); }},
      {check, CheckHelp, [&] { return Check(o); }},
      {user, UserHelp, [&] { return RunUserCommand(user->remaining()); }},
      {drives, DrivesHelp, [&] { return RunDrivesCommand(drives->remaining()); }},
      {history, HistoryHelp, [&] { return RunHistoryCommand(history->remaining()); }},
      {undo, UndoHelp, [&] { return RunUndoCommand(undo->remaining()); }},
      {config, ConfigHelp, [&] { return RunConfigCommand(config->remaining()); }},
  };
  for (const Command& c : commands) c.app->set_help_flag("-h,--help", "Print this help and exit");

  // An unknown "--" option is named as such, as the other programs name it, before
  // anything else is looked at.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (!arg.starts_with("--")) continue;
    const std::string_view name = arg.substr(0, arg.find('='));
    if (std::find(std::begin(kKnownOptions), std::end(kKnownOptions), name) ==
        std::end(kKnownOptions)) {
      UsageError("unknown option '" + EscapedDisplay(arg) + "'");
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    for (const Command& c : commands) {
      if (c.app->parsed()) {
        Print(c.help());
        return kExitDone;
      }
    }
    Print(MainHelp());
    return kExitDone;
  } catch (const CLI::CallForVersion&) {
    Print(host::VersionText(kTool));
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    UsageError(EscapedDisplay(what));
  }

  if (!o.wait.empty()) {
    const auto wait = host::WaitFromText(o.wait);
    if (!wait) {
      UsageError("--wait takes whole seconds, 0 to " + std::to_string(host::kMaxWaitSeconds) +
                 ", not \"" + EscapedDisplay(o.wait) + "\"");
    }
    o.waitFor = *wait;
  }
  for (const Command& c : commands) {
    if (c.app->parsed()) return c.run();
  }
  return kExitUsage;
}

}  // namespace

const host::FailureReport kFailureReport{kExitFailed, &EscapedDisplay};

bool ParseCommand(CLI::App& app, const std::vector<std::string>& args, std::string_view command,
                  const std::function<std::string()>& help) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    Print(help());
    return false;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    throw host::RunRefused(std::string(command) + ": " + EscapedDisplay(what) + "; see " +
                               std::string(command) + " --help",
                           kExitUsage);
  }
  return true;
}

int RunBoardTool(int argc, const char* const* argv) {
  // A file that cannot be read or written, or output that cannot be written, goes on
  // to RunProgram's report as it is (see kFailureReport).
  try {
    return RunCommandLine(argc, argv);
  } catch (const UnfitInput& e) {
    // A document, a file or an argument that does not fit.
    throw host::RunRefused(std::string("morvane: ") + e.what(), kExitFailed);
  }
}

}  // namespace morvane::board
