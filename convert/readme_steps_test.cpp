// The README's steps of R2M, run as they stand there on a board SETUP installed: the
// converted accounts and boards land in the board's data directory, and record 0 of its
// FBOARDS.DAT, the board's private file board, stays as SETUP made it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "convert/test_renegade_board.h"
#include "testsupport/testsupport.h"

namespace morvane::convert::test {
namespace {

using morvane::testsupport::ReadFileBytes;

constexpr std::size_t kFileBoardSize = 293;

// The shell block of the README that begins with `firstLine`, up to its closing fence.
std::string ReadmeBlock(const std::string& firstLine) {
  std::ifstream in(fs::path(MORVANE_SOURCE_DIR) / "README.md");
  std::string block;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside && line == firstLine) inside = true;
    if (inside && line.starts_with("```")) break;
    if (inside) block += line + "\n";
  }
  return block;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

morvane::testsupport::ProgramRun RunIn(const char* exe, const fs::path& cwd, const fs::path& drive,
                                       const std::string& keys) {
  morvane::testsupport::RunOptions options;
  options.input = keys;
  options.cwd = cwd;
  options.env = {{"MORVANE_DRIVE_C", drive.string()}, {"MORVANE_NO_DELAY", "1"}};
  options.timeoutSeconds = 60;
  return morvane::testsupport::RunBuiltProgram(exe, options);
}

TEST(ReadmeStepsOfR2M, PutTheConversionIntoTheBoardAndKeepItsPrivateFileBoard) {
  std::string steps = ReadmeBlock("cd /srv/dos/RG");
  ASSERT_NE(steps.find("R2M --into"), std::string::npos) << "no such block in README.md";

  // /srv/dos of the README is a scratch drive C: with the board in BBS, Renegade in RG.
  morvane::testsupport::ScratchDir drive;
  const fs::path bbs = drive / "BBS";
  fs::create_directories(bbs);
  const auto setup = RunIn(SETUP_EXE, bbs, drive.Path(), std::string(9, '\n'));
  ASSERT_EQ(setup.exitCode, 0) << setup.err;
  const std::string setupBoards = ReadFileBytes(bbs / "DATA" / "FBOARDS.DAT");
  ASSERT_EQ(setupBoards.size(), 6 * kFileBoardSize);

  RenegadeBoard renegade;
  renegade.config.RenegadeDataPath.Set("C:\\RG\\DATA\\");
  renegade.WriteTo(drive / "RG");

  steps = Replaced(Replaced(steps, "/srv/dos", drive.Path().string()), " R2M ",
                   " " + std::string(R2M_EXE) + " ");
  morvane::testsupport::RunOptions options;
  options.args = {"-euo", "pipefail", "-c", steps};
  options.cwd = drive.Path();
  const auto ran = morvane::testsupport::RunBuiltProgram("/bin/bash", options);
  ASSERT_EQ(ran.exitCode, 0) << steps << ran.err;
  EXPECT_NE(ran.out.find("R2M converted 3 users, 2 message bases and 3 file bases."),
            std::string::npos)
      << ran.out;

  const fs::path converted = drive / "RG" / "DATA";
  const std::string r2mBoards = ReadFileBytes(converted / "FBOARDS.DAT");
  ASSERT_EQ(r2mBoards.size(), 4 * kFileBoardSize);  // record 0 and three bases
  ASSERT_EQ(r2mBoards.substr(0, kFileBoardSize), std::string(kFileBoardSize, '\0'));
  const fs::path data = bbs / "DATA";
  const std::string boards = ReadFileBytes(data / "FBOARDS.DAT");
  EXPECT_EQ(boards.substr(0, kFileBoardSize), setupBoards.substr(0, kFileBoardSize))
      << "the private file board";
  EXPECT_EQ(boards.substr(kFileBoardSize), r2mBoards.substr(kFileBoardSize))
      << "the converted file boards";
  EXPECT_EQ(ReadFileBytes(data / "USERS.DAT"), ReadFileBytes(converted / "USERS.MVD"));
  EXPECT_EQ(ReadFileBytes(data / "USERS.IDX"), ReadFileBytes(converted / "USERS.NEX"));
  EXPECT_EQ(ReadFileBytes(data / "MBOARDS.DAT"), ReadFileBytes(converted / "MBOARDS.DAT"));
}

}  // namespace
}  // namespace morvane::convert::test
