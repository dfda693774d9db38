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
#include "convert/expected_mappings.h"
#include "testsupport/record_bytes.h"
#include "testsupport/table_cases.h"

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

TEST(UserMapping, EachStoredByteComesFromItsRenegadeByteOrIsFixed) {
  const RenegadeUserRecord renegade = expected::PatternedAccount();
  records::UserRecord user{};
  records::UserIndexRecord entry{};
  FillUser(renegade, 0x1234, user, entry);
  const std::string in = RecordBytes(renegade);
  const std::string out = RecordBytes(user);
  const std::string index = RecordBytes(entry);

  expected::ExpectMappedUser(in, out);

  expected::ExpectMappedIndexEntry(in, index, 0x1234);
  EXPECT_EQ(index.substr(37, 2), "\x34\x12") << "the number low byte first";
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
  const RenegadeUserRecord renegade = expected::PatternedAccount();
  auto userA = Filled<records::UserRecord>(0xAA);
  auto entryA = Filled<records::UserIndexRecord>(0xAA);
  auto userB = Filled<records::UserRecord>(0x55);
  auto entryB = Filled<records::UserIndexRecord>(0x55);
  FillUser(renegade, 7, userA, entryA);
  FillUser(renegade, 7, userB, entryB);

  std::set<std::size_t> user;
  for (const auto& [from, to] : expected::kKeptUserBytes) Range(user, from, to);
  ExpectSameOffsets(KeptBytes(RecordBytes(userA), RecordBytes(userB)), user);

  std::set<std::size_t> index;
  for (const auto& [from, to] : expected::kKeptIndexBytes) Range(index, from, to);
  ExpectSameOffsets(KeptBytes(RecordBytes(entryA), RecordBytes(entryB)), index);
}

TEST(UserMapping, TheTablesAboveNameEveryStoredByteOnce) {
  // Copied, cut, fixed, status, kept, and the few bytes their own tests check: together
  // every byte of a converted account, none twice, so no byte goes unchecked.
  std::vector<int> named(expected::kUserSize, 0);
  const auto name = [&](std::size_t from, std::size_t size) {
    for (std::size_t i = from; i < from + size; ++i) ++named.at(i);
  };
  for (const auto& c : expected::kCopiedUserBytes) name(c.to, c.size);
  name(212, 32);  // the computer type, cut, and the occupation's length
  name(284, 1);   // the reference's length
  for (const auto& f : expected::kFixedUserBytes) name(f.at, f.bytes.size());
  name(expected::kFlagTables, expected::kUserSize - expected::kFlagTables);
  for (std::size_t at : expected::kStatusBytes) name(at, 1);
  for (const auto& [from, to] : expected::kKeptUserBytes) name(from, to - from + 1);
  name(365, 1);  // whether the text at 367 is there
  name(376, 8);  // the options and the AR flags
  for (std::size_t i = 0; i < named.size(); ++i) EXPECT_EQ(named[i], 1) << "offset " << i;
}

TEST(UserMapping, StatusBitsAndTheirIndexCopy) {
  testsupport::ForEachCase(expected::kStatusCases, [](std::uint8_t status, const auto& bytes) {
    RenegadeUserRecord renegade = expected::PatternedAccount();
    renegade.RenegadeStatusByte = status;
    records::UserRecord user{};
    records::UserIndexRecord entry{};
    FillUser(renegade, 1, user, entry);
    const std::string out = RecordBytes(user);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::size_t at = expected::kStatusBytes[i];
      EXPECT_EQ(static_cast<std::uint8_t>(out[at]), bytes[i]) << "offset " << at;
    }
    EXPECT_EQ(static_cast<std::uint8_t>(RecordBytes(entry)[expected::kIndexStatusByte]), bytes[0])
        << "index flag";
  });
}

TEST(OptionMappings, UserFlagsToAccountOptions) {
  for (unsigned flag = 0; flag < 24; ++flag) {
    OptionSet<3> flags{};
    flags.Insert(flag);
    const int option = expected::kOptionOfUserFlag[flag];
    const std::uint32_t want = option == expected::kNoOption ? 0u : 1u << option;
    EXPECT_EQ(OptionFlagsFrom(flags).Value(), want) << "Renegade flag " << flag;
  }
  OptionSet<3> all{};
  for (unsigned n = 0; n < 24; ++n) all.Insert(n);
  EXPECT_EQ(OptionFlagsFrom(all).Value(), expected::kOptionsOfAllUserFlags);
  EXPECT_EQ(OptionFlagsFrom(OptionSet<3>{}).Value(), 0u);
}

TEST(OptionMappings, BaseOptionsToBoardFlags) {
  testsupport::ExpectResultsMatch(expected::kBaseOptionCases, [](const auto& options) {
    OptionSet<1> fileOptions{};
    OptionSet<2> messageOptions{};
    for (unsigned n : options) {
      fileOptions.Insert(n);  // a file base has options 0 to 7 only
      messageOptions.Insert(n);
    }
    return expected::BoardFlags{FileBoardFlagsFrom(fileOptions),
                                MessageBoardFlagsFrom(messageOptions)};
  });
}

}  // namespace
}  // namespace morvane::convert
