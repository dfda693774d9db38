/*
 * Runs the account commands of a bulletin board: it lists, shows, edits, renames, adds and indexes
 * the records of its user file and the index beside it. RunUserCommand turns the arguments into a
 * UserOptions and hands it to one function per command, which gets its files from
 * OpenAccountFiles: names located first, then the board lock, the history entry for a change, and
 * last the files. An account is its record's position in the user file, and index entry N belongs
 * to record N, so a change that touches both files writes both at one number. In the changing
 * commands shown here, checks and the dry-run exit come before the first write, and the history is
 * sealed before the success line is printed.
 */
#include "board/user_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "board/account_files.h"
#include "board/account_life.h"
#include "board/board_file.h"
#include "board/board_io.h"
#include "board/display_text.h"
#include "board/driver.h"
#include "board/file_kinds.h"
#include "board/record_json.h"
#include "board/user_fields.h"
#include "host/board_lock.h"
#include "host/board_owner.h"
#include "host/console/cp437.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/interrupt.h"
#include "host/program.h"
#include "host/tool_io.h"
#include "records/board_files.h"
#include "records/main_config.h"
#include "records/record_blocks.h"
#include "records/user_rules.h"

namespace morvane::board {

using records::UserFile;
using records::UserIndexFile;
using records::UserIndexRecord;
using records::UserRecord;

// A text for a line of output: UTF-8, control characters as \xNN so that a name can
// never steer the sysop's terminal.
std::string Printable(std::string_view utf8) { return EscapedDisplay(utf8); }

// The stored name is in the PC character set, so it is turned into UTF-8 before the escaping,
// which expects UTF-8. The result is for output lines only and must not be compared with a stored
// name.
std::string NameText(const records::ShortText<36>& name) {
  return Printable(host::Cp437TextToUtf8(name.Get()));
}

// Gives a form such as "#7 JOHN DOE". Callers pass the record as it was read, before their change,
// so that the line of a rename starts with the old name.
std::string Who(std::uint64_t k, const UserRecord& user) {
  return "#" + std::to_string(k) + " " + NameText(user.UserName);
}

// ---------------------------------------------------------------------------------
// The board's user files.

// MORVANE.DAT in the board's home (the current folder, or --board's as if the tool ran
// there) and the two file names its DataPath gives.
UserFileNames LocateUserFiles(const std::string& board) {
  // With a folder given, the process-wide DOS names are replaced by ones with the same drives and
  // that folder as the current one. This has to come before the load below, which is given no
  // folder and so depends on the current one. Without --board the names stay as they are.
  if (!board.empty()) {
    const host::DosNames& names = host::DosNames::Current();
    host::DosNames::SetCurrent(host::DosNames(names.Drives(), names.ToHost(DosNameOf(board))));
    host::TakeBoardHomeOf(records::kMainConfigFileName);
  }
  records::MainConfigRecord config;
  // Only a missing file or path becomes the advice on where to run the command. Another error,
  // such as a file that is there but cannot be opened, keeps its code and the file's name in the
  // run-time error.
  if (const host::Status loaded = records::TryLoadMainConfig(config); !loaded) {
    const int error = loaded.error();
    if (error == host::dos_error::kFileNotFound || error == host::dos_error::kPathNotFound) {
      throw UnfitInput(host::DosNames::Current().CurrentDirectory() +
                       " holds no MORVANE.DAT: run morvane user in the board's home folder, or "
                       "give it with --board FOLDER");
    }
    throw host::RunTimeError(error, std::string("open ") + records::kMainConfigFileName,
                             records::kMainConfigFileName);
  }
  // Both names come from the configured DataPath, and the data folder is taken from the finished
  // user file name. The lock, which is taken on that folder, therefore guards the place where the
  // files are opened.
  const std::string users = records::DataFilePath(config.DataPath, records::kUserFileName);
  return {users, records::DataFilePath(config.DataPath, records::kUserIndexFileName),
          host::FolderOfFile(users)};
}

// A file that ends in part of a record is broken: an append would land over that part.
void RequireWholeRecords(const host::DosFile& file, std::uint64_t recordSize) {
  // The remainder is what lies behind the last whole record: were a record 100 bytes, a file of
  // 250 would be refused with 50 partial bytes, and one of 200 or of 0 would pass.
  if (const std::uint64_t partial = file.Size() % recordSize; partial != 0) {
    throw UnfitInput(file.Name() + " ends in " + std::to_string(partial) +
                     " bytes of a partial record " +
                     "(morvane check tells more): restore it first; nothing was written");
  }
}

namespace {

// The board lock before any account file is opened: exclusive for a change (after the
// line that names the board), shared for a look.
host::BoardLock LockBoard(const UserOptions& o, const UserFileNames& names,
                          std::string_view command, Work work) {
  // This name, for instance "morvane user set", goes with the lock request, so that the holder is
  // known by its command and not just by the program.
  const std::string program = "morvane user " + std::string(command);
  if (work == Work::kLook) {
    return host::BoardLock::Take(names.dataFolder, host::LockMode::kShared, program, o.access.wait);
  }
  // The description tells in-place changes from replacements: in-place work rewrites records
  // inside both files, a purge replaces both, and a reindex replaces the index alone, since it
  // only reads the user file. A new kind of work needs its own branch here, or it falls into the
  // last one and is announced as replacing only the index.
  host::BoardChange change;
  change.program = program;
  change.dataFolder = names.dataFolder;
  change.home = host::DosNames::Current().CurrentDirectory();
  if (work == Work::kInPlace) {
    change.inPlace = {names.users, names.index};
  } else if (work == Work::kReplaceBoth) {
    change.replaced = {names.users, names.index};
  } else {
    change.replaced = {names.index};
  }
  return host::BeginBoardChange(change, o.access);
}

}  // namespace

// The files are opened only after the lock is held, so that what is read cannot be from before
// another lock holder's change. The lock is moved into the returned AccountFiles together with the
// files, so the caller keeps the board locked for as long as it keeps that object.
AccountFiles OpenAccountFiles(const UserOptions& o, std::string_view command, Work work) {
  UserFileNames names = LocateUserFiles(o.board);
  // A dry run writes nothing, so it takes the shared lock of a look, whatever work the command
  // would do otherwise.
  host::BoardLock lock = LockBoard(o, names, command, o.dryRun ? Work::kLook : work);
  // True only for changes inside the files. A reindex opens its files for reading too, because its
  // new index goes to a separate pending file.
  const bool forChange = work == Work::kInPlace && !o.dryRun;
  // A change is one entry of the board's history, begun once its lock is held and
  // before the files are opened for it; the old bytes it keeps are a record or two, or
  // the index at most.
  if (work != Work::kLook && !o.dryRun) {
    // A purge writes both files anew: the disk must hold them beside the old ones.
    std::uint64_t needed = 1024 * 1024;
    // The base is 1 MiB. For a purge the present sizes are added: a user file of 2 MiB and an
    // index of half a MiB ask for 3.5 MiB. A file that does not open adds nothing here; the opens
    // below decide whether that is an error.
    if (work == Work::kReplaceBoth) {
      for (const std::string& name : {names.users, names.index}) {
        if (auto file = host::DosFile::TryOpen(name, host::OpenMode::kRead)) needed += file->Size();
      }
    }
    host::BeginHistory(
        {.homeDos = ".", .program = "morvane", .args = o.historyArgs, .neededBytes = needed});
  }
  const auto mode = forChange ? host::OpenMode::kReadWrite : host::OpenMode::kRead;
  // The user file must open or the command ends here, while a missing index is allowed: it leaves
  // the optional empty, so that reindex can make one and a lookup by name can do without it. Code
  // that uses the index has to check for it, or call RequireIndexInStep first.
  auto users = UserFile::Open(names.users, mode, records::kSecrecyOf<records::UserRecord>);
  auto opened = UserIndexFile::TryOpen(names.index, mode);
  if (!opened && opened.error() != host::dos_error::kFileNotFound) {
    throw host::RunTimeError(opened.error(), "open " + names.index, names.index);
  }
  std::optional<UserIndexFile> index;
  if (opened) index.emplace(std::move(*opened));
  return AccountFiles{std::move(lock), std::move(names), std::move(users), std::move(index)};
}

// The one folding used for comparing names and menus in this code. It works on text in the PC
// character set, so UTF-8 input has to be converted before it comes here.
std::string Upper(const std::string& cp437) { return host::DosUpper(cp437); }

// Every account whose name is `upperName` (DOS upper case), from the user file itself.
std::vector<std::uint64_t> AccountsNamed(UserFile& users, const std::string& upperName,
                                         std::uint64_t except) {
  // The scan starts at 1 because record 0 is reserved, so passing 0 as `except` leaves no account
  // out. Status flags are not looked at: an account marked deleted still holds its name. With a
  // count of 0 or 1 the loop does not run and the result is empty.
  std::vector<std::uint64_t> found;
  std::vector<UserRecord> block(kBlockRecords);
  const std::uint64_t count = users.Count();
  for (std::uint64_t first = 1; first < count;) {
    // The last block is cut to the records left. With a count of 5 and blocks of more than 4, one
    // read of 4 records covers accounts 1 to 4.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - first));
    records::ReadBlock(users, first, std::span(block).first(n));
    for (std::size_t i = 0; i < n; ++i) {
      if (first + i != except && Upper(block[i].UserName.Get()) == upperName) {
        found.push_back(first + i);
      }
    }
    first += n;
  }
  return found;
}

// Accounts 3 and 7 give "#3, #7"; an empty list gives an empty text.
std::string Numbers(const std::vector<std::uint64_t>& accounts) {
  std::string out;
  for (std::uint64_t k : accounts) out += (out.empty() ? "#" : ", #") + std::to_string(k);
  return out;
}

// An account named by "#N" or by its name in any case. A name is looked up in the
// index (a tenth of the user file's bytes) and confirmed in the user record; where the
// index does not lead to it, or has another number of entries (then it may miss a
// second account of the name), the user file is searched.
Account FindAccount(AccountFiles& files, const std::string& named) {
  const std::uint64_t count = files.Count();
  Account account;
  // A leading "#" is taken as a number without exception, so an account whose name starts with
  // that character can be reached only by its number.
  if (named.starts_with('#')) {
    std::uint64_t k = 0;
    const char* end = named.data() + named.size();
    const auto [ptr, ec] = std::from_chars(named.data() + 1, end, k);
    // The number has to use up the whole text: "#7x", a bare "#", "#-1" and a value too large for
    // 64 bits are all refused here, before any record is read.
    if (ec != std::errc() || ptr != end || named.size() == 1) {
      throw UnfitInput("\"" + Printable(named) + "\" is no account number (#1 to #" +
                       std::to_string(count > 0 ? count - 1 : 0) + ")");
    }
    // The count includes the reserved record 0, so a file of 5 records has accounts #1 to #4. The
    // messages test for a count of 0 because 0 - 1 would wrap round in an unsigned number.
    if (k == 0 || k >= count) {
      throw UnfitInput("no account #" + std::to_string(k) + ": " + files.names.users +
                       " holds #1 to #" + std::to_string(count > 0 ? count - 1 : 0) +
                       (k == 0 ? " (record 0 is reserved)" : ""));
    }
    account.number = k;
    files.users.Read(k, account.user);
    return account;
  }
  // Stored names are in the PC character set, so a name that cannot be expressed in it belongs to
  // no account. It gets the same answer as a name that is not found.
  const auto name = host::Utf8TextToCp437(named);
  if (!name) throw UnfitInput("no account is named \"" + Printable(named) + "\"");
  const std::string wanted = Upper(*name);
  std::vector<std::uint64_t> found;
  // Entry and record share a number only while both files hold the same count, so the index is
  // used as a shortcut only then. Each hit is a hint: the record of that number is read and its
  // name compared again before the number is kept.
  if (files.index && files.index->Count() == count) {
    std::vector<UserIndexRecord> block(kBlockRecords);
    for (std::uint64_t first = 1; first < count;) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - first));
      records::ReadBlock(*files.index, first, std::span(block).first(n));
      for (std::size_t i = 0; i < n; ++i) {
        if (Upper(block[i].UserName.Get()) != wanted) continue;
        UserRecord user;
        files.users.Read(first + i, user);
        if (Upper(user.UserName.Get()) == wanted) found.push_back(first + i);
      }
      first += n;
    }
  }
  // Nothing found by way of the index, or no usable index, leads to the full scan. A mistyped name
  // therefore costs a pass over the whole user file before it is refused.
  if (found.empty()) found = AccountsNamed(files.users, wanted);
  if (found.empty()) {
    // A sysop who types a record number without its "#" is told how to name it.
    const bool digits = !named.empty() && std::all_of(named.begin(), named.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    throw UnfitInput("no account is named \"" + Printable(named) + "\"" +
                     (digits ? " (#" + named + " names record " + named + ")" : ""));
  }
  // Names are compared without case, so two records may answer to one text. The command stops and
  // lists the numbers, because picking one could change the wrong account.
  if (found.size() > 1) {
    throw UnfitInput(std::to_string(found.size()) + " accounts are named \"" + Printable(named) +
                     "\" (" + Numbers(found) + "): name one by its number");
  }
  account.number = found.front();
  // The search kept only numbers, so the record is read here. The caller compares and writes
  // against this copy.
  files.users.Read(account.number, account.user);
  return account;
}

