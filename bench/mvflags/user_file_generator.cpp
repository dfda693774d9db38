/*
 * Builds a board's files on disk by filling the board's own record types in memory and writing
 * their bytes out unchanged, so the record layout is the file layout. MakeBoard writes the
 * configuration first, then the user file block by block, with FillAccount deriving each record
 * from its number alone. The same account count therefore gives the same field values on each run.
 * Failed writes surface as exceptions.
 */
#include "bench/mvflags/user_file_generator.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/main_config.h"
#include "records/user.h"

namespace morvane::bench {

namespace {

using records::UserRecord;

// A plausible account; the fields vary with the number so no two records are alike.
void FillAccount(UserRecord& user, std::uint32_t number) {
  const std::string n = std::to_string(number);
  user.UserName.Set("USER " + n);
  user.RealName.Set("Real Name " + n);
  user.Password.Set("PW" + n);
  user.PhoneNumber.Set("555-010-" + n.substr(0, 4));
  user.BirthDate.Set("01/02/70");
  user.Date117.Set("00/00/00");
  user.Date128.Set("00/00/00");
  user.CityState.Set("Springfield, IL");
  // The casts keep the low eight bits: number 200 gives 400, stored as 144.
  user.ARFlags.bits = {static_cast<std::uint8_t>(number * 2), 0, 0, 0};
  user.AFFlags.bits = {0, static_cast<std::uint8_t>(number), 0, 0};
  user.ScreenWidth = 80;
  user.ScreenHeight = 24;
  user.StartMenu.Set("MAIN");
  user.SchemeConference = static_cast<std::uint8_t>(number % 10);
  user.Value391.Set(static_cast<std::int32_t>(number * 1000));
  for (std::size_t e = 0; e < user.FlagTable1.size(); ++e)
    user.FlagTable1[e].Set((e + number) % 3 == 0);
}

void WriteRecords(std::ofstream& out, const void* data, std::size_t bytes) {
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  if (!out) throw std::runtime_error("cannot write the benchmark's files");
}

}  // namespace

std::filesystem::path MakeBoard(const std::filesystem::path& home, std::uint32_t accounts) {
  std::filesystem::create_directories(home / "DATA");

  records::MainConfigRecord config;
  config.DataPath.Set("C:\\DATA\\");
  config.BbsName.Set("Benchmark Board");
  std::ofstream main(home / "MORVANE.DAT", std::ios::binary | std::ios::trunc);
  WriteRecords(main, &config, sizeof config);

  const auto userFile = home / "DATA" / "USERS.DAT";
  std::ofstream out(userFile, std::ios::binary | std::ios::trunc);
  // Written a thousand records at a time, so a board of any size takes little memory.
  std::vector<UserRecord> block(1000);
  std::uint32_t next = 0;
  // Record 0 comes on top of the accounts: 1,000 accounts make 1,001 records, written as blocks of
  // 1,000 and 1.
  while (next <= accounts) {
    const std::uint32_t n = std::min<std::uint32_t>(1000, accounts + 1 - next);
    for (std::uint32_t i = 0; i < n; ++i) {
      // The block is reused without clearing, so FillAccount must set the same fields every time;
      // account 1000 overwrites the SYSOP name left in slot 0.
      FillAccount(block[i], next + i);
      if (next + i == 0) block[i].UserName.Set("SYSOP");
    }
    WriteRecords(out, block.data(), n * sizeof(UserRecord));
    next += n;
  }
  // Closing flushes what is still buffered, so the check must come after it to catch a late write
  // error.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + userFile.string());
  return userFile;
}

}  // namespace morvane::bench
