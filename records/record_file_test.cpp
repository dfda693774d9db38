/*
 * Checks RecordFile through real files on a scratch drive: creating, opening, counting, reading,
 * appending and rewriting records. The tests write either through the record file or as raw host
 * bytes, then look at the result from the other side, so that both the calls and the layout on
 * disk are covered. Failures are compared by DOS error number. Files that were written are closed
 * before their bytes are examined.
 */
#include "records/record_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/failure.h"
#include "records/file_board.h"
#include "records/message_board.h"
#include "records/user.h"
#include "testsupport/record_bytes.h"
#include "testsupport/scratch_drive_fixture.h"
#include "testsupport/table_cases.h"

namespace morvane::records {
namespace {

using testsupport::ErrorOf;
using testsupport::RecordBytes;
using RecordFileTest = testsupport::ScratchDriveTest;

// Fields other than the number and name stay zero, so two calls with the same arguments give the
// same bytes and can be compared with the file.
UserIndexRecord Entry(std::int16_t number, std::string_view name) {
  UserIndexRecord entry{};
  entry.UserNumber.Set(number);
  entry.UserName.Set(name);
  return entry;
}

TEST_F(RecordFileTest, CreateAppendReadAndRewrite) {
  auto file = UserIndexFile::Create("USERS.IDX");
  EXPECT_EQ(file.Count(), 0u);
  for (std::int16_t k = 0; k < 3; ++k) {
    // Count() is asked again on each pass, so the position moves on with the file: 0, 1, then 2.
    file.Write(file.Count(), Entry(k, "USER " + std::to_string(k)));  // appends
    EXPECT_EQ(file.Count(), static_cast<std::uint64_t>(k + 1));
  }
  file.Write(1, Entry(7, "SEVEN"));  // rewrites record 1 in place
  EXPECT_EQ(file.Count(), 3u);

  UserIndexRecord got{};
  file.Read(1, got);
  EXPECT_EQ(got.UserName.Get(), "SEVEN");
  EXPECT_EQ(got.UserNumber.Get(), 7);
  file.Read(2, got);
  EXPECT_EQ(got.UserName.Get(), "USER 2");
  file.Close();

  // Record k lies at byte k * 226, with no header.
  const std::string bytes = HostBytes("USERS.IDX");
  ASSERT_EQ(bytes.size(), 3u * 226u);
  EXPECT_EQ(bytes.substr(0, 226), RecordBytes(Entry(0, "USER 0")));
  EXPECT_EQ(bytes.substr(226, 226), RecordBytes(Entry(7, "SEVEN")));
  EXPECT_EQ(bytes.substr(452, 226), RecordBytes(Entry(2, "USER 2")));
}

TEST_F(RecordFileTest, OpenForUpdateKeepsOtherRecords) {
  {
    auto file = UserIndexFile::Create("USERS.IDX");
    // Both records start out identical, so after the update any difference between them comes from
    // the write to record 1.
    file.Write(0, Entry(1, "SYSOP"));
    file.Write(1, Entry(1, "SYSOP"));
    file.Close();
  }
  auto file = UserIndexFile::Open("users.idx");  // found without regard to case
  ASSERT_EQ(file.Count(), 2u);
  file.Write(1, Entry(1, "NEW NAME"));
  file.Close();
  const std::string bytes = HostBytes("USERS.IDX");
  ASSERT_EQ(bytes.size(), 452u);
  EXPECT_EQ(bytes.substr(0, 226), RecordBytes(Entry(1, "SYSOP")));
  EXPECT_EQ(bytes.substr(226), RecordBytes(Entry(1, "NEW NAME")));
}

TEST_F(RecordFileTest, CountIsWholeRecordsAndThePartialTailIsNeverRead) {
  // Each case: the file's size in bytes; the whole records it holds.
  const testsupport::TestCase<std::size_t, std::uint64_t> cases[] = {
      {0, 0}, {225, 0}, {226, 1}, {227, 1}, {451, 1}, {452, 2}, {1000, 4},
  };
  testsupport::ForEachCase(cases, [&](std::size_t size, std::uint64_t count) {
    // Every byte is 1, so a field of a whole record has a known value without building any
    // entries. At 1000 bytes there are 4 whole records (904 bytes) and a tail of 96.
    PutHostBytes("USERS.IDX", std::string(size, '\x01'));
    auto file = UserIndexFile::Open("USERS.IDX", host::OpenMode::kRead);
    EXPECT_EQ(file.Count(), count);
    UserIndexRecord got{};
    if (count > 0) {
      file.Read(count - 1, got);  // the last whole record reads
      EXPECT_EQ(got.Value143, 1);
    }
    // The tail and anything past it is error 100.
    EXPECT_EQ(ErrorOf([&] { file.Read(count, got); }), host::dos_error::kDiskRead);
    EXPECT_EQ(ErrorOf([&] { file.Read(count + 5, got); }), host::dos_error::kDiskRead);
    file.Close();
  });
}

TEST_F(RecordFileTest, AShortReadLeavesTheBufferAsItWas) {
  PutHostBytes("USERS.IDX", std::string(100, 'x'));
  auto file = UserIndexFile::Open("USERS.IDX", host::OpenMode::kRead);
  // Read fills a local byte array and copies it into the record only after the full length has
  // arrived, so the 100 bytes that do exist never reach `got`.
  UserIndexRecord got = Entry(3, "KEPT");
  EXPECT_EQ(ErrorOf([&] { file.Read(0, got); }), host::dos_error::kDiskRead);
  EXPECT_EQ(got.UserName.Get(), "KEPT");
  EXPECT_EQ(got.UserNumber.Get(), 3);
}

TEST_F(RecordFileTest, MissingFileIsError2) {
  EXPECT_EQ(ErrorOf([] { (void)UserFile::Open("USERS.DAT"); }), host::dos_error::kFileNotFound);
  // TryOpen hands back the same error number as a value where Open reports a failure.
  const auto opened = UserFile::TryOpen("USERS.DAT", host::OpenMode::kRead);
  EXPECT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), host::dos_error::kFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(scratch_.Drive() / "USERS.DAT"));  // no open creates it
}

