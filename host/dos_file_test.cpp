#include "host/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_path.h"
#include "host/failure.h"
#include "testsupport/scratch_drive.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::Bytes;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::WriteFileBytes;

// Drive C: is the scratch directory, which is also the current directory.
class DosFileTest : public ::testing::Test {
 protected:
  morvane::testsupport::ScratchDrive drive_;
  const fs::path& dir_ = drive_.Drive();
};

// The DOS error number and place of what `action` raises; 0 when it raises nothing.
template <class F>
std::pair<int, std::string> ErrorOf(F&& action) {
  try {
    action();
  } catch (const RunTimeError& e) {
    return {e.Code(), e.Place()};
  }
  return {0, ""};
}

// A DOS name and the DOS error number its call gives (0: none).
using NameCase = testsupport::TestCase<const char*, int>;

TEST_F(DosFileTest, OpenFailuresGiveTheDosErrorAtOpenName) {
  WriteFileBytes(dir_ / "USERS.DAT", "x");
  fs::create_directory(dir_ / "DATA");
  const NameCase cases[] = {
      {"users.dat", 0},
      {"NOPE.DAT", dos_error::kFileNotFound},
      {"NODIR\\USERS.DAT", dos_error::kPathNotFound},
      {"USERS.DAT\\X.DAT", dos_error::kPathNotFound},  // a file on the way
      {"DATA", dos_error::kAccessDenied},              // a directory is no file
      {"C:\\", dos_error::kAccessDenied},
      {"E:\\USERS.DAT", dos_error::kInvalidDrive},
  };
  testsupport::ForEachCase(cases, [](const char* name, int error) {
    auto file = DosFile::TryOpen(name, OpenMode::kRead);
    EXPECT_EQ(file.error(), error);
    EXPECT_EQ(file.has_value(), error == 0);
    const auto [code, place] = ErrorOf([&] { (void)DosFile::Open(name, OpenMode::kRead); });
    EXPECT_EQ(code, error);
    if (error != 0) {
      EXPECT_EQ(place, std::string("open ") + name);
    }
  });
}

TEST_F(DosFileTest, CreateMakesUpperCaseNamesAndEmptiesExistingFiles) {
  {
    DosFile file = DosFile::Create("new.dat");
    file.WriteAll(Bytes("abc"));
    file.Close();
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "NEW.DAT"), "abc");
  EXPECT_FALSE(fs::exists(dir_ / "new.dat"));

  WriteFileBytes(dir_ / "old.dat", "old contents");
  DosNames::Current().ForgetAll();  // changed from outside the program, as between runs
  DosFile file = DosFile::Create("OLD.DAT");
  EXPECT_EQ(file.Size(), 0u);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir_ / "old.dat"), "");
  EXPECT_FALSE(fs::exists(dir_ / "OLD.DAT")) << "the existing entry is reused";
}

TEST_F(DosFileTest, CreateFailures) {
  fs::create_directory(dir_ / "DATA");
  const NameCase cases[] = {
      {"NODIR\\NEW.DAT", dos_error::kPathNotFound},
      {"DATA", dos_error::kAccessDenied},
      {"E:\\NEW.DAT", dos_error::kInvalidDrive},
  };
  testsupport::ForEachCase(cases, [](const char* name, int error) {
    const auto created = DosFile::TryCreate(name);
    EXPECT_FALSE(created);
    EXPECT_EQ(created.error(), error);
    const auto [code, place] = ErrorOf([&] { (void)DosFile::Create(name); });
    EXPECT_EQ(code, error);
    EXPECT_EQ(place, std::string("create ") + name);
  });
}

TEST_F(DosFileTest, ReadsWritesSeeksAndTruncates) {
  DosFile file = DosFile::Create("DATA.DAT");
  file.WriteAll(Bytes("0123456789"));
  EXPECT_EQ(file.Position(), 10u);
  file.Seek(4);
  file.WriteAll(Bytes("ab"));
  EXPECT_EQ(file.Size(), 10u);
  file.Seek(12);  // past the end: writing there extends the file
  file.WriteAll(Bytes("Z"));
  EXPECT_EQ(file.Size(), 13u);

  std::uint8_t buf[4];
  file.Seek(2);
  file.ReadExact(buf);
  EXPECT_EQ(std::string(buf, buf + 4), "23ab");
  EXPECT_EQ(file.Position(), 6u);

  file.Seek(11);
  EXPECT_EQ(file.ReadSome(buf), 2u);
  EXPECT_EQ(file.ReadSome(buf), 0u);

  file.Seek(6);
  file.Truncate();
  EXPECT_EQ(file.Size(), 6u);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA.DAT"), "0123ab");
}