// A name no other account has, in any letter case.
void RequireFreeName(AccountFiles& files, const std::string& name, std::uint64_t except) {
  // The user file is searched and not the index, so an index that is out of step cannot hide a
  // name in use. A rename passes its own number as `except`, which lets an account change just the
  // letter case of its name; add passes 0, which excludes nobody.
  const auto taken = AccountsNamed(files.users, Upper(name), except);
  if (!taken.empty()) {
    throw UnfitInput("the name \"" + Printable(host::Cp437TextToUtf8(name)) + "\" is taken by " +
                     Numbers(taken) + " (names are told apart without regard to case)");
  }
}

// The field is emptied before the new name goes in, so that no byte of a longer old name stays
// behind a shorter new one. Set and Reindex compare records and entries byte by byte, where such
// remains would count as a difference.
void SetName(UserRecord& user, const std::string& name) {
  user.UserName = records::ShortText<36>{};
  user.UserName.Set(name);
}

// Puts index entry k back as it was (`oldEntry`, or none: the index then ends before
// it); false when that fails too.
bool PutEntryBack(AccountFiles& files, std::uint64_t k, const UserIndexRecord* oldEntry) {
  try {
    if (oldEntry) {
      files.index->Write(k, *oldEntry);
    } else {
      // For an appended entry the undo is to cut the file at the entry's start: with k = 5,
      // entries 0 to 4 stay and the file ends behind them.
      files.index->File().Seek(k * UserIndexFile::kRecordSize);
      files.index->File().Truncate();
    }
    return true;
  } catch (...) {
    // This runs while another exception is being handled, so a second one must not leave: it would
    // take the place of the error that started the undo. The caller learns of it from the result.
    return false;
  }
}

