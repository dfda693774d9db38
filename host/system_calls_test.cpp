// Each undo and cleanup path of the file service, reached by making one system call
// fail through the table.
#include "host/system_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/board_owner.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/link_walk.h"
#include "host/tool_io.h"
#include "testsupport/scratch_drive.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::Bytes;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::WriteFileBytes;

// A disk that holds `capacity` bytes of any file: a write goes as far as that byte,
// then the disk is full.
void DiskFullAt(SystemCalls& calls, off_t capacity) {
  calls.pwrite = [capacity](int fd, const void* bytes, size_t count, off_t offset) -> ssize_t {
    if (offset >= capacity) {
      errno = ENOSPC;
      return -1;
    }
    return ::pwrite(fd, bytes, std::min<size_t>(count, static_cast<size_t>(capacity - offset)),
                    offset);
  };
}

// A disk whose folders cannot be synced: a rename is done but may not survive a crash.
void FolderSyncFails(SystemCalls& calls) {
  calls.fsync = [](int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  };
}

template <class Call>
void Failing(Call& call, int err) {
  call = [err](auto...) {
    errno = err;
    return -1;
  };
}

class SeamTest : public ::testing::Test {
 protected:
  // The names in the drive's folder: a temporary file left behind shows here.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  std::pair<int, std::string> ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunTimeError& e) {
      return {e.Code(), e.Place()};
    }
    return {0, ""};
  }

  morvane::testsupport::ScratchDrive drive_;
  const fs::path& dir_ = drive_.Drive();
  SystemCallOverride seam_;
};

// A record that does not fit, or whose write fails, is undone: the bytes it replaced
// are put back and what it added is cut; the position stays for a retry.
TEST_F(SeamTest, FailedWriteIsUndone) {
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::string record;
    off_t fullAt;  // -1: every write fails with EIO
    int error;
    std::string after;
  };
  const std::string ten = "0123456789";
  const Case cases[] = {
      {"disk full midway through an append", 10, "ABCDEFGH", 14, dos_error::kDiskWrite, ten},
      {"disk full across the end", 6, "ABCDEFGH", 12, dos_error::kDiskWrite, ten},
      {"disk full at the first new byte", 10, "AB", 10, dos_error::kDiskWrite, ten},
      {"I/O error inside the file", 2, "AB", -1, dos_error::kDiskWrite, ten},
      {"fits", 8, "ABCD", 12, 0, "01234567ABCD"},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    WriteFileBytes(dir_ / "USERS.DAT", ten);
    DosFile file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
    if (c.fullAt >= 0) {
      DiskFullAt(seam_.Calls(), c.fullAt);
    } else {
      // The first write fails midway, the undo's own write then goes through.
      seam_.Calls().pwrite = [calls = 0](int fd, const void* b, size_t n, off_t o) mutable {
        if (calls++ > 0) return ::pwrite(fd, b, n, o);
        (void)::pwrite(fd, b, 1, o);
        errno = EIO;
        return ssize_t{-1};
      };
    }
    file.Seek(c.offset);
    EXPECT_EQ(ErrorOf([&] { file.WriteAll(Bytes(c.record)); }).first, c.error);
    seam_.Calls() = SystemCalls::Host();
    if (c.error != 0) {
      EXPECT_EQ(file.Position(), c.offset);
    }
    EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), c.after);
  });
}

// What cannot be read first could not be put back: nothing is written. A handle open
// for writing only writes without the copy.
TEST_F(SeamTest, WriteThatCannotReadWhatItReplacesWritesNothing) {
  WriteFileBytes(dir_ / "USERS.DAT", "0123456789");
  Failing(seam_.Calls().pread, EIO);
  DosFile file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
  file.Seek(2);
  EXPECT_EQ(ErrorOf([&] { file.WriteAll(Bytes("AB")); }),
            (std::pair<int, std::string>{dos_error::kDiskRead, "write USERS.DAT"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "0123456789");
  // Appending replaces nothing, so needs no copy.
  file.Seek(10);
  file.WriteAll(Bytes("AB"));
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "0123456789AB");

  DosFile writeOnly = DosFile::Open("USERS.DAT", OpenMode::kWrite);
  writeOnly.Seek(2);
  writeOnly.WriteAll(Bytes("CD"));
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "01CD456789AB");
}

