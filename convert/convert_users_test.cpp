// Renegade's USERS.DAT to USERS.MVD and USERS.NEX through the real program.
#include "convert/convert_users.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "convert/test_board.h"

namespace morvane::convert::test {
namespace {

using records::UserIndexRecord;
using records::UserRecord;
using R2MUsersTest = R2MTest;

// A named output value and the value it must have.
using Check = std::tuple<const char*, std::int64_t, std::int64_t>;

void ExpectAll(const std::vector<Check>& checks) {
  for (const auto& [name, got, want] : checks) EXPECT_EQ(got, want) << name;
}

std::string Letters(const records::FlagLetterSet& set) {
  std::string letters;
  for (int c = 64; c <= 95; ++c) {
    if (set.Has(static_cast<char>(c))) letters += static_cast<char>(c);
  }
  return letters;
}

std::vector<unsigned> Options(const records::OptionSet<4>& set) {
  std::vector<unsigned> options;
  for (unsigned n = 0; n < 32; ++n) {
    if (set.Has(n)) options.push_back(n);
  }
  return options;
}

TEST_F(R2MUsersTest, EveryFieldOfEachAccountAndItsIndexEntry) {
  RenegadeBoard board;
  const auto& accounts = *board.users;
  // An earlier run's longer output is replaced, not extended.
  board.WriteTo(scratch_.Path());
  morvane::testsupport::WriteFileBytes(Data("USERS.MVD"), std::string(10 * 1886, 'z'));
  morvane::testsupport::WriteFileBytes(Data("USERS.NEX"), std::string(10 * 226, 'z'));
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const auto users = ReadRecords<UserRecord>(Data("USERS.MVD"));
  const auto index = ReadRecords<UserIndexRecord>(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), accounts.size());
  ASSERT_EQ(index.size(), accounts.size());
  EXPECT_EQ(fs::file_size(Data("USERS.MVD")), accounts.size() * 1886);
  EXPECT_EQ(fs::file_size(Data("USERS.NEX")), accounts.size() * 226);

