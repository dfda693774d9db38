/*
 * Builds the sysop's account from fixed values and writes it to the user file and, as an index
 * entry, to the user index. Both writers start from DefaultSysopAccount, which keeps the name and
 * status flag in the two files in agreement. Neither reads the other's file, so they can run in
 * either order.
 */
#include "setup/default_sysop_account.h"

#include "records/board_files.h"
#include "records/user_rules.h"
#include "setup/file_names.h"

namespace morvane::setup {

// The password is stored as given. The board compares in upper case, so the caller must pass it
// upper-cased already.
records::UserRecord DefaultSysopAccount(const std::string& password) {
  records::UserRecord u{};
  u.UserName.Set("SYSOP");
  u.RealName.Set("MORVANE SYSOP");
  u.Password.Set(password);
  u.PhoneNumber.Set("555-010-2233");
  u.BirthDate.Set("07/04/76");
  u.Date117.Set("00/00/00");
  u.Date128.Set("00/00/00");
  u.StreetAddress.Set("123 Nowhere Lane");
  u.CityState.Set("Anytown, STATE");
  u.ZipCode.Set("12345");
  u.ComputerType.Set("IBM 38640DX");
  u.Occupation.Set("Programmer");
  u.Reference.Set("Myself");
  // Six digits without slashes, unlike the dates above.
  u.Date325.Set("123195");
  u.Flag365.Set(false);
  u.StatusFlag.Set(false);
  for (unsigned option : {10u, 12u, 13u, 14u, 15u, 16u, 18u, 20u, 21u, 22u, 23u, 25u}) {
    u.OptionFlags.Insert(option);
  }
  // Both sets get all 26 letters, while the sysop's access profile in FillProfiles puts just G and
  // S into its AFFlags.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    u.ARFlags.Insert(letter);
    u.AFFlags.Insert(letter);
  }
  u.Value388 = 71;
  u.Value389 = 71;
  u.Gender = 'M';
  u.Value427 = 1;
  u.ScreenWidth = 80;
  u.ScreenHeight = 24;
  u.Value432 = 255;
  u.Value433 = 255;
  u.ColourTable = {{{0x0F, 0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x70, 0x07, 0x8F, 0x07},
                    {0x0F, 0x07, 0x01, 0x0B, 0x09, 0x0E, 0x1F, 0x04, 0x8C, 0x0A}}};
  u.Values486 = {255, 255, 255, 255, 255};
  u.StartMenu.Set("LOGON");
  u.Flag512.Set(false);
  u.Value513 = 1;
  u.Value514 = 1;
  u.Value521 = 10;
  u.SchemeConference = 1;
  u.Value524 = 1;
  u.Value525 = 1;
  u.Value526 = 1;
  u.Value527 = 200;
  u.Value535 = 1;
  // The loop goes over pointers because a list of the tables themselves would hold copies, and u
  // would stay unchanged.
  for (auto* table : {&u.FlagTable1, &u.FlagTable2, &u.FlagTable3}) {
    for (records::Bool8& flag : *table) flag.Set(true);
  }
  return u;
}

records::UserIndexRecord DefaultSysopIndexEntry() {
  // Record 0 is the reserved copy of the account, record 1 the account: both entries
  // stand for record 1. They repeat its name and status flag, which its password
  // leaves as they are.
  const records::UserRecord account = DefaultSysopAccount("");
  return records::NewIndexEntry(1, account, account, &account);
}

void WriteUserFile(const std::string& password) {
  const records::UserRecord account = DefaultSysopAccount(password);
  auto file =
      records::UserFile::Create(file_names::kUsers, records::kSecrecyOf<records::UserRecord>);
  // Record 0 is the reserved copy; the account itself is record 1.
  file.Write(0, account);
  // The same object goes out twice, so the copy and the account start out identical.
  file.Write(1, account);
  file.Close();
}

void WriteUserIndexFile() {
  const records::UserIndexRecord entry = DefaultSysopIndexEntry();
  auto file = records::UserIndexFile::Create(file_names::kUserIndex);
  file.Write(0, entry);
  file.Write(1, entry);
  file.Close();
}

}  // namespace morvane::setup