// A replacement that fails anywhere before its rename leaves the old file whole and
// no temporary file; one whose folder cannot be synced after the rename says so.
TEST_F(SeamTest, FailedReplaceLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    void (*arrange)(SystemCalls&);
    int error;
    const char* place;
    const char* after;
  };
  const Case cases[] = {
      {"disk full", [](SystemCalls& c) { DiskFullAt(c, 5); }, dos_error::kDiskWrite,
       "write STRING0.DAT", "old table"},
      {"failed fsync", [](SystemCalls& c) { Failing(c.fsync, EIO); }, dos_error::kDiskWrite,
       "write STRING0.DAT", "old table"},
      {"rename refused", [](SystemCalls& c) { Failing(c.renameat, EACCES); },
       dos_error::kAccessDenied, "rename STRING0.DAT", "old table"},
      {"close fails",
       [](SystemCalls& c) {
         c.close = [](int fd) {
           ::close(fd);
           errno = EIO;
           return -1;
         };
       },
       dos_error::kDiskWrite, "close STRING0.DAT", "old table"},
      {"folder sync fails after the rename", FolderSyncFails, dos_error::kDiskWrite,
       "write STRING0.DAT", "new table"},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    WriteFileBytes(dir_ / "STRING0.DAT", "old table");
    {
      auto pending = PendingFile::TryCreate("STRING0.DAT");
      ASSERT_TRUE(pending);
      c.arrange(seam_.Calls());
      const auto [error, place] = ErrorOf([&] {
        pending->File().WriteAll(Bytes("new table"));
        pending->Commit();
      });
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(place, c.place);
    }
    seam_.Calls() = SystemCalls::Host();
    EXPECT_EQ(ReadFileBytes(dir_ / "STRING0.DAT"), c.after);
    EXPECT_EQ(Entries(), std::set<std::string>{"STRING0.DAT"});
  });
}

// A temporary file that cannot be made, or given the old file's mode, is a failure
// that leaves nothing behind.
TEST_F(SeamTest, TemporaryFileThatCannotBeMadeIsAnError) {
  WriteFileBytes(dir_ / "STRING0.DAT", "old table");
  Failing(seam_.Calls().fchmod, EIO);
  const auto unmoded = PendingFile::TryCreate("STRING0.DAT");
  EXPECT_FALSE(unmoded);
  EXPECT_EQ(unmoded.error(), dos_error::kDiskRead);
  seam_.Calls() = SystemCalls::Host();
  seam_.Calls().openat = [](int dir, const char* name, int flags, mode_t mode) {
    if ((flags & O_EXCL) != 0) {
      errno = ENOSPC;
      return -1;
    }
    return ::openat(dir, name, flags, mode);
  };
  const auto unmade = PendingFile::TryCreate("STRING0.DAT");
  EXPECT_FALSE(unmade);
  EXPECT_EQ(unmade.error(), dos_error::kDiskWrite);
  EXPECT_EQ(Entries(), std::set<std::string>{"STRING0.DAT"});
}

// A create that cannot empty the file it found leaves it as it was.
// A file created over an existing one is written beside it and put in its place only
// when closed whole: a close that cannot put it there, or a file dropped unclosed (a
// failure on the way), leaves the old bytes and no temporary file.
TEST_F(SeamTest, CreateOverAnExistingFileLeavesItUntilTheClose) {
  WriteFileBytes(dir_ / "USERS.DAT", "accounts");
  {
    auto created = DosFile::Create("USERS.DAT", Secrecy::kSecret);
    created.WriteAll(std::vector<std::uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "accounts") << "replaced before the close";
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "accounts");
  EXPECT_EQ(Entries(), std::set<std::string>{"USERS.DAT"});
  Failing(seam_.Calls().renameat, EIO);
  auto created = DosFile::Create("USERS.DAT");
  created.WriteAll(std::vector<std::uint8_t>{'n', 'e', 'w'});
  EXPECT_EQ(ErrorOf([&] { created.Close(); }).second, "rename USERS.DAT");
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "accounts");
  EXPECT_EQ(Entries(), std::set<std::string>{"USERS.DAT"});
  seam_.Calls() = SystemCalls::Host();
  auto again = DosFile::Create("USERS.DAT");
  again.WriteAll(std::vector<std::uint8_t>{'n', 'e', 'w'});
  EXPECT_EQ(again.TryClose().error(), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "new");
  EXPECT_EQ(Entries(), std::set<std::string>{"USERS.DAT"});
}

