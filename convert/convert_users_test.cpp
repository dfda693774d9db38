// Renegade's USERS.DAT to USERS.MVD and USERS.NEX through the real program, the output
// checked byte by byte at the stored files' offsets.
#include "convert/convert_users.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "convert/expected_mappings.h"
#include "convert/test_renegade_board.h"
#include "testsupport/table_cases.h"

namespace morvane::convert::test {
namespace {

using R2MUsersTest = R2MTest;
using expected::kIndexEntrySize;
using expected::kRenegadeUserSize;
using expected::kUserSize;

using expected::LowFirst;
using expected::RecordOf;

// The stored bytes of a Renegade status byte, in the order of expected::kStatusBytes.
const expected::StatusBytes& StatusBytesOf(std::uint8_t status) {
  // The search goes by the status byte itself, not by position, so a caller can pass its own
  // values in its own order as long as the table has a case for each.
  for (const auto& c : expected::kStatusCases) {
    if (c.input == status) return c.expected;
  }
  // ADD_FAILURE marks the test failed but does not end it, so the function still needs something
  // to return. The first case serves as that, and the comparisons that follow may then report
  // mismatches of their own.
  ADD_FAILURE() << "no case for status byte " << static_cast<unsigned>(status);
  return expected::kStatusCases[0].expected;
}

// The expected bytes come from two sides: the mapping helpers compare each output record with the
// input record of the same number, and the values that are transformed and not just copied
// (status, options, AR flags) are checked separately below.
TEST_F(R2MUsersTest, EveryByteOfEachAccountAndItsIndexEntry) {
  RenegadeBoard board;
  // Accounts whose bytes all differ, their texts full; status bytes, AR flags and user
  // flags set to values whose stored bytes are written out below.
  const std::uint8_t statuses[] = {0x00, 0x2A, 0xD5};
  board.users->clear();
  for (int k = 0; k < 3; ++k) {
    auto user = expected::PatternedAccount(k);
    // 0x2A is 00101010 and 0xD5 is 11010101. The two share no bit and together cover all eight, so
    // with 0x00 each status bit is seen both set and clear, and a flag taken from the wrong bit
    // shows up.
    user.RenegadeStatusByte = statuses[k];
    // All 32 members are set, the six that are no letters included, so the stored set shows
    // exactly what the conversion removes: FF FF FF FF must come out as FE FF FF 07.
    user.ARFlags.bits = {0xFF, 0xFF, 0xFF, 0xFF};
    user.UserFlags.bits = {0, 0, 0};
    board.users->push_back(user);
  }
  // An earlier run's longer output is replaced, not extended.
  board.WriteTo(scratch_.Path());
  // Ten old records against three new ones: if the old file were kept and only overwritten, the
  // size checks below would fail.
  morvane::testsupport::WriteFileBytes(Data("USERS.MVD"), std::string(10 * kUserSize, 'z'));
  morvane::testsupport::WriteFileBytes(Data("USERS.NEX"), std::string(10 * kIndexEntrySize, 'z'));
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::string in = morvane::testsupport::ReadFileBytes(Data("USERS.DAT"));
  const std::string users = morvane::testsupport::ReadFileBytes(Data("USERS.MVD"));
  const std::string index = morvane::testsupport::ReadFileBytes(Data("USERS.NEX"));
  // The sizes are asserted before the records are cut out by number, so a short file ends the test
  // here and not in a misleading byte comparison.
  ASSERT_EQ(in.size(), 3 * kRenegadeUserSize);
  ASSERT_EQ(users.size(), 3 * kUserSize);
  ASSERT_EQ(index.size(), 3 * kIndexEntrySize);

  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("Renegade account " + std::to_string(k));
    const std::string renegade = RecordOf(in, k, kRenegadeUserSize);
    const std::string out = RecordOf(users, k, kUserSize);
    const std::string entry = RecordOf(index, k, kIndexEntrySize);
    expected::ExpectMappedUser(renegade, out);
    expected::ExpectMappedIndexEntry(renegade, entry, static_cast<std::uint16_t>(k));

    const auto& status = StatusBytesOf(statuses[k]);
    for (std::size_t i = 0; i < status.size(); ++i) {
      const std::size_t at = expected::kStatusBytes[i];
      // Plain char may be signed, so a stored byte above 0x7F could read as a negative number; the
      // cast makes it compare by its value from 0 to 255.
      EXPECT_EQ(static_cast<std::uint8_t>(out[at]), status[i]) << "offset " << at;
    }
    EXPECT_EQ(static_cast<std::uint8_t>(entry[expected::kIndexStatusByte]), status[0]);
    // The lowest status bit alone decides this byte: 0x00 and 0x2A give 0, 0xD5 gives 1.
    EXPECT_EQ(out[365], statuses[k] & 0x01) << "the locked-out flag";
    EXPECT_EQ(out.substr(376, 4), std::string(4, '\0')) << "no option";
    EXPECT_EQ(out.substr(380, 4), "\xfe\xff\xff\x07") << "the AR flags' letters only";
    // Nothing was ever written where an account keeps the bytes of the one before.
    for (const auto& [from, to] : expected::kKeptUserBytes) {
      // Both ends of a range belong to it, hence the + 1. FillUser leaves these offsets alone and
      // the converter reuses one user record for all accounts, so they show what that record held
      // at the start.
      EXPECT_EQ(out.substr(from, to - from + 1), std::string(to - from + 1, '\0'))
          << "offsets " << from << " to " << to;
    }
    for (const auto& [from, to] : expected::kKeptIndexBytes) {
      EXPECT_EQ(entry.substr(from, to - from + 1), std::string(to - from + 1, '\0'))
          << "index offsets " << from << " to " << to;
    }
  }
}

// One account per case, added in table order, so output record k belongs to case k. The sample
// accounts need a name and a password here: for any account after the first, a blank one would set
// StatusFlag whatever the status byte says.
TEST_F(R2MUsersTest, StatusBitsGoToTheirFlags) {
  RenegadeBoard board;
  board.users->clear();
  for (const auto& c : expected::kStatusCases) {
    auto user = SampleUser(static_cast<int>(board.users->size()));
    user.RenegadeStatusByte = c.input;
    board.users->push_back(user);
  }
  Convert(board);

  const std::string users = morvane::testsupport::ReadFileBytes(Data("USERS.MVD"));
  const std::string index = morvane::testsupport::ReadFileBytes(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), std::size(expected::kStatusCases) * kUserSize);
  ASSERT_EQ(index.size(), std::size(expected::kStatusCases) * kIndexEntrySize);
  std::size_t k = 0;
  testsupport::ForEachCase(expected::kStatusCases, [&](std::uint8_t, const auto& bytes) {
    const std::string out = RecordOf(users, k, kUserSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::size_t at = expected::kStatusBytes[i];
      EXPECT_EQ(static_cast<std::uint8_t>(out[at]), bytes[i]) << "offset " << at;
    }
    // The index entry repeats the user record's StatusFlag, so the first expected byte holds for
    // both files.
    EXPECT_EQ(static_cast<std::uint8_t>(RecordOf(index, k, kIndexEntrySize)[225]), bytes[0]);
    ++k;
  });
}

