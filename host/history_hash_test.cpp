// The hash the history keeps of each file: made in chunks of 8 MB, of which a run's
// state after hashes again only those its writes touched. A fault there shows as an
// undo that finds the file changed when it is not, or one that misses a change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/dos_file.h"
#include "host/history.h"
#include "testsupport/scratch_drive.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

constexpr std::uint64_t kChunk = 8ull << 20;

// Bytes that differ from place to place, so that a chunk hashed from the wrong offset
// cannot give the right hash.
std::string Pattern(std::uint64_t size) {
  std::string bytes(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return bytes;
}

timespec MtimeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mtim;
}

class HistoryHashTest : public ::testing::Test {
 protected:
  void TearDown() override { (void)FinishHistory("done"); }
  static void Begin() { BeginHistory({.homeDos = ".", .program = "TEST", .args = {}}); }
  fs::path Users() const { return drive_.Home() / "USERS.DAT"; }
  std::string Manifest(int entry) const {
    return ReadFileBytes(drive_.Home() / "MVHIST" / ("H000000" + std::to_string(entry)) /
                         "MANIFEST.TXT");
  }
  // Undoes entry 1 and expects the file back as it was, bytes and time.
  void ExpectUndone(const std::string& old, const timespec& oldTime) {
    const UndoPlan plan = PlanUndo(drive_.Home(), 1);
    ASSERT_TRUE(plan.conflicts.empty()) << plan.conflicts[0].what;
    Begin();
    EXPECT_EQ(CarryOutUndo(drive_.Home(), plan), std::vector<std::string>{});
    ASSERT_FALSE(FinishHistory("done").failure);
    EXPECT_TRUE(ReadFileBytes(Users()) == old) << "the file did not come back";
    const timespec time = MtimeOf(Users());
    EXPECT_EQ(time.tv_sec, oldTime.tv_sec);
    EXPECT_EQ(time.tv_nsec, oldTime.tv_nsec);
  }

  testsupport::ScratchDrive drive_{"BBS"};
};

// A change in place: bytes written at a place, or the file cut there.
struct Edit {
  std::uint64_t at;
  std::string bytes;  // empty: the file is cut at `at`
};

struct EditRun {
  std::uint64_t size;
  std::vector<Edit> edits;
};

void PrintTo(const EditRun& run, std::ostream* out) {
  *out << run.size << " bytes:";
  for (const Edit& e : run.edits) {
    *out << (e.bytes.empty() ? " cut at " : " \"" + e.bytes + "\" at ") << e.at;
  }
}

// The state a run leaves a file in is the one the undo finds (only the chunks a write
// touched are hashed again, and they must be all of those that changed), and the undo
// gives the file back as it was before, its time too. Each case gives the file's size
// after the run.
TEST_F(HistoryHashTest, ChangesAtTheEdgesOfChunksAreUndoneAsTheRunLeftThem) {
  const std::uint64_t two = 2 * kChunk + 100;
  const testsupport::TestCase<EditRun, std::uint64_t> cases[] = {
      {{two, {{kChunk - 1, "X"}}}, two},                         // the last byte of a chunk
      {{two, {{kChunk, "X"}}}, two},                             // the first of the next
      {{two, {{kChunk - 2, "XYZW"}}}, two},                      // across the two
      {{two, {{2 * kChunk + 99, "Q"}}}, two},                    // the last byte of the file
      {{kChunk, {{kChunk - 1, "X"}}}, kChunk},                   // a file of exactly one chunk
      {{kChunk, {{kChunk, "MORE"}}}, kChunk + 4},                // grown into a second chunk
      {{two, {{kChunk, ""}}}, kChunk},                           // cut to exactly one chunk
      {{two, {{5, ""}, {kChunk + 7, "AB"}}}, kChunk + 9},        // cut, then grown past the cut
      {{kChunk + 10, {{2 * kChunk + 5, "Z"}}}, 2 * kChunk + 6},  // a hole filled with zeros
      {{two, {{0, ""}}}, 0},                                     // cut to nothing
      {{0, {{0, "abc"}}}, 3},                                    // an empty file written
      // Chunks enough to be hashed by several threads; two far apart changed.
      {{5 * kChunk + 3, {{kChunk + 1, "A"}, {4 * kChunk + 2, "B"}}}, 5 * kChunk + 3},
      // A chunk gone past (hashed while the run goes on) written again after.
      {{5 * kChunk + 3, {{kChunk + 1, "A"}, {3 * kChunk, "B"}, {kChunk + 2, "C"}}}, 5 * kChunk + 3},
  };
  testsupport::ForEachCase(cases, [&](const EditRun& run, std::uint64_t sizeAfter) {
    fs::remove_all(drive_.Home() / "MVHIST");
    const std::string old = Pattern(run.size);
    WriteFileBytes(Users(), old);
    const timespec oldTime = MtimeOf(Users());
    Begin();
    {
      auto file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
      for (const Edit& e : run.edits) {
        file.Seek(e.at);
        if (e.bytes.empty()) {
          file.Truncate();
        } else {
          file.WriteAll(
              std::span(reinterpret_cast<const std::uint8_t*>(e.bytes.data()), e.bytes.size()));
        }
      }
      file.Close();
    }
    ASSERT_FALSE(FinishHistory("done").failure);
    ASSERT_EQ(fs::file_size(Users()), sizeAfter);
    const std::string manifest = Manifest(1);
    EXPECT_NE(manifest.find(", hash2 "), std::string::npos) << manifest;
    ExpectUndone(old, oldTime);
  });
}