// A move whose rename is refused (another file system, no right) changes nothing, and
// the copy that follows it, failing, leaves the source and no destination.
TEST_F(SeamTest, MoveThatCannotRenameOrCopyLeavesTheSource) {
  fs::create_directory(dir_ / "DATA");
  WriteFileBytes(dir_ / "MAIN.MNU", "the main menu");
  for (const int err : {EXDEV, EACCES, EIO}) {
    Failing(seam_.Calls().renameat, err);
    const MoveFinding found = ExamineMove("MAIN.MNU", "DATA\\MAIN.MNU");
    ASSERT_TRUE(found.byRename);
    EXPECT_FALSE(MoveByRename(found)) << err;
    EXPECT_EQ(ReadFileBytes(dir_ / "MAIN.MNU"), "the main menu");
    EXPECT_FALSE(fs::exists(dir_ / "DATA" / "MAIN.MNU"));
  }
  seam_.Calls() = SystemCalls::Host();
  DiskFullAt(seam_.Calls(), 4);
  {
    auto out = PendingFile::TryCreate("DATA\\MAIN.MNU");
    ASSERT_TRUE(out);
    EXPECT_EQ(ErrorOf([&] { out->File().WriteAll(Bytes("the main menu")); }).first,
              dos_error::kDiskWrite);
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "DATA"));
  EXPECT_EQ(ReadFileBytes(dir_ / "MAIN.MNU"), "the main menu");
}

// A listing that breaks off is an error, not the end of the folder; a folder that
// cannot be made, or a name that cannot be erased or renamed, says why.
TEST_F(SeamTest, ListingMakingErasingAndRenamingFailures) {
  WriteFileBytes(dir_ / "A.DAT", "a");
  WriteFileBytes(dir_ / "B.DAT", "b");
  seam_.Calls().readdir = [](DIR*) -> dirent* {
    errno = EIO;
    return nullptr;
  };
  DosFind find;
  EXPECT_EQ(find.First("*.DAT", attr::kAnyFile).error(), dos_error::kDiskRead);
  EXPECT_EQ(find.Next().error(), dos_error::kNoMoreFiles);
  seam_.Calls().readdir = [](DIR*) -> dirent* {
    errno = 0;
    return nullptr;
  };
  EXPECT_EQ(find.First("*.DAT", attr::kAnyFile).error(), dos_error::kNoMoreFiles)
      << "an empty folder";

  Failing(seam_.Calls().mkdirat, ENOSPC);
  EXPECT_EQ(MakeDirectory("DATA").error(), dos_error::kDiskWrite);
  Failing(seam_.Calls().unlinkat, EIO);
  EXPECT_EQ(EraseFile("A.DAT").error(), dos_error::kDiskRead);
  Failing(seam_.Calls().renameat, EACCES);
  EXPECT_EQ(RenameFile("A.DAT", "C.DAT").error(), dos_error::kAccessDenied);
  seam_.Calls() = SystemCalls::Host();
  EXPECT_EQ(Entries(), (std::set<std::string>{"A.DAT", "B.DAT"}));
}

