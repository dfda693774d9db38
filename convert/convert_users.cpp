#include "convert/convert_users.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/converter.h"
#include "host/console/console.h"
#include "host/console/cp437.h"
#include "host/failure.h"
#include "host/interrupt.h"
#include "host/program.h"
#include "records/board_files.h"
#include "records/record_blocks.h"
#include "records/user_rules.h"

namespace morvane::convert {
namespace {

// The Turbo Pascal run-time error number of a value outside its range.
constexpr int kRangeCheckError = 201;

// The fixed date every converted account carries, stored as MMDDYY: characters 1 and 2,
// 4 and 5, 7 and 8 of the date text.
const std::string& ConversionDateDigits() {
  static const std::string digits = [] {
    const std::string date = "09/01/96";
    return date.substr(0, 2) + date.substr(3, 2) + date.substr(6, 2);
  }();
  return digits;
}

bool Bit(std::uint8_t statusByte, std::uint8_t mask) { return (statusByte & mask) != 0; }

}  // namespace

namespace {

constexpr int kNoOption = -1;
// Renegade flag n -> option number.
constexpr int kOptionOfFlag[24] = {0,  1,  2,  10, 4,  5,  6,  7,  8,  9,  kNoOption, 18,
                                   19, 20, 21, 22, 23, 24, 25, 26, 12, 13, 15,        16};

// For each byte of the Renegade flag set and each value of it, the options its flags
// give as a mask (bit n for option n): a set converts with three look-ups.
using OptionTable = std::array<std::array<std::uint32_t, 256>, 3>;

constexpr OptionTable MakeOptionTable() {
  OptionTable table{};
  for (unsigned byte = 0; byte < 3; ++byte) {
    for (unsigned value = 0; value < 256; ++value) {
      std::uint32_t mask = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        const int option = kOptionOfFlag[byte * 8 + bit];
        if ((value >> bit & 1u) != 0 && option != kNoOption) mask |= 1u << option;
      }
      table[byte][value] = mask;
    }
  }
  return table;
}

constexpr OptionTable kOptionTable = MakeOptionTable();

// The members of a flag letter set that are no letters: only "A" to "Z" are converted.
constexpr std::string_view kNoLetters = "@[\\]^_";

}  // namespace

std::optional<std::string_view> UnusableAccount(const RenegadeUserRecord& renegade,
                                                std::int64_t k) {
  if (k == 0) return std::nullopt;
  const auto text = [](const auto& field) {
    return std::string_view(field.chars.data(), field.Length());
  };
  if (records::IsBlankText(text(renegade.UserName))) return "no name";
  if (records::IsBlankText(text(renegade.Password))) return "no password";
  return std::nullopt;
}

records::OptionSet<4> OptionFlagsFrom(const OptionSet<3>& userFlags) {
  records::OptionSet<4> options{};
  options.SetValue(kOptionTable[0][userFlags.bits[0]] | kOptionTable[1][userFlags.bits[1]] |
                   kOptionTable[2][userFlags.bits[2]]);
  return options;
}

