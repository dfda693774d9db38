// The record mappings of the three conversions, in process: which stored byte comes
// from which Renegade byte, which bytes a converted account leaves as they were, and the
// option mappings. Offsets are those of the stored files, not of the declarations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "convert/convert_file_bases.h"
#include "convert/convert_message_bases.h"
#include "convert/convert_users.h"
#include "testsupport/record_bytes.h"

namespace morvane::convert {
namespace {

using testsupport::RecordBytes;

// A record of which every byte is `value`.
template <class R>
R Filled(std::uint8_t value) {
  R record{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = value;
  return record;
}

// A Renegade account whose bytes differ from offset to offset, with every text the
// converter reads at its full capacity, so that each copied byte can be traced.
RenegadeUserRecord PatternedAccount() {
  RenegadeUserRecord renegade{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(&renegade);
  for (std::size_t i = 0; i < sizeof renegade; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
  }
  const auto full = [](auto& text, char first) {
    std::string chars;
    for (std::size_t i = 0; i < text.kCapacity; ++i)
      chars += static_cast<char>(first + static_cast<int>(i % 26));
    text.Set(chars);
  };
  full(renegade.UserName, 'A');
  full(renegade.RealName, 'B');
  full(renegade.Password, 'C');
  full(renegade.PhoneNumber, 'D');
  full(renegade.BirthDate, 'E');
  full(renegade.Date117, 'F');
  full(renegade.Date126, 'G');
  full(renegade.StreetAddress, 'H');
  full(renegade.CityState, 'I');
  full(renegade.ZipCode, 'J');
  full(renegade.ComputerType, 'K');
  full(renegade.Occupation, 'L');
  full(renegade.Reference, 'M');
  full(renegade.Text352, 'N');
  full(renegade.Text361, 'O');
  return renegade;
}

TEST(UserMapping, EachStoredByteComesFromItsRenegadeByteOrIsFixed) {
  const RenegadeUserRecord renegade = PatternedAccount();
  records::UserRecord user{};
  records::UserIndexRecord entry{};
  FillUser(renegade, 0x1234, user, entry);
  const std::string in = RecordBytes(renegade);
  const std::string out = RecordBytes(user);
  const std::string index = RecordBytes(entry);

  struct Copied {
    std::size_t to, size, from;
  };
  // Texts whole with their length byte, then the values.
  const Copied copied[] = {
      {0, 37, 0},     {37, 37, 37},   {74, 21, 74},   {95, 13, 95},   {108, 9, 108},
      {117, 9, 117},  {128, 9, 126},  {139, 31, 135}, {170, 31, 166}, {201, 11, 197},
      {244, 35, 245}, {285, 35, 281}, {367, 9, 361},  {467, 9, 352},  {390, 1, 404},
      {391, 4, 405},  {397, 4, 409},  {403, 4, 413},  {409, 2, 423},  {411, 2, 425},
      {413, 2, 427},  {415, 2, 417},  {417, 2, 429},  {419, 2, 431},  {421, 2, 433},
      {423, 2, 419},  {425, 2, 421},  {427, 1, 443},  {428, 1, 444},  {429, 1, 445},
      {430, 1, 446},  {431, 1, 447},  {432, 1, 451},  {433, 1, 452},  {434, 20, 1517},
      {454, 1, 449},  {455, 1, 450},  {456, 4, 1551}, {460, 4, 1555}, {478, 2, 435},
      {493, 2, 437},  {524, 1, 1542}, {529, 4, 1544}, {533, 1, 1548}, {534, 1, 1550},
      {535, 1, 1564},
  };
  for (const Copied& c : copied) {
    EXPECT_EQ(out.substr(c.to, c.size), in.substr(c.from, c.size))
        << "offset " << c.to << " from Renegade " << c.from;
  }
  // Longer texts than their field: cut, with the length byte saying so.
  EXPECT_EQ(out.substr(212, 31), "\x1e" + in.substr(209, 30)) << "computer type";
  EXPECT_EQ(out[243], '\x23') << "occupation's length";
  EXPECT_EQ(out[284], '\x23') << "reference's length";

  struct Fixed {
    std::size_t at;
    std::string bytes;
  };
  const Fixed fixed[] = {
      {325, std::string("\x06"
                        "090196")},
      {384, std::string("\x80\0\0\0", 4)},
      {388, "GG"},
      {395, std::string(2, '\0')},
      {401, std::string(2, '\0')},
      {464, std::string("\xff\0\0", 3)},
      {480, std::string(6, '\0')},
      {495, std::string("\0\0\xff\xff\xff\xff", 6)},
      {503, "\x04MAIN"},
      {514, std::string("\x01\0\0\0\0\0\0\x02\x01\x01", 10)},
      {525, std::string("\0\0\xc8\0", 4)},
      {536, std::string(1350, '\x01')},
  };
  for (const Fixed& f : fixed) {
    EXPECT_EQ(out.substr(f.at, f.bytes.size()), f.bytes) << "offset " << f.at;
  }

  EXPECT_EQ(index.substr(0, 37), in.substr(0, 37)) << "index user name";
  EXPECT_EQ(index.substr(37, 2), "\x34\x12") << "index user number";
  EXPECT_EQ(index.substr(39, 105), std::string(105, '\0'));
  EXPECT_EQ(index[224], '\0');
}

// Bytes that differ between two accounts filled from buffers of two patterns: the
// bytes a converted account leaves as the account before left them.
std::set<std::size_t> KeptBytes(const std::string& a, const std::string& b) {
  std::set<std::size_t> kept;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) kept.insert(i);
  }
  return kept;
}

void Range(std::set<std::size_t>& set, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to; ++i) set.insert(i);
}

// The two sets as what one holds beyond the other, both ways, so a failure names the
// offsets that differ.
void ExpectSameOffsets(const std::set<std::size_t>& got, const std::set<std::size_t>& want) {
  std::vector<std::size_t> extra, missing;
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                      std::back_inserter(missing));
  EXPECT_EQ(extra, std::vector<std::size_t>{}) << "kept, but should be set";
  EXPECT_EQ(missing, std::vector<std::size_t>{}) << "set, but should be kept";
}