TEST_F(R2MUsersTest, UserFlagsBecomeOptions) {
  // Each flag alone, all of them, none, and flag 10 (which has no option) with 3.
  std::vector<testsupport::TestCase<std::vector<unsigned>, std::uint32_t>> cases;
  for (unsigned n = 0; n < 24; ++n) {
    const int option = expected::kOptionOfUserFlag[n];
    // Flag 3, for example, maps to option 10 and expects 1 << 10, or 0x400. The flag without an
    // option must be sorted out before the shift, since its marker is no valid shift count.
    cases.push_back({{n}, option == expected::kNoOption ? 0u : 1u << option});
  }
  std::vector<unsigned> all(24);
  for (unsigned n = 0; n < 24; ++n) all[n] = n;
  cases.push_back({all, expected::kOptionsOfAllUserFlags});
  // This account follows the one with all flags set. As the user record is reused, options left
  // over from that account would show here.
  cases.push_back({{}, 0u});
  // The number 10 is both a flag without an option and the option of flag 3. Only 0x400 may come
  // out, which tells a lookup through the table from a plain copy of the bits.
  cases.push_back({{3, 10}, 1u << 10});

  RenegadeBoard board;
  board.users->clear();
  for (const auto& c : cases) {
    auto user = SampleUser(static_cast<int>(board.users->size()));
    for (unsigned n : c.input) user.UserFlags.Insert(n);
    board.users->push_back(user);
  }
  Convert(board);

  const std::string users = morvane::testsupport::ReadFileBytes(Data("USERS.MVD"));
  ASSERT_EQ(users.size(), cases.size() * kUserSize);
  std::size_t k = 0;
  testsupport::ForEachCase(cases, [&](const auto&, std::uint32_t options) {
    // The options are stored as four bytes, lowest first: 0x400 is 00 04 00 00.
    EXPECT_EQ(RecordOf(users, k++, kUserSize).substr(376, 4), LowFirst(options, 4));
  });
}

