#include "host/history.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/dos_file.h"
#include "host/failure.h"
#include "host/system_calls.h"
#include "testsupport/scratch_drive.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A board home with one file, its history begun as a program begins it.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(drive_.Home() / "USERS.DAT", "old bytes of the file"); }
  void TearDown() override { (void)FinishHistory("done"); }
  static void Begin(std::uint64_t needed = 0) {
    BeginHistory({.homeDos = ".", .program = "TEST", .args = {}, .neededBytes = needed});
  }
  // The file replaced whole through a pending file, as load replaces it.
  static void ReplaceUsers(const std::string& bytes) {
    auto pending = PendingFile::TryCreate("USERS.DAT");
    ASSERT_TRUE(pending);
    pending->File().WriteAll(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    pending->Commit();
  }
  fs::path History() const { return drive_.Home() / "MVHIST"; }
  static void ExpectATornHistoryWriteToChangeNothing(
      const fs::path& home,
      const std::function<std::optional<std::size_t>(std::string_view)>& cutAt,
      const std::function<void()>& checkEntry);

  testsupport::ScratchDrive drive_{"BBS"};
};

// A disk that cannot hold the entry and the new files refuses the run before its first
// change, with the room it has and needs, and nothing of the history is made.
TEST_F(HistoryTest, ADiskWithoutRoomRefusesBeforeTheFirstChange) {
  SystemCallOverride o;
  o.Calls().statvfs = [](const char*, struct statvfs* vfs) {
    *vfs = {};
    vfs->f_bavail = 10;
    vfs->f_frsize = 1024;
    return 0;
  };
  try {
    Begin(1024 * 1024);
    FAIL() << "no refusal";
  } catch (const RunRefused& e) {
    EXPECT_EQ(e.ExitCode(), dos_error::kDiskWrite);
    const std::string what = e.what();
    EXPECT_NE(what.find("10 KB free, this run needs 1088 KB; nothing was changed"),
              std::string::npos)
        << what;
  }
  EXPECT_FALSE(HistoryBegun());
  EXPECT_FALSE(fs::exists(History()));
  EXPECT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), "old bytes of the file");
}

// A link planted inside MVHIST, in place of a kept file or of an entry, is refused like a
// link anywhere else: the undo fails with error 5 and what the link leads to stays.
TEST_F(HistoryTest, ALinkPlantedInsideTheHistoryIsRefused) {
  Begin();
  ReplaceUsers("new bytes");
  const HistoryEnd end = FinishHistory("done");
  ASSERT_FALSE(end.failure);
  ASSERT_EQ(end.undoLine, "Undo: morvane undo 1 (C:\\BBS\\MVHIST\\H0000001)");
  const fs::path kept = History() / "H0000001" / "K0000001.DAT";
  ASSERT_EQ(ReadFileBytes(kept), "old bytes of the file");

  const fs::path elsewhere = drive_.Drive() / "ELSEWHERE.DAT";
  WriteFileBytes(elsewhere, "outside the history");
  fs::remove(kept);
  fs::create_symlink(elsewhere, kept);
  const UndoPlan plan = PlanUndo(drive_.Home(), 1);
  Begin();
  try {
    (void)CarryOutUndo(drive_.Home(), plan);
    FAIL() << "the link was followed";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code(), dos_error::kAccessDenied) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), "new bytes");
  EXPECT_EQ(ReadFileBytes(elsewhere), "outside the history");

  // An entry folder that is a link: listing the history refuses it.
  fs::create_directory(drive_.Drive() / "FAKE");
  WriteFileBytes(drive_.Drive() / "FAKE" / "MANIFEST.TXT", "Morvane history entry 7\r\n");
  fs::create_directory_symlink(drive_.Drive() / "FAKE", History() / "H0000007");
  try {
    (void)ListHistory(drive_.Home());
    FAIL() << "the linked entry was read";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code(), dos_error::kAccessDenied) << e.what();
  }
}