void FillUser(const RenegadeUserRecord& renegade, std::int16_t k, records::UserRecord& user,
              records::UserIndexRecord& entry) {
  namespace status = renegade_status;
  const std::uint8_t statusByte = renegade.RenegadeStatusByte;
  const auto& words = renegade.Values417;  // Renegade 417, 419, ..., 435

  CopyText(user.UserName, renegade.UserName);
  CopyText(user.RealName, renegade.RealName);
  CopyText(user.Password, renegade.Password);
  // Nothing reads the bytes behind a password's length, but they would keep the tail of
  // an earlier account's longer password: they are cleared, the password's alone.
  std::fill(user.Password.chars.begin() + static_cast<std::ptrdiff_t>(user.Password.Length()),
            user.Password.chars.end(), '\0');
  CopyText(user.PhoneNumber, renegade.PhoneNumber);
  CopyText(user.BirthDate, renegade.BirthDate);
  CopyText(user.Date117, renegade.Date117);
  CopyText(user.Date128, renegade.Date126);
  CopyText(user.StreetAddress, renegade.StreetAddress);
  CopyText(user.CityState, renegade.CityState);
  CopyText(user.ZipCode, renegade.ZipCode);
  CopyText(user.ComputerType, renegade.ComputerType);  // cut to 30
  CopyText(user.Occupation, renegade.Occupation);
  CopyText(user.Reference, renegade.Reference);
  user.Date325.Set(ConversionDateDigits());
  // Locked out is Renegade's own flag: its user editor keeps the lockout file's name
  // when the sysop lets the account on again.
  user.Flag365.Set(Bit(statusByte, status::kLockedOut));
  user.StatusFlag.Set(Bit(statusByte, status::kBit1) || UnusableAccount(renegade, k));
  CopyText(user.Text367, renegade.Text361);
  user.OptionFlags = OptionFlagsFrom(renegade.UserFlags);
  user.ARFlags = renegade.ARFlags;
  for (char c : kNoLetters) user.ARFlags.Remove(c);
  user.AFFlags = records::FlagLetterSet{};
  user.AFFlags.Insert('G');
  user.Value388 = 71;
  user.Value389 = 71;
  user.Gender = renegade.Gender;
  user.Value391.Set(renegade.Value405.Get());
  user.Value395.Set(0);
  user.Value397.Set(renegade.Value409.Get());
  user.Value401.Set(0);
  user.Value403.Set(renegade.Value413.Get());
  // Value407 is not set.
  user.Values409[0] = words[3];  // Renegade 423
  user.Values409[1] = words[4];  // 425
  user.Values409[2] = words[5];  // 427
  user.Values409[3] = words[0];  // 417
  user.Values409[4] = words[6];  // 429
  user.Values409[5] = words[7];  // 431
  user.Values409[6] = words[8];  // 433
  user.Values409[7] = words[1];  // 419
  user.Values409[8] = words[2];  // 421
  user.Value427 = renegade.Values443[0];
  user.ScreenWidth = renegade.Values443[1];
  user.ScreenHeight = renegade.Values443[2];
  user.Value430 = renegade.Values443[3];
  user.Value431 = renegade.Values443[4];
  user.Value432 = renegade.Values449[2];
  user.Value433 = renegade.Values449[3];
  user.ColourTable = renegade.ColourTable;
  user.Value454 = renegade.Values449[0];
  user.Value455 = renegade.Values449[1];
  user.Value456.Set(renegade.Value1551.Get());
  user.Value460.Set(renegade.Value1555.Get());
  user.Value464.Set(255);
  user.Value466 = 0;
  CopyText(user.Text467, renegade.Text352);
  // Value476 is not set.
  user.Value478 = words[9];  // Renegade 435
  for (auto& value : user.Values480) value.Set(0);
  // Values486 are not set.
  user.Flag491.Set(Bit(statusByte, status::kBit2));
  user.Flag492.Set(Bit(statusByte, status::kBit3));
  user.Value493.Set(renegade.Value437.Get());
  user.Value495.Set(0);
  user.Value497.Set(-1);
  user.Value499.Set(-1);
  user.Flag501.Set(Bit(statusByte, status::kBit4));
  user.Flag502.Set(Bit(statusByte, status::kBit5));
  user.StartMenu.Set("MAIN");
  user.Flag512.Set(Bit(statusByte, status::kBit6));
  user.Value513 = Bit(statusByte, status::kBit7) ? 1 : 2;
  user.Value514 = 1;
  user.Value515 = 0;
  user.Value516 = 0;
  user.Value517.Set(0);
  user.Value519.Set(0);
  user.Value521 = 2;
  user.SchemeConference = 1;
  user.Value523 = 1;
  user.Value524 = renegade.Value1542;
  user.Value525 = 0;
  user.Value526 = 0;
  user.Value527 = 200;
  user.Value528 = 0;
  user.Value529.Set(renegade.Value1544.Get());
  user.Value533 = renegade.Value1548;
  user.Value534 = renegade.Value1550;
  user.Value535 = renegade.Value1564;
  for (auto* table : {&user.FlagTable1, &user.FlagTable2, &user.FlagTable3}) {
    table->fill(records::Bool8{1});
  }

  // The name, the number and the status flag, by the index rule every program follows.
  records::FillIndexEntry(user, k, entry);
  entry.Value39.Set(0);
  entry.Value41.Set(0);
  for (auto& value : entry.Values43) value.Set(0);
  entry.Value143 = 0;
  // Spare144 is not set.
  entry.Value224 = 0;
}

