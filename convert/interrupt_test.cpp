// R2M stopped midway: by each ending signal at random moments of a large conversion
// (output to a pipe and to a file), and by a write that fails in the second block of
// users. Whatever stops it, the user file and the index hold whole records, the index
// is never ahead of the user file, and the screen names only accounts on disk.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/test_renegade_board.h"
#include "records/user.h"
#include "testsupport/testsupport.h"

namespace morvane::convert::test {
namespace {

using morvane::testsupport::ReadFileBytes;
using records::UserIndexRecord;
using records::UserRecord;

constexpr int kAccounts = 3000;

RenegadeBoard LargeBoard() {
  RenegadeBoard board;
  board.users->clear();
  for (int k = 0; k < kAccounts; ++k) {
    auto user = SampleUser(k % 9);
    user.UserName.Set("ACCOUNT " + std::to_string(k));
    board.users->push_back(user);
  }
  return board;
}

std::string BytesOrNothing(const fs::path& file) {
  return fs::exists(file) ? ReadFileBytes(file) : std::string();
}

// Options to convert the board in `dir`, answering yes.
morvane::testsupport::RunOptions ConversionIn(const fs::path& dir) {
  morvane::testsupport::RunOptions options;
  options.input = "y\n";
  options.cwd = dir;
  options.env = {{"MORVANE_DRIVE_C", dir.string()}};
  return options;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What a stopped run left: whole records, each file a beginning of the full run's file,
// the index no further than the user file, and no account named that is not in both.
void ExpectWholeAndInOrder(const fs::path& data, const std::string& transcript,
                           const std::string& fullUsers, const std::string& fullIndex,
                           std::size_t* usersLeft, std::size_t* indexLeft) {
  const std::string users = BytesOrNothing(data / "USERS.MVD");
  const std::string index = BytesOrNothing(data / "USERS.NEX");
  EXPECT_EQ(users.size() % sizeof(UserRecord), 0u) << "a partial user record";
  EXPECT_EQ(index.size() % sizeof(UserIndexRecord), 0u) << "a partial index entry";
  EXPECT_EQ(fullUsers.compare(0, users.size(), users), 0) << "user records differ";
  EXPECT_EQ(fullIndex.compare(0, index.size(), index), 0) << "index entries differ";
  *usersLeft = users.size() / sizeof(UserRecord);
  *indexLeft = index.size() / sizeof(UserIndexRecord);
  EXPECT_LE(*indexLeft, *usersLeft) << "the index is ahead of the users";
  const std::size_t named = CountOf(transcript, "Converting ACCOUNT ");
  EXPECT_LE(named, *indexLeft) << "accounts named that are not on disk";
}

TEST_F(R2MTest, EndingSignalsAtRandomMomentsLeaveWholeRecordsAndTheIndexNeverAhead) {
  const RenegadeBoard board = LargeBoard();
  board.WriteTo(scratch_.Path());
  const auto full = Run();
  ASSERT_EQ(full.exitCode, 0) << full.err;
  const std::string fullUsers = ReadFileBytes(Data("USERS.MVD"));
  const std::string fullIndex = ReadFileBytes(Data("USERS.NEX"));
  ASSERT_EQ(fullUsers.size(), kAccounts * sizeof(UserRecord));

  // Moments by what the program has written: its files and its screen.
  const std::size_t written = fullUsers.size() + fullIndex.size() + full.out.size();
  const auto setUp = [&](const fs::path& dir) {
    board.WriteTo(dir);
    return ConversionIn(dir);
  };
  const auto check = [&](const morvane::testsupport::SignalMomentRun& moment, bool& stoppedMidway) {
    std::size_t users = 0, index = 0;
    ExpectWholeAndInOrder(moment.dir / "DATA", moment.transcript, fullUsers, fullIndex, &users,
                          &index);
    if (moment.run.exitCode == 0) {
      EXPECT_EQ(users, static_cast<std::size_t>(kAccounts)) << "ended well, so whole";
      return;
    }
    ASSERT_EQ(moment.run.exitCode, 128 + moment.signal) << moment.run.err;
    // Stopped before its first change the run names nothing; after it, its undo.
    EXPECT_TRUE(moment.run.err.empty() ||
                moment.run.err == "Undo: morvane undo 1 (C:\\MVHIST\\H0000001)\n")
        << moment.run.err;
    // A signal waits until a block of users has its index entries too.
    EXPECT_EQ(index, users);
    stoppedMidway = users > 0 && users < static_cast<std::size_t>(kAccounts);
  };
  morvane::testsupport::RunAtRandomSignalMoments(R2M_EXE, written, setUp, check);
}

TEST_F(R2MTest, AnInheritedIgnoredSignalStaysIgnored) {
  RenegadeBoard board = LargeBoard();
  board.users->resize(200);
  board.WriteTo(scratch_.Path());
  auto options = ConversionIn(scratch_.Path());
  options.ignoredSignals = {SIGHUP};
  options.signal = SIGHUP;
  options.signalAfterBytes = 1;
  const auto run = morvane::testsupport::RunBuiltProgram(R2M_EXE, options);
  EXPECT_TRUE(run.signalSent);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fs::file_size(Data("USERS.NEX")), 200 * sizeof(UserIndexRecord));
}

TEST_F(R2MTest, AWriteFailingInALaterBlockLeavesTheBlocksBeforeNamedAndWhole) {
  const RenegadeBoard board = LargeBoard();
  // Room for 700 users and a part of one more: the write of the block that holds
  // account 700 fails, the second one at R2M's blocks of 512. The screen's lines of the
  // blocks before reach a pipe and a file alike before the report.
  constexpr std::size_t kRoom = 700;
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "to a file" : "to a pipe");
    morvane::testsupport::ScratchDir dir;
    board.WriteTo(dir.Path());
    auto options = ConversionIn(dir.Path());
    options.fileSizeLimit = kRoom * sizeof(UserRecord) + sizeof(UserRecord) / 2;
    if (toFile) options.outputFile = dir / "transcript.txt";
    const auto run = morvane::testsupport::RunBuiltProgram(R2M_EXE, options);
    const std::string transcript =
        toFile ? morvane::testsupport::ReadFileBytes(dir / "transcript.txt") : run.out;
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(morvane::testsupport::FirstLine(run.err),
              "Runtime error 101 at write C:\\DATA\\USERS.MVD\n");

    const auto users = ReadRecords<UserRecord>(dir / "DATA" / "USERS.MVD");
    const auto index = ReadRecords<UserIndexRecord>(dir / "DATA" / "USERS.NEX");
    ASSERT_GT(users.size(), 0u) << "the first block is on disk";
    ASSERT_LE(users.size(), kRoom);
    ASSERT_EQ(index.size(), users.size()) << "the failed block is in neither file";
    for (std::size_t k = 0; k < users.size(); ++k) {
      EXPECT_EQ(users[k].UserName.Get(), "ACCOUNT " + std::to_string(k));
      EXPECT_EQ(index[k].UserNumber.Get(), static_cast<std::int16_t>(k));
    }
    EXPECT_EQ(CountOf(transcript, "Converting ACCOUNT "), users.size()) << "named: those on disk";
    EXPECT_NE(transcript.find("Converting ACCOUNT " + std::to_string(users.size() - 1) + "\n"),
              std::string::npos);
    EXPECT_EQ(transcript.find("Done with Users"), std::string::npos);
  }
}

}  // namespace
}  // namespace morvane::convert::test