// Pruning keeps the newest entries: by count, and past a budget always the newest.
TEST_F(HistoryTest, PruningRemovesTheOldestAndKeepsTheNewest) {
  for (int run = 0; run < 4; ++run) {
    Begin();
    ReplaceUsers("bytes of run " + std::to_string(run));
    ASSERT_FALSE(FinishHistory("done").failure);
  }
  ASSERT_EQ(ListHistory(drive_.Home()).size(), 4u);
  EXPECT_EQ(PruneHistory(drive_.Home(), 2), (std::vector<int>{1, 2}));
  const auto left = ListHistory(drive_.Home());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].number, 4);
  EXPECT_EQ(left[1].number, 3);
  ::setenv("MORVANE_HISTORY_BUDGET", "1", 1);
  EXPECT_EQ(PruneHistory(drive_.Home()), (std::vector<int>{3}));
  ::unsetenv("MORVANE_HISTORY_BUDGET");
  ASSERT_EQ(ListHistory(drive_.Home()).size(), 1u);
  EXPECT_THROW((void)PlanUndo(drive_.Home(), 3), RunRefused);
  // The newest still takes the file back to what run 3 found.
  const UndoPlan plan = PlanUndo(drive_.Home(), 4);
  EXPECT_TRUE(plan.conflicts.empty());
  Begin();
  EXPECT_TRUE(CarryOutUndo(drive_.Home(), plan).empty());
  EXPECT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), "bytes of run 2");
}

// Bytes changed in place are kept as ranges; a change since names the range that no
// longer holds the entry's bytes, and the undo refuses until forced.
TEST_F(HistoryTest, AChangeSinceIsNamedWithItsRange) {
  Begin();
  {
    auto file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
    file.Seek(4);
    const std::string now = "NEW";
    file.WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(now.data()), now.size()));
    file.Close();
  }
  ASSERT_FALSE(FinishHistory("done").failure);
  EXPECT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), "old NEWes of the file");
  WriteFileBytes(drive_.Home() / "USERS.DAT", "old XYZes of the file");
  const UndoPlan plan = PlanUndo(drive_.Home(), 1);
  ASSERT_EQ(plan.conflicts.size(), 1u);
  EXPECT_EQ(plan.conflicts[0].dosName, "C:\\BBS\\USERS.DAT");
  ASSERT_EQ(plan.conflicts[0].changedRanges.size(), 1u);
  EXPECT_EQ(plan.conflicts[0].changedRanges[0], (std::pair<std::uint64_t, std::uint64_t>{4, 3}));
  // A change in place keeps its ranges: no hash of records is made for it.
  EXPECT_FALSE(fs::exists(History() / "H0000001" / "RECHASH.DAT"));
  Begin();
  (void)CarryOutUndo(drive_.Home(), plan);  // forced
  EXPECT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), "old bytes of the file");
}

// A move whose rename fails leaves the file where it was (the program copies it instead,
// or stops): the entry takes the move back, so its undo finds the board as the run left
// it and expects the file where it still is.
TEST_F(HistoryTest, AMoveWhoseRenameFailedIsNoMoveOfTheEntry) {
  fs::create_directory(drive_.Home() / "DATA");
  Begin();
  {
    SystemCallOverride o;
    const auto real = SystemCalls::Host().renameat;
    o.Calls().renameat = [real](int fromDir, const char* from, int toDir, const char* to) {
      if (std::string_view(from) != "USERS.DAT") return real(fromDir, from, toDir, to);
      errno = EIO;
      return -1;
    };
    EXPECT_FALSE(RenameFile("USERS.DAT", "DATA\\USERS.DAT"));
  }
  ReplaceUsers("new bytes");
  ASSERT_FALSE(FinishHistory("done").failure);
  EXPECT_NE(ReadFileBytes(History() / "H0000001" / "MANIFEST.TXT").find("Not done 1\r\n"),
            std::string::npos);
  const UndoPlan plan = PlanUndo(drive_.Home(), 1);
  EXPECT_TRUE(plan.conflicts.empty())
      << plan.conflicts[0].dosName << ": " << plan.conflicts[0].what;
  Begin();
  (void)CarryOutUndo(drive_.Home(), plan);
  EXPECT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), "old bytes of the file");
  EXPECT_FALSE(fs::exists(drive_.Home() / "DATA" / "USERS.DAT"));
}

