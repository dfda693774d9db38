#include "setup/file_moves.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/console/console.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/system_calls.h"
#include "setup/directory_tree.h"
#include "setup/test_scratch_board.h"
#include "testsupport/scratch_drive_fixture.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;
using fixtures::ScratchBoard;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::WriteFileBytes;

// Entries of a directory, dot files included (a move's temporary copy would be one).
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every "Moving NAME to DEST" line of the transcript, as "NAME to DEST".
std::vector<std::string> MovingLines(const std::string& transcript) {
  std::vector<std::string> lines;
  const std::string marker = "            Moving ";
  for (std::size_t at = transcript.find(marker); at != std::string::npos;
       at = transcript.find(marker, at + 1)) {
    const std::size_t from = at + marker.size();
    lines.push_back(transcript.substr(from, transcript.find('\n', from) - from));
  }
  return lines;
}

TEST(FreeSpace, NeedsOneKilobyteMoreThanTheWholeKilobytesOfTheFile) {
  // Each case: a file's size in bytes and the kilobytes free; whether there is room.
  const testsupport::TestCase<std::pair<std::uint64_t, std::int32_t>, bool> cases[] = {
      {{0, 0}, false},
      {{0, 1}, false},
      {{0, 2}, true},
      {{1023, 2}, true},
      {{1024, 2}, false},
      {{1024, 3}, true},
      {{2048, 3}, false},
      {{0, -1}, false},
      {{5000000000ull, 2147483647}, true},
      {{3000000000000ull, 2147483647}, false},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::pair<std::uint64_t, std::int32_t>& in) {
    return HasRoomFor(in.first, in.second);
  });
}

TEST(FreeSpace, DrivesAndTheirFreeKilobytes) {
  ScratchBoard board;
  EXPECT_EQ(DriveOfPath("C:\\BBS\\DATA\\"), 3);
  EXPECT_EQ(DriveOfPath("DATA\\"), 3);  // the current drive
  EXPECT_EQ(DriveOfPath("d:\\x"), 4);
  // A drive that is not mapped, or no drive at all, has no room.
  EXPECT_TRUE(HasRoomFor(0, host::FreeKilobytes(3)));
  EXPECT_FALSE(HasRoomFor(0, host::FreeKilobytes(26)));
  EXPECT_FALSE(HasRoomFor(0, host::FreeKilobytes(99)));
}

class MoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(board_.Home() / "DATA");
    state_.messageX = 1;
    state_.messageY = 5;
  }
  fs::path Home() const { return board_.Home(); }
  host::Console& Con() { return board_.Console().Console(); }
  int CursorRow() { return Con().WhereY(); }

  ScratchBoard board_;
  InstallState state_ = ScratchBoard::DefaultState();
};

// A listing that breaks off says nothing of the file to move: the run ends there, the
// file where it was, rather than calling it "not there".
TEST_F(MoveTest, AFailedListingIsARunTimeErrorNotAMissingFile) {
  WriteFileBytes(Home() / "USERS.DAT", "users");
  host::SystemCallOverride seam;
  seam.Calls().readdir = [](DIR*) -> dirent* {
    errno = EIO;
    return nullptr;
  };
  try {
    MoveFileTo(Con(), state_, "users.dat", "C:\\BBS\\DATA\\");
    ADD_FAILURE() << "no error";
  } catch (const host::RunTimeError& e) {
    EXPECT_EQ(e.Code(), host::dos_error::kDiskRead);
  }
  seam.Calls() = host::SystemCalls::Host();
  EXPECT_EQ(ReadFileBytes(Home() / "USERS.DAT"), "users");
  EXPECT_EQ(Entries(Home() / "DATA"), std::vector<std::string>{});
  EXPECT_EQ(board_.Transcript().find("not there"), std::string::npos);
}