// A rewrite of bytes the caller read, failing inside the file (where no file-size limit
// makes a write fail), has the caller turn them back into the old bytes, which are
// written back; the position stays for a retry.
TEST_F(SeamTest, FailedRewriteInsideTheFileIsPutBack) {
  WriteFileBytes(dir_ / "USERS.DAT", "0123456789");
  DosFile file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
  std::vector<std::uint8_t> bytes(4);
  file.Seek(2);
  file.ReadExact(bytes);
  const std::vector<std::uint8_t> old = bytes;
  std::fill(bytes.begin(), bytes.end(), 'X');
  // The first write stops after two bytes with an I/O error; the one that puts the old
  // bytes back goes through.
  seam_.Calls().pwrite = [calls = 0](int fd, const void* b, size_t n, off_t o) mutable {
    if (calls++ > 0) return ::pwrite(fd, b, n, o);
    (void)::pwrite(fd, b, 2, o);
    errno = EIO;
    return ssize_t{-1};
  };
  bool restored = false;
  file.Seek(2);
  EXPECT_EQ(ErrorOf([&] {
              file.RewriteAll(bytes, [&] {
                restored = true;
                bytes = old;
              });
            }),
            (std::pair<int, std::string>{dos_error::kDiskWrite, "write USERS.DAT"}));
  EXPECT_TRUE(restored);
  EXPECT_EQ(file.Position(), 2u);
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "0123456789");
}

// A write over bytes the caller read takes them as its copy for the undo: the file is not
// read again, and when the write fails part way they go back. Each case gives the
// position, the bytes written and what the caller read there.
TEST_F(SeamTest, FailedWriteOverPutsBackTheBytesTheCallerRead) {
  struct Over {
    std::uint64_t at;
    std::string bytes;
    std::string old;
  };
  const testsupport::TestCase<Over, std::string> cases[] = {
      {{2, "XXXX", "2345"}, "0123456789"},
      {{7, "XXXXXX", "789"}, "0123456789"},  // across the end: the file cut back too
  };
  testsupport::ForEachCase(cases, [&](const Over& c, const std::string& after) {
    WriteFileBytes(dir_ / "USERS.DAT", "0123456789");
    DosFile file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
    int reads = 0;
    seam_.Calls().pread = [&reads](int fd, void* b, size_t n, off_t o) {
      ++reads;
      return ::pread(fd, b, n, o);
    };
    seam_.Calls().pwrite = [calls = 0](int fd, const void* b, size_t n, off_t o) mutable {
      if (calls++ > 0) return ::pwrite(fd, b, n, o);
      (void)::pwrite(fd, b, n - 1, o);
      errno = EIO;
      return ssize_t{-1};
    };
    file.Seek(c.at);
    const auto span = [](const std::string& s) {
      return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(ErrorOf([&] { file.WriteOver(span(c.bytes), span(c.old)); }),
              (std::pair<int, std::string>{dos_error::kDiskWrite, "write USERS.DAT"}));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(file.Position(), c.at);
    seam_.Calls().pread = SystemCalls::Host().pread;
    seam_.Calls().pwrite = SystemCalls::Host().pwrite;
    file.Close();
    EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), after);
  });
}

// A handle that writes a large file starts the writeback of what it wrote as it goes
// (from a thread of its own): every range written is asked for, and a writeback that
// cannot be started is no failure of the write, whose bytes the close's sync puts on
// disk all the same.
TEST_F(SeamTest, WritebackStartedAsAFileIsWrittenIsAdviceAlone) {
  std::mutex mutex;
  std::vector<std::pair<off_t, off_t>> asked;
  seam_.Calls().syncFileRange = [&](int, off_t offset, off_t count, unsigned) {
    const std::lock_guard lock(mutex);
    asked.emplace_back(offset, count);
    errno = EIO;
    return -1;
  };
  constexpr std::size_t kBlock = 1 << 20;
  std::string expected;
  {
    DosFile file = DosFile::Create("BIG.DAT");
    std::vector<std::uint8_t> block(kBlock);
    for (int b = 0; b < 17; ++b) {
      std::fill(block.begin(), block.end(), static_cast<std::uint8_t>('a' + b));
      file.WriteAll(block);
      expected.append(kBlock, static_cast<char>('a' + b));
    }
    file.Close();
  }
  EXPECT_TRUE(ReadFileBytes(dir_ / "BIG.DAT") == expected);
  const std::lock_guard lock(mutex);
  const std::vector<std::pair<off_t, off_t>> eightEach = {{0, 8 * kBlock},
                                                          {8 * kBlock, 8 * kBlock}};
  EXPECT_EQ(asked, eightEach);
}