// A copy takes the source from its position to its end, or as many bytes as asked,
// across the block size, and writes them at the destination's position.
TEST_F(DosFileTest, CopyFileTakesFromThePositionToTheEndOrTheBytesAsked) {
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  WriteFileBytes(dir_ / "BIG.DAT", big);
  // Each case: where the copy starts and the most bytes it may take; what it copies.
  const testsupport::TestCase<std::pair<std::uint64_t, std::uint64_t>, std::string> cases[] = {
      {{0, std::numeric_limits<std::uint64_t>::max()}, big},
      {{7, std::numeric_limits<std::uint64_t>::max()}, big.substr(7)},
      {{0, 65537}, big.substr(0, 65537)},
      {{199990, 100}, big.substr(199990)},
      {{0, 0}, ""},
      {{200000, std::numeric_limits<std::uint64_t>::max()}, ""},
  };
  testsupport::ForEachCase(cases, [&](const auto& in, const std::string& expected) {
    const auto [start, most] = in;
    DosFile from = DosFile::Open("BIG.DAT", OpenMode::kRead);
    from.Seek(start);
    DosFile to = DosFile::Create("COPY.DAT");
    to.WriteAll(Bytes("head:"));
    EXPECT_EQ(CopyFile(from, to, most), expected.size());
    to.Close();
    EXPECT_EQ(ReadFileBytes(dir_ / "COPY.DAT"), "head:" + expected);
  });
}

TEST_F(DosFileTest, ShortReadIsError100AndKeepsThePosition) {
  WriteFileBytes(dir_ / "USERS.DAT", "12345");
  DosFile file = DosFile::Open("users.dat", OpenMode::kRead);
  file.Seek(2);
  std::uint8_t record[4];
  const auto [code, place] = ErrorOf([&] { file.ReadExact(record); });
  EXPECT_EQ(code, dos_error::kDiskRead);
  EXPECT_EQ(place, "read users.dat");
  EXPECT_EQ(file.Position(), 2u);
}

TEST_F(DosFileTest, ClosedFileIsError103) {
  WriteFileBytes(dir_ / "USERS.DAT", "12345");
  DosFile file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  std::uint8_t byte[1] = {0};
  const std::pair<int, std::string> expected[] = {
      ErrorOf([&] { file.ReadExact(byte); }), ErrorOf([&] { file.WriteAll(byte); }),
      ErrorOf([&] { file.Seek(0); }),         ErrorOf([&] { (void)file.Size(); }),
      ErrorOf([&] { file.Close(); }),
  };
  const char* places[] = {"read USERS.DAT", "write USERS.DAT", "seek USERS.DAT", "size USERS.DAT",
                          "close USERS.DAT"};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i].first, dos_error::kFileNotOpen) << places[i];
    EXPECT_EQ(expected[i].second, places[i]);
  }
  EXPECT_EQ(file.TryClose().error(), dos_error::kFileNotOpen);
  DosFile never;
  EXPECT_EQ(never.TryClose().error(), dos_error::kFileNotOpen);
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "12345");
}

TEST_F(DosFileTest, TransferAgainstTheOpenModeIsAccessDenied) {
  WriteFileBytes(dir_ / "USERS.DAT", "12345");
  DosFile reader = DosFile::Open("USERS.DAT", OpenMode::kRead);
  const auto [writeCode, writePlace] = ErrorOf([&] { reader.WriteAll(Bytes("x")); });
  EXPECT_EQ(writeCode, dos_error::kAccessDenied);
  EXPECT_EQ(writePlace, "write USERS.DAT");

  DosFile writer = DosFile::Open("USERS.DAT", OpenMode::kWrite);
  std::uint8_t byte[1];
  const auto [readCode, readPlace] = ErrorOf([&] { writer.ReadExact(byte); });
  EXPECT_EQ(readCode, dos_error::kAccessDenied);
  EXPECT_EQ(readPlace, "read USERS.DAT");
  writer.WriteAll(Bytes("ab"));  // in place, without a safety copy to read
  writer.Close();
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "ab345");
}

// Runs `action` in a child process and gives its exit code, or -1 when it had not
// ended after `seconds` (it is then killed): an open that blocks shows as -1.
template <class F>
int InChild(F&& action, int seconds = 20) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(action());
  int status = 0;
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

