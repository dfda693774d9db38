// DOS file services on the host: files opened and created by their DOS names, byte
// transfers that either complete or fail with the DOS error number, directory search
// with wildcards and attribute masks, file dates, free space and the system date.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace morvane::host {

enum class OpenMode { kRead, kWrite, kReadWrite };

// What a file the programs create may show to other users of the host: a file that
// holds passwords (the main configuration, the user files) gets no bits for others
// (0660 less the umask; one it replaces keeps its mode less the bits for others); any
// other, 0666 less the umask.
enum class Secrecy { kPlain, kSecret };

// A file's last-write date and time, with the host's full precision.
struct FileTime {
  timespec stamp{};
};

// An open file, named as the program named it; every failure is a RunTimeError whose
// place is the operation and that name ("read C:\BBS\DATA\USERS.DAT").
class DosFile {
 public:
  DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();  // closes without reporting

  // Opens an existing file (not a directory). A file opened to be written whose owner is
  // not trusted (host/board_owner.h), or that has another name (a hard link) which
  // would see the change, refuses every write with error 5. A file of passwords opened
  // to be written is left with no bits for others.
  static DosFile Open(std::string_view dosName, OpenMode mode, Secrecy secrecy = Secrecy::kPlain);
  // As Open, but a failure gives its DOS error number.
  static Result<DosFile> TryOpen(std::string_view dosName, OpenMode mode,
                                 Secrecy secrecy = Secrecy::kPlain);
  // Creates the file, opened for reading and writing; an existing one is replaced as a
  // PendingFile replaces it (a temporary file beside it, renamed over it by Close, so
  // a failure or a kill leaves the old file whole and another name of it keeps the old
  // bytes), keeping its owner, group and mode, and refused (5) when its owner is not
  // trusted. Run as root on another user's board, a new file is that user's.
  static DosFile Create(std::string_view dosName, Secrecy secrecy = Secrecy::kPlain);
  static Result<DosFile> TryCreate(std::string_view dosName, Secrecy secrecy = Secrecy::kPlain);
  // As Create, but a new file too is written under a temporary name and put in place
  // by Close: the name never holds a part of it (a file whose absence the next run
  // reads as "no board", or whose part it would take for the whole).
  static DosFile CreateWhole(std::string_view dosName, Secrecy secrecy = Secrecy::kPlain);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  std::uint64_t Size() const;
  // The permission bits of the file (07777 of its mode).
  std::uint32_t Permissions() const;
  std::uint64_t Position() const { return position_; }
  void Seek(std::uint64_t position);

  // Reads up to bytes.size() bytes at the position; fewer only at the end of the file.
  std::size_t ReadSome(std::span<std::uint8_t> bytes);
  // Reads exactly bytes.size() bytes; fewer is error 100 and the position stays.
  void ReadExact(std::span<std::uint8_t> bytes);
  // Writes every byte at the position, or fails with error 101 leaving the file as it
  // was before the call (a record is written whole or not at all). Bytes of the file
  // that the write replaces are copied first, for the undo; when they cannot be read,
  // nothing is written (except through a handle open for writing only, which cannot
  // read them back).
  void WriteAll(std::span<const std::uint8_t> bytes);
  // As WriteAll, for bytes that replace `old`, which the caller read from the position
  // (as much of the file as the write covers): the file is not read again, and a failed
  // write puts `old` back.
  void WriteOver(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> old);
  // As WriteAll, for bytes the caller read from the position and then changed: the file
  // is not read again; `restoreOld` turns `bytes` back into what the file held, on a
  // failure (they are written back) and, while the run keeps its history, for a moment
  // before the write (the history keeps the old bytes of each changed range).
  void RewriteAll(std::span<std::uint8_t> bytes, const std::function<void()>& restoreOld);
  // Cuts the file at the position.
  void Truncate();
  // Puts what was written on the disk itself before the program goes on, for a change
  // of two files made in an order that must survive a power cut; error 101 at "write"
  // when the host cannot say it did.
  void Sync();