// The date moves with the bytes: a copy whose date cannot be set fails the move, with
// the source where it was and nothing in its place, never a success with the date lost.
TEST_F(MoveTest, AFailedDateOfTheCopyIsARunTimeError) {
  WriteFileBytes(Home() / "users.dat", "users");
  WriteFileBytes(Home() / "DATA" / "USERS.DAT", "an older file");
  ::chmod((Home() / "users.dat").c_str(), 0600);  // a mode the copy's rename would not keep
  host::SystemCallOverride seam;
  seam.Calls().futimens = [](int, const timespec*) {
    errno = EIO;
    return -1;
  };
  try {
    MoveFileTo(Con(), state_, "users.dat", "C:\\BBS\\DATA\\");
    ADD_FAILURE() << "no error";
  } catch (const host::RunTimeError& e) {
    EXPECT_EQ(e.Code(), host::dos_error::kDiskRead);
    EXPECT_EQ(e.Place(), "set time C:\\BBS\\DATA\\users.dat");
  }
  seam.Calls() = host::SystemCalls::Host();
  EXPECT_EQ(ReadFileBytes(Home() / "users.dat"), "users");
  EXPECT_EQ(ReadFileBytes(Home() / "DATA" / "USERS.DAT"), "an older file");
  EXPECT_EQ(Entries(Home() / "DATA"), std::vector<std::string>{"USERS.DAT"});
}

TEST_F(MoveTest, CopiesCarriesTheTimeAndErasesTheSource) {
  std::string contents(40000, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
  WriteFileBytes(Home() / "users.dat", contents);
  WriteFileBytes(Home() / "DATA" / "USERS.DAT", "an older file, replaced");
  const auto stamp = fs::last_write_time(Home() / "users.dat") - std::chrono::hours(30);
  fs::last_write_time(Home() / "users.dat", stamp);

  MoveFileTo(Con(), state_, "users.dat", "c:\\bbs\\data\\");

  EXPECT_FALSE(fs::exists(Home() / "users.dat"));
  EXPECT_EQ(ReadFileBytes(Home() / "DATA" / "USERS.DAT"), contents);
  EXPECT_EQ(fs::last_write_time(Home() / "DATA" / "USERS.DAT"), stamp);
  EXPECT_EQ(MovingLines(board_.Transcript()),
            std::vector<std::string>{"USERS.DAT to C:\\BBS\\DATA\\USERS.DAT"});
  EXPECT_EQ(Con().TextAttr() & 0x0F, host::colour::kLightCyan);
}

TEST_F(MoveTest, ExactMultipleOfTheBufferAndEmptyFilesMoveWhole) {
  for (std::size_t size : {std::size_t{0}, std::size_t{16384}, std::size_t{32768}}) {
    SCOPED_TRACE(size);
    WriteFileBytes(Home() / "F.BIN", std::string(size, 'x'));
    MoveFileTo(Con(), state_, "F.BIN", "DATA\\");
    EXPECT_FALSE(fs::exists(Home() / "F.BIN"));
    EXPECT_EQ(fs::file_size(Home() / "DATA" / "F.BIN"), size);
  }
}

TEST_F(MoveTest, FreeSpaceDecidesWithTheDestinationsDrive) {
  // Each case: a file's size in bytes and the kilobytes free; whether it moves.
  const testsupport::TestCase<std::pair<std::size_t, std::int32_t>, bool> cases[] = {
      {{0, 1}, false}, {{0, 2}, true}, {{1024, 2}, false}, {{1024, 3}, true}};
  testsupport::ForEachCase(cases, [&](const auto& in, bool moves) {
    const std::size_t bytes = in.first;
    const std::int32_t freeKb = in.second;
    fs::remove(Home() / "DATA" / "F.DAT");
    WriteFileBytes(Home() / "F.DAT", std::string(bytes, 'y'));
    int askedDrive = 0;
    // Too little room is a run-time error: the installation is not complete.
    const int error = testsupport::ErrorOf([&] {
      MoveFileTo(Con(), state_, "F.DAT", "C:\\BBS\\DATA\\", [&](int drive) {
        askedDrive = drive;
        return freeKb;
      });
    });
    EXPECT_EQ(error, moves ? 0 : host::dos_error::kDiskWrite);
    EXPECT_EQ(askedDrive, 3);
    EXPECT_EQ(fs::exists(Home() / "F.DAT"), !moves);
    EXPECT_EQ(fs::exists(Home() / "DATA" / "F.DAT"), moves);
    if (!moves) {
      EXPECT_EQ(fs::file_size(Home() / "F.DAT"), bytes);
    }
  });
}

// Only a source that is not there is passed over; a move that cannot be made is a
// run-time error that names it, the source left whole.
TEST_F(MoveTest, MissingFileCostsOneEmptyLineAndRefusalsAreErrors) {
  MoveFileTo(Con(), state_, "absent.dat", "C:\\BBS\\DATA\\");
  EXPECT_EQ(CursorRow(), state_.messageY + 2);  // the message, then one empty line
  // The transcript marks the file that was not there; the screen shows the move as ever.
  EXPECT_EQ(board_.Transcript(),
            "            Moving ABSENT.DAT to C:\\BBS\\DATA\\ABSENT.DAT (not there)\n\n");
  for (int row = 1; row <= host::kScreenRows; ++row) {
    EXPECT_EQ(Con().Model().RowText(row).find("not there"), std::string::npos) << row;
  }
  EXPECT_NE(Con().Model().RowText(state_.messageY).find("Moving ABSENT.DAT"), std::string::npos);
  MoveFileTo(Con(), state_, "NOWHERE\\absent.dat", "C:\\BBS\\DATA\\");  // no such folder

  WriteFileBytes(Home() / "BIG.DAT", "x");
  struct Case {
    const char* what;
    const char* dir;
    std::int32_t freeKb;
    int code;
    const char* place;
  };
  const Case cases[] = {
      {"no room", "C:\\BBS\\DATA\\", 1, host::dos_error::kDiskWrite,
       "write C:\\BBS\\DATA\\BIG.DAT"},
      {"no destination folder", "C:\\BBS\\NOSUCH\\", 1000, host::dos_error::kPathNotFound,
       "create C:\\BBS\\NOSUCH\\BIG.DAT"},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    try {
      MoveFileTo(Con(), state_, "BIG.DAT", c.dir, [&](int) { return c.freeKb; });
      ADD_FAILURE() << "no error";
    } catch (const host::RunTimeError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.Place(), c.place);
    }
    EXPECT_EQ(ReadFileBytes(Home() / "BIG.DAT"), "x");
    EXPECT_EQ(Entries(Home() / "DATA"), std::vector<std::string>{});
  });
}