TEST_F(DosFileTest, DevicesAndFifosAreRefusedAtOnceWithError5) {
  ASSERT_EQ(::mkfifo((dir_ / "USERS.IDX").c_str(), 0666), 0);
  fs::create_symlink(dir_ / "USERS.IDX", dir_ / "LINKFIFO.DAT");
  const bool haveZero = fs::exists("/dev/zero");
  if (haveZero) fs::create_symlink("/dev/zero", dir_ / "ZERO.CTL");
  std::vector<std::string> names = {"USERS.IDX", "linkfifo.dat"};
  if (haveZero) names.push_back("ZERO.CTL");
  for (const std::string& name : names) {
    for (const OpenMode mode : {OpenMode::kRead, OpenMode::kWrite, OpenMode::kReadWrite}) {
      SCOPED_TRACE(name + " mode " + std::to_string(static_cast<int>(mode)));
      const int code = InChild([&] {
        const auto [error, place] = ErrorOf([&] { (void)DosFile::Open(name, mode); });
        return error == dos_error::kAccessDenied && place == "open " + name ? 0 : 1;
      });
      EXPECT_EQ(code, 0);
    }
    SCOPED_TRACE(name + " create");
    const int code = InChild([&] {
      const auto [error, place] = ErrorOf([&] { (void)DosFile::Create(name); });
      const auto pending = PendingFile::TryCreate(name);
      return error == dos_error::kAccessDenied && place == "create " + name && !pending &&
                     pending.error() == dos_error::kAccessDenied
                 ? 0
                 : 1;
    });
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(fs::status(dir_ / "USERS.IDX").type(), fs::file_type::fifo) << "left as it was";
}

TEST_F(DosFileTest, PendingFileReplacesItsNameOnlyWhenCommitted) {
  WriteFileBytes(dir_ / "MORVSTR.CTL", "the old control file");
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  };
  {
    auto pending = PendingFile::TryCreate("morvstr.ctl");
    ASSERT_TRUE(pending);
    pending->File().WriteAll(Bytes("half of the new"));
    EXPECT_EQ(ReadFileBytes(dir_ / "MORVSTR.CTL"), "the old control file");
  }
  EXPECT_EQ(entries(), std::set<std::string>{"MORVSTR.CTL"}) << "dropped: no temporary left";
  EXPECT_EQ(ReadFileBytes(dir_ / "MORVSTR.CTL"), "the old control file");

  auto pending = PendingFile::TryCreate("morvstr.ctl");
  ASSERT_TRUE(pending);
  pending->File().WriteAll(Bytes("the new control file"));
  pending->Commit();
  EXPECT_EQ(entries(), std::set<std::string>{"MORVSTR.CTL"});
  EXPECT_EQ(ReadFileBytes(dir_ / "MORVSTR.CTL"), "the new control file");

  const auto nowhere = PendingFile::TryCreate("NODIR\\X.CTL");
  EXPECT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), dos_error::kPathNotFound);
}