void Converter::ConvertUsers() {
  console_.WriteLn("Converting USERS.DAT/USERS.IDX");

  const std::string dataPath = config_.RenegadeDataPath.Get();
  const std::string renegadeUsersName = dataPath + records::kRenegadeUserFileName;
  auto renegadeUsers = RenegadeUserFile::Open(renegadeUsersName, host::OpenMode::kRead);
  const std::uint64_t count = renegadeUsers.Count();
  if (const std::uint64_t rest = renegadeUsers.File().Size() % sizeof(RenegadeUserRecord)) {
    host::Warn(host::Cp437TextToUtf8(renegadeUsersName) + ": the last " + std::to_string(rest) +
               " bytes, a partial record, were passed over; the file may not be a Renegade "
               "10.05 user file (records of " +
               std::to_string(sizeof(RenegadeUserRecord)) + " bytes)");
  }
  if (count > kMaxConvertedUsers) {
    // Refused before any output is made: the index could not number these accounts.
    throw host::RunTimeError(kRangeCheckError, "user number " + std::to_string(kMaxConvertedUsers) +
                                                   " of " + renegadeUsersName);
  }
  auto users = records::UserFile::Create(dataPath + records::kConvertedUserFileName,
                                         records::kSecrecyOf<records::UserRecord>);
  auto renegadeIndex = RenegadeUserIndexFile::Open(dataPath + records::kRenegadeUserIndexFileName,
                                                   host::OpenMode::kRead);
  auto index = records::UserIndexFile::Create(dataPath + records::kConvertedUserIndexFileName);

  // Accounts travel in blocks, one read or write call per block; the records of a
  // block are the ones the per-account order would have written. Each block of users
  // goes to disk before its index entries, and its accounts are named only once both
  // are there: after a failure or an ending signal the user file may be a block ahead
  // of the index, never behind it, and the screen names only what is on disk. A kill
  // that cannot be caught cuts a write at one place whatever the block's size, so the
  // blocks are as large as a quick copy needs (about 1 MB of users).
  constexpr std::size_t kBlockRecords = 512;
  std::vector<RenegadeUserRecord> renegadeBlock(kBlockRecords);
  std::vector<records::UserRecord> userBlock(kBlockRecords);
  std::vector<records::UserIndexRecord> indexBlock(kBlockRecords);
  std::string lines;
  for (std::uint64_t first = 0; first < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - first));
    records::ReadBlock(renegadeUsers, first, std::span(renegadeBlock).first(n));
    for (std::size_t i = 0; i < n; ++i) {
      const RenegadeUserRecord& renegade = renegadeBlock[i];
      const std::uint64_t k = first + i;
      FillUser(renegade, static_cast<std::int16_t>(k), user_, entry_);
      userBlock[i] = user_;
      indexBlock[i] = entry_;
      const auto unusable = UnusableAccount(renegade, static_cast<std::int64_t>(k));
      if (unusable) {
        const auto& name = renegade.UserName;
        const std::string who =
            records::IsBlankText(std::string_view(name.chars.data(), name.Length()))
                ? ""
                : " (" + host::Cp437TextToUtf8(name.Get()) + ")";
        host::Warn(host::Cp437TextToUtf8(dataPath) + "USERS.MVD record " + std::to_string(k) + who +
                   ": the Renegade account has " + std::string(*unusable) +
                   ", so it is converted as a deleted account; give it a name and a "
                   "password, then StatusFlag=false, with morvane user set #" +
                   std::to_string(k) + " to let it log on");
      }
    }
    {
      // A signal waits until both files hold the block.
      host::InterruptHold hold;
      records::WriteBlock(users, first, std::span(userBlock).first(n));
      records::WriteBlock(index, first, std::span(indexBlock).first(n));
      hold.Release();
    }
    // The block's lines go to the screen in one write, as its WriteLns would have.
    lines.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const auto& name = renegadeBlock[i].UserName;
      lines.append("Converting ");
      lines.append(name.chars.data(), name.Length());
      lines.append("\r\n");
    }
    console_.Write(lines);
    first += n;
  }

  renegadeUsers.Close();
  users.Close();
  console_.WriteLn();
  console_.WriteLn("Done with Users");
  renegadeIndex.Close();
  index.Close();
  console_.WriteLn("Done with IDX");
  counts_.users = count;
}

}  // namespace morvane::convert