TEST_F(MoveTest, DestinationThatIsTheFileItselfLeavesItIntact) {
  for (const char* dir : {"C:\\BBS\\", "c:\\bbs\\", "C:\\BBS\\DATA\\..\\", ".\\"}) {
    SCOPED_TRACE(dir);
    WriteFileBytes(Home() / "users.dat", "the sysop's account");
    MoveFileTo(Con(), state_, "users.dat", dir);
    EXPECT_EQ(ReadFileBytes(Home() / "users.dat"), "the sysop's account");
  }
}

TEST_F(MoveTest, DestinationLinkedToTheHomeDirectoryLeavesTheFileIntact) {
  fs::create_directory_symlink(Home(), Home() / "LINK");
  WriteFileBytes(Home() / "users.dat", "the sysop's account");
  MoveFileTo(Con(), state_, "users.dat", "C:\\BBS\\LINK\\");
  EXPECT_EQ(ReadFileBytes(Home() / "users.dat"), "the sysop's account");
}

TEST_F(MoveTest, MatchingDirectoryCostsAnEmptyLineAndStays) {
  fs::create_directory(Home() / "OLD.DIR");
  WriteFileBytes(Home() / "sysop.DIR", "marker");
  MoveMatching(Con(), state_, "*.dir", "C:\\BBS\\DATA\\");
  EXPECT_TRUE(fs::is_directory(Home() / "OLD.DIR"));
  EXPECT_FALSE(fs::exists(Home() / "DATA" / "OLD.DIR"));
  EXPECT_EQ(ReadFileBytes(Home() / "DATA" / "SYSOP.DIR"), "marker");
  std::vector<std::string> lines = MovingLines(board_.Transcript());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"OLD.DIR to C:\\BBS\\DATA\\OLD.DIR",
                                             "SYSOP.DIR to C:\\BBS\\DATA\\SYSOP.DIR"}));
  EXPECT_NE(board_.Transcript().find("OLD.DIR to C:\\BBS\\DATA\\OLD.DIR\n\n"), std::string::npos);
  // Named as a file to move, a directory is one that cannot be opened.
  EXPECT_EQ(testsupport::ErrorOf([&] { MoveFileTo(Con(), state_, "OLD.DIR", "C:\\BBS\\DATA\\"); }),
            host::dos_error::kAccessDenied);
  EXPECT_TRUE(fs::is_directory(Home() / "OLD.DIR"));
}