// Runs `steps` in a child with a file size limit of `limit` bytes (SIGXFSZ ignored, as RunProgram
// does); the child's exit code is the DOS error number the steps raised (0 for none), or what the
// steps give back when they raise nothing.
template <class Steps>
int InChildUnderSizeLimit(rlim_t limit, Steps steps) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    int code = 0;
    try {
      code = steps();
    } catch (const RunTimeError& e) {
      code = e.Code();
    } catch (...) {
      code = 251;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In a child with a file size limit of `limit` bytes, writes `record` at `offset` of a
// file holding `before`; the child's exit code is the DOS error number it got (0 for
// none). The file is left for the parent.
int WriteUnderSizeLimit(const fs::path& host, const std::string& before, std::uint64_t offset,
                        const std::string& record, rlim_t limit) {
  WriteFileBytes(host, before);
  return InChildUnderSizeLimit(limit, [&] {
    DosFile file = DosFile::Open(host.filename().string(), OpenMode::kReadWrite);
    file.Seek(offset);
    int code = 0;
    try {
      file.WriteAll(Bytes(record));
    } catch (const RunTimeError& e) {
      code = e.Code();
    }
    // The position stays where it was: a retry writes the same place.
    if (code != 0 && file.Position() != offset) code = 250;
    return code;
  });
}

struct LimitCase {
  const char* what;
  std::string before;
  std::uint64_t offset;
  std::string record;
  rlim_t limit;
  int error;
  std::string after;
};

TEST_F(DosFileTest, FailedWriteLeavesNoHalfRecord) {
  const std::string ten = "0123456789";
  const LimitCase cases[] = {
      {"append past the limit", ten, 10, "ABCDEFGH", 14, dos_error::kDiskWrite, ten},
      {"overwrite across the end", ten, 6, "ABCDEFGH", 12, dos_error::kDiskWrite, ten},
      {"append within the limit", ten, 10, "ABCD", 14, 0, ten + "ABCD"},
      {"overwrite inside the file", ten, 2, "AB", 10, 0, "01AB456789"},
  };
  testsupport::ForEachNamedCase(cases, [&](const LimitCase& c) {
    const fs::path host = dir_ / "USERS.DAT";
    EXPECT_EQ(WriteUnderSizeLimit(host, c.before, c.offset, c.record, c.limit), c.error);
    EXPECT_EQ(ReadFileBytes(host), c.after);
  });
}

TEST_F(DosFileTest, FailedWriteUndoesToTheSizeTheHandleMade) {
  // The size before the write comes from the handle's own writes and cuts.
  struct SizeCase {
    const char* what;
    void (*prepare)(DosFile&);
    std::string after;
  } cases[] = {
      {"written by this handle",
       [](DosFile& f) {
         f.WriteAll(Bytes("0123456789"));
         f.Seek(6);
       },
       "0123456789"},
      {"cut by this handle",
       [](DosFile& f) {
         f.WriteAll(Bytes("0123456789"));
         f.Seek(4);
         f.Truncate();
       },
       "0123"},
  };
  testsupport::ForEachNamedCase(cases, [&](const SizeCase& c) {
    const fs::path host = dir_ / "NEW.DAT";
    fs::remove(host);
    const int code = InChildUnderSizeLimit(12, [&] {
      DosFile file = DosFile::Create("NEW.DAT");
      c.prepare(file);
      file.WriteAll(Bytes("ABCDEFGHIJ"));  // crosses the limit: part of it goes out
      return 0;
    });
    EXPECT_EQ(code, dos_error::kDiskWrite);
    EXPECT_EQ(ReadFileBytes(host), c.after);
  });
}

TEST_F(DosFileTest, FailedRewritePutsBackWhatTheCallerRestores) {
  constexpr int kRestoredOnSuccess = 252;
  constexpr int kNotRestoredOnFailure = 253;
  const LimitCase cases[] = {
      {"overwrite across the end", "0123456789", 6, "ABCDEFGH", 12, dos_error::kDiskWrite,
       "0123456789"},
      {"overwrite inside the file", "0123456789", 2, "AB", 10, 0, "01AB456789"},
  };
  testsupport::ForEachNamedCase(cases, [&](const LimitCase& c) {
    const fs::path host = dir_ / "USERS.DAT";
    WriteFileBytes(host, c.before);
    const int code = InChildUnderSizeLimit(c.limit, [&] {
      DosFile file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
      // As a caller does: read the bytes, change them, keep what is needed to restore.
      std::vector<std::uint8_t> bytes(c.record.size());
      file.Seek(c.offset);
      const std::size_t got = file.ReadSome(bytes);
      const std::vector<std::uint8_t> old(bytes.begin(), bytes.begin() + static_cast<long>(got));
      std::copy(c.record.begin(), c.record.end(), bytes.begin());
      bool restored = false;
      file.Seek(c.offset);
      try {
        file.RewriteAll(bytes, [&] {
          restored = true;
          std::copy(old.begin(), old.end(), bytes.begin());
        });
      } catch (const RunTimeError& e) {
        if (!restored) return kNotRestoredOnFailure;
        // The position stays where it was: a retry writes the same place.
        return file.Position() == c.offset ? e.Code() : 250;
      }
      return restored ? kRestoredOnSuccess : 0;
    });
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(ReadFileBytes(host), c.after);
  });
}

// Names are looked up once for the run; every change the program makes itself is seen
// by the lookups after it. A name the host spells in lower case that the program
// erases or renames away is made anew in upper case, as DOS would list it.
TEST_F(DosFileTest, LookupsSeeTheProgramsOwnChanges) {
  fs::create_directory(dir_ / "data");
  WriteFileBytes(dir_ / "data" / "users.dat", "old");
  WriteFileBytes(dir_ / "a.dat", "a");
  WriteFileBytes(dir_ / "morvstr.ctl", "old");
  auto opens = [](std::string_view name) {
    return DosFile::TryOpen(name, OpenMode::kRead).has_value();
  };
  // Each asked (and remembered) before its change.
  for (const char* name : {"DATA\\USERS.DAT", "A.DAT", "MORVSTR.CTL"}) ASSERT_TRUE(opens(name));
  ASSERT_FALSE(opens("B.DAT"));

  ASSERT_EQ(EraseFile("DATA\\USERS.DAT").error(), 0);
  EXPECT_FALSE(opens("DATA\\USERS.DAT")) << "erased";
  DosFile::Create("DATA\\USERS.DAT").Close();
  EXPECT_TRUE(fs::exists(dir_ / "data" / "USERS.DAT")) << "made anew after the erase";

  ASSERT_EQ(RenameFile("A.DAT", "B.DAT").error(), 0);
  EXPECT_TRUE(opens("B.DAT")) << "renamed to";
  EXPECT_FALSE(opens("A.DAT")) << "renamed from";
  DosFile::Create("A.DAT").Close();
  EXPECT_TRUE(fs::exists(dir_ / "A.DAT")) << "made anew after the rename";

  ASSERT_EQ(MakeDirectory("SUB").error(), 0);
  DosFile::Create("SUB\\X.DAT").Close();
  EXPECT_TRUE(opens("sub\\x.dat")) << "made in the new directory";

  ASSERT_EQ(EraseFile("MORVSTR.CTL").error(), 0);
  auto pending = PendingFile::TryCreate("MORVSTR.CTL");
  ASSERT_TRUE(pending);
  pending->Commit();
  EXPECT_TRUE(fs::exists(dir_ / "MORVSTR.CTL")) << "put in place after the erase";
  EXPECT_TRUE(opens("MORVSTR.CTL"));

  // Asked for in another case than the program made it, in a folder read before.
  DosFile::Create("C.DAT").Close();
  EXPECT_TRUE(opens("c.dat")) << "made";
  ASSERT_EQ(EraseFile("c.dat").error(), 0);
  EXPECT_FALSE(opens("C.DAT")) << "erased";
  EXPECT_FALSE(opens("c.dat")) << "erased";
  ASSERT_EQ(RenameFile("b.dat", "D.DAT").error(), 0);
  EXPECT_TRUE(opens("d.dat")) << "renamed to";
  EXPECT_FALSE(opens("b.dat")) << "renamed from";
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A regular file moves by a rename within one file system, over a regular file of
// the destination's name too: the same file (bytes, date), found where it went, no
// trace left where it was.
TEST_F(DosFileTest, MoveByRenameMovesTheFileItself) {
  fs::create_directory(dir_ / "DATA");
  WriteFileBytes(dir_ / "dist.ans", "distributed");
  WriteFileBytes(dir_ / "DATA" / "OLD.ANS", "older");
  WriteFileBytes(dir_ / "OLD.ANS", "newer");
  const timespec stamp{1'000'000'123, 456'789'012};
  const timespec times[2] = {stamp, stamp};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "dist.ans").c_str(), times, 0), 0);
  const ino_t inode = Inode(dir_ / "dist.ans");
  ASSERT_FALSE(DosFile::TryOpen("DATA\\DIST.ANS", OpenMode::kRead).has_value());

  EXPECT_TRUE(MoveByRename(ExamineMove("DIST.ANS", "DATA\\DIST.ANS")));
  EXPECT_TRUE(MoveByRename(ExamineMove("OLD.ANS", "data\\old.ans")));

  EXPECT_FALSE(fs::exists(dir_ / "dist.ans"));
  EXPECT_FALSE(fs::exists(dir_ / "OLD.ANS"));
  EXPECT_EQ(Inode(dir_ / "DATA" / "DIST.ANS"), inode);
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "DIST.ANS"), "distributed");
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "OLD.ANS"), "newer");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "DATA" / "DIST.ANS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, stamp.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, stamp.tv_nsec);
  EXPECT_TRUE(DosFile::TryOpen("data\\dist.ans", OpenMode::kRead)) << "found where it went";
  EXPECT_FALSE(DosFile::TryOpen("DIST.ANS", OpenMode::kRead)) << "gone from where it was";
}