TEST_F(R2MUsersTest, ArFlagsTakeOnlyTheLetters) {
  // The Renegade AR letters and the stored AR flags: "@" is byte 0 bit 0, "A" bit 1,
  // "Z" byte 3 bit 2, "[" to "_" bits 3 to 7 of byte 3.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"@B", std::string("\x04\0\0\0", 4)},
      {"@[\\]^_", std::string(4, '\0')},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "\xfe\xff\xff\x07"},
      {"", std::string(4, '\0')},
      {"Z_", std::string("\0\0\0\x04", 4)},
  };
  RenegadeBoard board;
  board.users->clear();
  for (const auto& c : cases) {
    auto user = SampleUser(static_cast<int>(board.users->size()));
    // The set is emptied first, so that it holds the letters of the case and none the sample
    // account may bring along.
    user.ARFlags = records::FlagLetterSet{};
    for (char ch : c.input) user.ARFlags.Insert(ch);
    board.users->push_back(user);
  }
  Convert(board);

  const std::string users = morvane::testsupport::ReadFileBytes(Data("USERS.MVD"));
  ASSERT_EQ(users.size(), std::size(cases) * kUserSize);
  std::size_t k = 0;
  testsupport::ForEachCase(cases, [&](const std::string&, const std::string& flags) {
    const std::string out = RecordOf(users, k++, kUserSize);
    EXPECT_EQ(out.substr(380, 4), flags) << "AR flags";
    // The AF flags do not depend on the input: each account gets G alone, which is member 7
    // counted from "@", so bit 7 of the first byte, 0x80.
    EXPECT_EQ(out.substr(384, 4), std::string("\x80\0\0\0", 4)) << "AF flags: G";
  });
}

TEST_F(R2MUsersTest, TextsAreCutAndShorterOnesKeepTheTailBefore) {
  RenegadeBoard board;
  auto first = SampleUser(1);
  // 36 characters fill the name field, which takes 37 bytes with its length byte. The next
  // account's two letters therefore leave the longest possible tail.
  const std::string longName(36, 'L');
  first.UserName.Set(longName);
  const std::string computer = "A computer type of 35 characters!!!";
  // Guards the test's own data: the text has to be longer than the 30 characters the converted
  // field holds, or nothing would be cut.
  ASSERT_EQ(computer.size(), 35u);
  first.ComputerType.Set(computer);
  auto second = SampleUser(2);
  second.UserName.Set("Bo");
  second.Text361.Set("");
  auto third = SampleUser(3);
  SetRawText(third.RealName, 255, 'R');  // a length byte above the field
  *board.users = {first, second, third};
  Convert(board);

  const std::string users = morvane::testsupport::ReadFileBytes(Data("USERS.MVD"));
  const std::string index = morvane::testsupport::ReadFileBytes(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), 3 * kUserSize);
  ASSERT_EQ(index.size(), 3 * kIndexEntrySize);
  const std::string one = RecordOf(users, 0, kUserSize);
  const std::string two = RecordOf(users, 1, kUserSize);
  const std::string three = RecordOf(users, 2, kUserSize);
  EXPECT_EQ(one.substr(212, 31), "\x1e" + computer.substr(0, 30)) << "computer type, cut";
  // A shorter name: its length and characters, then the longer name's tail.
  EXPECT_EQ(two.substr(0, 37), "\x02" + ("Bo" + longName.substr(2))) << "user name";
  // The index entry is one reused record as well, so its name keeps the same 34 characters of the
  // longer name behind "Bo".
  EXPECT_EQ(RecordOf(index, 1, kIndexEntrySize).substr(0, 37), two.substr(0, 37)) << "index";
  // An empty lockout file's name at Renegade 361 is copied as such.
  EXPECT_EQ(one.substr(367, 7), "\x06T361-1");
  // Only the length byte is compared, because the characters of the previous account's text stay
  // behind it.
  EXPECT_EQ(two[367], '\0') << "the text's length";
  // A length byte above the field reads as the field's capacity.
  EXPECT_EQ(three.substr(37, 37), "\x24" + std::string(36, 'R')) << "real name";
}

