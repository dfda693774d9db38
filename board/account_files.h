// The board's user files as the account commands hold them: USERS.DAT and USERS.IDX
// found through MORVANE.DAT, an account named by its number or its name, and the one
// way a change of an account and its index entry is written (see user_commands.h).
// Every account command (board/user_commands.cpp, board/account_life.cpp) uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/file_kinds.h"
#include "board/record_json.h"
#include "host/board_lock.h"
#include "host/dos_file.h"
#include "records/user.h"
#include "records/user_rules.h"

namespace morvane::board {

using records::UserFile;
using records::UserIndexFile;
using records::UserIndexRecord;
using records::UserRecord;

// Accounts pass in blocks of this many records: one read call each, little memory.
constexpr std::size_t kBlockRecords = 1024;

struct UserOptions {
  std::string board;
  bool dryRun = false;
  // the board lock: --wait, --online, --other-board
  std::string wait;
  host::BoardAccess access;
  // list
  std::string ar, af, menu, name;
  bool csv = false;
  bool json = false;
  // show, set, rename, add
  std::string account;
  std::vector<std::string> assignments;
  bool passwordStdin = false;
  std::string newName;
  std::string like;
  bool withFlags = false;
  // lock
  std::string lockFile;
  // The command line as the history keeps it (a password left out).
  std::vector<std::string> historyArgs;
};

// A text for a line of output: UTF-8, control characters as \xNN so that a name can
// never steer the sysop's terminal.
std::string Printable(std::string_view utf8);
std::string NameText(const records::ShortText<36>& name);
// "#7 JOHN DOE"
std::string Who(std::uint64_t k, const UserRecord& user);

struct UserFileNames {
  std::string users;
  std::string index;
  std::string dataFolder;  // the folder that holds them
};

// MORVANE.DAT in the board's home (the current folder, or --board's as if the tool ran
// there) and the two file names its DataPath gives.
UserFileNames LocateUserFiles(const std::string& board);

// A file that ends in part of a record is broken: an append would land over that part.
void RequireWholeRecords(const host::DosFile& file, std::uint64_t recordSize);

struct AccountFiles {
  host::BoardLock lock;  // first: it goes last, after both files are closed
  UserFileNames names;
  UserFile users;
  std::optional<UserIndexFile> index;

  std::uint64_t Count() const { return users.Count(); }

  // After a change of both: a close that fails may have lost what was written, so it
  // is a failure of the command, reported before the line that says what changed.
  void CloseBoth() {
    users.Close();
    if (index) index->Close();
  }

  // A changing command starts only when entry k can stand for user record k.
  void RequireIndexInStep() {
    RequireWholeRecords(users.File(), UserFile::kRecordSize);
    // Past what an index can number, reindex cannot mend it either: what does work.
    if (users.Count() > records::kMaxUserRecords) {
      throw UnfitInput(names.users + " holds " + std::to_string(users.Count()) +
                       " records, more than an index numbers (#0 to #" +
                       std::to_string(records::kMaxUserRecords - 1) + "), so " + names.index +
                       " cannot be in step with it and the board finds no account past #" +
                       std::to_string(records::kMaxUserRecords - 1) + "; change the record in " +
                       names.users +
                       " alone with morvane show --json and morvane load (the index is not "
                       "changed), or move the accounts past #" +
                       std::to_string(records::kMaxUserRecords - 1) +
                       " off the board first; nothing was written");
    }
    if (index) RequireWholeRecords(index->File(), UserIndexFile::kRecordSize);
    if (!index) {
      throw UnfitInput(names.index + " is missing: rebuild it with morvane user reindex first");
    }
    if (index->Count() != users.Count()) {
      throw UnfitInput(names.index + " has " + std::to_string(index->Count()) + " entries for " +
                       std::to_string(users.Count()) + " user records in " + names.users +
                       ": rebuild it with morvane user reindex first; nothing was written");
    }
  }
};

// What a command does to the board's files, for its lock.
enum class Work {
  kLook,          // reads them: a shared lock
  kInPlace,       // rewrites or adds records of both files in place
  kReplaceIndex,  // writes USERS.IDX anew and puts it in place of the old one
  kReplaceBoth,   // writes both files anew and puts them in place of the old ones
};

// The board's user files, opened after the board lock is taken: exclusive for a change
// (after the line that names the board), shared for a look and for a dry run.
// `command` names it ("delete") for the lock's messages.
AccountFiles OpenAccountFiles(const UserOptions& o, std::string_view command, Work work);

std::string Upper(const std::string& cp437);

// Every account whose name is `upperName` (DOS upper case), from the user file itself.
std::vector<std::uint64_t> AccountsNamed(UserFile& users, const std::string& upperName,
                                         std::uint64_t except = 0);

struct Account {
  std::uint64_t number = 0;
  UserRecord user{};
};

// "#1, #4"
std::string Numbers(const std::vector<std::uint64_t>& accounts);

// An account named by "#N" or by its name in any case; refused when there is none or
// several.
Account FindAccount(AccountFiles& files, const std::string& named);

// A name no other account has, in any letter case.
void RequireFreeName(AccountFiles& files, const std::string& name, std::uint64_t except);

void SetName(UserRecord& user, const std::string& name);

// Writes user record k and index entry k as one change; `oldEntry` is the entry as it
// was, or nothing when the change appends both. The caller holds the ending signals.
void WriteAccountWithEntry(AccountFiles& files, std::uint64_t k, const UserRecord& user,
                           const UserIndexRecord& entry, const UserIndexRecord* oldEntry);

// The first line of standard input, without its line end (--password-stdin): a password
// given there is not seen by the host's other users.
std::string PasswordLine();

// Writes the account changed: the record alone, or the record and its index entry when
// a field the index repeats (the status flag) changed. The caller holds the ending
// signals; both files are closed after.
void WriteAccountChange(AccountFiles& files, const Account& account, const UserRecord& changed);

}  // namespace morvane::board
