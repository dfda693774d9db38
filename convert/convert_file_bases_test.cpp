// FBASES.DAT to FBOARDS.DAT through the real program.
#include "convert/convert_file_bases.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "convert/expected_mappings.h"
#include "convert/test_board.h"
#include "testsupport/table_cases.h"

namespace morvane::convert::test {
namespace {

using records::FileBoardRecord;
using R2MFileBasesTest = R2MTest;

constexpr std::size_t kFileBoardSize = 293;
constexpr std::size_t kFileBoardFlags = 219;

TEST_F(R2MFileBasesTest, EveryFieldOfEachBaseLandsOneRecordLater) {
  RenegadeBoard board;
  const auto& bases = *board.fileBases;
  Convert(board);

  const auto boards = ReadRecords<FileBoardRecord>(Data("FBOARDS.DAT"));
  ASSERT_EQ(boards.size(), bases.size() + 1);
  EXPECT_EQ(RecordBytes(boards[0]), RecordBytes(FileBoardRecord{})) << "record 0 is zero";

  for (std::size_t k = 0; k < bases.size(); ++k) {
    SCOPED_TRACE("Renegade base " + std::to_string(k));
    const auto& in = bases[k];
    const auto& out = boards[k + 1];
    EXPECT_EQ(out.BoardName.Get(), in.BaseName.Get());
    EXPECT_EQ(out.BoardFileName.Get(), in.FileName.Get());
    EXPECT_EQ(out.Conference, 'G');
    EXPECT_EQ(out.Path1.Get(), in.DownloadPath.Get());
    EXPECT_EQ(out.Path2.Get(), in.DownloadPath.Get());
    EXPECT_EQ(out.Path3.Get(), in.SecondPath.Get());
    EXPECT_EQ(out.FileListName.Get(), "FILES.BBS");
    EXPECT_EQ(out.Value191, 10);
    EXPECT_EQ(static_cast<std::uint16_t>(out.Value192.Get()), in.Value136.Get());
    EXPECT_EQ(out.Text194.Get(), in.Text138.Get());
    EXPECT_EQ(out.Value215, in.Value159);
    EXPECT_EQ(out.Value216, in.Value160);
    EXPECT_EQ(out.Value217.Get(), 0);
    EXPECT_EQ(out.ACS1.Get(), in.Text164.Get());
    EXPECT_EQ(out.ACS2.Get(), in.Text185.Get());
    EXPECT_EQ(out.ACS3.Get(), in.Text164.Get());
    EXPECT_EQ(out.Value283.Get(), static_cast<std::int32_t>(k));
    EXPECT_EQ(out.Values287, (std::array<std::uint8_t, 6>{}));
  }
}

TEST_F(R2MFileBasesTest, OptionBitsFollowTheMapping) {
  RenegadeBoard board;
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
  std::size_t k = 1;
  testsupport::ForEachCase(expected::kBaseOptionCases, [&](const auto&, const auto& flags) {
    EXPECT_EQ(static_cast<std::uint8_t>(boards[k++ * kFileBoardSize + kFileBoardFlags]),
              flags.file);
  });
}

TEST_F(R2MFileBasesTest, ShorterTextsKeepTheTailOfTheLongerOneBefore) {
  RenegadeBoard board;
  auto first = SampleFileBase(1);
  const std::string longName = "A very long file base name of forty char";
  first.BaseName.Set(longName);
  auto second = SampleFileBase(2);
  second.BaseName.Set("Short");
  *board.fileBases = {first, second};
  Convert(board);

  const auto boards = ReadRecords<FileBoardRecord>(Data("FBOARDS.DAT"));
  ASSERT_EQ(boards.size(), 3u);
  const auto& name = boards[2].BoardName;
  EXPECT_EQ(name.Get(), "Short");
  EXPECT_EQ(std::string(name.chars.data(), name.chars.size()), "Short" + longName.substr(5));
}

TEST_F(R2MFileBasesTest, OverlongLengthBytesReadAsTheFieldsCapacity) {
  RenegadeBoard board;
  auto base = SampleFileBase(1);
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
  EXPECT_EQ(boards[1].ACS3.Get(), std::string(20, 'a'));
}

TEST_F(R2MFileBasesTest, EmptyFileBaseListGivesEmptyFileBoards) {
  RenegadeBoard board;
  board.fileBases->clear();
  Convert(board);
  EXPECT_TRUE(fs::exists(Data("FBOARDS.DAT")));
  EXPECT_EQ(fs::file_size(Data("FBOARDS.DAT")), 0u);
  EXPECT_TRUE(fs::exists(Data("USERS.MVD"))) << "the other conversions still run";
}

TEST_F(R2MFileBasesTest, PartialTailRecordIsNotConverted) {
  RenegadeBoard board;
  board.WriteTo(scratch_.Path());
  const auto bases = *board.fileBases;
  morvane::testsupport::WriteFileBytes(Data("FBASES.DAT"),
                                       RecordsBytes(bases) + std::string(100, 'x'));
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadRecords<FileBoardRecord>(Data("FBOARDS.DAT")).size(), bases.size() + 1);
}

TEST_F(R2MFileBasesTest, MissingFileBaseListStopsBeforeAnythingIsWritten) {
  RenegadeBoard board;
  board.fileBases.reset();
  board.WriteTo(scratch_.Path());
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(morvane::testsupport::FirstLine(run.err),
            "Runtime error 2 at open C:\\DATA\\FBASES.DAT\n");
  EXPECT_EQ(run.out.find("Converting MBASES.DAT"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Press any key..."), std::string::npos) << run.out;
  for (const char* name : {"FBOARDS.DAT", "MBOARDS.DAT", "USERS.MVD", "USERS.NEX"}) {
    EXPECT_FALSE(fs::exists(Data(name))) << name;
  }
}

}  // namespace
}  // namespace morvane::convert::test