TEST_F(R2MUsersTest, EmptyUserFileGivesEmptyOutputsAndTheClosingLines) {
  RenegadeBoard board;
  board.users->clear();
  const auto run = Convert(board);
  EXPECT_EQ(fs::file_size(Data("USERS.MVD")), 0u);
  EXPECT_EQ(fs::file_size(Data("USERS.NEX")), 0u);
  // With no accounts the block loop does not run, so the empty line written after it comes
  // directly below the heading.
  EXPECT_NE(run.out.find("Converting USERS.DAT/USERS.IDX\n\nDone with Users\nDone with IDX\n"),
            std::string::npos)
      << run.out;
}

// The account count is the file size divided by the record size, rounded down. The rest only leads
// to a warning, so the run still ends with exit code 0.
TEST_F(R2MUsersTest, PartialTailRecordIsNeverRead) {
  RenegadeBoard board;
  board.WriteTo(scratch_.Path());
  morvane::testsupport::WriteFileBytes(Data("USERS.DAT"),
                                       RecordsBytes(*board.users) + std::string(1566, 'T'));
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fs::file_size(Data("USERS.MVD")), board.users->size() * kUserSize);
  EXPECT_EQ(fs::file_size(Data("USERS.NEX")), board.users->size() * kIndexEntrySize);
  // The empty line directly after the last whole account shows that no line was written for the
  // tail.
  EXPECT_NE(run.out.find("Converting USER NAME 2\n\nDone with Users"), std::string::npos)
      << run.out;
}

// 1000 accounts make one block of 512 and one of 488, so an error in the block's starting number
// would show from account 512 on.
TEST_F(R2MUsersTest, ManyAccountsKeepTheirOrderAndNumbers) {
  // More accounts than one block of records holds, and not a whole number of blocks.
  RenegadeBoard board;
  board.users->clear();
  for (int k = 0; k < 1000; ++k) {
    // The samples repeat every seven accounts; the name and the value set below are what tells one
    // account from another.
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

  const std::string users = morvane::testsupport::ReadFileBytes(Data("USERS.MVD"));
  const std::string index = morvane::testsupport::ReadFileBytes(Data("USERS.NEX"));
  ASSERT_EQ(users.size(), 1000 * kUserSize);
  ASSERT_EQ(index.size(), 1000 * kIndexEntrySize);
  std::size_t from = 0;
  for (std::size_t k = 0; k < 1000; ++k) {
    const std::string name = "ACCOUNT " + std::to_string(k);
    const std::string out = RecordOf(users, k, kUserSize);
    const std::string entry = RecordOf(index, k, kIndexEntrySize);
    ASSERT_EQ(out.substr(0, 1 + name.size()), static_cast<char>(name.size()) + name);
    ASSERT_EQ(out.substr(391, 4), LowFirst(k, 4)) << "the value from Renegade 405";
    ASSERT_EQ(entry.substr(0, 1 + name.size()), static_cast<char>(name.size()) + name);
    // The number is stored low byte first: account 999 is 0x03E7, so E7 03.
    ASSERT_EQ(entry.substr(37, 2), LowFirst(k, 2)) << "the user number";
    // The line end in the search text keeps "ACCOUNT 1" from matching "ACCOUNT 10". Starting at
    // the previous match makes a line that comes too early count as missing.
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
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    // A directory for each case, so the USERS.MVD made in the first cannot be taken for output of
    // the second.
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
      // Accounts are written only after all four files are open, so the file exists but holds no
      // record.
      EXPECT_EQ(fs::file_size(scratch / "DATA" / "USERS.MVD"), 0u);
    }
    EXPECT_FALSE(fs::exists(scratch / "DATA" / "USERS.NEX"));
  });
}

