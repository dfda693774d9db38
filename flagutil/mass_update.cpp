#include "flagutil/mass_update.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "host/console/console.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/history.h"
#include "host/interrupt.h"
#include "records/board_files.h"
#include "records/main_config.h"
#include "records/record_blocks.h"

namespace morvane::flagutil {

namespace {

using records::UserRecord;

// Accounts travel between disk and memory this many at a time: transfers of about
// 480 KB keep the pass close to one read and one write of the file, with memory that
// does not grow with the file. A kill that cannot be caught cuts a write at one place
// whatever its size: the accounts before it are new, those after it old, and at most
// the one record at the cut is mixed.
constexpr std::size_t kAccountsPerTransfer = 256;

constexpr std::string_view kConverting = "Converting :";
// The longest line an account can give: the words, the longest name, the line end.
constexpr std::size_t kLineRoom =
    kConverting.size() + decltype(UserRecord::UserName)::kCapacity + 2;
constexpr std::string_view kNoStartMenu = "No start menu name given: no account was changed.";
constexpr std::string_view kNoSchemeDigit =
    "No scheme conference digit given: no account was changed.";
constexpr std::string_view kCopyright = "Copyright (C) 1995 Morvane BBS. All rights reserved.";

constexpr std::array<std::string_view, 7> kMenuLines = {
    "1. Add AF Flag to All User Accounts.",
    "2. Remove AF Flag from All User Accounts.",
    "3. Add AR Flag to All User Accounts.",
    "4. Remove AR Flag from All User Accounts.",
    "5. Change START Menu in All User Accounts.",
    "6. Change Scheme Conference in All User Accounts.",
    "Q. Quit",
};

// One key press; an extended key is 0.
char ReadOneKey(host::Console& console) { return static_cast<char>(console.ReadKeyPress().code); }

void ShowMenu(host::Console& console) {
  console.WriteLn();
  for (std::string_view line : kMenuLines) console.WriteLn(line);
  console.WriteLn();
  console.Write("Enter Selection : ");
}

std::string_view LinePrompt(MassOption option) {
  switch (option) {
    case MassOption::kAddAFFlags:
      return "Add which AF flags to ALL users? :";
    case MassOption::kRemoveAFFlags:
      return "Remove which AF flags from ALL users? :";
    case MassOption::kAddARFlags:
      return "Add which AR flags to ALL users? :";
    case MassOption::kRemoveARFlags:
      return "Remove which AR flags from ALL users? :";
    case MassOption::kStartMenu:
      return "Enter Start Menu Filename : ";
    case MassOption::kSchemeConference:
      break;
  }
  return {};
}

ChangeInput AskForInput(MassOption option, host::Console& console) {
  ChangeInput input;
  if (option == MassOption::kSchemeConference) {
    console.Write("Enter New Scheme Conference : ");
    input.key = ReadOneKey(console);
    console.WriteLn();
    return input;
  }
  console.Write(LinePrompt(option));
  input.line = host::DosUpper(console.ReadLine(255));
  console.WriteLn();
  return input;
}

// The fields a change may touch, kept before the change: a failed write of a block puts
// them back and writes the block as it was read, with no second copy of the block.
struct ChangedFields {
  decltype(UserRecord::AFFlags) afFlags;
  decltype(UserRecord::ARFlags) arFlags;
  decltype(UserRecord::StartMenu) startMenu;
  decltype(UserRecord::SchemeConference) schemeConference = 0;
};

ChangedFields Keep(const UserRecord& user) {
  return {user.AFFlags, user.ARFlags, user.StartMenu, user.SchemeConference};
}

void Restore(UserRecord& user, const ChangedFields& kept) {
  user.AFFlags = kept.afFlags;
  user.ARFlags = kept.arFlags;
  user.StartMenu = kept.startMenu;
  user.SchemeConference = kept.schemeConference;
}

// Accounts 1 to N - 1, a block of whole records at a time: read, change, write back in
// place, then name each. A failed write leaves its block as it was, and an ending
// signal acts only before or after a block's write, so every account named on the
// screen is on disk and every record is either old or new, never mixed.
// Gives how many accounts the change altered.
std::uint64_t RewriteAccounts(records::UserFile& file, const AccountChange& change,
                              host::Console& console) {
  std::uint64_t altered = 0;
  const std::uint64_t count = file.Count();
  auto block = std::make_unique<std::array<UserRecord, kAccountsPerTransfer>>();
  std::array<ChangedFields, kAccountsPerTransfer> kept;
  std::string lines;
  for (std::uint64_t k = 1; k < count;) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kAccountsPerTransfer, count - k));
    const std::span<UserRecord> accounts = std::span(*block).first(n);
    records::ReadBlock(file, k, accounts);
    // The block's lines are made while each record is at hand, and go to the screen in
    // one write, as its WriteLns would have, once the block is on disk.
    lines.resize(n * kLineRoom);
    char* line = lines.data();
    std::size_t alteredHere = 0;
    for (std::size_t i = 0; i < n; ++i) {
      kept[i] = Keep(accounts[i]);
      change.Apply(accounts[i]);
      const ChangedFields now = Keep(accounts[i]);
      if (std::memcmp(&now, &kept[i], sizeof now) != 0) ++alteredHere;
      const auto& name = accounts[i].UserName;
      line = std::copy(kConverting.begin(), kConverting.end(), line);
      line = std::copy_n(name.chars.data(), name.Length(), line);
      *line++ = '\r';
      *line++ = '\n';
    }
    lines.resize(static_cast<std::size_t>(line - lines.data()));
    // A block whose accounts all hold the value already is left as it is on disk: the
    // file ends the same, and neither the disk nor the history is given bytes that did
    // not change.
    if (alteredHere != 0) {
      records::RewriteBlock(file, k, accounts, [&] {
        for (std::size_t i = 0; i < n; ++i) Restore(accounts[i], kept[i]);
      });
    } else {
      host::ActOnInterrupt();
    }
    altered += alteredHere;
    console.Write(lines);
    k += n;
  }
  return altered;
}