// Where a rename would leave something else than the copy, nothing changes and the
// caller copies.
TEST_F(DosFileTest, MoveByRenameRefusesWhatACopyWouldDoDifferently) {
  fs::create_directory(dir_ / "DATA");
  // A second name keeps the old bytes to itself after a copy.
  WriteFileBytes(dir_ / "LINKED.DAT", "two names");
  fs::create_hard_link(dir_ / "LINKED.DAT", dir_ / "OTHER.DAT");
  // A symbolic link is copied through: the file it leads to is what moves.
  WriteFileBytes(dir_ / "TARGET.BIN", "led to");
  fs::create_symlink(dir_ / "TARGET.BIN", dir_ / "SYMLINK.ANS");
  // The file the copy replaces keeps its own mode.
  WriteFileBytes(dir_ / "MODED.MNU", "readable by all");
  ::chmod((dir_ / "MODED.MNU").c_str(), 0644);
  WriteFileBytes(dir_ / "DATA" / "MODED.MNU", "owner only");
  ::chmod((dir_ / "DATA" / "MODED.MNU").c_str(), 0600);
  // The copy replaces the file a destination link leads to, and refuses a FIFO.
  WriteFileBytes(dir_ / "TOLINK.DAT", "to a link");
  WriteFileBytes(dir_ / "DATA" / "ELSEWHERE.DAT", "kept by its link");
  fs::create_symlink(dir_ / "DATA" / "ELSEWHERE.DAT", dir_ / "DATA" / "TOLINK.DAT");
  WriteFileBytes(dir_ / "TOFIFO.DAT", "to a FIFO");
  ASSERT_EQ(::mkfifo((dir_ / "DATA" / "TOFIFO.DAT").c_str(), 0666), 0);
  WriteFileBytes(dir_ / "NOWHERE.DAT", "no folder");

  // Each case: a move's source and destination; the bytes the source keeps (nullptr: it
  // is not there).
  const testsupport::TestCase<std::pair<std::string, std::string>, const char*> refused[] = {
      {{"LINKED.DAT", "DATA\\LINKED.DAT"}, "two names"},
      {{"SYMLINK.ANS", "DATA\\SYMLINK.ANS"}, "led to"},
      {{"MODED.MNU", "DATA\\MODED.MNU"}, "readable by all"},
      {{"TOLINK.DAT", "DATA\\TOLINK.DAT"}, "to a link"},
      {{"TOFIFO.DAT", "DATA\\TOFIFO.DAT"}, "to a FIFO"},
      {{"NOWHERE.DAT", "NOSUCH\\NOWHERE.DAT"}, "no folder"},
      {{"ABSENT.DAT", "DATA\\ABSENT.DAT"}, nullptr},
  };
  testsupport::ForEachCase(refused, [&](const auto& move, const char* bytes) {
    EXPECT_FALSE(MoveByRename(ExamineMove(move.first, move.second)));
    if (bytes != nullptr) {
      EXPECT_EQ(ReadFileBytes(dir_ / move.first), bytes);
    }
  });
  EXPECT_TRUE(fs::is_symlink(dir_ / "SYMLINK.ANS"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "DATA" / "TOLINK.DAT"));
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "ELSEWHERE.DAT"), "kept by its link");
  EXPECT_EQ(fs::symlink_status(dir_ / "DATA" / "TOFIFO.DAT").type(), fs::file_type::fifo);
  std::set<std::string> inData;
  for (const auto& e : fs::directory_iterator(dir_ / "DATA")) inData.insert(e.path().filename());
  EXPECT_EQ(inData,
            (std::set<std::string>{"ELSEWHERE.DAT", "TOLINK.DAT", "TOFIFO.DAT", "MODED.MNU"}));
}