// Writes "NEW" over the start of USERS.DAT in a run of its own while the one write of
// the history's that `cutAt` picks (giving the length it is cut to) ends short and the
// write of its rest fails: the write fails, the file keeps its bytes, and the undo of
// the entry leaves them as they are. `checkEntry` looks at the entry after the run.
void HistoryTest::ExpectATornHistoryWriteToChangeNothing(
    const fs::path& home, const std::function<std::optional<std::size_t>(std::string_view)>& cutAt,
    const std::function<void()>& checkEntry) {
  Begin();
  {
    SystemCallOverride o;
    const auto real = SystemCalls::Host().write;
    o.Calls().write = [real, cutAt, torn = false](int fd, const void* bytes, size_t count) mutable {
      if (torn) {
        torn = false;
        errno = EIO;
        return ssize_t{-1};
      }
      if (const auto at = cutAt(std::string_view(static_cast<const char*>(bytes), count))) {
        torn = true;
        return real(fd, bytes, *at);
      }
      return real(fd, bytes, count);
    };
    auto file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
    const std::string now = "NEW";
    EXPECT_THROW(
        file.WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(now.data()), now.size())),
        RunTimeError);
  }
  ASSERT_FALSE(FinishHistory("failed").failure);
  const fs::path users = home / "USERS.DAT";
  EXPECT_EQ(ReadFileBytes(users), "old bytes of the file");
  checkEntry();
  const UndoPlan plan = PlanUndo(home, 1);
  EXPECT_TRUE(plan.conflicts.empty());
  Begin();
  EXPECT_TRUE(CarryOutUndo(home, plan).empty());
  ASSERT_FALSE(FinishHistory("done").failure);
  EXPECT_EQ(ReadFileBytes(users), "old bytes of the file");
}

// A record of the manifest whose write fails part way stops the run before its change:
// the undo of the entry leaves the file as it is (it is not cut to the size of a line
// cut short), and the lines written after it are read whole.
TEST_F(HistoryTest, ARecordCutShortByAFailedWriteIsNoChangeOfTheEntry) {
  ExpectATornHistoryWriteToChangeNothing(
      drive_.Home(),
      [](std::string_view text) -> std::optional<std::size_t> {
        // The record's line of the file's state cut short inside its hash.
        const std::size_t at = text.find("Before: 21 bytes, ha");
        if (at == std::string_view::npos) return std::nullopt;
        return at + 20;
      },
      [&] {
        const std::string manifest = ReadFileBytes(History() / "H0000001" / "MANIFEST.TXT");
        EXPECT_NE(manifest.find("\r\nEnded: "), std::string::npos) << manifest;
      });
}

// A failed write of RANGES.DAT that left a record cut short: the change it was for is
// not made, the bytes written of it go again, and the end of the run appends nothing
// that the undo would read out of step (old bytes put back where no change was made).
TEST_F(HistoryTest, ARangeRecordCutShortByAFailedWriteIsNoChangeOfTheEntry) {
  ExpectATornHistoryWriteToChangeNothing(
      drive_.Home(),
      [](std::string_view text) -> std::optional<std::size_t> {
        // The range's record: its head, the old bytes "old", the new "NEW"; cut inside
        // the old bytes.
        if (text.size() != 30 || text.substr(24) != "oldNEW") return std::nullopt;
        return 26;
      },
      [&] { EXPECT_EQ(ReadFileBytes(History() / "H0000001" / "RANGES.DAT"), ""); });
}

// A change in place: bytes written at a place, or the file cut there.
struct InPlace {
  std::uint64_t at;
  std::string bytes;  // empty: the file is cut at `at`
};

void PrintTo(const InPlace& op, std::ostream* out) {
  *out << (op.bytes.empty() ? "cut at " : "\"" + op.bytes + "\" at ") << op.at;
}