  FileTime GetTime() const;
  void SetTime(const FileTime& time);

  // Tells the run's history that this file, which the run writes whole, is made of
  // records of `recordSize` bytes: the entry then keeps a hash of each record as the run
  // left it, and an undo over the file changed since names the records that differ.
  void SetRecordSize(std::uint64_t recordSize);

  // Closes (a replacement is put in place); a file written through this handle is put
  // on disk first. A failure is a RunTimeError. Closing a closed file is error 103.
  void Close();
  // Closes and gives the DOS error number of a failure instead of raising it.
  Status TryClose();

 private:
  struct Replacement;
  class WritebackStarter;
  DosFile(int fd, std::string name, std::uint64_t size, bool readable = true);
  friend class PendingFile;
  // Raises error 5 when writes to this file are refused.
  void RequireWritable(std::string_view op) const;
  // Syncs, closes and renames the replacement over its final name.
  void CommitReplacement();
  // Removes an uncommitted replacement's temporary file.
  void DropReplacement() noexcept;
  [[noreturn]] void Fail(std::string_view op, int dosError) const;
  void RequireOpen(std::string_view op) const;
  // The bytes of the file from the position that a write of `length` bytes replaces.
  std::size_t Overlap(std::size_t length) const;
  // After a failed write: puts `replaced` back, cuts what the write added, reports.
  [[noreturn]] void Undo(std::span<const std::uint8_t> replaced, int err);
  // After `count` bytes were written at `at`: every few megabytes written, those start
  // on their way to the disk, so that the sync at the close waits for the last alone.
  void StartWriteback(std::uint64_t at, std::size_t count);

  int fd_ = -1;
  std::string name_;
  std::uint64_t position_ = 0;
  // The file's size as this handle made it: from the open, then each write and cut
  // (nothing else writes a program's files while it runs).
  std::uint64_t size_ = 0;
  bool readable_ = true;  // false for a handle open for writing only
  bool written_ = false;  // synced by the close, before any success is told
  // The bytes written since their writeback was last started: where, and how many.
  std::uint64_t unstartedFrom_ = 0;
  std::uint64_t unstartedTo_ = 0;
  std::uint64_t unstartedBytes_ = 0;
  // Starts that writeback in a thread of its own, once a handle wrote enough for one.
  std::unique_ptr<WritebackStarter> writeback_;
  // Why a write in place is refused (a sentence for the report), and the host path.
  std::string writeRefusal_;
  std::string hostPath_;
  // Written under a temporary name, put in place by Close (PendingFile, Create).
  std::unique_ptr<Replacement> replacing_;
  bool renamedInPlace_ = false;  // the replacement's rename is done
};

// Copies `from`, from its position to its end (or `most` bytes of it, where it is
// longer), to `to` at its position, in blocks of one size; the bytes copied. A failure
// is the RunTimeError of the read or the write.
std::uint64_t CopyFile(DosFile& from, DosFile& to,
                       std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

// A file written under a temporary name in the folder of its final name and put in
// place only when whole, so that the final name never holds a part of it: Commit
// renames it over the final name, and one dropped uncommitted (a failed write, an
// ending signal) removes its temporary file, leaving the final name as it was. Its
// DosFile is named by the final name, so failures name the file the program meant.
// The temporary name is unpredictable and made exclusively; the file replaced keeps its
// owner, group and mode (run as root with the board owner's rights, the owner is the
// board's owner), less the bits for others for a file of passwords; a file of an
// untrusted owner is never replaced; after the rename the folder is synced. A symbolic
// link at the final name is followed under the link rule (the file it leads to is
// replaced, the link stays), never replaced by a file.
class PendingFile {
 public:
  // Fails (5) when the final name exists and is no regular file, or as a create. A new
  // file gets `newFilePermissions` when given (a moved file keeps its own), else what
  // `secrecy` gives.
  static Result<PendingFile> TryCreate(
      std::string_view dosName, Secrecy secrecy = Secrecy::kPlain,
      std::optional<std::uint32_t> newFilePermissions = std::nullopt);
  PendingFile(PendingFile&& other) noexcept = default;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() = default;

  DosFile& File() { return file_; }
  // Puts the written bytes on disk, closes the file and renames it into place; a
  // failure removes it and is a RunTimeError.
  void Commit();
  // Whether Commit renamed the file into place: a failure after that (the folder's sync)
  // leaves the new file under its final name.
  bool InPlace() const { return file_.renamedInPlace_; }

 private:
  explicit PendingFile(DosFile file) : file_(std::move(file)) {}
  DosFile file_;
};

// Attribute bits of a directory search.
namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeId = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
inline constexpr std::uint8_t kAnyFile = 0x3F;
}  // namespace attr