// Writes user record k and index entry k as one change (see user_commands.h); `oldEntry`
// is the entry as it was, or nothing when the change appends both. The caller holds the
// ending signals.
void WriteAccountWithEntry(AccountFiles& files, std::uint64_t k, const UserRecord& user,
                           const UserIndexRecord& entry, const UserIndexRecord* oldEntry) {
  // The index goes first, and this write stands outside the try block: if it throws, the user
  // record has not been touched and there is no record change to match. From here until the record
  // is written, the index is ahead by this one entry.
  files.index->Write(k, entry);
  // The user record is as it was when its write fails (a record is written whole or not
  // at all): the entry goes back too.
  try {
    // The entry is on the disk before the record changes, so that a power cut leaves
    // at worst the index one change ahead, which reindex mends from USERS.DAT.
    files.index->File().Sync();
    files.users.Write(k, user);
  } catch (const host::RunTimeError& e) {
    // With the entry back in place the first error goes on unchanged. Otherwise a new error keeps
    // its code and path and adds that the index entry is still the new one, and which command
    // rebuilds it.
    if (PutEntryBack(files, k, oldEntry)) throw;
    throw host::RunTimeError(e.Code(),
                             e.Place() + " (and " + files.names.index + " entry " +
                                 std::to_string(k) +
                                 " could not be put back: rebuild it with morvane user reindex)",
                             e.DosPath());
  } catch (...) {
    (void)PutEntryBack(files, k, oldEntry);
    // An exception of another type keeps its type and text. The undo is tried all the same, but
    // its outcome cannot be added to the message here.
    throw;
  }
}

// The index holds a copy of the status flag, so only a change of that flag takes the route through
// both files. The caller must have called RequireIndexInStep in that case, as Set does, because
// the index is used here without a check. The files are closed before the function returns, so the
// caller's success line comes after the close.
void WriteAccountChange(AccountFiles& files, const Account& account, const UserRecord& changed) {
  if (changed.StatusFlag.value != account.user.StatusFlag.value) {
    UserIndexRecord oldEntry;
    files.index->Read(account.number, oldEntry);
    // The new entry starts as a copy of the old one, so the bytes that FillIndexEntry does not set
    // stay as the board left them.
    UserIndexRecord entry = oldEntry;
    records::FillIndexEntry(changed, static_cast<std::int16_t>(account.number), entry);
    WriteAccountWithEntry(files, account.number, changed, entry, &oldEntry);
    files.CloseBoth();
  } else {
    files.users.Write(account.number, changed);
    files.users.Close();
  }
}