// On the screen of the creation sequence (the frame's window) each message replaces the
// one before at the message position, in light green with the names in light cyan.
TEST_F(MoveTest, EachMessageReplacesThePreviousOneAtTheMessagePosition) {
  host::Console& con = Con();
  con.Window(4, 8, 77, 24);
  con.TextBackground(host::colour::kBlue);
  con.TextColor(host::colour::kBlue);
  con.ClrScr();
  for (int row = 1; row <= 6; ++row) {
    con.GotoXY(1, row);
    con.Write(std::string(73, 'Z'));  // what earlier output left there
  }
  state_.messageX = 3;
  state_.messageY = 2;  // screen column 6, row 9
  MoveFileTo(Con(), state_, "a-long-name.dat", "c:\\bbs\\data\\");
  WriteFileBytes(Home() / "b.dat", "b");
  con.GotoXY(1, 6);  // the cursor elsewhere, as after other output
  MoveFileTo(Con(), state_, "b.dat", "c:\\bbs\\data\\");

  const host::Screen& s = con.Model();
  const std::string message = "            Moving B.DAT to C:\\BBS\\DATA\\B.DAT";
  EXPECT_EQ(s.RowText(9, 4, 77), "ZZ" + message + std::string(72 - message.size(), ' '));
  EXPECT_EQ(s.RowText(10, 4, 77), "ZZ" + std::string(72, ' ')) << "the longer message is gone";
  // The line below the missing file's empty line, and the one below the copy's, are
  // cleared; the rows further down keep what they had.
  EXPECT_EQ(s.RowText(11, 4, 77), std::string(74, ' '));
  EXPECT_EQ(s.RowText(12, 4, 77), std::string(74, ' '));
  EXPECT_EQ(s.RowText(13, 4, 77), std::string(73, 'Z') + " ");
  struct Span {
    int from, to, colour;
  };
  const int at = 6;  // screen column of the message
  for (const Span& span :
       {Span{0, 18, host::colour::kLightGreen}, Span{19, 23, host::colour::kLightCyan},
        Span{24, 27, host::colour::kLightGreen}, Span{28, 44, host::colour::kLightCyan}}) {
    for (int c = at + span.from; c <= at + span.to; ++c) {
      EXPECT_EQ(s.At(c, 9).attr, span.colour + 16 * host::colour::kBlue) << "column " << c;
    }
  }
  EXPECT_EQ(con.TextAttr() & 0x0F, host::colour::kLightCyan);
}

TEST_F(MoveTest, SourceThatCannotBeErasedIsARunTimeError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may erase in a read-only directory";
  fs::create_directory(Home() / "RO");
  WriteFileBytes(Home() / "RO" / "A.DAT", "a");
  fs::permissions(Home() / "RO", fs::perms::owner_read | fs::perms::owner_exec);
  try {
    MoveFileTo(Con(), state_, "RO\\A.DAT", "C:\\BBS\\DATA\\");
    ADD_FAILURE() << "no run-time error";
  } catch (const host::RunTimeError& e) {
    EXPECT_EQ(e.Code(), host::dos_error::kAccessDenied);
    EXPECT_EQ(e.Place(), "erase RO\\A.DAT");
  }
  fs::permissions(Home() / "RO", fs::perms::owner_all);
  EXPECT_EQ(ReadFileBytes(Home() / "DATA" / "A.DAT"), "a");  // the copy is made first
}