TEST_F(RecordFileTest, CreateEmptiesAnExistingFile) {
  PutHostBytes("MBOARDS.DAT", std::string(494 * 3, 'z'));
  auto file = MessageBoardFile::Create("MBOARDS.DAT");
  EXPECT_EQ(file.Count(), 0u);
  file.Close();
  EXPECT_EQ(HostBytes("MBOARDS.DAT"), "");
}

TEST_F(RecordFileTest, FileOfNRecordsIsNTimesTheRecordSize) {
  // With n at 0 the files must be empty, which shows that creating and closing add no header.
  // Later rounds reuse the same names, and Create empties what the round before left.
  for (std::uint64_t n : {0u, 1u, 2u, 6u}) {
    SCOPED_TRACE(std::to_string(n) + " records");
    auto boards = MessageBoardFile::Create("MBOARDS.DAT");
    auto areas = FileBoardFile::Create("FBOARDS.DAT");
    auto users = UserFile::Create("USERS.DAT");
    MessageBoardRecord board{};
    FileBoardRecord area{};
    UserRecord user{};
    for (std::uint64_t k = 0; k < n; ++k) {
      board.BoardName.Set("Board " + std::to_string(k));
      boards.Write(k, board);
      areas.Write(k, area);
      users.Write(k, user);
    }
    boards.Close();
    areas.Close();
    users.Close();
    EXPECT_EQ(HostBytes("MBOARDS.DAT").size(), n * 494);
    EXPECT_EQ(HostBytes("FBOARDS.DAT").size(), n * 293);
    EXPECT_EQ(HostBytes("USERS.DAT").size(), n * 1886);
  }
}

TEST_F(RecordFileTest, WritingPastTheEndLeavesAZeroGap) {
  // The converter writes file board k + 1 and never record 0.
  auto areas = FileBoardFile::Create("FBOARDS.DAT");
  FileBoardRecord area{};
  area.BoardName.Set("First converted base");
  // The file is empty, so this write starts at byte 293. Count() then gives 2 although one record
  // was written, because it is worked out from the file size.
  areas.Write(1, area);
  EXPECT_EQ(areas.Count(), 2u);
  areas.Close();
  const std::string bytes = HostBytes("FBOARDS.DAT");
  ASSERT_EQ(bytes.size(), 2u * 293u);
  EXPECT_EQ(bytes.substr(0, 293), std::string(293, '\0'));
  EXPECT_EQ(bytes.substr(293), RecordBytes(area));
}

}  // namespace
}  // namespace morvane::records