// The first line of standard input, without its line end: a password given there is
// not seen by other users of the host, as one on the command line is (and it stays out
// of the shell's history).
std::string PasswordLine() {
  // Longer than any password, so that one too long is refused by its length.
  constexpr std::size_t kLongest = 256;
  // One byte is read at a time, so nothing behind the line end is taken from the input. The loop
  // ends at a line feed, at the end of the input or after 256 bytes. No input at all gives an
  // empty text.
  std::string line;
  std::uint8_t byte = 0;
  while (line.size() < kLongest && host::ReadStandardInput(std::span(&byte, 1)) == 1 &&
         byte != '\n') {
    line += static_cast<char>(byte);
  }
  // For input with DOS line ends: "secret" followed by CR and LF leaves the loop with the CR still
  // attached, and it must not become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

// ---------------------------------------------------------------------------------
// list

// A column of the text form, cut with a mark where the value is wider.
std::string Column(const std::string& utf8, std::size_t width) {
  // Widths are display columns, not bytes, because a UTF-8 character may take several bytes. The
  // text is cut first, so the subtraction cannot go below zero: "BOB" in a column of 8 gets 5
  // blanks.
  const std::string fitted = FitToWidth(utf8, width);
  return fitted + std::string(width - DisplayWidth(fitted), ' ');
}

// A name pattern of DOS wildcards over the whole name ("*" any run, "?" any one
// character), without regard to case. Names hold blanks and dots, so the pattern is not
// split into a name and an extension as file patterns are.
bool NameMatches(std::string_view pattern, std::string_view name) {
  // Walks both texts once and remembers only the latest star and the place in the name it has
  // reached. On a mismatch the star takes in one more character and matching goes on behind it.
  // For "J*N" and "JOHNN" the star first ends at the fourth letter; the pattern is then used up
  // with a letter left, so the star takes that N too and the last N matches.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || host::DosUpper(pattern[p]) == host::DosUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so it matches only if nothing but stars was left of the pattern:
  // "JO*" accepts "JO", while "JO?" does not.
  return p == pattern.size();
}

// Gives the letters in upper case, so that "ac" asks for flags A and C. The range is checked here
// because the result is later passed to the flag sets' Has, letter by letter; an empty option
// gives an empty text, which filters nothing.
std::string FlagFilter(const std::string& given, const char* option) {
  const std::string letters = host::DosUpper(given);
  for (char c : letters) {
    if (!records::FlagLetterSet::InRange(c)) {
      throw UnfitInput(std::string(option) + ": \"" + std::string(1, c) +
                       "\" is no flag (the flags are A to Z, and @ [ \\ ] ^ _)");
    }
  }
  return letters;
}

// A field is quoted only when it holds a comma, a quote or a line break, and quotes inside it are
// doubled: JOE "X" becomes "JOE ""X""". Other text is passed through as it is.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The filters are checked and converted before the files are opened, so a wrong option is refused
// without taking the lock. Pattern and menu name are turned into the PC character set because they
// are compared with the stored bytes.
int List(const UserOptions& o, Output& out) {
  const std::string ar = FlagFilter(o.ar, "--ar");
  const std::string af = FlagFilter(o.af, "--af");
  std::optional<std::string> pattern;
  if (!o.name.empty()) {
    pattern = host::Utf8TextToCp437(o.name);
    if (!pattern)
      throw UnfitInput("--name: the pattern holds a character the PC character set lacks");
  }
  std::optional<std::string> menu;
  if (!o.menu.empty()) {
    menu = host::Utf8TextToCp437(o.menu);
    if (!menu) throw UnfitInput("--menu: the name holds a character the PC character set lacks");
    menu = Upper(*menu);
  }
  AccountFiles files = OpenAccountFiles(o, "list", Work::kLook);
  const std::uint64_t count = files.Count();

  if (o.csv) {
    out << "Number,Name,ARFlags,AFFlags,StartMenu,SchemeConference\r\n";
  } else if (o.json) {
    out << "[";
  } else {
    out << "    # " + Column("Name", 27) + " " + Column("AR flags", 15) + " " +
               Column("AF flags", 15) + " " + Column("Menu", 8) + " Conf\n";
  }
  // One block of records is held at a time, and the lines of a block are written out before the
  // next is read. Memory use therefore does not grow with the number of accounts.
  std::vector<UserRecord> block(kBlockRecords);
  std::string lines;
  bool first = true;
  for (std::uint64_t start = 1; start < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - start));
    records::ReadBlock(files.users, start, std::span(block).first(n));
    lines.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const UserRecord& u = block[i];
      const std::uint64_t k = start + i;
      // The filters combine: an account must hold every letter asked for and pass the menu and
      // name tests as well. An empty filter text is true for all accounts.
      if (!std::all_of(ar.begin(), ar.end(), [&](char c) { return u.ARFlags.Has(c); })) continue;
      if (!std::all_of(af.begin(), af.end(), [&](char c) { return u.AFFlags.Has(c); })) continue;
      if (menu && Upper(u.StartMenu.Get()) != *menu) continue;
      if (pattern && !NameMatches(*pattern, u.UserName.Get())) continue;
      const std::string name = host::Cp437TextToUtf8(u.UserName.Get());
      const std::string startMenu = host::Cp437TextToUtf8(u.StartMenu.Get());
      // The name is made printable first and quoted after that, so the quoting sees the text that
      // is really written.
      if (o.csv) {
        lines += std::to_string(k) + "," + CsvField(Printable(name)) + "," +
                 CsvField(u.ARFlags.Letters()) + "," + CsvField(u.AFFlags.Letters()) + "," +
                 CsvField(Printable(startMenu)) + "," + std::to_string(u.SchemeConference) + "\r\n";
      } else if (o.json) {
        // Names go in without the terminal escaping, since JSON has its own for control characters
        // and a script should get the real value. The dump arguments keep each object on one line
        // and leave non-ASCII letters as UTF-8.
        Json item = Json::object();
        item["number"] = k;
        item["name"] = name;
        item["ARFlags"] = u.ARFlags.Letters();
        item["AFFlags"] = u.AFFlags.Letters();
        item["StartMenu"] = startMenu;
        item["SchemeConference"] = u.SchemeConference;
        lines += (first ? "\n  " : ",\n  ") + item.dump(-1, ' ', false);
      } else {
        // The number is set to the right in five columns under the heading's "#": 7 gets four
        // blanks. A longer number is not cut and pushes its line to the right. The conference is
        // aligned in the same way, with its separating blanks worked out by the number of digits.
        std::string number = std::to_string(k);
        lines += std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + " " +
                 Column(Printable(name), 27) + " " +
                 Column(CompactLetters(u.ARFlags.Letters()), 15) + " " +
                 Column(CompactLetters(u.AFFlags.Letters()), 15) + " " +
                 Column(Printable(startMenu), 8) + " " +
                 std::string(u.SchemeConference < 10    ? 3
                             : u.SchemeConference < 100 ? 2
                                                        : 1,
                             ' ') +
                 std::to_string(u.SchemeConference) + "\n";
      }
      // Cleared only by an account that passed the filters, not by the first record read. The JSON
      // separator and the closing bracket both depend on that; a list without a match comes out as
      // "[]".
      first = false;
    }
    out << lines;
    start += n;
  }
  if (o.json) out << (first ? "]\n" : "\n]\n");
  out.Flush();
  return kExitDone;
}

// ---------------------------------------------------------------------------------
// show

int Show(const UserOptions& o, Output& out) {
  // Opened as a look, so the lock is shared and no history entry is begun.
  AccountFiles files = OpenAccountFiles(o, "show", Work::kLook);
  const Account account = FindAccount(files, o.account);
  const FileKind& kind = records::FileOf<UserRecord>();
  if (o.json) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&account.user),
                                              sizeof account.user);
    out << PrettyJson(RecordToJson(*kind.layout, bytes)) << "\n";
  } else {
    // The text form reads the record from the file again through the general record printer,
    // picked out by its number, while the JSON form above uses the copy that FindAccount read.
    RecordReader records(files.users.File(), sizeof(UserRecord));
    Selection selection;
    selection.record = account.number;
    const std::string& name = files.names.users;
    // Takes what follows the last backslash or colon, so "C:\DATA\USERS.DAT" is shown as
    // "USERS.DAT". When neither is there, the search gives npos, and npos + 1 is 0, which keeps
    // the whole name.
    WriteShowText(out, kind, name.substr(name.find_last_of("\\:") + 1), records, selection);
  }
  out.Flush();
  return kExitDone;
}

// ---------------------------------------------------------------------------------
// set

// The FIELD=VALUE settings, with the password from standard input for --password-stdin.
std::vector<FieldAssignment> Assignments(const UserOptions& o) {
  std::vector<FieldAssignment> assignments;
  for (const std::string& text : o.assignments) {
    const FieldAssignment a = ParseAssignment(text);
    // Two values for one byte: which is meant cannot be told (a field and an entry of
    // it overlap as well).
    for (const FieldAssignment& before : assignments) {
      const FieldLine& x = *before.field;
      const FieldLine& y = *a.field;
      // Each field covers the bytes from its offset up to offset + size, end not included. A field
      // at 40 of 8 bytes and an entry at 44 of 1 byte overlap, as 40 < 45 and 44 < 48; a field at
      // 48 does not, as 48 < 48 is false.
      if (x.offset < y.offset + y.kind->size && y.offset < x.offset + x.kind->size) {
        throw host::RunRefused(
            "morvane user: " +
                (x.path == y.path ? "field " + x.path + " is given twice"
                                  : "fields " + x.path + " and " + y.path + " overlap") +
                " (which value is meant cannot be told); give each once",
            kExitUsage);
      }
    }
    assignments.push_back(a);
    if (o.passwordStdin && assignments.back().field->role == records::FieldRole::kPassword) {
      throw host::RunRefused(
          "morvane user: Password= and --password-stdin both give the password; "
          "give one",
          kExitUsage);
    }
  }
  // Standard input is read only after all the settings on the command line have been accepted, so
  // a wrong one is refused without waiting for a password.
  if (o.passwordStdin) assignments.push_back({FindUserField("Password"), PasswordLine()});
  return assignments;
}