  for (std::size_t k = 0; k < accounts.size(); ++k) {
    SCOPED_TRACE("Renegade account " + std::to_string(k));
    const auto& in = accounts[k];
    const auto& out = users[k];
    const auto& w = in.Values417;  // Renegade 417, 419, ..., 435
    EXPECT_EQ(out.UserName.Get(), in.UserName.Get());
    EXPECT_EQ(out.RealName.Get(), in.RealName.Get());
    EXPECT_EQ(out.Password.Get(), in.Password.Get());
    EXPECT_EQ(out.PhoneNumber.Get(), in.PhoneNumber.Get());
    EXPECT_EQ(out.BirthDate.Get(), in.BirthDate.Get());
    EXPECT_EQ(out.Date117.Get(), in.Date117.Get());
    EXPECT_EQ(out.Date128.Get(), in.Date126.Get());
    EXPECT_EQ(out.StreetAddress.Get(), in.StreetAddress.Get());
    EXPECT_EQ(out.CityState.Get(), in.CityState.Get());
    EXPECT_EQ(out.ZipCode.Get(), in.ZipCode.Get());
    EXPECT_EQ(out.ComputerType.Get(), in.ComputerType.Get());
    EXPECT_EQ(out.Occupation.Get(), in.Occupation.Get());
    EXPECT_EQ(out.Reference.Get(), in.Reference.Get());
    EXPECT_EQ(out.Date325.Get(), "090196");
    EXPECT_EQ(out.Text367.Get(), in.Text361.Get());
    EXPECT_EQ(out.Text467.Get(), in.Text352.Get());
    EXPECT_EQ(out.StartMenu.Get(), "MAIN");
    EXPECT_EQ(out.AFFlags.bits, (std::array<std::uint8_t, 4>{0x80, 0, 0, 0}));
    EXPECT_EQ(out.ColourTable, in.ColourTable);
    ExpectAll({
        {"Flag365", out.Flag365.value, 1},
        {"Value388", out.Value388, 71},
        {"Value389", out.Value389, 71},
        {"Gender", out.Gender, in.Gender},
        {"Value391", out.Value391.Get(), in.Value405.Get()},
        {"Value395", out.Value395.Get(), 0},
        {"Value397", out.Value397.Get(), in.Value409.Get()},
        {"Value401", out.Value401.Get(), 0},
        {"Value403", out.Value403.Get(), in.Value413.Get()},
        {"Value407 (not set)", out.Value407.Get(), 0},
        {"Value409", out.Values409[0].Get(), w[3].Get()},
        {"Value411", out.Values409[1].Get(), w[4].Get()},
        {"Value413", out.Values409[2].Get(), w[5].Get()},
        {"Value415", out.Values409[3].Get(), w[0].Get()},
        {"Value417", out.Values409[4].Get(), w[6].Get()},
        {"Value419", out.Values409[5].Get(), w[7].Get()},
        {"Value421", out.Values409[6].Get(), w[8].Get()},
        {"Value423", out.Values409[7].Get(), w[1].Get()},
        {"Value425", out.Values409[8].Get(), w[2].Get()},
        {"Value427", out.Value427, in.Values443[0]},
        {"ScreenWidth", out.ScreenWidth, in.Values443[1]},
        {"ScreenHeight", out.ScreenHeight, in.Values443[2]},
        {"Value430", out.Value430, in.Values443[3]},
        {"Value431", out.Value431, in.Values443[4]},
        {"Value432", out.Value432, in.Values449[2]},
        {"Value433", out.Value433, in.Values449[3]},
        {"Value454", out.Value454, in.Values449[0]},
        {"Value455", out.Value455, in.Values449[1]},
        {"Value456", out.Value456.Get(), in.Value1551.Get()},
        {"Value460", out.Value460.Get(), in.Value1555.Get()},
        {"Value464", out.Value464.Get(), 255},
        {"Value466", out.Value466, 0},
        {"Value476 (not set)", out.Value476.Get(), 0},
        {"Value478", out.Value478.Get(), w[9].Get()},
        {"Value480", out.Values480[0].Get(), 0},
        {"Value482", out.Values480[1].Get(), 0},
        {"Value484", out.Values480[2].Get(), 0},
        {"Value493", out.Value493.Get(), in.Value437.Get()},
        {"Value495", out.Value495.Get(), 0},
        {"Value497", out.Value497.Get(), -1},
        {"Value499", out.Value499.Get(), -1},
        {"Value514", out.Value514, 1},
        {"Value515", out.Value515, 0},
        {"Value516", out.Value516, 0},
        {"Value517", out.Value517.Get(), 0},
        {"Value519", out.Value519.Get(), 0},
        {"Value521", out.Value521, 2},
        {"SchemeConference", out.SchemeConference, 1},
        {"Value523", out.Value523, 1},
        {"Value524", out.Value524, in.Value1542},
        {"Value525", out.Value525, 0},
        {"Value526", out.Value526, 0},
        {"Value527", out.Value527, 200},
        {"Value528", out.Value528, 0},
        {"Value529", out.Value529.Get(), in.Value1544.Get()},
        {"Value533", out.Value533, in.Value1548},
        {"Value534", out.Value534, in.Value1550},
        {"Value535", out.Value535, in.Value1564},
    });
    EXPECT_EQ(out.Values486, (std::array<std::uint8_t, 5>{})) << "not set";
    for (const auto* table : {&out.FlagTable1, &out.FlagTable2, &out.FlagTable3}) {
      for (const auto& flag : *table) ASSERT_EQ(flag.value, 1);
    }

    const auto& entry = index[k];
    EXPECT_EQ(entry.UserName.Get(), in.UserName.Get());
    ExpectAll({
        {"UserNumber", entry.UserNumber.Get(), static_cast<std::int64_t>(k)},
        {"Value39", entry.Value39.Get(), 0},
        {"Value41", entry.Value41.Get(), 0},
        {"Value143", entry.Value143, 0},
        {"Value224", entry.Value224, 0},
    });
    for (const auto& value : entry.Values43) EXPECT_EQ(value.Get(), 0);
    EXPECT_EQ(entry.Spare144, (std::array<std::uint8_t, 80>{})) << "not set";
  }
}

TEST_F(R2MUsersTest, StatusBitsGoToTheirFlags) {
  struct Want {
    std::uint8_t status;
    int f366, f491, f492, f501, f502, f512, v513;
  };
  const std::vector<Want> cases = {
      {0x00, 0, 0, 0, 0, 0, 0, 2}, {0x01, 0, 0, 0, 0, 0, 0, 2}, {0x02, 1, 0, 0, 0, 0, 0, 2},
      {0x04, 0, 1, 0, 0, 0, 0, 2}, {0x08, 0, 0, 1, 0, 0, 0, 2}, {0x10, 0, 0, 0, 1, 0, 0, 2},
      {0x20, 0, 0, 0, 0, 1, 0, 2}, {0x40, 0, 0, 0, 0, 0, 1, 2}, {0x80, 0, 0, 0, 0, 0, 0, 1},
      {0xFF, 1, 1, 1, 1, 1, 1, 1}, {0x00, 0, 0, 0, 0, 0, 0, 2},
  };
  RenegadeBoard board;
  board.users->clear();
  for (const Want& c : cases) {
    auto user = SampleUser(static_cast<int>(board.users->size()));
    user.RenegadeStatusByte = c.status;
    board.users->push_back(user);
  }
  Convert(board);

  const auto users = ReadRecords<UserRecord>(Data("USERS.MVD"));
  const auto index = ReadRecords<UserIndexRecord>(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), cases.size());
  ASSERT_EQ(index.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Want& c = cases[i];
    SCOPED_TRACE("status byte " + std::to_string(c.status));
    const auto& u = users[i];
    ExpectAll({
        {"StatusFlag", u.StatusFlag.value, c.f366},
        {"index StatusFlag", index[i].StatusFlag.value, c.f366},
        {"Flag491", u.Flag491.value, c.f491},
        {"Flag492", u.Flag492.value, c.f492},
        {"Flag501", u.Flag501.value, c.f501},
        {"Flag502", u.Flag502.value, c.f502},
        {"Flag512", u.Flag512.value, c.f512},
        {"Value513", u.Value513, c.v513},
    });
  }
}