// A move whose names cannot be looked at (a disk error on the way) is not made: it is
// unknown whether the destination is the source's own file, which a copy would empty.
TEST_F(SeamTest, MoveWhoseNamesCannotBeLookedAtIsRefused) {
  fs::create_directory(dir_ / "DATA");
  WriteFileBytes(dir_ / "MAIN.MNU", "the main menu");
  fs::create_symlink(dir_ / "MAIN.MNU", dir_ / "DATA" / "MAIN.MNU");
  Failing(seam_.Calls().openat, EIO);
  const MoveFinding found = ExamineMove("MAIN.MNU", "DATA\\MAIN.MNU");
  EXPECT_EQ(found.error, dos_error::kDiskRead);
  EXPECT_FALSE(found.sameFile || found.byRename);
  seam_.Calls() = SystemCalls::Host();
  EXPECT_TRUE(ExamineMove("MAIN.MNU", "DATA\\MAIN.MNU").sameFile);
  // A destination folder that is not there is no such failure: the copy names it.
  EXPECT_EQ(ExamineMove("MAIN.MNU", "NOWHERE\\MAIN.MNU").error, 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "MAIN.MNU"), "the main menu");
}

// A rename that is done but whose folder cannot be synced is a write error, with the
// file under its new name: a move by rename, and a rename.
TEST_F(SeamTest, RenameWhoseFolderCannotBeSyncedIsAWriteError) {
  fs::create_directory(dir_ / "DATA");
  WriteFileBytes(dir_ / "MAIN.MNU", "the main menu");
  const MoveFinding found = ExamineMove("MAIN.MNU", "DATA\\MAIN.MNU");
  ASSERT_TRUE(found.byRename);
  FolderSyncFails(seam_.Calls());
  EXPECT_EQ(ErrorOf([&] { (void)MoveByRename(found); }),
            (std::pair<int, std::string>{dos_error::kDiskWrite, "write DATA\\MAIN.MNU"}));
  EXPECT_EQ(RenameFile("DATA\\MAIN.MNU", "DATA\\OLD.MNU").error(), dos_error::kDiskWrite);
  seam_.Calls() = SystemCalls::Host();
  EXPECT_EQ(Entries(), std::set<std::string>{"DATA"});
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "OLD.MNU"), "the main menu");
  // A folder this process may only pass through (walked to as a path, not opened to
  // be read) that cannot even be opened for its sync is no more synced.
  ForgetAllPinnedFolders();
  seam_.Calls().openat = [](int dir, const char* name, int flags, mode_t mode) {
    const bool readDataFolder = std::strcmp(name, "DATA") == 0 && (flags & O_PATH) == 0;
    if (std::strcmp(name, ".") == 0 || readDataFolder) {
      errno = readDataFolder ? EACCES : EIO;
      return -1;
    }
    return ::openat(dir, name, flags, mode);
  };
  EXPECT_EQ(RenameFile("DATA\\OLD.MNU", "DATA\\MAIN.MNU").error(), dos_error::kDiskWrite);
  seam_.Calls() = SystemCalls::Host();
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "MAIN.MNU"), "the main menu");
}

// A folder that may be written but not read (mode 0300) cannot be opened to be synced;
// a replace, a rename and a move in it are done all the same, and are no failure.
TEST_F(SeamTest, ChangeInAFolderThatCannotBeReadIsDone) {
  fs::create_directory(dir_ / "DATA");
  WriteFileBytes(dir_ / "DATA" / "USERS.DAT", "old accounts");
  WriteFileBytes(dir_ / "MAIN.MNU", "the main menu");
  int refused = 0;
  seam_.Calls().openat = [&](int dir, const char* name, int flags, mode_t mode) {
    // The walk passes through it as a path, since it cannot open it to be read.
    const bool readDataFolder = std::strcmp(name, "DATA") == 0 && (flags & O_PATH) == 0;
    if (std::strcmp(name, ".") == 0 || readDataFolder) {
      if (!readDataFolder) ++refused;
      errno = EACCES;
      return -1;
    }
    return ::openat(dir, name, flags, mode);
  };
  auto pending = PendingFile::TryCreate("DATA\\USERS.DAT");
  ASSERT_TRUE(pending) << pending.error();
  pending->File().WriteAll(Bytes("new accounts"));
  EXPECT_EQ(ErrorOf([&] { pending->Commit(); }).first, 0);
  EXPECT_TRUE(RenameFile("DATA\\USERS.DAT", "DATA\\OLD.DAT"));
  const MoveFinding found = ExamineMove("MAIN.MNU", "DATA\\MAIN.MNU");
  ASSERT_TRUE(found.byRename);
  EXPECT_EQ(ErrorOf([&] { (void)MoveByRename(found); }).first, 0);
  seam_.Calls() = SystemCalls::Host();
  EXPECT_GE(refused, 3);
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "OLD.DAT"), "new accounts");
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "MAIN.MNU"), "the main menu");
}