// A view of the record's own memory and not a copy: it must not outlive the record, and it shows
// later changes to it.
std::span<const std::uint8_t> BytesOf(const UserRecord& user) {
  return {reinterpret_cast<const std::uint8_t*>(&user), sizeof user};
}

// Reads like "StartMenu MAIN -> GUEST". A password field gives only its name, whether it was set
// on the command line or from standard input. Other values are escaped before they are cut, so the
// limit of 40 columns counts what is really shown.
std::string ChangeText(const FieldAssignment& a, const UserRecord& before,
                       const UserRecord& after) {
  const std::string name = a.field->path;
  if (a.field->role == records::FieldRole::kPassword) return name + " (hidden)";
  // A long value (a table of 450 flags) is cut to keep the line readable.
  const auto shown = [&](const UserRecord& user) {
    return FitToWidth(Printable(FieldValueText(*a.field, BytesOf(user))), 40);
  };
  return name + " " + shown(before) + " -> " + shown(after);
}

// Compares only the bytes the field covers, as stored. Two values that print alike can still
// differ here.
bool SameField(const FieldLine& field, const UserRecord& a, const UserRecord& b) {
  return std::memcmp(BytesOf(a).data() + field.offset, BytesOf(b).data() + field.offset,
                     field.kind->size) == 0;
}