TEST_F(R2MUsersTest, UserFlagsBecomeOptions) {
  struct Case {
    std::vector<unsigned> flags;
    std::vector<unsigned> options;
  };
  // Renegade flag n -> option: 0-2 same, 3 -> 10, 4-9 same, 10 dropped, 11-19 -> 18-26,
  // 20 -> 12, 21 -> 13, 22 -> 15, 23 -> 16.
  const unsigned kOption[24] = {0,  1,  2,  10, 4,  5,  6,  7,  8,  9,  99, 18,
                                19, 20, 21, 22, 23, 24, 25, 26, 12, 13, 15, 16};
  std::vector<Case> cases;
  for (unsigned n = 0; n < 24; ++n) {
    cases.push_back({{n}, n == 10 ? std::vector<unsigned>{} : std::vector<unsigned>{kOption[n]}});
  }
  std::vector<unsigned> all(24);
  for (unsigned n = 0; n < 24; ++n) all[n] = n;
  cases.push_back(
      {all, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26}});
  cases.push_back({{}, {}});
  cases.push_back({{3, 10}, {10}});

  RenegadeBoard board;
  board.users->clear();
  for (const Case& c : cases) {
    auto user = SampleUser(static_cast<int>(board.users->size()));
    for (unsigned n : c.flags) user.UserFlags.Insert(n);
    board.users->push_back(user);
  }
  Convert(board);

  const auto users = ReadRecords<UserRecord>(Data("USERS.MVD"));
  ASSERT_EQ(users.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string flags;
    for (unsigned n : cases[i].flags) flags += std::to_string(n) + " ";
    EXPECT_EQ(Options(users[i].OptionFlags), cases[i].options) << "Renegade flags " << flags;
  }
}