// The same on the host itself, where its permissions hold (not for root, whom they do
// not stop).
TEST_F(SeamTest, ReplaceInAFolderOfMode0300IsDone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  fs::create_directory(dir_ / "DATA");
  WriteFileBytes(dir_ / "DATA" / "USERS.DAT", "old accounts");
  fs::permissions(dir_ / "DATA", fs::perms::owner_write | fs::perms::owner_exec);
  auto pending = PendingFile::TryCreate("DATA\\USERS.DAT");
  std::pair<int, std::string> error{-1, ""};
  if (pending) {
    pending->File().WriteAll(Bytes("new accounts"));
    error = ErrorOf([&] { pending->Commit(); });
  }
  fs::permissions(dir_ / "DATA", fs::perms::owner_all);
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(error.first, 0) << error.second;
  EXPECT_EQ(ReadFileBytes(dir_ / "DATA" / "USERS.DAT"), "new accounts");
}

// What a run wrote is on disk before it tells of it: the close of a file written in
// place syncs it, and a sync that fails is the close's failure, error 101; a file only
// read is closed without one.
TEST_F(SeamTest, TheCloseOfAWrittenFileSyncsIt) {
  WriteFileBytes(dir_ / "USERS.DAT", "accounts");
  int syncs = 0;
  seam_.Calls().fsync = [&syncs](int fd) {
    ++syncs;
    return ::fsync(fd);
  };
  DosFile::Open("USERS.DAT", OpenMode::kRead).Close();
  EXPECT_EQ(syncs, 0);
  {
    auto file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
    file.WriteAll(std::vector<std::uint8_t>{'A'});
    file.Close();
  }
  EXPECT_EQ(syncs, 1);
  Failing(seam_.Calls().fsync, EIO);
  auto file = DosFile::Open("USERS.DAT", OpenMode::kReadWrite);
  file.WriteAll(std::vector<std::uint8_t>{'B'});
  EXPECT_EQ(ErrorOf([&] { file.Close(); }), (std::pair<int, std::string>{101, "close USERS.DAT"}));
  EXPECT_FALSE(file.IsOpen());
}