int Set(const UserOptions& o, Output& out) {
  // Settings are parsed, and a password is read from standard input, before the board is locked.
  // Other programs are not kept waiting while someone types.
  const std::vector<FieldAssignment> assignments = Assignments(o);
  if (assignments.empty()) {
    throw host::RunRefused(
        "morvane user set: give FIELD=VALUE or --password-stdin; see morvane "
        "user --help",
        kExitUsage);
  }
  AccountFiles files = OpenAccountFiles(o, "set", Work::kInPlace);
  // The record written later is a whole one inside the file, but a file with a torn end is refused
  // before anything is changed in it.
  RequireWholeRecords(files.users.File(), UserFile::kRecordSize);
  const Account account = FindAccount(files, o.account);
  // The settings go into a copy, in the order given, and the record as read stays beside it. The
  // change text, the test for no change and the choice of files to write all need both.
  UserRecord changed = account.user;
  for (const FieldAssignment& a : assignments) ApplyAssignment(a, changed);

  std::string changes;
  std::vector<const FieldLine*> named;
  for (const FieldAssignment& a : assignments) {
    if (std::find(named.begin(), named.end(), a.field) != named.end()) continue;
    named.push_back(a.field);
    // A field that already held the value given is left out of the line, so the line names only
    // what really changes.
    if (SameField(*a.field, account.user, changed)) continue;
    changes += (changes.empty() ? "" : ", ") + ChangeText(a, account.user, changed);
  }
  const std::string who = Who(account.number, account.user);
  // The whole record is compared, so settings that repeat the present values end here, without a
  // write and without needing the index.
  if (std::memcmp(&changed, &account.user, sizeof changed) == 0) {
    out << who << ": nothing to change (the fields hold these values)\n";
    out.Flush();
    return kExitDone;
  }
  // The index repeats the status flag: a change of it goes to both files.
  const bool indexed = changed.StatusFlag.value != account.user.StatusFlag.value;
  // Tested before the dry-run exit, so a dry run of such a change meets the same refusal as the
  // real one. Settings that leave the flag alone go on without a usable index.
  if (indexed) files.RequireIndexInStep();
  if (o.dryRun) {
    out << who << ": would set " << changes << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }
  // Ending signals wait from before the first write until the result has been printed and flushed.
  // Without this, one could fall between the two files, or leave a finished change unreported.
  host::InterruptHold hold;
  WriteAccountChange(files, account, changed);
  // Said once the change is written, on standard error beside the line of the change.
  if (account.number == 1 && !SameField(*FindUserField("Password"), account.user, changed)) {
    host::Warn(
        "morvane: note: #1 is the sysop's account; MORVANE.DAT's own SysopPassword and "
        "SystemPassword are separate (morvane config set --password-stdin SysopPassword)");
  }
  host::SealHistory();  // the history is whole before the success text
  out << who << ": set " << changes << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

// ---------------------------------------------------------------------------------
// rename

int Rename(const UserOptions& o, Output& out) {
  // The new name is checked and brought into its stored form before the lock is taken. The later
  // comparisons and the write use this form, not the text as typed.
  const std::string name = AccountNameOrRefuse(o.newName);
  AccountFiles files = OpenAccountFiles(o, "rename", Work::kInPlace);
  const Account account = FindAccount(files, o.account);
  RequireFreeName(files, name, account.number);
  // The rename writes entry and record at the same number, which is right only when the two files
  // match. A dry run is tested here as well.
  files.RequireIndexInStep();
  const std::string who = Who(account.number, account.user);
  const std::string newName = Printable(host::Cp437TextToUtf8(name));
  // An exact comparison, unlike the lookup: going from "John" to "JOHN" is a change and is
  // written.
  if (account.user.UserName.Get() == name) {
    out << who << ": nothing to change (the account has this name)\n";
    out.Flush();
    return kExitDone;
  }
  if (o.dryRun) {
    out << who << ": would be renamed " << newName << " in " << files.names.users << " and "
        << files.names.index << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }
  // Works on a copy because `account.user` must stay as read. The index entry is likewise filled
  // from its old content, and the untouched old entry is what WriteAccountWithEntry puts back if
  // the user record cannot be written.
  UserRecord changed = account.user;
  SetName(changed, name);
  UserIndexRecord oldEntry;
  files.index->Read(account.number, oldEntry);
  UserIndexRecord entry = oldEntry;
  records::FillIndexEntry(changed, static_cast<std::int16_t>(account.number), entry);
  host::InterruptHold hold;
  WriteAccountWithEntry(files, account.number, changed, entry, &oldEntry);
  files.CloseBoth();
  host::SealHistory();  // the history is whole before the success text
  out << who << ": renamed " << newName << " in " << files.names.users << " and "
      << files.names.index << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

// ---------------------------------------------------------------------------------
// add

int Add(const UserOptions& o, Output& out) {
  const std::string name = AccountNameOrRefuse(o.newName);
  const std::vector<FieldAssignment> assignments = Assignments(o);
  // Decided from the settings alone, before the files are opened. The password of the model
  // account is never taken over, so without one here the new account would have a blank field.
  if (std::none_of(assignments.begin(), assignments.end(), [](const FieldAssignment& a) {
        return a.field->role == records::FieldRole::kPassword;
      })) {
    throw UnfitInput("a new account needs its password: give Password=... or --password-stdin");
  }
  AccountFiles files = OpenAccountFiles(o, "add", Work::kInPlace);
  // Records are counted from 0, so the count is also the number of the next one: a file of 5
  // records, #0 to #4, gets account #5.
  const std::uint64_t number = files.Count();
  if (number == 0) {
    throw UnfitInput(files.names.users + " holds not even the reserved record 0: restore it first");
  }
  // The count includes record 0, so the highest number is one below the limit. Were the limit 100,
  // a file holding #0 to #99 would be full.
  if (number >= records::kMaxUserRecords) {
    throw UnfitInput(files.names.users + " holds " + std::to_string(number) +
                     " records: the board numbers accounts up to #" +
                     std::to_string(records::kMaxUserRecords - 1) + ", so no account can be added");
  }
  // The model is found by the same rules as any ACCOUNT, so it may be given as "#N", and it cannot
  // be the reserved record 0.
  const Account like = FindAccount(files, o.like);
  RequireFreeName(files, name, 0);
  files.RequireIndexInStep();

  // Every field of the model account but the ones that belong to a person: its
  // password and the fields its table marks personal start blank.
  UserRecord user = like.user;
  SetName(user, name);
  const std::span<std::uint8_t> bytes{reinterpret_cast<std::uint8_t*>(&user), sizeof user};
  // The fields to blank are found by their role in the record's layout table. A field that is
  // given one of these two roles there is blanked here without a change to this loop; one without
  // them is copied from the model to the new account.
  for (const records::Field& f : records::LayoutOf<UserRecord>::value.fields) {
    if (f.role == records::FieldRole::kPassword || f.role == records::FieldRole::kPersonal) {
      std::fill_n(bytes.subspan(f.offset).begin(), f.kind->size, std::uint8_t{0});
    }
  }
  // Flags give rights: the model's only when asked for.
  const std::string flags =
      o.withFlags ? "AR and AF flags copied (--with-flags)" : TakeNewUserFlags(user);
  // The settings come last so that they win over what was copied, blanked or taken from the
  // new-user flags. ARFlags=+D therefore adds D to the flags chosen just above, and a personal
  // field can be filled in the same command.
  for (const FieldAssignment& a : assignments) ApplyAssignment(a, user);
  // The fields given, each once, as the account holds them.
  std::string given;
  std::vector<const FieldLine*> named;
  for (const FieldAssignment& a : assignments) {
    if (std::find(named.begin(), named.end(), a.field) != named.end()) continue;
    named.push_back(a.field);
    given += (given.empty() ? "" : ", ") + a.field->path + " " +
             FitToWidth(Printable(FieldValueText(*a.field, BytesOf(user))), 40);
  }
  const std::string what = "#" + std::to_string(number) + " " +
                           Printable(host::Cp437TextToUtf8(name)) + " like " +
                           Who(like.number, like.user) + " (" + given + "; " + flags + ")";
  if (o.dryRun) {
    out << "would add " << what << " to " << files.names.users << " and " << files.names.index
        << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }
  // The entry as reindex would make it.
  UserRecord record0, record1;
  // The index entry is built from the new record together with records 0 and 1, the same inputs
  // that Reindex uses, so that a later reindex arrives at the same entry.
  files.users.Read(0, record0);
  if (number > 1) files.users.Read(1, record1);
  const UserIndexRecord entry =
      records::NewIndexEntry(number, user, record0, number > 1 ? &record1 : &user);
  host::InterruptHold hold;
  // The null old entry marks this as an append: if the user record cannot be written, the index is
  // cut back to `number` entries, its length before the command.
  WriteAccountWithEntry(files, number, user, entry, nullptr);
  files.CloseBoth();
  host::SealHistory();  // the history is whole before the success text
  out << "added " << what << " to " << files.names.users << " and " << files.names.index << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

// ---------------------------------------------------------------------------------
// reindex

int Reindex(const UserOptions& o, Output& out) {
  // Reads the user file and builds a complete new index. The old index serves only as the source
  // of bytes that the user record does not give, so it may be missing, shorter or longer.
  AccountFiles files = OpenAccountFiles(o, "reindex", Work::kReplaceIndex);
  const std::uint64_t count = files.Count();
  // An index of no whole number of entries (another board's file, a cut copy) gives
  // nothing to keep.
  const bool keepOld = files.index && files.index->File().Size() % UserIndexFile::kRecordSize == 0;
  // With no old index, or one that is not kept, this is 0, and each entry below is made new and
  // counted as changed.
  const std::uint64_t old = keepOld ? files.index->Count() : 0;
  UserRecord record0{}, record1{};
  if (count > 0) files.users.Read(0, record0);
  if (count > 1) files.users.Read(1, record1);
  // Refused before the pending file is made, so a user file that is too long leaves nothing behind
  // in the data folder.
  if (count > records::kMaxUserRecords) {
    throw UnfitInput(files.names.users + " holds " + std::to_string(count) +
                     " records: an index numbers at most " +
                     std::to_string(records::kMaxUserRecords) + "; nothing was written");
  }

  // The new index is written beside the old one and put in its place only when whole.
  std::optional<host::PendingFile> pending;
  // A dry run makes no file but goes through the same loop, so its counts are those the real run
  // would report.
  if (!o.dryRun) {
    auto created = host::PendingFile::TryCreate(files.names.index);
    if (!created) {
      throw host::RunTimeError(created.error(), "create " + files.names.index, files.names.index);
    }
    created->File().SetRecordSize(sizeof(UserIndexRecord));
    pending.emplace(std::move(*created));
  }
  std::vector<UserRecord> users(kBlockRecords);
  std::vector<UserIndexRecord> entries(kBlockRecords);
  std::uint64_t changed = 0;
  for (std::uint64_t first = 0; first < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - first));
    records::ReadBlock(files.users, first, std::span(users).first(n));
    // The board's own bytes of each entry are kept from the entry in place.
    const auto kept =
        static_cast<std::size_t>(first < old ? std::min<std::uint64_t>(n, old - first) : 0);
    // Only entries the old index really has are read. With 10 old entries and a block of 4
    // starting at 8, two are kept, 8 and 9, while 10 and 11 are made new.
    if (kept > 0) records::ReadBlock(*files.index, first, std::span(entries).first(kept));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t k = first + i;
      if (i >= kept) {
        entries[i] = records::NewIndexEntry(k, users[i], record0, count > 1 ? &record1 : nullptr);
        ++changed;
        continue;
      }
      // A copy from before the refill, to tell whether the entry really changes. The bytes that
      // FillIndexEntry leaves alone come through from the old entry.
      const UserIndexRecord before = entries[i];
      // Entry 0 is the reserved record's: a number it holds stays.
      const std::int16_t number =
          k == 0 ? before.UserNumber.Get()
                 : records::IndexedUserNumber(k, record0, count > 1 ? &record1 : nullptr);
      records::FillIndexEntry(users[i], number, entries[i]);
      // Counted by bytes, so an index that already matches gives "0 new or changed". This is how a
      // dry run shows whether a reindex would alter existing entries.
      if (std::memcmp(&before, &entries[i], sizeof before) != 0) ++changed;
    }
    if (pending) {
      // Only the first n entries are written: in a last, shorter block the rest of the buffer
      // still holds entries of the block before.
      pending->File().WriteAll(
          records::detail::BlockBytes(std::span<const UserIndexRecord>(entries).first(n)));
    }
    // An ending signal is acted on here, between blocks. The old index has not been touched at
    // this point, so stopping leaves it in use as it was.
    host::ActOnInterrupt();
    first += n;
  }
  const std::string index = files.names.index;
  // Entries are called dropped when the old index was longer than the user file: 15 old entries
  // and 12 records give "3 dropped". These are not part of the number of new or changed ones.
  const std::string summary = std::to_string(count) + " entries from " + files.names.users + " (" +
                              std::to_string(changed) + " new or changed" +
                              (old > count ? ", " + std::to_string(old - count) + " dropped" : "") +
                              (files.index && !keepOld ? "; the old index, of no whole number "
                                                         "of entries, was not read"
                                                       : "") +
                              ")";
  if (!pending) {
    out << index << ": would write " << summary << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }
  // Closes this program's own hold on the old index before Commit puts the new file in its place.
  // Nothing below may use files.index any more.
  files.index.reset();
  // A signal from here on waits for the line that says the index was replaced.
  host::InterruptHold hold;
  pending->Commit();
  host::SealHistory();  // the history is whole before the success text
  out << index << ": wrote " << summary << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

// ---------------------------------------------------------------------------------

constexpr std::string_view kUsage =
    "morvane user list [--ar LETTERS] [--af LETTERS] [--menu NAME] [--name PATTERN]\n"
    "                  [--csv | --json]\n"
    "       morvane user show ACCOUNT [--json]\n"
    "       morvane user set ACCOUNT FIELD=VALUE... [--password-stdin] [--dry-run]\n"
    "       morvane user rename ACCOUNT NEWNAME [--dry-run]\n"
    "       morvane user add NEWNAME --like ACCOUNT [--with-flags]\n"
    "                  {Password=PASSWORD | --password-stdin}\n"
    "                  [FIELD=VALUE...] [--dry-run]\n"
    "       morvane user delete|undelete ACCOUNT [--dry-run]\n"
    "       morvane user lock ACCOUNT [--file NAME] [--dry-run]\n"
    "       morvane user unlock ACCOUNT [--dry-run]\n"
    "       morvane user purge [--dry-run]\n"
    "       morvane user reindex [--dry-run]\n";

}  // namespace