TEST_F(R2MUsersTest, ArFlagsTakeOnlyTheLetters) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"@B", "B"}, {"@[\\]^_", ""}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"", ""},    {"Z_", "Z"},
  };
  RenegadeBoard board;
  board.users->clear();
  for (const Case& c : cases) {
    auto user = SampleUser(static_cast<int>(board.users->size()));
    user.ARFlags = records::FlagLetterSet{};
    for (char ch : c.in) user.ARFlags.Insert(ch);
    board.users->push_back(user);
  }
  Convert(board);

  const auto users = ReadRecords<UserRecord>(Data("USERS.MVD"));
  ASSERT_EQ(users.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Letters(users[i].ARFlags), cases[i].out) << "Renegade AR flags " << cases[i].in;
    EXPECT_EQ(Letters(users[i].AFFlags), "G");
  }
  EXPECT_EQ(users[2].ARFlags.bits, (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0x07}));
}

TEST_F(R2MUsersTest, TextsAreCutAndShorterOnesKeepTheTailBefore) {
  RenegadeBoard board;
  auto first = SampleUser(1);
  const std::string longName(36, 'L');
  first.UserName.Set(longName);
  const std::string computer = "A computer type of 35 characters!!!";
  ASSERT_EQ(computer.size(), 35u);
  first.ComputerType.Set(computer);
  auto second = SampleUser(2);
  second.UserName.Set("Bo");
  second.Text361.Set("");
  auto third = SampleUser(3);
  SetRawText(third.RealName, 255, 'R');  // a length byte above the field
  *board.users = {first, second, third};
  Convert(board);

  const auto users = ReadRecords<UserRecord>(Data("USERS.MVD"));
  const auto index = ReadRecords<UserIndexRecord>(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), 3u);
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(users[0].ComputerType.Get(), computer.substr(0, 30));
  for (const auto* name : {&users[1].UserName, &index[1].UserName}) {
    EXPECT_EQ(name->Get(), "Bo");
    EXPECT_EQ(std::string(name->chars.data(), name->chars.size()), "Bo" + longName.substr(2));
  }
  // An empty text at Renegade 361 clears the flag that says it is there.
  EXPECT_EQ(users[0].Flag365.value, 1);
  EXPECT_EQ(users[1].Flag365.value, 0);
  EXPECT_EQ(users[1].Text367.Get(), "");
  EXPECT_EQ(users[2].RealName.Get(), std::string(36, 'R'));
}

TEST_F(R2MUsersTest, EmptyUserFileGivesEmptyOutputsAndTheClosingLines) {
  RenegadeBoard board;
  board.users->clear();
  const auto run = Convert(board);
  EXPECT_EQ(fs::file_size(Data("USERS.MVD")), 0u);
  EXPECT_EQ(fs::file_size(Data("USERS.NEX")), 0u);
  EXPECT_NE(run.out.find("Converting USERS.DAT/USERS.IDX\n\nDone with Users\nDone with IDX\n"),
            std::string::npos)
      << run.out;
}

TEST_F(R2MUsersTest, PartialTailRecordIsNeverRead) {
  RenegadeBoard board;
  board.WriteTo(scratch_.Path());
  morvane::testsupport::WriteFileBytes(Data("USERS.DAT"),
                                       RecordsBytes(*board.users) + std::string(1566, 'T'));
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadRecords<UserRecord>(Data("USERS.MVD")).size(), board.users->size());
  EXPECT_EQ(ReadRecords<UserIndexRecord>(Data("USERS.NEX")).size(), board.users->size());
  EXPECT_NE(run.out.find("Converting USER NAME 2\n\nDone with Users"), std::string::npos)
      << run.out;
}