TEST(UserMapping, OnlyTheUnsetBytesAndTheTailsBehindTextsKeepThePreviousAccounts) {
  const RenegadeUserRecord renegade = PatternedAccount();
  auto userA = Filled<records::UserRecord>(0xAA);
  auto entryA = Filled<records::UserIndexRecord>(0xAA);
  auto userB = Filled<records::UserRecord>(0x55);
  auto entryB = Filled<records::UserIndexRecord>(0x55);
  FillUser(renegade, 7, userA, entryA);
  FillUser(renegade, 7, userB, entryB);

  std::set<std::size_t> user;
  Range(user, 126, 127);  // between the two dates
  Range(user, 137, 138);
  Range(user, 279, 283);  // behind the 35 characters of occupation and reference
  Range(user, 320, 324);
  Range(user, 332, 364);  // behind the six date digits
  Range(user, 407, 408);  // not set
  Range(user, 476, 477);
  Range(user, 486, 490);
  Range(user, 508, 511);  // behind "MAIN"
  ExpectSameOffsets(KeptBytes(RecordBytes(userA), RecordBytes(userB)), user);

  std::set<std::size_t> index;
  Range(index, 144, 223);
  ExpectSameOffsets(KeptBytes(RecordBytes(entryA), RecordBytes(entryB)), index);
}