// The history's line for a change: "AF C added to 5 of 7 accounts in C:\BBS\USERS.DAT".
std::string Described(MassOption option, const ChangeInput& input, std::uint64_t altered,
                      std::uint64_t accounts, std::string_view userFileName) {
  std::string letters;
  for (const char c : input.line) {
    if (c >= '@' && c <= '_' && letters.find(c) == std::string::npos) letters += c;
  }
  std::string what;
  switch (option) {
    case MassOption::kAddAFFlags:
      what = "AF " + letters + " added to";
      break;
    case MassOption::kRemoveAFFlags:
      what = "AF " + letters + " taken from";
      break;
    case MassOption::kAddARFlags:
      what = "AR " + letters + " added to";
      break;
    case MassOption::kRemoveARFlags:
      what = "AR " + letters + " taken from";
      break;
    case MassOption::kStartMenu:
      what = "start menu " + input.line.substr(0, decltype(UserRecord::StartMenu)::kCapacity) +
             " set in";
      break;
    case MassOption::kSchemeConference:
      what = std::string("scheme conference ") + input.key + " set in";
      break;
  }
  return what + " " + std::to_string(altered) + " of " + std::to_string(accounts) +
         " accounts in " + host::DosNames::Current().Expand(userFileName);
}

}  // namespace

AccountChange::AccountChange(MassOption option, const ChangeInput& input) : option_(option) {
  switch (option) {
    case MassOption::kAddAFFlags:
    case MassOption::kRemoveAFFlags:
    case MassOption::kAddARFlags:
    case MassOption::kRemoveARFlags:
      // A repeated character has no further effect and one outside "@" to "_" none at
      // all: the line is one set of letters, added or taken away as a whole.
      for (char c : input.line) flags_.Insert(c);
      break;
    case MassOption::kStartMenu:
      startMenu_ = input.line.substr(0, decltype(UserRecord::StartMenu)::kCapacity);
      break;
    case MassOption::kSchemeConference:
      schemeConference_ = static_cast<std::uint8_t>(
          static_cast<std::uint32_t>(host::TextToNumber(std::string(1, input.key))) & 0xFFu);
      break;
  }
}

void AccountChange::Apply(UserRecord& user) const {
  switch (option_) {
    case MassOption::kAddAFFlags:
      user.AFFlags.InsertAll(flags_);
      break;
    case MassOption::kRemoveAFFlags:
      user.AFFlags.RemoveAll(flags_);
      break;
    case MassOption::kAddARFlags:
      user.ARFlags.InsertAll(flags_);
      break;
    case MassOption::kRemoveARFlags:
      user.ARFlags.RemoveAll(flags_);
      break;
    case MassOption::kStartMenu:
      // Length and characters only: the bytes behind keep the record's old tail.
      user.StartMenu.Set(startMenu_);
      break;
    case MassOption::kSchemeConference:
      user.SchemeConference = schemeConference_;
      break;
  }
}

std::string UserFileName(const records::ShortText<79>& dataPath) {
  // Lower case, as MVFLAGS names it in its messages.
  return records::DataFilePath(dataPath, records::SpelledName<records::UserRecord>("users.dat"));
}