// A file replaced whole is hashed as it is copied into the entry; the undo that puts it
// back finds the same hash as a fresh pass over the file gives.
TEST_F(HistoryHashTest, AFileReplacedWholeComesBackWithTheHashItWasKeptWith) {
  const std::string old = Pattern(kChunk + 10);
  WriteFileBytes(Users(), old);
  const timespec oldTime = MtimeOf(Users());
  Begin();
  {
    auto file = DosFile::Create("USERS.DAT");
    const std::string now = "a file of its own";
    file.WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(now.data()), now.size()));
    file.Close();
  }
  ASSERT_FALSE(FinishHistory("done").failure);
  const UndoPlan plan = PlanUndo(drive_.Home(), 1);
  ASSERT_TRUE(plan.conflicts.empty()) << plan.conflicts[0].what;
  Begin();
  EXPECT_EQ(CarryOutUndo(drive_.Home(), plan), std::vector<std::string>{});
  EXPECT_TRUE(ReadFileBytes(Users()) == old);
  EXPECT_EQ(MtimeOf(Users()).tv_sec, oldTime.tv_sec);
}

// A change made after the run, in a chunk the run never wrote, is found by the undo's
// check (which hashes every chunk again), and so is one in the chunk it wrote; each case
// gives how many of the run's own ranges the conflict names.
TEST_F(HistoryHashTest, AChangeAfterTheRunInAChunkItLeftAloneIsFound) {
  const testsupport::TestCase<std::uint64_t, std::size_t> cases[] = {
      {kChunk + 5, 0},       // a chunk the run left alone
      {2 * kChunk + 40, 0},  // the last chunk, not whole
      {9, 0},                // the chunk the run wrote, beside its write
      {4, 1},                // a byte the run wrote
  };
  testsupport::ForEachCase(cases, [&](std::uint64_t at, std::size_t rangesNamed) {
    fs::remove_all(drive_.Home() / "MVHIST");
    WriteFileBytes(Users(), Pattern(2 * kChunk + 50));
    Begin();
    {
      auto file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
      file.Seek(3);
      const std::string now = "RUN";
      file.WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(now.data()), now.size()));
      file.Close();
    }
    ASSERT_FALSE(FinishHistory("done").failure);
    std::string bytes = ReadFileBytes(Users());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    WriteFileBytes(Users(), bytes);
    const UndoPlan plan = PlanUndo(drive_.Home(), 1);
    ASSERT_EQ(plan.conflicts.size(), 1u);
    EXPECT_EQ(plan.conflicts[0].dosName, "C:\\BBS\\USERS.DAT");
    EXPECT_NE(plan.conflicts[0].what.find("changed since entry 1"), std::string::npos);
    EXPECT_EQ(plan.conflicts[0].changedRanges.size(), rangesNamed);
  });
}

// One range of RANGES.DAT: file, write, old length, new length, offset, old, new.
std::string RangeRecord(std::uint32_t file, std::uint32_t write, std::uint64_t offset,
                        const std::string& old, const std::string& now) {
  std::string out;
  const auto put = [&out](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(file, 4);
  put(write, 4);
  put(old.size(), 4);
  put(now.size(), 4);
  put(offset, 8);
  return out + old + now;
}

// An entry written by an earlier build, whose states hold the hash of the bytes in one
// pass ("hash"), is checked with that hash and undone; a change since is still found.
TEST_F(HistoryHashTest, AnEntryOfAnEarlierBuildIsCheckedWithItsOwnHashAndUndone) {
  const fs::path entry = drive_.Home() / "MVHIST" / "H0000001";
  const auto writeEntry = [&] {
    fs::create_directories(entry);
    WriteFileBytes(entry / "MANIFEST.TXT",
                   "Morvane history entry 1\r\n"
                   "Program: TEST\r\n"
                   "Arguments: \r\n"
                   "Started: 2027-01-02 10:00:00\r\n"
                   "User: sysop (1000)\r\n"
                   "Home: C:\\BBS\r\n"
                   "Home host: " +
                       drive_.Home().string() +
                       "\r\n"
                       "File 1: changed C:\\BBS\\USERS.DAT\r\n"
                       "  Host: " +
                       Users().string() +
                       "\r\n"
                       "  Before: 21 bytes, hash b1bb21532ae7111c, time 1767348000.250000000\r\n"
                       "After 1: 21 bytes, hash de3578be940c89c4, time 1767348001.0\r\n"
                       "What: 1 changed\r\n"
                       "Ended: 2027-01-02 10:00:01, done\r\n");
    WriteFileBytes(entry / "RANGES.DAT", RangeRecord(1, 1, 4, "byt", "NEW"));
  };
  writeEntry();
  WriteFileBytes(Users(), "old NEWes of the file");
  const UndoPlan plan = PlanUndo(drive_.Home(), 1);
  ASSERT_TRUE(plan.conflicts.empty()) << plan.conflicts[0].what;
  Begin();
  EXPECT_EQ(CarryOutUndo(drive_.Home(), plan), std::vector<std::string>{});
  ASSERT_FALSE(FinishHistory("done").failure);
  EXPECT_EQ(ReadFileBytes(Users()), "old bytes of the file");
  EXPECT_EQ(MtimeOf(Users()).tv_sec, 1767348000);
  EXPECT_EQ(MtimeOf(Users()).tv_nsec, 250000000);
  // The undo's own entry holds the chunked hash.
  EXPECT_NE(Manifest(2).find("Before: 21 bytes, hash2 "), std::string::npos) << Manifest(2);

  // The same entry, the file changed since in a byte the run did not write.
  fs::remove_all(drive_.Home() / "MVHIST");
  writeEntry();
  WriteFileBytes(Users(), "old NEWes of the filE");
  const UndoPlan changed = PlanUndo(drive_.Home(), 1);
  ASSERT_EQ(changed.conflicts.size(), 1u);
  EXPECT_TRUE(changed.conflicts[0].changedRanges.empty());
}

}  // namespace
}  // namespace morvane::host