// The usage lines come from kUsage; the rest is plain text that nothing checks against the code.
// The default wait, the exit codes and the option lists given here have to be changed by hand
// along with the code.
std::string UserHelp() {
  return "Usage: " + std::string(kUsage) +
         "\n"
         "Account work on the board's USERS.DAT and USERS.IDX (in the data folder that\n"
         "MORVANE.DAT names), in the board's home folder or the one --board gives.\n"
         "ACCOUNT is a name in any letter case, or #N for record N.\n"
         "\n"
         "  list      one line per account: number, name, AR flags, AF flags, start\n"
         "            menu, scheme conference; --ar/--af keep accounts holding all the\n"
         "            letters, --menu one start menu, --name a pattern with * and ?;\n"
         "            --csv (a header row, RFC 4180, UTF-8) or --json for scripts\n"
         "  show      the account's record as show --record prints it; --json the\n"
         "            record alone\n"
         "  set       fields by the names show prints, each checked as load checks it:\n"
         "            ARFlags=+AB adds, ARFlags=-C removes, ARFlags=ABC sets exactly;\n"
         "            Password (up to 20 printable characters) and StartMenu are stored\n"
         "            in upper case; the record is rewritten in place\n"
         "  rename    a new name no other account has (any letter case), in the user\n"
         "            record and its index entry together\n"
         "  add       a new account with every field of the --like account but its name,\n"
         "            password and personal fields (real name, address, phone, birth\n"
         "            date and the like), which start blank, and its AR and AF flags,\n"
         "            which are the New User profile's of MORVANE.DAT unless\n"
         "            --with-flags copies them; a password is required\n"
         "  delete    marks the account deleted (its status flag, in USERS.DAT and\n"
         "            USERS.IDX); the record stays, so no number moves; undelete\n"
         "            takes the mark back\n"
         "  lock      locks the caller out (the lock-out flag), --file NAME the file the\n"
         "            board shows them (8 characters, no extension); unlock clears the\n"
         "            flag and keeps the name\n"
         "  purge     removes the accounts marked deleted and numbers the rest anew,\n"
         "            USERS.IDX rebuilt; prints each old and new number\n"
         "  reindex   writes USERS.IDX anew from USERS.DAT\n"
         "\n"
         "  --board FOLDER  the board's home folder (the one that holds MORVANE.DAT)\n"
         "  --dry-run       print what would change and write nothing\n"
         "  --wait SECONDS  wait up to SECONDS (default 5) for another program that\n"
         "                  holds the board lock (MVLOCK.DAT in the data folder)\n"
         "  --online        set, rename, add, delete, undelete, lock, unlock: rewrite\n"
         "                  records in place while another process (the board\n"
         "                  online) holds USERS.DAT open\n"
         "  --other-board   change a data folder that belongs to another board's home\n"
         "  --password-stdin  (set, add) the password from the first line of standard\n"
         "                  input: a command line is seen by the host's other users\n"
         "\n"
         "A changing command first names the data folder on standard error.\n"
         "Every changing command prints one line saying what changed. A failure or an\n"
         "ending signal leaves USERS.DAT and USERS.IDX both as they were or both\n"
         "changed. A change the index repeats (rename, add, StatusFlag) refuses an index\n"
         "out of step (reindex mends it); set of any other field changes USERS.DAT alone.\n"
         "\nExamples:\n"
         "  # reset a password (from standard input, unseen by others, or as Password=)\n"
         "  printf '%s\\n' \"$pw\" | morvane user set \"john doe\" --password-stdin\n"
         "  morvane user set \"#7\" Password=NEWSECRET\n"
         "  # give the flag D to a list of accounts\n"
         "  for a in ALICE BOB \"#12\"; do morvane user set \"$a\" ARFlags=+D; done\n"
         "  # rename an account\n"
         "  morvane user rename \"#7\" \"JOHN SMITH\"\n"
         "  # add a co-sysop with the sysop's flags and menus\n"
         "  morvane user add \"CO SYSOP\" --like SYSOP --password-stdin < password.txt\n"
         "  # rebuild the index (see first what would change)\n"
         "  morvane user reindex --dry-run && morvane user reindex\n"
         "\nExit status: 0 done, 1 refused or failed (a file that cannot be read or\n"
         "written is named in the run-time error line), 2 usage error, 75 another program\n"
         "held the board for the whole wait, 76 another process holds a file the command\n"
         "would change open, 77 the data folder belongs to another board's home.\n"
         "\nManual: man morvane\n";
}