// Run as root on a board of another user, the file work is done with that user's
// rights: what it makes is theirs, and what root alone may write is refused by the
// kernel. Rights the host refuses end the run before any file is touched, and root's
// own rights stay.
TEST_F(SeamTest, RootWorksOnAnotherUsersBoardWithItsRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root takes another user's rights";
  ::chmod(dir_.c_str(), 0755);
  const fs::path board = dir_ / "BOARD";
  fs::create_directory(board);
  WriteFileBytes(board / "ROOTS.DAT", "root's alone");
  ::chmod((board / "ROOTS.DAT").c_str(), 0644);
  ASSERT_EQ(::chown(board.c_str(), 12345, 12346), 0);
  struct Refusal {
    const char* what;
    std::function<void(SystemCalls&)> fail;
  };
  const Refusal refusals[] = {
      {"groups", [](SystemCalls& c) { Failing(c.setgroups, EPERM); }},
      {"group", [](SystemCalls& c) { c.setfsgid = [](gid_t) { return 0; }; }},
      {"user", [](SystemCalls& c) { c.setfsuid = [](uid_t) { return 0; }; }},
  };
  testsupport::ForEachNamedCase(refusals, [&](const Refusal& r) {
    r.fail(seam_.Calls());
    EXPECT_THROW(TakeBoardHome(board), HostSetupError);
    seam_.Calls() = SystemCalls::Host();
    EXPECT_EQ(FileSystemUser(), 0u);
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
  });
  TakeBoardHome(board);
  EXPECT_EQ(FileSystemUser(), 12345u);
  ASSERT_TRUE(DosFile::TryCreate("BOARD\\USERS.DAT", Secrecy::kSecret));
  ASSERT_EQ(MakeDirectory("BOARD\\DATA").error(), 0);
  for (const char* name : {"USERS.DAT", "DATA"}) {
    struct stat st {};
    ASSERT_EQ(::stat((board / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u) << name;
    EXPECT_EQ(st.st_gid, 12346u) << name;
  }
  auto roots = DosFile::TryOpen("BOARD\\ROOTS.DAT", OpenMode::kReadWrite);
  EXPECT_FALSE(roots);
  EXPECT_EQ(roots.error(), dos_error::kAccessDenied);
  ForgetBoardHome();
  EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
}

// A name is looked up without regard to case by listing its folder; a listing that
// fails says nothing of the name, so neither the open nor a search calls it absent, and
// a create never makes a second file beside one of another case.
TEST_F(SeamTest, FailedListingIsNeverAMissingName) {
  struct Case {
    const char* what;
    std::function<void(SystemCalls&)> fail;
  };
  const Case cases[] = {
      {"the listing breaks off",
       [](SystemCalls& c) {
         c.readdir = [](DIR*) -> dirent* {
           errno = EIO;
           return nullptr;
         };
       }},
      {"the listing cannot start (\"no such file\" of an open folder)",
       [](SystemCalls& c) {
         c.fdopendir = [](int) -> DIR* {
           errno = ENOENT;
           return nullptr;
         };
       }},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    WriteFileBytes(dir_ / "users.dat", "users");
    DosNames::Current().ForgetAll();
    c.fail(seam_.Calls());
    const auto opened = DosFile::TryOpen("USERS.DAT", OpenMode::kRead);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), dos_error::kDiskRead);
    EXPECT_EQ(ErrorOf([] { (void)DosFile::Create("USERS.DAT"); }).first, dos_error::kDiskRead);
    DosFind find;
    EXPECT_EQ(find.First("*.DAT", attr::kAnyFile).error(), dos_error::kDiskRead);
    seam_.Calls() = SystemCalls::Host();
    EXPECT_EQ(Entries(), std::set<std::string>{"users.dat"});
    // Once the folder can be read, the name is found again.
    EXPECT_TRUE(DosFile::TryOpen("USERS.DAT", OpenMode::kRead));
  });
}

// A temporary name that is taken (another process made it first) is never opened: a
// new one is drawn, each of them unlike the last, and when every draw is taken the
// replace fails and the old file stays.
TEST_F(SeamTest, TakenTemporaryNamesAreDrawnAnew) {
  WriteFileBytes(dir_ / "STRING0.DAT", "old table");
  std::vector<std::string> tried;
  int taken = 3;
  seam_.Calls().openat = [&](int dir, const char* name, int flags, mode_t mode) {
    if ((flags & O_EXCL) != 0 && std::string(name).ends_with(".part")) {
      tried.emplace_back(name);
      if (taken-- > 0) {
        errno = EEXIST;
        return -1;
      }
    }
    return ::openat(dir, name, flags, mode);
  };
  {
    auto pending = PendingFile::TryCreate("STRING0.DAT");
    ASSERT_TRUE(pending);
    pending->File().WriteAll(Bytes("new table"));
    pending->Commit();
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "STRING0.DAT"), "new table");
  ASSERT_EQ(tried.size(), 4u);
  EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), 4u) << "a name drawn twice";
  for (const std::string& name : tried) {
    EXPECT_TRUE(name.starts_with(".STRING0.DAT.")) << name;
    EXPECT_EQ(name.size(), std::string(".STRING0.DAT.").size() + 12 + 5) << name;
  }

  taken = 1000;
  tried.clear();
  const auto refused = PendingFile::TryCreate("STRING0.DAT");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), dos_error::kAccessDenied);
  EXPECT_EQ(tried.size(), 100u);
  seam_.Calls() = SystemCalls::Host();  // before what its calls use goes
  EXPECT_EQ(Entries(), std::set<std::string>{"STRING0.DAT"});
}