// A destination that is the source's own file, under any name, is found as such, and
// never moved onto.
TEST_F(DosFileTest, ExamineMoveFindsTheSourcesOwnFile) {
  fs::create_directory(dir_ / "DATA");
  WriteFileBytes(dir_ / "USERS.DAT", "the sysop's account");
  fs::create_hard_link(dir_ / "USERS.DAT", dir_ / "DATA" / "HARD.DAT");
  fs::create_symlink(dir_ / "USERS.DAT", dir_ / "DATA" / "SOFT.DAT");
  fs::create_symlink(dir_ / "USERS.DAT", dir_ / "LINK.DAT");
  WriteFileBytes(dir_ / "DATA" / "OTHER.DAT", "another file");
  // Each case: a move's source and destination, and whether the two are one file.
  const testsupport::TestCase<std::pair<std::string, std::string>, bool> cases[] = {
      {{"USERS.DAT", "users.dat"}, true},        {{"USERS.DAT", "DATA\\HARD.DAT"}, true},
      {{"USERS.DAT", "DATA\\SOFT.DAT"}, true},   {{"LINK.DAT", "USERS.DAT"}, true},
      {{"USERS.DAT", "DATA\\OTHER.DAT"}, false}, {{"USERS.DAT", "DATA\\NEW.DAT"}, false}};
  testsupport::ForEachCase(cases, [](const auto& move, bool sameFile) {
    const MoveFinding found = ExamineMove(move.first, move.second);
    EXPECT_EQ(found.sameFile, sameFile);
    if (sameFile) {
      EXPECT_FALSE(MoveByRename(found));
    }
  });
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "the sysop's account");
  EXPECT_TRUE(fs::is_symlink(dir_ / "DATA" / "SOFT.DAT"));
}

TEST_F(DosFileTest, MoveByRenameRefusesAnotherFileSystem) {
  const fs::path other = morvane::testsupport::OtherFileSystem();
  if (other.empty()) GTEST_SKIP() << "no writable /dev/shm on another file system than " << dir_;
  const morvane::testsupport::ScratchDir elsewhere(other);
  DriveMap drives;
  drives.Map('C', dir_);
  drives.Map('D', elsewhere.Path());
  DosNames::SetCurrent(DosNames(drives, dir_));
  WriteFileBytes(dir_ / "USERS.DAT", "stays for the copy");
  EXPECT_FALSE(MoveByRename(ExamineMove("USERS.DAT", "D:\\USERS.DAT")));
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "stays for the copy");
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

TEST_F(DosFileTest, FileTimeIsCopiedWithFullPrecision) {
  WriteFileBytes(dir_ / "SOURCE.DAT", "s");
  WriteFileBytes(dir_ / "DEST.DAT", "d");
  const timespec stamp{1'000'000'123, 456'789'012};
  const timespec times[2] = {stamp, stamp};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "SOURCE.DAT").c_str(), times, 0), 0);

  DosFile source = DosFile::Open("source.dat", OpenMode::kRead);
  const FileTime time = source.GetTime();
  source.Close();
  DosFile dest = DosFile::Open("dest.dat", OpenMode::kReadWrite);
  dest.SetTime(time);
  dest.Close();

  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "DEST.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, stamp.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, stamp.tv_nsec);
}

TEST(DosPatternTest, MatchesNameAndExtensionApart) {
  // Each case: a pattern and a name, and whether the one matches the other.
  const testsupport::TestCase<std::pair<std::string, std::string>, bool> cases[] = {
      {{"*.*", "USERS.DAT"}, true},
      {{"*.*", "README"}, true},
      {{"*.*", ".profile"}, true},
      {{"*.DAT", "users.dat"}, true},
      {{"*.dat", "USERS.DAT"}, true},
      {{"*.DAT", "USERS.IDX"}, false},
      {{"*.DAT", "USERS.DATA"}, false},
      {{"*.DAT", "USERS"}, false},
      {{"*.EXT", "misc.ext"}, true},
      {{"*", "README"}, true},
      {{"*", "USERS.DAT"}, false},  // no dot: only names without extension
      {{"*.", "README"}, true},
      {{"*.", "README.TXT"}, false},
      {{"STRING?.DAT", "STRING1.DAT"}, true},
      {{"STRING?.DAT", "STRING.DAT"}, true},  // "?" at the end of a name part may match nothing
      {{"STRING?.DAT", "STRING10.DAT"}, false},
      {{"S?RING.DAT", "SRING.DAT"}, false},  // ... but only at the end
      {{"??.*", "AB.X"}, true},
      {{"??.*", "A.X"}, true},
      {{"??.*", "ABC.X"}, false},
      {{"U*S.DAT", "USERS.DAT"}, true},  // "*" fills the rest of its part
      {{"U*S.DAT", "UX.DAT"}, true},
      {{"*.D*", "FILE.DIR"}, true},
      {{"*.D*", "FILE.EXE"}, false},
      {{"USERS.DAT", "users.dat"}, true},
      {{"USERS.DAT", "users.da"}, false},
      {{"A.B.C", "a.b.c"}, true},
      {{"*.C", "a.b.c"}, true},  // split at the last dot
      {{"*.B", "a.b.c"}, false},
      {{"MORVSTR?.CTL", "morvstr3.ctl"}, true},
  };
  testsupport::ExpectResultsMatch(
      cases, [](const auto& in) { return MatchesDosPattern(in.first, in.second); });
}