// True when name matches a DOS pattern with "*" and "?", name and extension matched
// apart, without regard to case ("*.DAT" matches "users.dat").
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

struct FoundEntry {
  std::string name;  // the host's name of the entry, without its directory
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

// One directory search at a time, as DOS's find first / find next: a pattern (with
// an optional directory part) and an attribute mask; directories are found only when
// the mask has the directory bit. Entries come in the host's order.
class DosFind {
 public:
  // Both succeed when an entry was found, else give the DOS error number
  // (dos_error::kNoMoreFiles; 2 or 3: nothing there to search). Any other number is a
  // listing that failed.
  Status First(std::string_view pattern, std::uint8_t attributeMask);
  Status Next();
  const FoundEntry& Found() const { return found_; }

 private:
  std::vector<FoundEntry> entries_;
  std::size_t next_ = 0;
  FoundEntry found_;
};

// True when both DOS names lead to one existing host file, however they are spelled
// (another case, another drive mapping, a symbolic link on the way).
bool SameFile(std::string_view dosNameA, std::string_view dosNameB);

// Whether the DOS name, as it stands, is a symbolic link (none there, or a failed look,
// is no link).
bool IsSymbolicLink(std::string_view dosName);

// Each fails with the DOS error number.
Status RenameFile(std::string_view oldDosName, std::string_view newDosName);
Status EraseFile(std::string_view dosName);
// What a move of a file to another name finds before it starts.
struct MoveFinding {
  // The destination is the source's own file under another name (a copy onto it would
  // empty it).
  bool sameFile = false;
  // Renaming leaves what a copy, the date carried over and an erase of the source
  // would: the source a regular file with no other name whose owner, group and mode
  // are what the copy leaves (those of the destination it replaces; with none there,
  // the source's own mode and the owner and group of a new file in that folder); the
  // destination absent or a regular file, never a link, which is replaced.
  bool byRename = false;
  // The DOS error when the names could not be looked at for another reason than being
  // not there (a disk error on the way): whether the destination is the source's own
  // file is then unknown, and a copy onto it could empty it.
  int error = 0;
  std::string fromHost;
  std::string toHost;
  std::string toDosName;  // names a failure after the rename
  std::string fromDosName;
};
MoveFinding ExamineMove(std::string_view fromDosName, std::string_view toDosName);
// Renames the file where ExamineMove found that a rename would do. True when moved;
// false (no rename would do, another host file system, any refusal) changes nothing,
// and the caller copies.
bool MoveByRename(const MoveFinding& found);
// One level; the parent must exist; an existing directory is error 5.
Status MakeDirectory(std::string_view dosPath);

// Free space of drive number n (1 for A:, 0 for the current drive) in whole
// kilobytes, saturating at the largest int32; an unmapped drive is error 15.
Result<std::int32_t> FreeKilobytes(int driveNumber);
// blocks * blockSize bytes in whole kilobytes, saturating at the largest int32 (the
// arithmetic of FreeKilobytes).
std::int32_t KilobytesSaturated(std::uint64_t blocks, std::uint64_t blockSize);

struct DosDate {
  int year = 0;   // four digits
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};
DosDate SystemDate();

}  // namespace morvane::host