// Accounts are numbered from 0, so 32768 of them end at number 32767, the largest a signed 16-bit
// number holds. One more makes number 32768 the first that does not fit, and that is the number
// the message gives.
TEST_F(R2MUsersTest, MoreAccountsThanTheIndexCanNumberAreRefusedBeforeAnyUserOutput) {
  RenegadeBoard board;
  board.WriteTo(scratch_.Path());
  // A sparse file: the count comes from the size, and nothing is read before the check.
  fs::resize_file(Data("USERS.DAT"), (kMaxConvertedUsers + 1) * kRenegadeUserSize);
  morvane::testsupport::WriteFileBytes(Data("USERS.MVD"), "an earlier run's output");
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 201);
  // The file and message bases were converted first: the failed run names its undo.
  EXPECT_EQ(run.err,
            "Runtime error 201 at user number 32768 of C:\\DATA\\USERS.DAT\n"
            "Undo: morvane undo 1 (C:\\MVHIST\\H0000001)\n");
  // The count is checked before USERS.MVD is created, which would replace the old content, so the
  // earlier output must still be there unchanged.
  EXPECT_EQ(morvane::testsupport::ReadFileBytes(Data("USERS.MVD")), "an earlier run's output");
  EXPECT_FALSE(fs::exists(Data("USERS.NEX")));
}

TEST_F(R2MUsersTest, TheLargestNumberableFileConvertsWhole) {
  RenegadeBoard board;
  board.WriteTo(scratch_.Path());
  // Growing the file fills it with zero bytes, so the added accounts have empty names. They
  // convert as deleted accounts with a warning each, and the run still succeeds.
  fs::resize_file(Data("USERS.DAT"), kMaxConvertedUsers * kRenegadeUserSize);
  const auto run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string index = morvane::testsupport::ReadFileBytes(Data("USERS.NEX"));
  ASSERT_EQ(index.size(), kMaxConvertedUsers * kIndexEntrySize);
  // The last entry has number 32767, or 0x7FFF, stored low byte first as FF 7F.
  EXPECT_EQ(RecordOf(index, kMaxConvertedUsers - 1, kIndexEntrySize).substr(37, 2), "\xff\x7f");
  EXPECT_EQ(fs::file_size(Data("USERS.MVD")), kMaxConvertedUsers * kUserSize);
}

// The bytes behind a password's length hold no part of an earlier account's password;
// the other texts keep the tails they always kept, and what a reader sees is the same.
TEST_F(R2MUsersTest, NoPasswordLeavesItsTailBehindTheNextAccountsPassword) {
  RenegadeBoard board;
  auto first = SampleUser(1);
  // 20 characters fill the password field, so each byte the next, shorter password leaves unused
  // held a character of this one.
  first.Password.Set("LONGSECRETPASSWORD20");
  first.PhoneNumber.Set("555-123-4567");
  auto second = SampleUser(2);
  second.Password.Set("AB");
  second.PhoneNumber.Set("1");
  auto third = SampleUser(3);
  // An account without a password is converted as a deleted one but still gets its record, so its
  // password field can be checked too: length and characters are all zero.
  third.Password.Set("");
  *board.users = {first, second, third};
  Convert(board);

  const std::string users = morvane::testsupport::ReadFileBytes(Data("USERS.MVD"));
  ASSERT_EQ(users.size(), 3 * kUserSize);
  // The password at 74: a length byte and 20 characters.
  EXPECT_EQ(RecordOf(users, 0, kUserSize).substr(74, 21), "\x14LONGSECRETPASSWORD20");
  // The literal is split after the length byte because A and B are hexadecimal digits and would
  // otherwise be read as part of the \x02 escape.
  EXPECT_EQ(RecordOf(users, 1, kUserSize).substr(74, 21),
            "\x02"
            "AB" +
                std::string(18, '\0'));
  EXPECT_EQ(RecordOf(users, 2, kUserSize).substr(74, 21), std::string(21, '\0'));
  // The phone number at 95 keeps the longer number's tail, as every other text does.
  EXPECT_EQ(RecordOf(users, 1, kUserSize).substr(95, 13),
            "\x01"
            "155-123-4567");
}

}  // namespace
}  // namespace morvane::convert::test
