/*
 * Checks block reads, writes and rewrites of a record file against the bytes on a scratch drive.
 * Each test puts entries into USERS.IDX, opens it as a record file and compares the records or the
 * whole file with what was predicted. An entry's number normally equals its position, so a block
 * taken from the wrong offset shows at once.
 */
#include "records/record_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/failure.h"
#include "records/user.h"
#include "testsupport/record_bytes.h"
#include "testsupport/scratch_drive_fixture.h"
#include "testsupport/table_cases.h"

namespace morvane::records {
namespace {

using testsupport::ErrorOf;
using testsupport::RecordsBytes;
using RecordBlocksTest = testsupport::ScratchDriveTest;

UserIndexRecord Entry(std::int16_t number) {
  UserIndexRecord entry{};
  entry.UserNumber.Set(number);
  entry.UserName.Set("USER " + std::to_string(number));
  return entry;
}

TEST_F(RecordBlocksTest, ABlockIsTheRecordsFromItsFirstOnAndNothingBeside) {
  std::vector<UserIndexRecord> entries;
  for (std::int16_t k = 0; k < 6; ++k) entries.push_back(Entry(k));
  PutHostBytes("USERS.IDX", RecordsBytes(entries));
  auto file = UserIndexFile::Open("USERS.IDX");

  std::vector<UserIndexRecord> block(3);
  ReadBlock(file, 2, block);
  for (std::size_t i = 0; i < block.size(); ++i) {
    EXPECT_EQ(block[i].UserNumber.Get(), static_cast<std::int16_t>(2 + i));
  }

  // Changed and written back in place: records 2 to 4 only.
  for (auto& entry : block) entry.Value143 = 9;
  // The undo does nothing because this rewrite is expected to succeed; a failing one would need it
  // to restore the records as read.
  RewriteBlock(file, 2, block, [] {});
  auto expected = entries;
  for (std::size_t k = 2; k < 5; ++k) expected[k].Value143 = 9;
  EXPECT_EQ(HostBytes("USERS.IDX"), RecordsBytes(expected));

  // A block that starts at the end appends; one that starts inside runs over the end.
  WriteBlock(file, 6, std::vector{Entry(6), Entry(7)});
  // The file holds 8 records here, so two written from record 7 replace Entry(7) and add one more,
  // giving 9.
  WriteBlock(file, 7, std::vector{Entry(17), Entry(18)});
  EXPECT_EQ(file.Count(), 9u);
  file.Close();
  expected.push_back(Entry(6));
  expected.push_back(Entry(17));
  expected.push_back(Entry(18));
  EXPECT_EQ(HostBytes("USERS.IDX"), RecordsBytes(expected));
}

TEST_F(RecordBlocksTest, ABlockThatIsNotWholeInTheFileIsError100) {
  // Four whole records and half of a fifth.
  std::vector<UserIndexRecord> entries;
  for (std::int16_t k = 0; k < 4; ++k) entries.push_back(Entry(k));
  // The half record makes {0, 5} and {3, 2} run out inside record 4, while {6, 1} starts beyond
  // the end.
  PutHostBytes("USERS.IDX", RecordsBytes(entries) + std::string(sizeof(UserIndexRecord) / 2, 'x'));
  auto file = UserIndexFile::Open("USERS.IDX", host::OpenMode::kRead);
  // Each case: the first record of a block and its count; the error reading it gives.
  const testsupport::TestCase<std::pair<std::uint64_t, std::size_t>, int> cases[] = {
      {{0, 4}, 0},
      {{2, 2}, 0},
      {{0, 5}, host::dos_error::kDiskRead},
      {{3, 2}, host::dos_error::kDiskRead},
      {{6, 1}, host::dos_error::kDiskRead},
  };
  testsupport::ForEachCase(cases, [&](const auto& in, int error) {
    const auto [first, count] = in;
    // No record in the file is numbered 99, so an entry the read failed to fill cannot pass the
    // comparison below.
    std::vector<UserIndexRecord> block(count, Entry(99));
    EXPECT_EQ(ErrorOf([&] { ReadBlock(file, in.first, block); }), error);
    if (error != 0) return;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(block[i].UserNumber.Get(), static_cast<std::int16_t>(first + i));
    }
  });
}

}  // namespace
}  // namespace morvane::records
