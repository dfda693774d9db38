// FBASES.DAT to FBOARDS.DAT through the real program, the output checked at the stored
// files' offsets.
#include "convert/convert_file_bases.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "convert/expected_mappings.h"
#include "convert/test_renegade_board.h"
#include "testsupport/table_cases.h"

namespace morvane::convert::test {
namespace {

using records::FileBoardRecord;
using R2MFileBasesTest = R2MTest;

// Plain numbers instead of sizeof, so a record struct whose size changes fails the tests rather
// than moving the expectations along with it.
constexpr std::size_t kFileBaseSize = 237;
constexpr std::size_t kFileBoardSize = 293;
constexpr std::size_t kFileBoardFlags = 219;

TEST_F(R2MFileBasesTest, EveryFieldOfEachBaseLandsOneRecordLater) {
  RenegadeBoard board;
  const std::size_t bases = board.fileBases->size();
  Convert(board);

  const std::string in = morvane::testsupport::ReadFileBytes(Data("FBASES.DAT"));
  const std::string out = morvane::testsupport::ReadFileBytes(Data("FBOARDS.DAT"));
  ASSERT_EQ(in.size(), bases * kFileBaseSize);
  ASSERT_EQ(out.size(), (bases + 1) * kFileBoardSize);
  EXPECT_EQ(out.substr(0, kFileBoardSize), std::string(kFileBoardSize, '\0')) << "record 0";

  // Texts: the board's offset and the Renegade base's.
  const std::pair<std::size_t, std::size_t> texts[] = {
      {0, 0},     {41, 41},   {55, 54},   {96, 54},   {137, 95},
      {194, 138}, {220, 164}, {241, 185}, {262, 164},
  };
  // Other bytes copied: to, size, from.
  const expected::CopiedBytes copied[] = {{192, 2, 136}, {215, 1, 159}, {216, 1, 160}};
  // The file name literal is split because "\x09F" would be read as one longer hex escape; 09 is
  // the length byte of the nine characters. The zero bytes need an explicit size, since a
  // string_view made from a plain literal would end at the first zero.
  const expected::FixedBytes fixed[] = {
      {54, "G"},
      {178,
       "\x09"
       "FILES.BBS"},
      {191, "\x0a"},
      {217, std::string_view("\0\0", 2)},
      {287, std::string_view("\0\0\0\0\0\0", 6)},  // never set
  };
  for (std::size_t k = 0; k < bases; ++k) {
    SCOPED_TRACE("Renegade base " + std::to_string(k));
    const std::string base = expected::RecordOf(in, k, kFileBaseSize);
    const std::string fileBoard = expected::RecordOf(out, k + 1, kFileBoardSize);
    // Offsets drift apart where the board has fields of its own: the letter at 54 moves the first
    // path from 54 to 55, and the second copy of that path, 41 bytes at 96, moves the next one
    // from 95 to 137.
    for (const auto& [to, from] : texts) expected::ExpectTextCopied(fileBoard, to, base, from);
    for (const auto& c : copied) {
      EXPECT_EQ(fileBoard.substr(c.to, c.size), base.substr(c.from, c.size)) << "offset " << c.to;
    }
    for (const auto& f : fixed) {
      EXPECT_EQ(fileBoard.substr(f.at, f.bytes.size()), f.bytes) << "offset " << f.at;
    }
    // The number is stored low byte first, so the second base, k = 1, must give 01 00 00 00.
    EXPECT_EQ(fileBoard.substr(283, 4), expected::LowFirst(k, 4)) << "the base's number";
  }
}

TEST_F(R2MFileBasesTest, OptionBitsFollowTheMapping) {
  RenegadeBoard board;
  // The sample bases are dropped so that base n is exactly case n, which the walk over the output
  // below relies on.
  board.fileBases->clear();
  for (const auto& c : expected::kBaseOptionCases) {
    auto base = SampleFileBase(static_cast<int>(board.fileBases->size()));
    for (unsigned n : c.input) base.Options.Insert(n);  // options 0 to 7 only
    board.fileBases->push_back(base);
  }
  Convert(board);

  // FBOARDS.DAT: record 0, then a board of 293 bytes per base, its flags byte at 219.
  const std::string boards = morvane::testsupport::ReadFileBytes(Data("FBOARDS.DAT"));
  ASSERT_EQ(boards.size(), (std::size(expected::kBaseOptionCases) + 1) * kFileBoardSize);
  // Starts at 1 to pass over record 0, so the first flags byte read is at 293 + 219 = 512.
  std::size_t k = 1;
  testsupport::ForEachCase(expected::kBaseOptionCases, [&](const auto&, const auto& flags) {
    EXPECT_EQ(static_cast<std::uint8_t>(boards[k++ * kFileBoardSize + kFileBoardFlags]),
              flags.file);
  });
}

TEST_F(R2MFileBasesTest, ShorterTextsKeepTheTailOfTheLongerOneBefore) {
  RenegadeBoard board;
  auto first = SampleFileBase(1);
  // Exactly 40 characters, the capacity of the field, so every character behind "Short" in the
  // next record has a known leftover value.
  const std::string longName = "A very long file base name of forty char";
  first.BaseName.Set(longName);
  auto second = SampleFileBase(2);
  second.BaseName.Set("Short");
  *board.fileBases = {first, second};
  Convert(board);

  const auto boards = ReadRecords<FileBoardRecord>(Data("FBOARDS.DAT"));
  ASSERT_EQ(boards.size(), 3u);
  // Index 2 is the second base, because record 0 comes before both.
  const auto& name = boards[2].BoardName;
  EXPECT_EQ(name.Get(), "Short");
  // Get stops at the length of 5, so the raw characters are compared to see the 35 left over from
  // the first name.
  EXPECT_EQ(std::string(name.chars.data(), name.chars.size()), "Short" + longName.substr(5));
}

TEST_F(R2MFileBasesTest, OverlongLengthBytesReadAsTheFieldsCapacity) {
  RenegadeBoard board;
  auto base = SampleFileBase(1);
  // The lengths 255 and 200 lie far beyond the capacities of 40 and 12, while 21 is just one more
  // than the 20 that Text164 holds, which catches a limit that is off by one.
  SetRawText(base.BaseName, 255, 'N');
  SetRawText(base.FileName, 200, 'F');
  SetRawText(base.Text164, 21, 'a');
  *board.fileBases = {base};
  Convert(board);

  const auto boards = ReadRecords<FileBoardRecord>(Data("FBOARDS.DAT"));
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[1].BoardName.Get(), std::string(40, 'N'));
  EXPECT_EQ(boards[1].BoardFileName.Get(), std::string(12, 'F'));
  EXPECT_EQ(boards[1].ACS1.Get(), std::string(20, 'a'));
  // ACS3 is filled from Text164 like ACS1, so the same cap must show in both.
  EXPECT_EQ(boards[1].ACS3.Get(), std::string(20, 'a'));
}

TEST_F(R2MFileBasesTest, EmptyFileBaseListGivesEmptyFileBoards) {
  RenegadeBoard board;
  board.fileBases->clear();
  Convert(board);
  EXPECT_TRUE(fs::exists(Data("FBOARDS.DAT")));
  // Zero bytes, not 293: record 0 is written only when there is at least one base.
  EXPECT_EQ(fs::file_size(Data("FBOARDS.DAT")), 0u);
  EXPECT_TRUE(fs::exists(Data("USERS.MVD"))) << "the other conversions still run";
}

TEST_F(R2MFileBasesTest, PartialTailRecordIsNotConverted) {
  RenegadeBoard board;
  // The whole board is written first and FBASES.DAT replaced after it; in the other order the file
  // with the partial tail would be overwritten.
  board.WriteTo(scratch_.Path());
  const auto bases = *board.fileBases;
  morvane::testsupport::WriteFileBytes(Data("FBASES.DAT"),
                                       RecordsBytes(bases) + std::string(100, 'x'));
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The 100 extra bytes are less than one record of 237, so the count must leave them out, with
  // neither an error nor an extra board.
  EXPECT_EQ(ReadRecords<FileBoardRecord>(Data("FBOARDS.DAT")).size(), bases.size() + 1);
}

TEST_F(R2MFileBasesTest, MissingFileBaseListStopsBeforeAnythingIsWritten) {
  RenegadeBoard board;
  // With reset the file is not written at all, unlike clear in the test of the empty list, which
  // leaves an empty file.
  board.fileBases.reset();
  board.WriteTo(scratch_.Path());
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(morvane::testsupport::FirstLine(run.err),
            "Runtime error 2 at open C:\\DATA\\FBASES.DAT\n");
  // The missing heading shows that the run ended before the message bases were begun.
  EXPECT_EQ(run.out.find("Converting MBASES.DAT"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Press any key..."), std::string::npos) << run.out;
  // FBOARDS.DAT is in the list because its absence depends on the converter opening the input
  // before it creates the output.
  for (const char* name : {"FBOARDS.DAT", "MBOARDS.DAT", "USERS.MVD", "USERS.NEX"}) {
    EXPECT_FALSE(fs::exists(Data(name))) << name;
  }
}

}  // namespace
}  // namespace morvane::convert::test