// What the change would do to accounts 1 to N - 1, read a block at a time: how many it
// alters, how many hold the value already.
struct DryCount {
  std::uint64_t altered = 0;
  std::uint64_t already = 0;
};

DryCount CountChanges(records::UserFile& file, const AccountChange& change) {
  DryCount counted;
  const std::uint64_t count = file.Count();
  auto block = std::make_unique<std::array<UserRecord, kAccountsPerTransfer>>();
  for (std::uint64_t k = 1; k < count;) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kAccountsPerTransfer, count - k));
    const std::span<UserRecord> accounts = std::span(*block).first(n);
    records::ReadBlock(file, k, accounts);
    for (UserRecord& user : accounts) {
      const ChangedFields before = Keep(user);
      change.Apply(user);
      const ChangedFields after = Keep(user);
      ++(std::memcmp(&before, &after, sizeof before) != 0 ? counted.altered : counted.already);
    }
    k += n;
  }
  return counted;
}

void MassUpdate(MassOption option, std::string_view userFileName, host::Console& console,
                bool dryRun) {
  auto file = records::UserFile::Open(userFileName,
                                      dryRun ? host::OpenMode::kRead : host::OpenMode::kReadWrite,
                                      records::kSecrecyOf<records::UserRecord>);
  const ChangeInput input = AskForInput(option, console);
  // An empty name (Enter pressed by mistake) would leave every account without a start
  // menu, which the board cannot show: nothing is changed.
  if (option == MassOption::kStartMenu && input.line.find_first_not_of(' ') == std::string::npos) {
    file.Close();
    console.WriteLn(kNoStartMenu);
    return;
  }
  // Only a digit names a scheme conference: any other key (q, Esc, Enter, an arrow)
  // would set every account's conference to 0.
  if (option == MassOption::kSchemeConference && (input.key < '0' || input.key > '9')) {
    file.Close();
    console.WriteLn(kNoSchemeDigit);
    return;
  }
  const AccountChange change(option, input);
  const std::uint64_t accounts = file.Count() > 0 ? file.Count() - 1 : 0;
  if (dryRun) {
    const DryCount counted = CountChanges(file, change);
    file.Close();
    console.WriteLn(
        "Would change " + std::to_string(counted.altered) + " of " + std::to_string(accounts) +
        " accounts in " + host::DosNames::Current().Expand(userFileName) + " (" +
        std::to_string(counted.already) + " hold it already); nothing written (--dry-run)");
    return;
  }
  // The history keeps the changed fields of each account: their old and new bytes.
  constexpr std::uint64_t kEntryBytesPerAccount = 64;
  host::BeginHistory({.homeDos = ".",
                      .program = "MVFLAGS",
                      .args = {},
                      .neededBytes = accounts * kEntryBytesPerAccount});
  const std::uint64_t altered = RewriteAccounts(file, change, console);
  file.Close();
  host::DescribeHistory(Described(option, input, altered, accounts, userFileName));
}

// The board lock for the whole run: every change of the menu rewrites USERS.DAT in
// place, so the board online may go on with --online.
host::BoardLock LockBoard(const std::string& userFile, const host::BoardAccess& access) {
  host::BoardChange change;
  change.program = "MVFLAGS";
  change.dataFolder = host::FolderOfFile(userFile);
  change.home = host::DosNames::Current().CurrentDirectory();
  change.inPlace = {userFile};
  change.dosScreen = true;
  return host::BeginBoardChange(change, access);
}

int RunMassUpdateUtility(const host::BoardAccess& access, bool dryRun) {
  host::Console& console = host::Console::Get();
  console.ClrScr();
  console.WriteLn(kBanner);
  console.WriteLn(kCopyright);
  console.WriteLn();
  console.WriteLn();

  records::MainConfigRecord config;
  records::LoadMainConfig(config);
  const std::string userFile = UserFileName(config.DataPath);
  // A dry run only reads: the shared lock, as a reader holds it.
  const host::BoardLock lock =
      dryRun ? host::BoardLock::Take(host::FolderOfFile(userFile), host::LockMode::kShared,
                                     "MVFLAGS", access.wait)
             : LockBoard(userFile, access);

  for (;;) {
    ShowMenu(console);
    const char key = host::DosUpper(ReadOneKey(console));
    console.WriteLn();
    if (key >= '1' && key <= '6') {
      MassUpdate(static_cast<MassOption>(key - '0'), userFile, console, dryRun);
    } else if (key == 'Q') {
      break;
    }
  }

  host::SealHistory();  // the history is whole before the success text
  console.WriteLn();
  console.WriteLn("Done");
  return 0;
}

}  // namespace morvane::flagutil