TEST_F(R2MUsersTest, ManyAccountsKeepTheirOrderAndNumbers) {
  // More accounts than one block of records holds, and not a whole number of blocks.
  RenegadeBoard board;
  board.users->clear();
  for (int k = 0; k < 1000; ++k) {
    auto user = SampleUser(k % 7);
    user.UserName.Set("ACCOUNT " + std::to_string(k));
    user.Value405.Set(k);
    board.users->push_back(user);
  }
  board.WriteTo(scratch_.Path());
  morvane::testsupport::WriteFileBytes(Data("USERS.DAT"),
                                       RecordsBytes(*board.users) + std::string(700, 'T'));
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const auto users = ReadRecords<UserRecord>(Data("USERS.MVD"));
  const auto index = ReadRecords<UserIndexRecord>(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), 1000u);
  ASSERT_EQ(index.size(), 1000u);
  std::size_t from = 0;
  for (std::size_t k = 0; k < users.size(); ++k) {
    const std::string name = "ACCOUNT " + std::to_string(k);
    ASSERT_EQ(users[k].UserName.Get(), name);
    ASSERT_EQ(users[k].Value391.Get(), static_cast<std::int32_t>(k));
    ASSERT_EQ(index[k].UserName.Get(), name);
    ASSERT_EQ(index[k].UserNumber.Get(), static_cast<std::int16_t>(k));
    const std::size_t at = run.out.find("Converting " + name + "\n", from);
    ASSERT_NE(at, std::string::npos) << name << " in order";
    from = at + 1;
  }
}

TEST_F(R2MUsersTest, MissingRenegadeUserFilesEndTheRunAfterTheBoards) {
  struct Case {
    const char* what;
    bool users, index;
    std::string err;
    bool mvdMade;
  };
  const std::vector<Case> cases = {
      {"no USERS.IDX", true, false, "Runtime error 2 at open C:\\DATA\\USERS.IDX\n", true},
      {"no USERS.DAT", false, false, "Runtime error 2 at open C:\\DATA\\USERS.DAT\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morvane::testsupport::ScratchDir scratch;
    RenegadeBoard board;
    if (!c.users) board.users.reset();
    board.userIndex = c.index;
    board.WriteTo(scratch.Path());

    const auto run = RunR2MIn(scratch.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(morvane::testsupport::FirstLine(run.err), c.err);
    EXPECT_EQ(run.out.find("Press any key..."), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Converting USER NAME"), std::string::npos) << run.out;
    // The boards written before stay whole.
    EXPECT_EQ(ReadRecords<records::FileBoardRecord>(scratch / "DATA" / "FBOARDS.DAT").size(),
              board.fileBases->size() + 1);
    EXPECT_EQ(ReadRecords<records::MessageBoardRecord>(scratch / "DATA" / "MBOARDS.DAT").size(),
              board.messageBases->size());
    EXPECT_EQ(fs::exists(scratch / "DATA" / "USERS.MVD"), c.mvdMade);
    if (c.mvdMade) {
      EXPECT_EQ(fs::file_size(scratch / "DATA" / "USERS.MVD"), 0u);
    }
    EXPECT_FALSE(fs::exists(scratch / "DATA" / "USERS.NEX"));
  }
}

TEST_F(R2MUsersTest, MoreAccountsThanTheIndexCanNumberAreRefusedBeforeAnyUserOutput) {
  RenegadeBoard board;
  board.WriteTo(scratch_.Path());
  // A sparse file: the count comes from the size, and nothing is read before the check.
  fs::resize_file(Data("USERS.DAT"), (kMaxConvertedUsers + 1) * sizeof(RenegadeUserRecord));
  morvane::testsupport::WriteFileBytes(Data("USERS.MVD"), "an earlier run's output");
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 201);
  EXPECT_EQ(run.err, "Runtime error 201 at user number 32768 of C:\\DATA\\USERS.DAT\n");
  EXPECT_EQ(morvane::testsupport::ReadFileBytes(Data("USERS.MVD")), "an earlier run's output");
  EXPECT_FALSE(fs::exists(Data("USERS.NEX")));
}

TEST_F(R2MUsersTest, TheLargestNumberableFileConvertsWhole) {
  RenegadeBoard board;
  board.WriteTo(scratch_.Path());
  fs::resize_file(Data("USERS.DAT"), kMaxConvertedUsers * sizeof(RenegadeUserRecord));
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto index = ReadRecords<UserIndexRecord>(Data("USERS.NEX"));
  ASSERT_EQ(index.size(), kMaxConvertedUsers);
  EXPECT_EQ(index.back().UserNumber.Get(), 32767);
  EXPECT_EQ(fs::file_size(Data("USERS.MVD")), kMaxConvertedUsers * sizeof(UserRecord));
}

}  // namespace
}  // namespace morvane::convert::test