// The state an entry gives a file changed in place is the one it is left in, whatever
// the order of the writes (it is made as they go, not by a second pass over the file),
// so that the undo finds the file as the run left it and takes it back.
TEST_F(HistoryTest, ChangesInPlaceInAnyOrderAreUndoneAsTheRunLeftThem) {
  const std::string old = "old bytes of the file";
  const testsupport::TestCase<std::vector<InPlace>, std::string> cases[] = {
      {{{0, "OLD"}, {10, "X"}}, "OLD bytes Xf the file"},
      {{{10, "X"}, {0, "OLD"}}, "OLD bytes Xf the file"},
      {{{4, "B"}, {0, "old"}, {4, "B"}}, "old Bytes of the file"},
      {{{18, "FILE AND MORE"}}, "old bytes of the fFILE AND MORE"},
      {{{0, "o"}, {12, ""}}, "old bytes of"},
      {{{15, "Q"}, {16, ""}, {2, "Z"}}, "olZ bytes of thQ"},
      {{{12, ""}, {12, " it all"}}, "old bytes of it all"},
  };
  testsupport::ForEachCase(cases, [&](const std::vector<InPlace>& ops, const std::string& after) {
    fs::remove_all(History());
    WriteFileBytes(drive_.Home() / "USERS.DAT", old);
    Begin();
    {
      auto file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
      for (const InPlace& op : ops) {
        file.Seek(op.at);
        if (op.bytes.empty()) {
          file.Truncate();
        } else {
          file.WriteAll(
              std::span(reinterpret_cast<const std::uint8_t*>(op.bytes.data()), op.bytes.size()));
        }
      }
      file.Close();
    }
    ASSERT_FALSE(FinishHistory("done").failure);
    ASSERT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), after);
    const UndoPlan plan = PlanUndo(drive_.Home(), 1);
    EXPECT_TRUE(plan.conflicts.empty());
    Begin();
    EXPECT_TRUE(CarryOutUndo(drive_.Home(), plan).empty());
    ASSERT_FALSE(FinishHistory("done").failure);
    EXPECT_EQ(ReadFileBytes(drive_.Home() / "USERS.DAT"), old);
  });
}

// A file of records written whole by a run: replaced through a pending file as load
// replaces it, or made where none was.
enum class Whole { kReplaced, kCreated };

void PrintTo(Whole w, std::ostream* out) {
  *out << (w == Whole::kReplaced ? "replaced" : "created");
}

constexpr std::uint64_t kRecord = 4;
const std::string kFiveRecords = "AAAABBBBCCCCDDDDEEEE";

// Writes `bytes` whole at `name`, the history told of its records of kRecord bytes when
// `told`.
void WriteWhole(Whole how, const std::string& name, const std::string& bytes, bool told) {
  const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (how == Whole::kCreated) {
    auto file = DosFile::Create(name);
    if (told) file.SetRecordSize(kRecord);
    file.WriteAll(span);
    file.Close();
    return;
  }
  auto pending = PendingFile::TryCreate(name);
  ASSERT_TRUE(pending);
  if (told) pending->File().SetRecordSize(kRecord);
  pending->File().WriteAll(span);
  pending->Commit();
}

// Records 0 to `count` - 1 of kRecord bytes, with those named, as an undo's conflict
// gives them.
std::vector<std::pair<std::uint64_t, std::uint64_t>> RecordRanges(
    const std::vector<std::uint64_t>& records) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (const std::uint64_t r : records) ranges.emplace_back(r * kRecord, kRecord);
  return ranges;
}