std::set<std::string> FindAll(const std::string& pattern, std::uint8_t mask, int* firstResult) {
  std::set<std::string> names;
  DosFind find;
  Status result = find.First(pattern, mask);
  *firstResult = result.error();
  while (result) {
    names.insert(find.Found().name);
    result = find.Next();
  }
  if (*firstResult == 0) {
    EXPECT_EQ(result.error(), dos_error::kNoMoreFiles) << pattern;
    EXPECT_EQ(find.Next().error(), dos_error::kNoMoreFiles) << "no more stays no more: " << pattern;
  }
  return names;
}

// A search's pattern and attribute mask; the first call's result and the names found.
using FindCase = testsupport::TestCase<std::pair<std::string, std::uint8_t>,
                                       std::pair<int, std::set<std::string>>>;

TEST_F(DosFileTest, FindHonoursPatternDirectoryPartAndDirectoryBit) {
  WriteFileBytes(dir_ / "users.dat", "uu");
  WriteFileBytes(dir_ / "MBOARDS.DAT", "m");
  WriteFileBytes(dir_ / "misc.ext", "e");
  WriteFileBytes(dir_ / "README", "r");
  fs::create_directories(dir_ / "Data/SUB");
  WriteFileBytes(dir_ / "Data/x.dat", "x");
  const FindCase cases[] = {
      {{"*.DAT", attr::kAnyFile}, {0, {"users.dat", "MBOARDS.DAT"}}},
      {{"*.*", attr::kAnyFile}, {0, {"users.dat", "MBOARDS.DAT", "misc.ext", "README", "Data"}}},
      {{"*.*", attr::kArchive | attr::kReadOnly},
       {0, {"users.dat", "MBOARDS.DAT", "misc.ext", "README"}}},
      {{"*", attr::kAnyFile}, {0, {"README", "Data"}}},
      {{"DATA\\*.*", attr::kAnyFile}, {0, {"x.dat", "SUB"}}},
      {{"data/*.dat", 0}, {0, {"x.dat"}}},
      {{"C:\\DATA\\*.*", 0}, {0, {"x.dat"}}},
      {{"C:*.EXT", 0}, {0, {"misc.ext"}}},
      {{"*.BAK", attr::kAnyFile}, {18, {}}},
      {{"NODIR\\*.*", attr::kAnyFile}, {dos_error::kPathNotFound, {}}},
      {{"E:\\*.*", attr::kAnyFile}, {dos_error::kInvalidDrive, {}}},
  };
  testsupport::ForEachCase(cases, [](const auto& search, const auto& expected) {
    int first = -1;
    EXPECT_EQ(FindAll(search.first, search.second, &first), expected.second);
    EXPECT_EQ(first, expected.first);
  });
}