// Within one file system the move is a rename of the file itself; through a link to
// the file, or onto another file system, it is a copy. Either way the destination
// holds the bytes and date, the source name is gone, no temporary file is left, and
// the screen is the same.
TEST_F(MoveTest, RenameOrCopyLeaveTheSameFileAndScreen) {
  const fs::path other = morvane::testsupport::OtherFileSystem();
  std::optional<morvane::testsupport::ScratchDir> elsewhere;
  if (!other.empty()) elsewhere.emplace(other);
  host::DriveMap drives;
  drives.Map('C', board_.Drive());
  if (elsewhere) drives.Map('D', elsewhere->Path());
  host::DosNames::SetCurrent(host::DosNames(drives, Home()));
  fs::create_directory(board_.Drive() / "DIST");
  std::string contents(70000, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 11 + 3);
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(50);

  struct Case {
    const char* what;
    const char* name;
    bool throughLink;
    const char* dir;
    fs::path hostDir;
    bool sameFile;  // the destination is the source's own file
  };
  const Case cases[] = {
      {"rename", "MAIN.MNU", false, "C:\\BBS\\DATA\\", Home() / "DATA", true},
      {"copy through a link", "LINKED.MNU", true, "C:\\BBS\\DATA\\", Home() / "DATA", false},
      {"copy to another file system", "FAR.MNU", false, "D:\\",
       elsewhere ? elsewhere->Path() : fs::path(), false},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    if (c.hostDir.empty()) GTEST_SKIP() << "no writable /dev/shm on another file system";
    const fs::path file = c.throughLink ? board_.Drive() / "DIST" / c.name : Home() / c.name;
    WriteFileBytes(file, contents);
    fs::last_write_time(file, stamp);
    if (c.throughLink) fs::create_symlink(file, Home() / c.name);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::vector<std::string> entriesBefore = Entries(c.hostDir);
    board_.ClearTranscript();

    MoveFileTo(Con(), state_, c.name, c.dir);

    const fs::path moved = c.hostDir / c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Home() / c.name)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(moved)));
    EXPECT_EQ(ReadFileBytes(moved), contents);
    EXPECT_EQ(fs::last_write_time(moved), stamp);
    struct stat after {};
    ASSERT_EQ(::stat(moved.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino && after.st_dev == before.st_dev, c.sameFile);
    std::vector<std::string> expected = entriesBefore;
    expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(c.hostDir), expected) << "no temporary file";
    if (c.throughLink) {
      EXPECT_EQ(ReadFileBytes(file), contents) << "the file a link leads to stays";
    }
    EXPECT_EQ(board_.Transcript(),
              "            Moving " + std::string(c.name) + " to " + c.dir + c.name + "\n\n");
    EXPECT_EQ(CursorRow(), state_.messageY + 3);
  });
}

// The copy (here through a link to the distributed file) writes a temporary file.
TEST_F(MoveTest, CopyFailingMidwayLeavesTheSourceWholeAndNoDestination) {
  std::string contents(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 13 + 1);
  fs::create_directory(board_.Drive() / "DIST");
  WriteFileBytes(board_.Drive() / "DIST" / "MORVSTR.CTL", contents);
  fs::create_symlink(board_.Drive() / "DIST" / "MORVSTR.CTL", Home() / "MORVSTR.CTL");
  WriteFileBytes(Home() / "DATA" / "OTHER.DAT", "stays");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A file size limit of 1 MiB: the copy's write fails a third of the way.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024 * 1024, 1024 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      MoveFileTo(Con(), state_, "MORVSTR.CTL", "C:\\BBS\\DATA\\");
    } catch (const host::RunTimeError& e) {
      ::_exit(e.Code() == host::dos_error::kDiskWrite &&
                      e.Place() == "write C:\\BBS\\DATA\\MORVSTR.CTL"
                  ? 0
                  : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: another error";
  EXPECT_TRUE(fs::is_symlink(Home() / "MORVSTR.CTL"));
  EXPECT_EQ(ReadFileBytes(Home() / "MORVSTR.CTL"), contents);
  EXPECT_EQ(Entries(Home() / "DATA"), std::vector<std::string>{"OTHER.DAT"});
}

TEST_F(MoveTest, DevicesAndFifosAreNeitherMovedNorReplaced) {
  ASSERT_EQ(::mkfifo((Home() / "FIFO.DAT").c_str(), 0666), 0);
  fs::create_symlink(Home() / "FIFO.DAT", Home() / "LINK.DAT");
  const bool haveZero = fs::exists("/dev/zero");
  if (haveZero) fs::create_symlink("/dev/zero", Home() / "ZERO.MNU");
  // A file whose destination is a FIFO stays where it is.
  WriteFileBytes(Home() / "USERS.DAT", "the sysop's account");
  ASSERT_EQ(::mkfifo((Home() / "DATA" / "USERS.DAT").c_str(), 0666), 0);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);  // a blocked open or an endless copy ends the child
    // Each is refused at once with error 5; the exit code counts those that were not.
    int wrong = 0;
    for (const char* name : {"FIFO.DAT", "LINK.DAT", "ZERO.MNU", "USERS.DAT"}) {
      if (!haveZero && name == std::string("ZERO.MNU")) continue;
      const int error =
          testsupport::ErrorOf([&] { MoveFileTo(Con(), state_, name, "C:\\BBS\\DATA\\"); });
      if (error != host::dos_error::kAccessDenied) ++wrong;
    }
    ::_exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "moves not refused with error 5";
  EXPECT_EQ(fs::status(Home() / "FIFO.DAT").type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_symlink(Home() / "LINK.DAT"));
  if (haveZero) {
    EXPECT_TRUE(fs::is_symlink(Home() / "ZERO.MNU"));
  }
  EXPECT_EQ(ReadFileBytes(Home() / "USERS.DAT"), "the sysop's account");
  EXPECT_EQ(fs::status(Home() / "DATA" / "USERS.DAT").type(), fs::file_type::fifo);
  EXPECT_EQ(Entries(Home() / "DATA"), std::vector<std::string>{"USERS.DAT"});
}