TEST(UserMapping, StatusBitsAndTheirIndexCopy) {
  struct Case {
    std::uint8_t status;
    std::array<std::uint8_t, 7> bytes;  // offsets 366, 491, 492, 501, 502, 512, 513
  };
  const Case cases[] = {
      {0x00, {0, 0, 0, 0, 0, 0, 2}}, {0x01, {0, 0, 0, 0, 0, 0, 2}}, {0x02, {1, 0, 0, 0, 0, 0, 2}},
      {0x04, {0, 1, 0, 0, 0, 0, 2}}, {0x08, {0, 0, 1, 0, 0, 0, 2}}, {0x10, {0, 0, 0, 1, 0, 0, 2}},
      {0x20, {0, 0, 0, 0, 1, 0, 2}}, {0x40, {0, 0, 0, 0, 0, 1, 2}}, {0x80, {0, 0, 0, 0, 0, 0, 1}},
      {0xFF, {1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("status byte " + std::to_string(c.status));
    RenegadeUserRecord renegade = PatternedAccount();
    renegade.RenegadeStatusByte = c.status;
    records::UserRecord user{};
    records::UserIndexRecord entry{};
    FillUser(renegade, 1, user, entry);
    const std::string out = RecordBytes(user);
    const std::size_t at[] = {366, 491, 492, 501, 502, 512, 513};
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(static_cast<std::uint8_t>(out[at[i]]), c.bytes[i]) << "offset " << at[i];
    }
    EXPECT_EQ(static_cast<std::uint8_t>(RecordBytes(entry)[225]), c.bytes[0]) << "index flag";
  }
}

TEST(OptionMappings, UserFlagsToAccountOptions) {
  // Renegade flag -> account option; flag 10 has none.
  const std::vector<std::pair<unsigned, int>> single = {
      {0, 0},   {1, 1},   {2, 2},   {3, 10},  {4, 4},   {5, 5},   {6, 6},   {7, 7},
      {8, 8},   {9, 9},   {10, -1}, {11, 18}, {12, 19}, {13, 20}, {14, 21}, {15, 22},
      {16, 23}, {17, 24}, {18, 25}, {19, 26}, {20, 12}, {21, 13}, {22, 15}, {23, 16},
  };
  for (const auto& [flag, option] : single) {
    OptionSet<3> flags{};
    flags.Insert(flag);
    const std::uint32_t want = option < 0 ? 0u : 1u << option;
    EXPECT_EQ(OptionFlagsFrom(flags).Value(), want) << "Renegade flag " << flag;
  }
  OptionSet<3> all{};
  for (unsigned n = 0; n < 24; ++n) all.Insert(n);
  // Options 3, 11, 14, 17 and 27 to 31 are never set.
  EXPECT_EQ(OptionFlagsFrom(all).Value(), 0x07FDB7F7u);
  EXPECT_EQ(OptionFlagsFrom(OptionSet<3>{}).Value(), 0u);
}

TEST(OptionMappings, BaseOptionsToBoardFlags) {
  struct Case {
    std::vector<unsigned> options;
    std::uint8_t file;      // FileBoardFlags
    std::uint16_t message;  // MessageBoardFlags
  };
  const Case cases[] = {
      {{}, 0x00, 0x0130},           {{0}, 0x01, 0x0131},
      {{1}, 0x02, 0x0132},          {{2}, 0x04, 0x0130},
      {{3}, 0x00, 0x0130},          {{4}, 0x50, 0x0138},
      {{5}, 0x20, 0x0130},          {{6}, 0x00, 0x0130},
      {{7}, 0x00, 0x0170},          {{0, 4}, 0x51, 0x0139},
      {{3, 6}, 0x00, 0x0130},       {{0, 4, 7}, 0x51, 0x0179},
      {{8, 9, 10}, 0x00, 0x0130},   {{11, 12}, 0x00, 0x0130},
      {{13, 14, 15}, 0x00, 0x0130}, {{0, 1, 2, 3, 4, 5, 6, 7}, 0x77, 0x017B},
  };
  for (const Case& c : cases) {
    std::string label;
    OptionSet<1> fileOptions{};
    OptionSet<2> messageOptions{};
    for (unsigned n : c.options) {
      label += std::to_string(n) + " ";
      if (n < 8) fileOptions.Insert(n);
      messageOptions.Insert(n);
    }
    SCOPED_TRACE("options " + label);
    EXPECT_EQ(FileBoardFlagsFrom(fileOptions), c.file);
    EXPECT_EQ(MessageBoardFlagsFrom(messageOptions), c.message);
  }
}

}  // namespace
}  // namespace morvane::convert
