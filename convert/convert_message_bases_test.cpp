// MBASES.DAT and NETWORK.DAT to MBOARDS.DAT through the real program, the output checked
// at the stored files' offsets.
#include "convert/convert_message_bases.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "convert/expected_mappings.h"
#include "convert/test_renegade_board.h"
#include "testsupport/table_cases.h"

namespace morvane::convert::test {
namespace {

using records::MessageBoardRecord;
using R2MMessageBasesTest = R2MTest;

constexpr std::size_t kMessageBaseSize = 272;
constexpr std::size_t kMessageBoardSize = 494;
constexpr std::size_t kMessageBoardFlags = 421;

std::array<std::uint16_t, 4> AddressWords(const MessageBoardRecord& board) {
  std::array<std::uint16_t, 4> words{};
  for (std::size_t i = 0; i < 4; ++i) {
    words[i] = static_cast<std::uint16_t>(board.NetAddress[i].Get());
  }
  return words;
}

TEST_F(R2MMessageBasesTest, EveryFieldOfEachBaseKeepsItsNumber) {
  RenegadeBoard board;
  auto general = SampleMessageBase(3);
  general.FileName.Set("GENERAL");
  general.AddressNumber = 2;
  board.messageBases->push_back(general);
  const std::size_t bases = board.messageBases->size();
  Convert(board);

  const std::string in = morvane::testsupport::ReadFileBytes(Data("MBASES.DAT"));
  const std::string network = morvane::testsupport::ReadFileBytes(Data("NETWORK.DAT"));
  const std::string out = morvane::testsupport::ReadFileBytes(Data("MBOARDS.DAT"));
  ASSERT_EQ(in.size(), bases * kMessageBaseSize);
  ASSERT_EQ(network.size(), 232u);
  ASSERT_EQ(out.size(), bases * kMessageBoardSize);

  // Texts: the board's offset and the Renegade base's (the file name is no longer than
  // the board's 8 characters here).
  const std::pair<std::size_t, std::size_t> texts[] = {
      {0, 0}, {41, 41}, {334, 91}, {355, 112}, {376, 133}, {400, 178}, {431, 203},
  };
  // Other bytes copied: to, size, from; the word at 259 widens to 423 with zeros.
  const expected::CopiedBytes copied[] = {
      {397, 2, 175}, {399, 1, 177}, {423, 2, 259}, {427, 1, 201}};
  const expected::FixedBytes fixed[] = {
      {50, "G"},
      {92, "\x0bOn @D at @T"},
      {213, "\x13@S wrote this to @R"},
      {421, "\x30\x01"},  // no option: the flags word 0130h
      {425, std::string_view("\0\0", 2)},
      {428, "F"},
      {429, std::string_view("\x01\0", 2)},
      {482, "\x07\x08\x0d\x0a"},
  };
  // The message files' paths, from RenegadeMsgPath and each base's file name.
  const char* const paths[] = {
      "\x11"
      "C:\\RG\\MSGS\\MSGB1\\",
      "\x11"
      "C:\\RG\\MSGS\\MSGB2\\",
      "\x13"
      "C:\\RG\\MSGS\\GENERAL\\"};
  ASSERT_EQ(std::size(paths), bases);
  for (std::size_t k = 0; k < bases; ++k) {
    SCOPED_TRACE("Renegade base " + std::to_string(k));
    const std::string base = expected::RecordOf(in, k, kMessageBaseSize);
    const std::string messageBoard = expected::RecordOf(out, k, kMessageBoardSize);
    for (const auto& [to, from] : texts) expected::ExpectTextCopied(messageBoard, to, base, from);
    for (const auto& c : copied) {
      EXPECT_EQ(messageBoard.substr(c.to, c.size), base.substr(c.from, c.size))
          << "offset " << c.to;
    }
    for (const auto& f : fixed) {
      EXPECT_EQ(messageBoard.substr(f.at, f.bytes.size()), f.bytes) << "offset " << f.at;
    }
    const std::string_view path = paths[k];
    EXPECT_EQ(messageBoard.substr(51, path.size()), path) << "message path";
    EXPECT_GT(static_cast<unsigned char>(base[260]), 0x7Fu) << "a word above 32767, widened";
    // The network address: the base's entry of NETWORK.DAT's ten at 152, 8 bytes each.
    const std::size_t entry = static_cast<unsigned char>(base[258]);
    ASSERT_LT(entry, 10u);
    EXPECT_EQ(messageBoard.substr(486, 8), network.substr(152 + 8 * entry, 8)) << "address";
  }
  EXPECT_EQ(out.substr(2 * kMessageBoardSize + 486, 8),
            std::string("\x2d\x01\x2e\x01\x2f\x01\x30\x01", 8))
      << "entry 2: 301, 302, 303, 304";
}

TEST_F(R2MMessageBasesTest, OptionBitsStartFrom0130h) {
  RenegadeBoard board;
  board.messageBases->clear();
  for (const auto& c : expected::kBaseOptionCases) {
    auto base = SampleMessageBase(static_cast<int>(board.messageBases->size()));
    for (unsigned n : c.input) base.Options.Insert(n);
    board.messageBases->push_back(base);
  }
  Convert(board);

  // MBOARDS.DAT: a board of 494 bytes per base, its flags word at 421, low byte first.
  const std::string boards = morvane::testsupport::ReadFileBytes(Data("MBOARDS.DAT"));
  ASSERT_EQ(boards.size(), std::size(expected::kBaseOptionCases) * kMessageBoardSize);
  std::size_t k = 0;
  testsupport::ForEachCase(expected::kBaseOptionCases, [&](const auto&, const auto& flags) {
    const std::string word = boards.substr(k++ * kMessageBoardSize + kMessageBoardFlags, 2);
    const std::string want = {static_cast<char>(flags.message & 0xFF),
                              static_cast<char>(flags.message >> 8)};
    EXPECT_EQ(word, want);
  });
}

TEST_F(R2MMessageBasesTest, OutOfRangeNumbersKeepOrClearTheirFields) {
  // An unknown base type keeps the type of the base before (0 for the first); an
  // address number of 10 or more gives four zero words, not the address before.
  // Each case, a base in this order: its base type and address number; the board's type
  // and address words.
  const testsupport::TestCase<std::pair<int, int>,
                              std::pair<std::uint8_t, std::array<std::uint16_t, 4>>>
      cases[] = {
          {{9, 10}, {0, {0, 0, 0, 0}}},    {{3, 9}, {3, {1001, 1002, 1003, 1004}}},
          {{5, 10}, {3, {0, 0, 0, 0}}},    {{4, 0}, {4, {101, 102, 103, 104}}},
          {{255, 255}, {4, {0, 0, 0, 0}}}, {{0, 1}, {0, {201, 202, 203, 204}}},
      };
  RenegadeBoard board;
  board.messageBases->clear();
  for (const auto& c : cases) {
    auto base = SampleMessageBase(static_cast<int>(board.messageBases->size()));
    base.BaseType = static_cast<std::uint8_t>(c.input.first);
    base.AddressNumber = static_cast<std::uint8_t>(c.input.second);
    board.messageBases->push_back(base);
  }
  Convert(board);

  const auto boards = ReadRecords<MessageBoardRecord>(Data("MBOARDS.DAT"));
  ASSERT_EQ(boards.size(), std::size(cases));
  std::size_t i = 0;
  testsupport::ForEachCase(cases, [&](const auto&, const auto& expected) {
    EXPECT_EQ(boards[i].Value399, expected.first);
    EXPECT_EQ(AddressWords(boards[i]), expected.second);
    ++i;
  });
}

TEST_F(R2MMessageBasesTest, TextsAreCutAndShorterOnesKeepTheTailBefore) {
  RenegadeBoard board;
  auto first = SampleMessageBase(1);
  const std::string longOrigin(50, 'O');
  first.Text203.Set(longOrigin);
  first.FileName.Set("AVERYLON");
  auto second = SampleMessageBase(2);
  second.Text203.Set("Short origin");
  second.FileName.Set("GEN");
  auto third = SampleMessageBase(3);
  SetRawText(third.BaseName, 255, 'N');  // a length byte above the field
  *board.messageBases = {first, second, third};
  board.config.RenegadeMsgPath.Set("C:\\RENEGADE\\MESSAGES\\AREAS\\MORE\\");
  Convert(board);

  const auto boards = ReadRecords<MessageBoardRecord>(Data("MBOARDS.DAT"));
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_EQ(boards[0].BoardFileName.Get(), "AVERYLON");
  // The path is built whole and cut to 40 afterwards.
  EXPECT_EQ(boards[0].MessagePath.Get(), "C:\\RENEGADE\\MESSAGES\\AREAS\\MORE\\AVERYLON");
  EXPECT_EQ(boards[1].MessagePath.Get(), "C:\\RENEGADE\\MESSAGES\\AREAS\\MORE\\GEN\\");

  const auto& origin = boards[1].OriginLine;
  EXPECT_EQ(origin.Get(), "Short origin");
  EXPECT_EQ(std::string(origin.chars.data(), origin.chars.size()),
            "Short origin" + longOrigin.substr(12));
  // The path's tail after the shorter path is the longer path's tail.
  const auto& path = boards[1].MessagePath;
  EXPECT_EQ(std::string(path.chars.data(), path.chars.size()).substr(path.Length()),
            boards[0].MessagePath.Get().substr(path.Length()));

  EXPECT_EQ(boards[2].BoardName.Get(), std::string(40, 'N'));
}

TEST_F(R2MMessageBasesTest, EmptyMessageBaseListGivesEmptyMessageBoards) {
  RenegadeBoard board;
  board.messageBases->clear();
  Convert(board);
  EXPECT_TRUE(fs::exists(Data("MBOARDS.DAT")));
  EXPECT_EQ(fs::file_size(Data("MBOARDS.DAT")), 0u);
}

TEST_F(R2MMessageBasesTest, MissingOrEmptyInputStopsAfterTheFileBoards) {
  struct Case {
    const char* what;
    bool mbases, network, emptyNetwork;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no MBASES.DAT", false, true, false, "Runtime error 2 at open C:\\DATA\\MBASES.DAT\n"},
      {"no NETWORK.DAT", true, false, false, "Runtime error 2 at open C:\\DATA\\NETWORK.DAT\n"},
      {"empty NETWORK.DAT", true, true, true, "Runtime error 100 at read C:\\DATA\\NETWORK.DAT\n"},
  };
  testsupport::ForEachNamedCase(cases, [](const Case& c) {
    morvane::testsupport::ScratchDir scratch;
    RenegadeBoard board;
    if (!c.mbases) board.messageBases.reset();
    if (!c.network) board.network.reset();
    board.WriteTo(scratch.Path());
    if (c.emptyNetwork) morvane::testsupport::WriteFileBytes(scratch / "DATA" / "NETWORK.DAT", "");

    const auto run = RunR2MIn(scratch.Path());
    EXPECT_EQ(run.exitCode, c.err.find(" 100 ") != std::string::npos ? 100 : 2);
    EXPECT_EQ(morvane::testsupport::FirstLine(run.err), c.err);
    EXPECT_NE(run.out.find("Converting MBASES.DAT"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Converting USERS"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Press any key..."), std::string::npos) << run.out;
    // The file boards written before stay whole; nothing after them is made.
    EXPECT_EQ(ReadRecords<records::FileBoardRecord>(scratch / "DATA" / "FBOARDS.DAT").size(),
              board.fileBases->size() + 1);
    EXPECT_FALSE(fs::exists(scratch / "DATA" / "MBOARDS.DAT"));
    EXPECT_FALSE(fs::exists(scratch / "DATA" / "USERS.MVD"));
  });
}

}  // namespace
}  // namespace morvane::convert::test
