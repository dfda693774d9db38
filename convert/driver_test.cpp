// The program's road: opening screen, question, RENEGADE.DAT, the three conversions in
// order, closing screen, through the real program with piped keys.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/test_renegade_board.h"

namespace morvane::convert::test {
namespace {

std::vector<std::string> Lines(const std::string& transcript) {
  std::vector<std::string> lines;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// True when `block` appears in `lines` as consecutive lines at or after `from`; `at`
// receives where it starts.
bool FindBlock(const std::vector<std::string>& lines, const std::vector<std::string>& block,
               std::size_t from, std::size_t* at) {
  for (std::size_t i = from; i + block.size() <= lines.size(); ++i) {
    if (std::equal(block.begin(), block.end(), lines.begin() + static_cast<std::ptrdiff_t>(i))) {
      *at = i;
      return true;
    }
  }
  return false;
}

const std::vector<std::string> kOpeningHead = {
    "",
    "RENEGADE v10.05/94+ to MORVANE v8.08.02 Conversion Utility",
};
const std::vector<std::string> kOpeningTail = {
    "",
    "Conversion Module for USERS.DAT - USERS.IDX - MBASES.DAT - FBASES.DAT",
    "",
    "Run this utility from your RENEGADE directory!",
    "",
    "Please read the R2M.DOC that came with this archive",
    "carefully.  It will explain what can and cannot be converted",
    "with this utility",
    "",
    "Do you wish to continue? [Y/N] :",
};
// The DOS program's advice to move FBOARDS.DAT into the board's data folder replaced
// the board's private file board, its record 0, with an empty one: the screen names
// the import that keeps it instead.
const std::vector<std::string> kClosingMiddle = {
    "",
    "Or run R2M --into HOME (HOME: your Morvane home directory, C:\\BBS):",
    "it puts all four in and keeps the private file board of your FBOARDS.DAT.",
    "",
    "Not EVERYTHING will convert from Renegade, such as some flags and",
    "Subscription Level Settings in the USERS.DAT.",
    "",
};

// Checks the closing screen from `from` on: its first paragraph names the files that
// were really written, then the fixed paragraphs, the thanks, two empty lines, the
// prompt and the support lines ending with an empty line.
void ExpectClosingScreen(const std::vector<std::string>& lines, std::size_t from) {
  std::size_t middle = 0;
  ASSERT_TRUE(FindBlock(lines, kClosingMiddle, from, &middle));
  std::string first;
  for (std::size_t i = from; i < middle; ++i) first += lines[i] + "\n";
  for (const char* name : {"USERS.MVD", "USERS.NEX", "MBOARDS.DAT", "FBOARDS.DAT"}) {
    EXPECT_NE(first.find(name), std::string::npos) << name << " in\n" << first;
  }
  EXPECT_NE(first.find("as USERS.DAT"), std::string::npos) << first;
  EXPECT_NE(first.find("as USERS.IDX"), std::string::npos) << first;
  for (const char* stale :
       {"USER.DAT", "USER.IDX", "USERS.RGD", "USERS.RGI", "FBOARDS.DAT keep", "move the FBOARDS"}) {
    EXPECT_EQ(first.find(stale), std::string::npos) << stale << " in\n" << first;
  }
  const std::size_t thanks = middle + kClosingMiddle.size();
  ASSERT_LT(thanks + 3, lines.size());
  EXPECT_NE(lines[thanks].find("Thank"), std::string::npos) << lines[thanks];
  EXPECT_EQ(lines[thanks + 1], "");
  EXPECT_EQ(lines[thanks + 2], "");
  EXPECT_EQ(lines[thanks + 3], "Press any key...");
  // The support lines follow the echo of the line read (Enter alone: an empty line) and
  // end with an empty line.
  ASSERT_GT(lines.size(), thanks + 5);
  EXPECT_EQ(lines[thanks + 4], "");
  EXPECT_EQ(lines.back(), "");
}

using R2MDriverTest = R2MTest;

TEST_F(R2MDriverTest, ConversionRunShowsEveryStepInOrder) {
  const auto run = Convert(RenegadeBoard{});
  // The message folders the board expects, named once the screen is done with.
  EXPECT_EQ(run.err,
            "C:\\DATA\\MBOARDS.DAT record 0 (Message Base 1), field MessagePath: the folder "
            "\"C:\\RG\\MSGS\\MSGB1\\\" is not there (Renegade keeps its messages as files in "
            "\"C:\\RG\\MSGS\\\"); make it once, or let R2M --into HOME make it\n"
            "C:\\DATA\\MBOARDS.DAT record 1 (Message Base 2), field MessagePath: the folder "
            "\"C:\\RG\\MSGS\\MSGB2\\\" is not there (Renegade keeps its messages as files in "
            "\"C:\\RG\\MSGS\\\"); make it once, or let R2M --into HOME make it\n"
            // The conversion is the first entry of the history in the Renegade home.
            "Undo: morvane undo 1 (C:\\MVHIST\\H0000001)\n");
  const auto lines = Lines(run.out);

  std::size_t at = 0;
  ASSERT_TRUE(FindBlock(lines, kOpeningHead, 0, &at)) << run.out;
  EXPECT_EQ(at, 0u) << "the opening screen comes first\n" << run.out;
  // Two copyright lines of the program's own wording, then the fixed lines.
  ASSERT_TRUE(FindBlock(lines, kOpeningTail, 0, &at)) << run.out;
  EXPECT_EQ(at, kOpeningHead.size() + 2) << run.out;
  std::size_t pos = at + kOpeningTail.size();

  for (const char* line :
       {"Converting FBASES.DAT", "Converting MBASES.DAT", "Converting USERS.DAT/USERS.IDX",
        "Converting USER NAME 0", "Converting USER NAME 1", "Converting USER NAME 2", "",
        "Done with Users", "Done with IDX"}) {
    ASSERT_EQ(lines.at(pos), line) << "line " << pos << " of\n" << run.out;
    ++pos;
  }
  // The closing screen opens with what was converted, which stays there to the end:
  // the whole screen fits in 25 lines, so nothing of it scrolls away.
  EXPECT_EQ(lines.at(pos), "");
  EXPECT_EQ(lines.at(pos + 1), "R2M converted 3 users, 2 message bases and 3 file bases.");
  EXPECT_LE(lines.size() - pos, 25u) << run.out;
  ExpectClosingScreen(lines, pos + 2);
}

TEST_F(R2MDriverTest, TheCountLineSaysOneAndNoneToo) {
  RenegadeBoard board;
  board.users->resize(1);
  board.messageBases->resize(1);
  board.fileBases->clear();
  const auto run = Convert(board);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\nR2M converted 1 user, 1 message base and 0 file bases.\n"),
            std::string::npos)
      << run.out;
}

TEST_F(R2MDriverTest, UpperCaseYConvertsToo) {
  RenegadeBoard{}.WriteTo(scratch_.Path());
  const auto run = Run("Y\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(Data("USERS.MVD")));
}

// Declining ends as SETUP's decline does, with a status of its own: a script can tell
// that nothing was converted.
TEST_F(R2MDriverTest, AnyOtherAnswerConvertsNothingAndShowsTheClosingScreen) {
  RenegadeBoard{}.WriteTo(scratch_.Path());
  const auto before = morvane::testsupport::SnapshotTree(scratch_.Path());
  // The answer key, then Enter for "Press any key..."; an arrow's scan code is no key of
  // its own for the line read.
  for (const std::string keys :
       {"n\n", "N\n", "\n\n", "x\n", " \n", "\x1b\n", "\t\n", "\x1b[A\n"}) {
    SCOPED_TRACE("keys: " + keys);
    const auto run = Run(keys);
    EXPECT_EQ(run.exitCode, 10) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("Converting"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("R2M converted"), std::string::npos) << run.out;
    const auto lines = Lines(run.out);
    std::size_t at = 0;
    ASSERT_TRUE(FindBlock(lines, kOpeningTail, 0, &at)) << run.out;
    ExpectClosingScreen(lines, at + kOpeningTail.size());
    EXPECT_EQ(morvane::testsupport::SnapshotTree(scratch_.Path()), before);
  }
}

TEST_F(R2MDriverTest, WithoutRenegadeDatItSaysWhereToRunAndEnds) {
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 2) << run.err;  // nothing was converted: the file is not there
  EXPECT_EQ(run.err, "");
  const auto lines = Lines(run.out);
  const std::vector<std::string> message = {
      "Do you wish to continue? [Y/N] :", "",
      "You must run this file from the same path as your RENEGADE.DAT", "file.", ""};
  ASSERT_GE(lines.size(), message.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(message.size()),
                                     lines.end()),
            message)
      << run.out;
  EXPECT_TRUE(morvane::testsupport::SnapshotTree(scratch_.Path()).empty());
}

TEST_F(R2MDriverTest, TheDataPathIsAPlainPrefix) {
  // Empty, it names the current directory: the board converts beside RENEGADE.DAT.
  {
    RenegadeBoard board;
    board.config.RenegadeDataPath.Set("");
    board.dataDir = "";
    board.WriteTo(scratch_.Path());
    const auto run = Run();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"FBOARDS.DAT", "MBOARDS.DAT", "USERS.MVD", "USERS.NEX"}) {
      EXPECT_TRUE(fs::exists(scratch_ / name)) << name;
    }
  }
  // Without its final backslash, the file names run into the directory's name.
  morvane::testsupport::ScratchDir scratch;
  RenegadeBoard board;
  board.config.RenegadeDataPath.Set("C:\\DATA");
  board.WriteTo(scratch.Path());
  const auto run = RunR2MIn(scratch.Path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(morvane::testsupport::FirstLine(run.err),
            "Runtime error 2 at open C:\\DATAFBASES.DAT\n");
}

// Shorter than one record is another layout than 10.05's (the cases of other sizes are
// with the real boards' tests).
TEST_F(R2MDriverTest, ShortRenegadeDatIsRefused) {
  RenegadeBoard{}.WriteTo(scratch_.Path());
  morvane::testsupport::WriteFileBytes(scratch_ / "RENEGADE.DAT", std::string(9470, '\0'));
  const auto run = Run();
  EXPECT_EQ(run.exitCode, 11);
  EXPECT_EQ(run.err,
            "this is not a Renegade 10.05 board: RENEGADE.DAT is 9470 bytes, 10.05's is 9471\n");
  EXPECT_EQ(run.out.find("Converting"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Press any key..."), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(Data("FBOARDS.DAT")));
}

TEST_F(R2MDriverTest, InputEndingAtTheQuestionWritesNothing) {
  RenegadeBoard{}.WriteTo(scratch_.Path());
  const auto before = morvane::testsupport::SnapshotTree(scratch_.Path());
  const auto run = Run("");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err, "");
  EXPECT_EQ(morvane::testsupport::SnapshotTree(scratch_.Path()), before);
}

}  // namespace
}  // namespace morvane::convert::test