// A create that finds the name there, then gone at its second open (erased by another
// process in between), makes the file anew rather than failing.
TEST_F(SeamTest, ACreateWhoseFileVanishesBetweenItsOpensMakesItAnew) {
  int exclusive = 0;
  seam_.Calls().openat = [&](int dir, const char* name, int flags, mode_t mode) {
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && exclusive++ == 0) {
      errno = EEXIST;  // there at the first look...
      return -1;
    }
    return ::openat(dir, name, flags, mode);  // ...and not at the second
  };
  auto created = DosFile::TryCreate("USERS.DAT");
  ASSERT_TRUE(created) << created.error();
  created->WriteAll(Bytes("accounts"));
  EXPECT_EQ(exclusive, 2);
  seam_.Calls() = SystemCalls::Host();  // before what its calls use goes
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "accounts");
}

// The calls that look at a file, the disk and the tool's standard streams go through the
// table too: each failing is the run-time error of what it served, and a temporary name
// without the host's random bytes is still drawn and used.
TEST_F(SeamTest, LookingReadingAndWritingOfTheToolFailThroughTheTable) {
  WriteFileBytes(dir_ / "USERS.DAT", "0123456789");
  {
    DosFile file = DosFile::Open("USERS.DAT", OpenMode::kRead);
    Failing(seam_.Calls().fstat, EIO);
    EXPECT_EQ(ErrorOf([&] { (void)file.Size(); }),
              std::make_pair(int{dos_error::kDiskRead}, std::string("size USERS.DAT")));
    EXPECT_EQ(ErrorOf([&] { (void)file.GetTime(); }).second, "get time USERS.DAT");
    seam_.Calls() = SystemCalls::Host();
  }
  Failing(seam_.Calls().statvfs, EIO);
  EXPECT_FALSE(FreeKilobytes(0));
  seam_.Calls() = SystemCalls::Host();

  Failing(seam_.Calls().write, EPIPE);
  EXPECT_EQ(ErrorOf([] { WriteStandardOutput("line\n"); }),
            std::make_pair(int{dos_error::kDiskWrite}, std::string("write standard output")));
  Failing(seam_.Calls().read, EIO);
  std::uint8_t byte = 0;
  EXPECT_EQ(ErrorOf([&] { (void)ReadStandardInput({&byte, 1}); }).second, "read standard input");
  seam_.Calls() = SystemCalls::Host();

  int draws = 0;
  seam_.Calls().getrandom = [&](void*, size_t, unsigned) -> ssize_t {
    ++draws;
    errno = ENOSYS;
    return -1;
  };
  auto pending = PendingFile::TryCreate("USERS.DAT");
  ASSERT_TRUE(pending) << pending.error();
  pending->File().WriteAll(Bytes("accounts"));
  pending->Commit();
  seam_.Calls() = SystemCalls::Host();
  EXPECT_GT(draws, 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "USERS.DAT"), "accounts");
  EXPECT_EQ(Entries(), std::set<std::string>{"USERS.DAT"});
}

// A link on the way is read through the table: its target unreadable, the name is not
// followed.
TEST_F(SeamTest, ALinkWhoseTargetCannotBeReadIsNotFollowed) {
  WriteFileBytes(dir_ / "REAL.DAT", "accounts");
  fs::create_symlink("REAL.DAT", dir_ / "USERS.DAT");
  int reads = 0;
  seam_.Calls().readlinkat = [&](int, const char*, char*, size_t) -> ssize_t {
    ++reads;
    errno = EIO;
    return -1;
  };
  const auto opened = DosFile::TryOpen("USERS.DAT", OpenMode::kRead);
  seam_.Calls() = SystemCalls::Host();
  EXPECT_GT(reads, 0);
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace morvane::host