TEST(RelocateFiles, MovesInTheirOrderAndKeepsTheMainConfiguration) {
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  MakeDirTree(state);
  const fs::path home = board.Home();
  for (const char* name : {"morvane.dat", "users.dat", "USERS.IDX", "zlog.dat", "misc.ext",
                           "SYSOP.EXT", "a.hlp", "b.ans", "MORVSTR.CTL", "new.1ns", "c.lst",
                           "main.mnu", "alt.MN2", "sysop.DIR", "keep.txt"}) {
    WriteFileBytes(home / name, name);
  }
  host::DosNames::Current().ForgetAll();  // changed from outside the program
  board.ClearTranscript();
  RelocateFiles(board.Console().Console(), state);

  const std::vector<std::string> lines = MovingLines(board.Transcript());
  std::vector<std::string> names;
  for (const std::string& line : lines) names.push_back(line.substr(0, line.find(' ')));
  // Every single name is tried in order, present or not; patterns show what they find.
  const std::vector<std::string> expectedStart = {
      "USERS.DAT",    "USERS.IDX",   "COLOR.DAT", "MBOARDS.DAT", "CONFNAME.DAT",
      "EVENTS.DAT",   "TBASES.DAT",  "NODE1.DAT", "COMM.DAT",    "PROTOCOL.DAT",
      "AUTOMAIL.DAT", "FBOARDS.DAT", "STRING.DAT"};
  ASSERT_GE(names.size(), expectedStart.size() + 2);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 13), expectedStart);
  std::vector<std::string> ext(names.begin() + 13, names.begin() + 15);
  std::sort(ext.begin(), ext.end());
  EXPECT_EQ(ext, (std::vector<std::string>{"MISC.EXT", "SYSOP.EXT"}));
  const std::vector<std::string> expectedRest = {
      "VOTING.DAT", "NETWORK.DAT", "LASTON.DAT", "ZLOG.DAT", "HISTORY.DAT", "SYSOP.DIR", "A.HLP",
      "B.ANS",      "MORVSTR.CTL", "NEW.1NS",    "C.LST",    "MAIN.MNU",    "ALT.MN2"};
  EXPECT_EQ(std::vector<std::string>(names.begin() + 15, names.end()), expectedRest);

  const fs::path data = home / "DATA";
  for (const char* name : {"USERS.DAT", "USERS.IDX", "ZLOG.DAT", "MISC.EXT", "SYSOP.EXT",
                           "MORVSTR.CTL", "SYSOP.DIR"}) {
    EXPECT_TRUE(fs::exists(data / name)) << name;
  }
  for (const char* name : {"A.HLP", "B.ANS", "NEW.1NS", "C.LST"}) {
    EXPECT_TRUE(fs::exists(home / "MISC" / name)) << name;
  }
  EXPECT_TRUE(fs::exists(home / "MENUS" / "MAIN.MNU"));
  EXPECT_TRUE(fs::exists(home / "MENUS" / "ALT.MN2"));
  EXPECT_EQ(ReadFileBytes(home / "morvane.dat"), "morvane.dat");
  EXPECT_EQ(ReadFileBytes(home / "keep.txt"), "keep.txt");
  EXPECT_EQ(ReadFileBytes(data / "USERS.IDX"), "USERS.IDX");
}
}  // namespace
}  // namespace morvane::setup
