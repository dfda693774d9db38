#include "board/account_life.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "board/board_file.h"
#include "board/display_text.h"
#include "board/driver.h"
#include "host/console/cp437.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/interrupt.h"
#include "host/stored_paths.h"
#include "records/board_files.h"
#include "records/main_config.h"
#include "records/record_blocks.h"
#include "records/user_rules.h"

namespace morvane::board {

namespace {

// The board logs its sysop on locally as account 1: that account is neither deleted
// nor locked out from the shell.
void RefuseTheSysop(const Account& account, std::string_view what) {
  if (account.number != 1) return;
  throw UnfitInput(Who(account.number, account.user) +
                   " is the sysop's account (the board logs on " + "locally as #1): it is not " +
                   std::string(what) + "; nothing was written");
}

std::string Files(const AccountFiles& files, bool both) {
  return both ? files.names.users + " and " + files.names.index : files.names.users;
}

// The lock-out file's name as the board opens it: a DOS name of up to 8 characters
// without extension, in upper case.
std::string LockFileName(const std::string& typed) {
  const auto name = host::Utf8TextToCp437(typed);
  if (!name || name->empty() || name->size() > 8 || name->find('.') != std::string::npos ||
      host::DosNameFault(*name)) {
    throw UnfitInput("--file: \"" + Printable(typed) +
                     "\" names no file the board can show (up to 8 characters of a DOS name, no "
                     "extension)");
  }
  return host::DosUpper(*name);
}

}  // namespace

int MarkDeleted(const UserOptions& o, Output& out, bool deleted) {
  AccountFiles files = OpenAccountFiles(o, deleted ? "delete" : "undelete", Work::kInPlace);
  const Account account = FindAccount(files, o.account);
  const std::string who = Who(account.number, account.user);
  if (deleted) RefuseTheSysop(account, "deleted");
  if (account.user.StatusFlag.Get() == deleted) {
    out << who << ": nothing to change (the account is " << (deleted ? "" : "not ")
        << "marked deleted)\n";
    out.Flush();
    return kExitDone;
  }
  files.RequireIndexInStep();
  UserRecord changed = account.user;
  changed.StatusFlag.Set(deleted);
  const std::string what = deleted ? "marked deleted" : "no longer marked deleted";
  const std::string after = deleted ? " (the record stays and keeps its number; morvane user "
                                      "undelete takes it back, morvane user purge removes it)"
                                    : "";
  if (o.dryRun) {
    out << who << ": would be " << what << " in " << Files(files, true)
        << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }
  host::InterruptHold hold;
  WriteAccountChange(files, account, changed);
  host::DescribeHistory(who + " " + what + " in " + Files(files, true));
  host::SealHistory();  // the history is whole before the success text
  out << who << ": " << what << " in " << Files(files, true) << after << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

int MarkLocked(const UserOptions& o, Output& out, bool locked) {
  const std::optional<std::string> file =
      locked && !o.lockFile.empty() ? std::optional(LockFileName(o.lockFile)) : std::nullopt;
  AccountFiles files = OpenAccountFiles(o, locked ? "lock" : "unlock", Work::kInPlace);
  RequireWholeRecords(files.users.File(), UserFile::kRecordSize);
  const Account account = FindAccount(files, o.account);
  const std::string who = Who(account.number, account.user);
  if (locked) RefuseTheSysop(account, "locked out");
  UserRecord changed = account.user;
  changed.Flag365.Set(locked);
  if (file) {
    changed.Text367 = {};
    changed.Text367.Set(*file);
  }
  // Unlocked, the account keeps its lock-out file's name, as the board's own user
  // editor keeps it when the sysop lets a caller on again.
  const std::string shown = Printable(host::Cp437TextToUtf8(changed.Text367.Get()));
  const std::string what =
      locked ? "locked out" + (shown.empty() ? std::string(" (no lock-out file named)")
                                             : " (the board shows the caller " + shown + ")")
             : "unlocked";
  if (std::memcmp(&changed, &account.user, sizeof changed) == 0) {
    out << who << ": nothing to change (the account is " << (locked ? "locked out" : "not locked")
        << (locked && file ? " with this file" : "") << ")\n";
    out.Flush();
    return kExitDone;
  }
  if (o.dryRun) {
    out << who << ": would be " << what << " in " << Files(files, false)
        << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }
  host::InterruptHold hold;
  WriteAccountChange(files, account, changed);
  host::DescribeHistory(who + " " + what + " in " + Files(files, false));
  host::SealHistory();  // the history is whole before the success text
  out << who << ": " << what << " in " << Files(files, false) << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

int Purge(const UserOptions& o, Output& out) {
  AccountFiles files = OpenAccountFiles(o, "purge", Work::kReplaceBoth);
  files.RequireIndexInStep();
  const std::uint64_t count = files.Count();
  if (count == 0) {
    throw UnfitInput(files.names.users + " holds not even the reserved record 0: restore it first");
  }
  // Which records stay, in their order: record 0 always (it is reserved), the accounts
  // not marked deleted.
  std::vector<std::uint64_t> kept{0};
  std::vector<std::uint64_t> removed;
  std::vector<std::string> lines;
  {
    std::vector<UserRecord> block(kBlockRecords);
    for (std::uint64_t first = 1; first < count;) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - first));
      records::ReadBlock(files.users, first, std::span(block).first(n));
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = first + i;
        if (block[i].StatusFlag.Get()) {
          if (k == 1) {
            throw UnfitInput(Who(1, block[i]) +
                             " is marked deleted, but the board logs its sysop on as #1: morvane "
                             "user undelete \"#1\" first; nothing was written");
          }
          removed.push_back(k);
          lines.push_back("#" + std::to_string(k) + " " + NameText(block[i].UserName) +
                          ": removed");
        } else {
          if (k != kept.size()) {
            lines.push_back("#" + std::to_string(k) + " " + NameText(block[i].UserName) +
                            ": now #" + std::to_string(kept.size()));
          }
          kept.push_back(k);
        }
      }
      first += n;
    }
  }
  if (removed.empty()) {
    out << files.names.users << ": nothing to purge (no account of " << std::to_string(count - 1)
        << " is marked deleted)\n";
    out.Flush();
    return kExitDone;
  }
  const std::uint64_t renumbered = lines.size() - removed.size();
  const std::string summary = std::to_string(removed.size()) + " deleted account" +
                              (removed.size() == 1 ? "" : "s") + " from " + Files(files, true) +
                              ", " + std::to_string(kept.size() - 1) + " kept, " +
                              std::to_string(renumbered) + " numbered anew";
  for (const std::string& line : lines) out << line << "\n";
  if (o.dryRun) {
    out << "would purge " << summary << "; nothing written (--dry-run)\n";
    out.Flush();
    return kExitDone;
  }

  // Both files are written anew beside the old ones: the kept records in their order,
  // and the index as reindex writes it for them, each entry keeping the board's own
  // bytes of the account's entry.
  UserRecord record0, record1;
  files.users.Read(0, record0);
  const bool hasOne = kept.size() > 1;
  if (hasOne) files.users.Read(kept[1], record1);
  auto users =
      host::PendingFile::TryCreate(files.names.users, records::kSecrecyOf<records::UserRecord>);
  if (!users)
    throw host::RunTimeError(users.error(), "create " + files.names.users, files.names.users);
  auto index = host::PendingFile::TryCreate(files.names.index);
  if (!index)
    throw host::RunTimeError(index.error(), "create " + files.names.index, files.names.index);
  users->File().SetRecordSize(sizeof(UserRecord));
  index->File().SetRecordSize(sizeof(UserIndexRecord));
  for (std::size_t j = 0; j < kept.size(); ++j) {
    UserRecord user;
    UserIndexRecord entry;
    files.users.Read(kept[j], user);
    files.index->Read(kept[j], entry);
    // Entry 0 is the reserved record's: a number it holds stays.
    const std::int16_t number =
        j == 0 ? entry.UserNumber.Get()
               : records::IndexedUserNumber(j, record0, hasOne ? &record1 : nullptr);
    records::FillIndexEntry(user, number, entry);
    users->File().WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(&user), sizeof user));
    index->File().WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(&entry), sizeof entry));
    host::ActOnInterrupt();
  }
  files.index.reset();
  // A signal from here on waits for the line that says what was purged.
  host::InterruptHold hold;
  const auto commitUsers = [&] {
    try {
      users->Commit();
    } catch (const host::RunTimeError& e) {
      if (users->InPlace()) throw;  // both files are the purged ones; the folder's sync failed
      throw host::RunTimeError(e.Code(),
                               e.Place() + " (and " + files.names.index +
                                   ", written already for the purged accounts, could not be put "
                                   "back: rebuild it with morvane user reindex)",
                               e.DosPath());
    } catch (const std::bad_alloc&) {
      if (users->InPlace()) throw;
      throw host::RunTimeError(host::dos_error::kInsufficientMemory,
                               "allocate memory (and " + files.names.index +
                                   ", written already for the purged accounts, could not be put "
                                   "back: rebuild it with morvane user reindex)");
    }
  };
  const auto followIndex = [&] {
    if (!index->InPlace()) throw;  // neither file changed
    // The new index is in place and only what came after its rename failed (the folder's
    // sync, an allocation): the user file follows it, so that the two stay in step, before
    // the failure is reported.
    commitUsers();
    throw;
  };
  try {
    index->Commit();
  } catch (const host::RunTimeError&) {
    followIndex();
  } catch (const std::bad_alloc&) {
    followIndex();
  }
  commitUsers();
  host::DescribeHistory("purged " + summary);
  host::SealHistory();  // the history is whole before the success text
  out << "purged " << summary << "\n";
  out.Flush();
  hold.Release();
  return kExitDone;
}

std::string TakeNewUserFlags(UserRecord& user) {
  records::MainConfigRecord config;
  // LocateUserFiles has read it already from the same folder.
  records::LoadMainConfig(config);
  const records::AccessProfile& profile = config.AccessProfiles[0];
  user.ARFlags = profile.ARFlags;
  user.AFFlags = profile.AFFlags;
  const auto letters = [](const records::FlagLetterSet& set) {
    const std::string l = set.Letters();
    return l.empty() ? std::string("none") : CompactLetters(l);
  };
  return "AR flags " + letters(profile.ARFlags) + " and AF flags " + letters(profile.AFFlags) +
         " of the New User profile in MORVANE.DAT, not the model's (--with-flags copies them)";
}

}  // namespace morvane::board