// A file of records that a run wrote whole and that changed since: the undo names the
// records that differ from those the run left, and only those (a record added or cut
// away since, or a part of one at the end, differs too); forced, it puts the file back.
TEST_F(HistoryTest, AFileOfRecordsWrittenWholeNamesTheRecordsThatChangedSince) {
  const testsupport::TestCase<std::tuple<Whole, std::string>, std::vector<std::uint64_t>> cases[] =
      {
          {{Whole::kReplaced, "AAAABxBBCCCCDDDDEEEE"}, {1}},
          {{Whole::kReplaced, "xAAABBBBCCCCDDDDEEEx"}, {0, 4}},
          {{Whole::kReplaced, "AAAABBBBCCCCDDDDEEEEFFFF"}, {5}},
          {{Whole::kReplaced, "AAAABBBBCCCC"}, {3, 4}},
          {{Whole::kReplaced, "AAAABBBBCCCCDDDDEEEEF"}, {5}},
          {{Whole::kReplaced, "AAAABBBBCCCCDDDDEEE"}, {4}},
          {{Whole::kCreated, "AAAABBBBCCCCDxDDEEEE"}, {3}},
          {{Whole::kCreated, ""}, {0, 1, 2, 3, 4}},
      };
  testsupport::ForEachCase(cases, [&](const std::tuple<Whole, std::string>& input,
                                      const std::vector<std::uint64_t>& records) {
    const auto& [how, now] = input;
    fs::remove_all(History());
    const fs::path file = drive_.Home() / "RECORDS.DAT";
    fs::remove(file);
    if (how == Whole::kReplaced) WriteFileBytes(file, "old bytes of the file");
    Begin();
    WriteWhole(how, "RECORDS.DAT", kFiveRecords, true);
    ASSERT_FALSE(FinishHistory("done").failure);
    EXPECT_TRUE(fs::exists(History() / "H0000001" / "RECHASH.DAT"));
    WriteFileBytes(file, now);
    const UndoPlan plan = PlanUndo(drive_.Home(), 1);
    ASSERT_EQ(plan.conflicts.size(), 1u);
    EXPECT_EQ(plan.conflicts[0].dosName, "C:\\BBS\\RECORDS.DAT");
    EXPECT_EQ(plan.conflicts[0].recordSize, kRecord);
    EXPECT_EQ(plan.conflicts[0].changedRanges, RecordRanges(records));
    Begin();
    EXPECT_TRUE(CarryOutUndo(drive_.Home(), plan).empty());
    ASSERT_FALSE(FinishHistory("done").failure);
    if (how == Whole::kReplaced) {
      EXPECT_EQ(ReadFileBytes(file), "old bytes of the file");
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  });
}

// A file of records larger than a few chunks is hashed by several threads, each a piece
// of whole records: a record changed since is named by its own number, at the edges of
// the pieces too.
TEST_F(HistoryTest, TheRecordsOfALargeFileAreNamedByTheirOwnNumbers) {
  constexpr std::uint64_t kSize = 1000;  // 8 MB is no whole number of these
  constexpr std::uint64_t kCount = 25000;
  std::string bytes(kSize * kCount, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) % 251);
  Begin();
  {
    auto pending = PendingFile::TryCreate("USERS.DAT");
    ASSERT_TRUE(pending);
    pending->File().SetRecordSize(kSize);
    pending->File().WriteAll(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    pending->Commit();
  }
  ASSERT_FALSE(FinishHistory("done").failure);
  const std::uint64_t perPiece = (8u << 20) / kSize;
  const std::vector<std::uint64_t> changed = {0, perPiece - 1, perPiece, 2 * perPiece + 5,
                                              kCount - 1};
  for (const std::uint64_t k : changed) bytes[k * kSize + kSize / 2] ^= 1;
  WriteFileBytes(drive_.Home() / "USERS.DAT", bytes);
  const UndoPlan plan = PlanUndo(drive_.Home(), 1);
  ASSERT_EQ(plan.conflicts.size(), 1u);
  EXPECT_EQ(plan.conflicts[0].recordSize, kSize);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
  for (const std::uint64_t k : changed) expected.emplace_back(k * kSize, kSize);
  EXPECT_EQ(plan.conflicts[0].changedRanges, expected);
}

// The undo of a file of records written whole puts back a file of records of the same
// size: the undo's own entry keeps the hashes of its records, so that undoing the undo
// over a change since names the records too, whether the undo replaced the file or made
// it again where it had gone.
TEST_F(HistoryTest, TheUndoOfAFileOfRecordsKeepsTheHashesOfItsRecords) {
  // Each case: whether the file was gone when it was undone, its bytes changed since the
  // undo; the records named.
  const testsupport::TestCase<std::tuple<bool, std::string>, std::vector<std::uint64_t>> cases[] = {
      {{false, "ooooPppp"}, {1}},
      {{true, "Oooopppp"}, {0}},
      {{true, "oooopppp...."}, {2}},
  };
  testsupport::ForEachCase(cases, [&](const std::tuple<bool, std::string>& input,
                                      const std::vector<std::uint64_t>& records) {
    const auto& [goneSince, now] = input;
    fs::remove_all(History());
    const fs::path file = drive_.Home() / "RECORDS.DAT";
    WriteFileBytes(file, "oooopppp");
    Begin();
    WriteWhole(Whole::kReplaced, "RECORDS.DAT", kFiveRecords, true);
    ASSERT_FALSE(FinishHistory("done").failure);
    if (goneSince) fs::remove(file);
    Begin();
    (void)CarryOutUndo(drive_.Home(), PlanUndo(drive_.Home(), 1));
    ASSERT_FALSE(FinishHistory("done").failure);
    ASSERT_EQ(ReadFileBytes(file), "oooopppp");
    EXPECT_TRUE(fs::exists(History() / "H0000002" / "RECHASH.DAT"));
    WriteFileBytes(file, now);
    const UndoPlan plan = PlanUndo(drive_.Home(), 2);
    ASSERT_EQ(plan.conflicts.size(), 1u);
    EXPECT_EQ(plan.conflicts[0].recordSize, kRecord);
    EXPECT_EQ(plan.conflicts[0].changedRanges, RecordRanges(records));
  });
}

// Where the entry keeps no hash of a file's records (a writer that did not say it holds
// records, a size that is not whole records, an entry without its RECHASH.DAT, or one
// whose RECHASH.DAT is of another state of the file), the undo names the file alone.
TEST_F(HistoryTest, WithoutTheHashesOfItsRecordsTheFileAloneIsNamed) {
  struct Case {
    std::string_view what;
    std::string written;
    bool told;
    std::function<void(const fs::path& entry)> after;
  };
  const Case cases[] = {
      {"no record size told", kFiveRecords, false, nullptr},
      {"not whole records", kFiveRecords + "F", true, nullptr},
      {"RECHASH.DAT removed", kFiveRecords, true,
       [](const fs::path& entry) { fs::remove(entry / "RECHASH.DAT"); }},
      {"RECHASH.DAT of another state", kFiveRecords, true,
       [](const fs::path& entry) {
         std::string side = ReadFileBytes(entry / "RECHASH.DAT");
         side[16] = static_cast<char>(side[16] ^ 1);  // the file's hash after the run
         WriteFileBytes(entry / "RECHASH.DAT", side);
       }},
      {"RECHASH.DAT cut short", kFiveRecords, true,
       [](const fs::path& entry) {
         const std::string side = ReadFileBytes(entry / "RECHASH.DAT");
         WriteFileBytes(entry / "RECHASH.DAT", side.substr(0, side.size() - 1));
       }},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    fs::remove_all(History());
    WriteFileBytes(drive_.Home() / "USERS.DAT", "old bytes of the file");
    Begin();
    WriteWhole(Whole::kReplaced, "USERS.DAT", c.written, c.told);
    ASSERT_FALSE(FinishHistory("done").failure);
    EXPECT_EQ(fs::exists(History() / "H0000001" / "RECHASH.DAT"), c.after != nullptr);
    if (c.after) c.after(History() / "H0000001");
    WriteFileBytes(drive_.Home() / "USERS.DAT", "AAAABxBBCCCCDDDDEEEE");
    const UndoPlan plan = PlanUndo(drive_.Home(), 1);
    ASSERT_EQ(plan.conflicts.size(), 1u);
    EXPECT_EQ(plan.conflicts[0].dosName, "C:\\BBS\\USERS.DAT");
    EXPECT_NE(plan.conflicts[0].what.find("changed since entry 1"), std::string::npos);
    EXPECT_TRUE(plan.conflicts[0].changedRanges.empty());
    EXPECT_EQ(plan.conflicts[0].recordSize, 0u);
  });
}

}  // namespace
}  // namespace morvane::host