// Sets up the command line, checks what the parser would report poorly, and then runs one command.
// Its result is the exit status; refusals leave as exceptions.
int RunUserCommand(const std::vector<std::string>& args) {
  CLI::App app{"", "morvane user"};
  app.set_help_flag("-h,--help");
  // Exactly one command per run. The last line of this function relies on it: when none of the
  // other commands was parsed, it must be reindex.
  app.require_subcommand(1);
  // Lets the options of the main command, such as --board and --wait, stand behind the command's
  // name as well as before it.
  app.fallthrough();
  UserOptions o;
  app.add_option("--board", o.board, "The board's home folder");
  // Kept as text and converted further down, so that a wrong value gets this program's own message
  // with the allowed range.
  app.add_option("--wait", o.wait, "Seconds to wait for another program that holds the board");
  app.add_flag("--online", o.access.online, "Rewrite records in place of files held open");
  app.add_flag("--other-board", o.access.otherBoard, "Change another board's data folder");

  auto* list = app.add_subcommand("list");
  list->add_option("--ar", o.ar);
  list->add_option("--af", o.af);
  list->add_option("--menu", o.menu);
  list->add_option("--name", o.name);
  auto* csv = list->add_flag("--csv", o.csv);
  list->add_flag("--json", o.json)->excludes(csv);

  auto* show = app.add_subcommand("show");
  show->add_option("ACCOUNT", o.account)->required();
  show->add_flag("--json", o.json);

  auto* set = app.add_subcommand("set");
  set->add_option("ACCOUNT", o.account)->required();
  // Not marked as required, because --password-stdin alone is enough for a change. Set refuses a
  // call that has neither.
  set->add_option("FIELD=VALUE", o.assignments);
  set->add_flag("--password-stdin", o.passwordStdin);

  auto* rename = app.add_subcommand("rename");
  rename->add_option("ACCOUNT", o.account)->required();
  rename->add_option("NEWNAME", o.newName)->required();

  auto* add = app.add_subcommand("add");
  add->add_option("NEWNAME", o.newName)->required();
  add->add_option("--like", o.like)->required();
  add->add_option("FIELD=VALUE", o.assignments);
  add->add_flag("--password-stdin", o.passwordStdin);
  add->add_flag("--with-flags", o.withFlags);

  auto* reindex = app.add_subcommand("reindex");
  auto* remove = app.add_subcommand("delete");
  auto* undelete = app.add_subcommand("undelete");
  auto* lock = app.add_subcommand("lock");
  auto* unlock = app.add_subcommand("unlock");
  auto* purge = app.add_subcommand("purge");
  for (CLI::App* sub : {remove, undelete, lock, unlock}) {
    sub->add_option("ACCOUNT", o.account)->required();
  }
  lock->add_option("--file", o.lockFile);
  for (CLI::App* sub :
       {list, show, set, rename, add, reindex, remove, undelete, lock, unlock, purge}) {
    sub->set_help_flag("-h,--help");
    sub->fallthrough();
    // List and show write nothing, so for them --dry-run is not an option at all and the parser
    // refuses it.
    if (sub != list && sub != show) sub->add_flag("--dry-run", o.dryRun);
  }

  // A mistyped command is named as such (the parser would ask for a command).
  for (std::size_t i = 0; i < args.size(); ++i) {
    // These two options take the next argument as their value, which must be skipped: in "--board
    // FOLDER list" the folder would otherwise be taken for the command. An option added to the
    // main command with a separate value has to be named here too.
    if (args[i] == "--board" || args[i] == "--wait") {
      ++i;
      continue;
    }
    if (args[i].starts_with("-")) continue;
    const std::string_view commands[] = {"list",   "show",     "set",  "rename", "add",  "reindex",
                                         "delete", "undelete", "lock", "unlock", "purge"};
    if (std::find(std::begin(commands), std::end(commands), args[i]) == std::end(commands)) {
      throw host::RunRefused("morvane user: \"" + EscapedDisplay(args[i]) +
                                 "\" is no command (list, show, set, rename, add, reindex, delete, "
                                 "undelete, lock, unlock, purge); see "
                                 "morvane user --help",
                             kExitUsage);
    }
    // Only the first word that is no option is checked. What follows are accounts, names and
    // settings, which may be any text.
    break;
  }
  o.historyArgs = {"user"};
  // The arguments are kept for the history entry that OpenAccountFiles begins, so a password must
  // not be among them: "Password=ABC" is stored as "Password=(hidden)". The field is looked up
  // rather than compared as text, so whatever spelling FindUserField accepts is covered. Other
  // settings are kept as typed.
  for (const std::string& a : args) {
    const std::size_t eq = a.find('=');
    const FieldLine* named = eq != std::string::npos ? FindUserField(a.substr(0, eq)) : nullptr;
    const bool password = named != nullptr && named->role == records::FieldRole::kPassword;
    o.historyArgs.push_back(password ? a.substr(0, eq + 1) + "(hidden)" : a);
  }
  // A false result means there is no command to run, as when the help was asked for, and the run
  // then ends as done.
  if (!ParseCommand(app, args, "morvane user", UserHelp)) return kExitDone;

  // The second test tells an option given with an empty value from one not given: --wait "" is
  // passed to the conversion instead of silently keeping the default.
  if (!o.wait.empty() || std::find(args.begin(), args.end(), "--wait") != args.end()) {
    const auto wait = host::WaitFromText(o.wait);
    if (!wait) {
      throw host::RunRefused("morvane user: --wait takes whole seconds, 0 to " +
                                 std::to_string(host::kMaxWaitSeconds) + ", not \"" +
                                 EscapedDisplay(o.wait) + "\"; see morvane user --help",
                             kExitUsage);
    }
    o.access.wait = *wait;
  }

  Output out;
  // Each pair of opposite commands shares one function, with a flag for the direction: true sets
  // the mark, false takes it back.
  if (list->parsed()) return List(o, out);
  if (show->parsed()) return Show(o, out);
  if (set->parsed()) return Set(o, out);
  if (rename->parsed()) return Rename(o, out);
  if (add->parsed()) return Add(o, out);
  if (remove->parsed()) return MarkDeleted(o, out, true);
  if (undelete->parsed()) return MarkDeleted(o, out, false);
  if (lock->parsed()) return MarkLocked(o, out, true);
  if (unlock->parsed()) return MarkLocked(o, out, false);
  if (purge->parsed()) return Purge(o, out);
  return Reindex(o, out);
}

}  // namespace morvane::board