TEST_F(DosFileTest, FindReportsAttributesAndSize) {
  WriteFileBytes(dir_ / "USERS.DAT", "12345");
  WriteFileBytes(dir_ / "LOCKED.DAT", "1");
  fs::permissions(dir_ / "LOCKED.DAT", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(dir_ / "DATA");
  // Each case: a name and the attributes and size found for it.
  const testsupport::TestCase<const char*, std::pair<std::uint8_t, std::uint64_t>> cases[] = {
      {"USERS.DAT", {attr::kArchive, 5}},
      {"LOCKED.DAT", {attr::kArchive | attr::kReadOnly, 1}},
      {"DATA", {attr::kDirectory, 0}},
  };
  testsupport::ForEachCase(cases, [](const char* name, const auto& found) {
    DosFind find;
    ASSERT_TRUE(find.First(name, attr::kAnyFile));
    EXPECT_EQ(find.Found().name, name);
    EXPECT_EQ(find.Found().attributes, found.first);
    EXPECT_EQ(find.Found().size, found.second);
  });
}

// A folder the program made is used through the handle it opened, and a path is
// walked once: once made (or once walked to), a folder swapped for another under its
// name behind the program's back never receives a file; the program's own rename
// lets it go.
TEST_F(DosFileTest, AMadeFolderIsUsedThroughItsHandleNeverByNameAgain) {
  ASSERT_EQ(MakeDirectory("MV270103.001").error(), 0);
  fs::rename(dir_ / "MV270103.001", dir_ / "MADE");
  fs::create_directory(dir_ / "MV270103.001");  // the swap
  DosFile::Create("MV270103.001\\MORVANE.DAT").Close();
  EXPECT_TRUE(fs::exists(dir_ / "MADE" / "MORVANE.DAT"));
  EXPECT_TRUE(fs::is_empty(dir_ / "MV270103.001"));

  fs::create_directory(dir_ / "DATA");
  DosFile::Create("DATA\\USERS.DAT").Close();  // walked to: from now on the handle
  fs::rename(dir_ / "DATA", dir_ / "WALKED");
  fs::create_directory(dir_ / "DATA");
  DosFile::Create("DATA\\USERS.IDX").Close();
  EXPECT_TRUE(fs::exists(dir_ / "WALKED" / "USERS.IDX"));

  ASSERT_EQ(RenameFile("MV270103.001", "OLD").error(), 0);
  DosFile::Create("DATA\\INDEX.DAT").Close();
  EXPECT_TRUE(fs::exists(dir_ / "DATA" / "INDEX.DAT")) << "walked again after a rename";
}

TEST_F(DosFileTest, MakeDirectoryMakesOneLevel) {
  fs::create_directory(dir_ / "Data");
  WriteFileBytes(dir_ / "FILE.DAT", "f");
  // In order: each case sees what the ones before it made.
  const NameCase cases[] = {
      {"MSGS", 0},
      {"msgs", dos_error::kAccessDenied},  // exists under another case
      {"menus\\", 0},
      {"DATA\\NODE1", 0},
      {"data\\node1\\msg", 0},
      {"TEMP\\NODE1", dos_error::kPathNotFound},  // one level only
      {"FILE.DAT", dos_error::kAccessDenied},
      {"", dos_error::kAccessDenied},  // the current directory
      {"C:\\", dos_error::kAccessDenied},
      {"E:\\BBS", dos_error::kInvalidDrive},
  };
  testsupport::ExpectResultsMatch(cases,
                                  [](const char* name) { return MakeDirectory(name).error(); });
  EXPECT_TRUE(fs::is_directory(dir_ / "MSGS"));
  EXPECT_TRUE(fs::is_directory(dir_ / "MENUS"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Data/NODE1/MSG"));
  EXPECT_FALSE(fs::exists(dir_ / "TEMP"));
}

TEST_F(DosFileTest, EraseFile) {
  WriteFileBytes(dir_ / "users.dat", "u");
  fs::create_directory(dir_ / "DATA");
  const NameCase cases[] = {
      {"USERS.DAT", 0},
      {"USERS.DAT", dos_error::kFileNotFound},
      {"NODIR\\USERS.DAT", dos_error::kPathNotFound},
      {"DATA", dos_error::kAccessDenied},
      {"E:\\USERS.DAT", dos_error::kInvalidDrive},
  };
  testsupport::ExpectResultsMatch(cases, [](const char* name) { return EraseFile(name).error(); });
  EXPECT_FALSE(fs::exists(dir_ / "users.dat"));
  EXPECT_TRUE(fs::is_directory(dir_ / "DATA"));
}

TEST_F(DosFileTest, RenameFile) {
  WriteFileBytes(dir_ / "users.dat", "u");
  WriteFileBytes(dir_ / "OTHER.DAT", "o");
  fs::create_directory(dir_ / "DATA");
  // In order: each case sees what the ones before it renamed.
  const testsupport::TestCase<std::pair<std::string, std::string>, int> cases[] = {
      {{"USERS.DAT", "users.old"}, 0},
      {{"users.old", "other.dat"}, dos_error::kAccessDenied},  // never over a file
      {{"NOPE.DAT", "NEW.DAT"}, dos_error::kFileNotFound},
      {{"USERS.OLD", "NODIR\\USERS.OLD"}, dos_error::kPathNotFound},
      {{"USERS.OLD", "data\\users.dat"}, 0},
  };
  testsupport::ExpectResultsMatch(
      cases, [](const auto& names) { return RenameFile(names.first, names.second).error(); });
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA/USERS.DAT"), "u");
  EXPECT_EQ(ReadFileBytes(dir_ / "OTHER.DAT"), "o");
}

TEST(FreeSpaceTest, KilobytesSaturateInsteadOfWrapping) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Each case: a count of blocks and their size; the whole kilobytes they make.
  const testsupport::TestCase<std::pair<std::uint64_t, std::uint64_t>, std::int32_t> cases[] = {
      {{0, 4096}, 0},
      {{1, 1023}, 0},  // whole kilobytes only
      {{1, 1024}, 1},
      {{3, 512}, 1},
      {{1000, 4096}, 4000},
      {{536'870'911, 4096}, kMax - 3},
      {{536'870'912, 4096}, kMax},  // 2 TiB: one past the largest
      {{1ull << 40, 4096}, kMax},   // 4 PiB
      {{~0ull, 4096}, kMax},        // the product overflows 64 bits
      {{5, 0}, 0},
  };
  testsupport::ExpectResultsMatch(
      cases, [](const auto& in) { return KilobytesSaturated(in.first, in.second); });
}

TEST_F(DosFileTest, FreeKilobytesByDriveNumber) {
  for (const int drive : {3, 0}) {  // C: and the current drive
    const auto free = FreeKilobytes(drive);
    ASSERT_TRUE(free) << drive;
    EXPECT_GE(*free, 0) << drive;
  }
  for (const int drive : {4, 27, -1}) {  // D: is not mapped; no drive has 27 or -1
    EXPECT_EQ(FreeKilobytes(drive).error(), dos_error::kInvalidDrive) << drive;
  }
}

}  // namespace
}  // namespace morvane::host
