#include "host/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "host/board_owner.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/interrupt.h"
#include "host/link_walk.h"
#include "host/system_calls.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

std::string Place(std::string_view op, std::string_view name) {
  std::string place(op);
  if (!name.empty()) {
    place += ' ';
    place += name;
  }
  return place;
}

// The same failure on a transfer: an I/O error is a read or a write error by the
// direction, and a handle open for the other direction only is access denied.
int ReadError(int err) {
  if (err == EIO) return dos_error::kDiskRead;
  if (err == EBADF) return dos_error::kAccessDenied;
  return DosErrorFromErrno(err);
}

int WriteError(int err) {
  if (err == EIO) return dos_error::kDiskWrite;
  if (err == EBADF) return dos_error::kAccessDenied;
  return DosErrorFromErrno(err);
}

off_t Offset(std::uint64_t position) { return static_cast<off_t>(position); }

// Reads up to bytes.size() bytes at offset; gives the count, or -1 with errno.
ssize_t ReadAt(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        Sys().pread(fd, bytes.data() + done, bytes.size() - done, Offset(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Writes all bytes at offset; gives 0, or the errno of the failure (ENOSPC when the
// host stops taking bytes without saying why).
int WriteAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        Sys().pwrite(fd, bytes.data() + done, bytes.size() - done, Offset(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// fsync and ftruncate, tried again when a signal broke them off; 0 or -1 with errno.
int SyncFd(int fd) {
  int rc;
  do {
    rc = Sys().fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int TruncateFd(int fd, off_t length) {
  int rc;
  do {
    rc = Sys().ftruncate(fd, length);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kWrite:
      return O_WRONLY;
    case OpenMode::kReadWrite:
      break;
  }
  return O_RDWR;
}

// The permission bits of a file this program creates (0666, or 0660 for one that holds
// passwords, less the umask), read once: the umask can be read only by setting it.
mode_t NewFileMode(Secrecy secrecy = Secrecy::kPlain) {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return static_cast<mode_t>((secrecy == Secrecy::kSecret ? 0660 : 0666) & ~mask);
}

// The mode a create asks the host for (the host takes the umask off).
mode_t CreateMode(Secrecy secrecy) { return secrecy == Secrecy::kSecret ? 0660 : 0666; }

// The owner and group a file made in `folder` has: the user of the file work (the
// board's owner, run as root on another user's board) and its group, or the folder's
// when the folder is set-group-ID.
struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
};

Owner NewFileOwner(const struct stat& folder) {
  return {FileSystemUser(), (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : FileSystemGroup()};
}

// Syncs a folder after a name in it changed, so that the change survives a crash. A
// folder this process may not read (only write and pass through, mode 0300) cannot be
// opened to be synced, and a file system that cannot sync folders says so: neither is
// a failure, the change is made all the same. Any other failure to open it leaves it
// unsynced, as much as a failed sync. 0 or errno.
int SyncFolder(int folder) {
  // The walk's own handle, where it could be opened to be read.
  if (SyncFd(folder) == 0 || errno == EINVAL) return 0;
  if (errno != EBADF) return errno;
  HostFd dir(Sys().openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!dir.IsOpen()) return errno == EACCES ? 0 : errno;
  const int rc = SyncFd(dir.Get());
  return rc == 0 || errno == EINVAL ? 0 : errno;
}

// Runs a name-taking service: the host path, or the DOS error (15 for an unmapped
// drive).
Result<fs::path> HostPath(std::string_view dosName, std::string_view op) {
  try {
    return DosNames::Current().ToHost(dosName, op);
  } catch (const RunTimeError& e) {
    return Failed{e.Code()};
  }
}

// The DOS error of a walk that failed (a missing folder on the way of a create, too,
// is "path not found").
int WalkError(const HostWalk& walk, bool creating) {
  if (creating && walk.err == ENOENT && walk.refusal.empty()) return dos_error::kPathNotFound;
  return walk.DosError();
}

// An open host file: its descriptor and its size; whether the open made it; and, for a
// file opened to be written in place, why a write is refused (its owner is not trusted,
// or it has another name that would see the change), with its host path.
struct OpenedHost {
  int fd = -1;
  std::uint64_t size = 0;
  bool created = false;
  std::string writeRefusal;
  std::string hostPath;
};

// Opens or creates; gives the descriptor and the file's size, or the DOS error number.
// A file that existed is cut only after it was found to be a regular file.
Result<OpenedHost> OpenHost(std::string_view dosName, std::string_view op, int flags,
                            Secrecy secrecy) {
  const auto hostPath = HostPath(dosName, op);
  if (!hostPath) return Failed{hostPath.error()};
  const fs::path& host = *hostPath;
  const bool creating = (flags & O_CREAT) != 0;
  // Non-blocking, so that a FIFO or a device in a board file's place cannot hold the
  // open; it is refused below.
  HostFd fd;
  HostWalk walk;
  if (creating && HistoryBegun()) {
    // The history records a file made before it is made; a name that cannot be looked
    // at is not made unrecorded.
    const HostWalk before = WalkHostPath(host, LastLink::kFollow);
    if (!before.Ok()) return Failed{WalkError(before, creating)};
    struct stat existing {};
    if (Sys().fstatat(before.folder.Get(), before.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) !=
        0) {
      if (errno != ENOENT) return Failed{DosErrorFromErrno(errno)};
      history_hooks::BeforeCreate(dosName, host);
    }
  }
  do {
    walk = OpenHostFile(host, flags | O_NONBLOCK | O_NOCTTY, CreateMode(secrecy), fd);
  } while (!walk.Ok() && walk.err == EINTR);
  // A created (or emptied) name may not have existed when it was last looked up.
  if (walk.Ok() && creating) DosNames::Current().Forget(host);
  if (!walk.Ok()) {
    return Failed{WalkError(walk, creating)};
  }
  // Only a regular file is a board file: DOS could open no directory, and a device
  // or a FIFO would block or never end.
  struct stat st {};
  if (Sys().fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Failed{dos_error::kAccessDenied};
  }
  if (walk.created) history_hooks::OwnFile(fd.Get());
  OpenedHost opened;
  opened.hostPath = walk.folderPath == "/" ? "/" + walk.name : walk.folderPath + "/" + walk.name;
  if (!walk.created && (flags & O_ACCMODE) != O_RDONLY) {
    if (!IsTrustedUser(st.st_uid)) {
      opened.writeRefusal = FileDistrust(st.st_uid, opened.hostPath);
    } else if (st.st_nlink > 1) {
      opened.writeRefusal = HardLinkRefusal(st.st_nlink, opened.hostPath);
    }
  }
  // Blocking again: the status flags as opened, without O_NONBLOCK.
  Sys().fcntl(fd.Get(), F_SETFL, flags & ~(O_NONBLOCK | O_CREAT | O_TRUNC | O_EXCL));
  opened.size = static_cast<std::uint64_t>(st.st_size);
  opened.created = walk.created;
  opened.fd = fd.Release();
  return opened;
}

// The copy of replaced bytes that WriteAll keeps for an undo; it grows to the largest
// write over existing bytes and is reused.
std::vector<std::uint8_t>& UndoCopy() {
  static std::vector<std::uint8_t> copy;
  return copy;
}

}  // namespace

// A file written under a temporary name beside its final one: the folder of both (as
// reached under the link rule), its host path, the two names, and the final name's host
// path as looked up (before links).
struct DosFile::Replacement {
  HostFd folder;
  std::string folderHost;
  std::string tempName;  // empty once committed
  std::string finalName;
  std::string lookedUpHost;
};

// Starts the writeback of ranges a handle wrote, through a handle of its own, in a
// thread of its own: the pages are put on their way while the program goes on writing.
class DosFile::WritebackStarter {
 public:
  explicit WritebackStarter(int fd) : fd_(fd) {
    // Without a thread to be had, the writer starts the writeback itself.
    thread_ = StartThreadWithoutSignals([this] { Work(); });
  }
  ~WritebackStarter() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    (void)Sys().close(fd_);
  }
  WritebackStarter(const WritebackStarter&) = delete;
  WritebackStarter& operator=(const WritebackStarter&) = delete;

  // Starts the writeback of `count` bytes at `from`: in the thread, or here without one.
  void Start(std::uint64_t from, std::uint64_t count) {
    if (!thread_.joinable()) {
      (void)Sys().syncFileRange(fd_, Offset(from), Offset(count), SYNC_FILE_RANGE_WRITE);
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      ranges_.emplace_back(from, count);
    }
    wake_.notify_one();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !ranges_.empty(); });
      // The close waits for the ranges asked for (its sync would write them anyway).
      if (ranges_.empty()) return;
      const auto [from, count] = ranges_.front();
      ranges_.pop_front();
      lock.unlock();
      // Advice alone: what it cannot start, the sync at the close writes.
      (void)Sys().syncFileRange(fd_, Offset(from), Offset(count), SYNC_FILE_RANGE_WRITE);
      lock.lock();
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, std::uint64_t>> ranges_;
  bool stop_ = false;
  std::thread thread_;
};

DosFile::DosFile() = default;

DosFile::DosFile(int fd, std::string name, std::uint64_t size, bool readable)
    : fd_(fd), name_(std::move(name)), size_(size), readable_(readable) {}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      position_(std::exchange(other.position_, 0)),
      size_(std::exchange(other.size_, 0)),
      readable_(other.readable_),
      written_(std::exchange(other.written_, false)),
      unstartedFrom_(std::exchange(other.unstartedFrom_, 0)),
      unstartedTo_(std::exchange(other.unstartedTo_, 0)),
      unstartedBytes_(std::exchange(other.unstartedBytes_, 0)),
      writeback_(std::move(other.writeback_)),
      writeRefusal_(std::move(other.writeRefusal_)),
      hostPath_(std::move(other.hostPath_)),
      replacing_(std::move(other.replacing_)),
      renamedInPlace_(std::exchange(other.renamedInPlace_, false)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)Sys().close(fd_);
    DropReplacement();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    position_ = std::exchange(other.position_, 0);
    size_ = std::exchange(other.size_, 0);
    readable_ = other.readable_;
    written_ = std::exchange(other.written_, false);
    unstartedFrom_ = std::exchange(other.unstartedFrom_, 0);
    unstartedTo_ = std::exchange(other.unstartedTo_, 0);
    unstartedBytes_ = std::exchange(other.unstartedBytes_, 0);
    writeback_ = std::move(other.writeback_);
    writeRefusal_ = std::move(other.writeRefusal_);
    hostPath_ = std::move(other.hostPath_);
    replacing_ = std::move(other.replacing_);
    renamedInPlace_ = std::exchange(other.renamedInPlace_, false);
  }
  return *this;
}

DosFile::~DosFile() {
  if (fd_ >= 0) (void)Sys().close(fd_);
  fd_ = -1;
  DropReplacement();
}

void DosFile::DropReplacement() noexcept {
  if (!replacing_) return;
  Replacement& r = *replacing_;
  if (!r.tempName.empty()) {
    if (fd_ >= 0) (void)Sys().close(std::exchange(fd_, -1));
    (void)Sys().unlinkat(r.folder.Get(), r.tempName.c_str(), 0);
    try {
      DosNames::Current().Forget(fs::path(r.folderHost) / r.tempName);
    } catch (...) {
      // The view is made before any file is; nothing is left to forget.
    }
  }
  replacing_.reset();
}

void DosFile::RequireWritable(std::string_view op) const {
  RequireOpen(op);
  if (writeRefusal_.empty()) return;
  NoteFileRefusal(hostPath_, writeRefusal_);
  Fail(op, dos_error::kAccessDenied);
}

DosFile DosFile::Open(std::string_view dosName, OpenMode mode, Secrecy secrecy) {
  auto file = TryOpen(dosName, mode, secrecy);
  if (!file) throw RunTimeError(file.error(), Place("open", dosName), std::string(dosName));
  return std::move(*file);
}

Result<DosFile> DosFile::TryOpen(std::string_view dosName, OpenMode mode, Secrecy secrecy) {
  auto opened = OpenHost(dosName, "open", OpenFlags(mode), Secrecy::kPlain);
  if (!opened) return Failed{opened.error()};
  if (secrecy == Secrecy::kSecret && mode != OpenMode::kRead && opened->writeRefusal.empty()) {
    struct stat st {};
    if (Sys().fstat(opened->fd, &st) != 0 ||
        ((st.st_mode & S_IRWXO) != 0 &&
         Sys().fchmod(opened->fd, st.st_mode & 07777 & ~static_cast<mode_t>(S_IRWXO)) != 0)) {
      const int err = errno;
      (void)Sys().close(opened->fd);
      return Failed{DosErrorFromErrno(err)};
    }
  }
  DosFile file(opened->fd, std::string(dosName), opened->size, mode != OpenMode::kWrite);
  file.writeRefusal_ = std::move(opened->writeRefusal);
  file.hostPath_ = std::move(opened->hostPath);
  return file;
}

DosFile DosFile::Create(std::string_view dosName, Secrecy secrecy) {
  auto file = TryCreate(dosName, secrecy);
  if (!file) throw RunTimeError(file.error(), Place("create", dosName), std::string(dosName));
  return std::move(*file);
}

Result<DosFile> DosFile::TryCreate(std::string_view dosName, Secrecy secrecy) {
  // A new file is made where it goes; an existing one is replaced whole.
  const auto opened = OpenHost(dosName, "create", O_RDWR | O_CREAT, secrecy);
  if (!opened) return Failed{opened.error()};
  if (opened->created) return DosFile(opened->fd, std::string(dosName), 0);
  (void)Sys().close(opened->fd);
  auto pending = PendingFile::TryCreate(dosName, secrecy);
  if (!pending) return Failed{pending.error()};
  return std::move(pending->File());
}

DosFile DosFile::CreateWhole(std::string_view dosName, Secrecy secrecy) {
  auto pending = PendingFile::TryCreate(dosName, secrecy);
  if (!pending) {
    throw RunTimeError(pending.error(), Place("create", dosName), std::string(dosName));
  }
  return std::move(pending->File());
}

void DosFile::Fail(std::string_view op, int dosError) const {
  throw RunTimeError(dosError, Place(op, name_), name_);
}

void DosFile::RequireOpen(std::string_view op) const {
  if (fd_ < 0) Fail(op, dos_error::kFileNotOpen);
}

std::uint64_t DosFile::Size() const {
  RequireOpen("size");
  struct stat st {};
  if (Sys().fstat(fd_, &st) != 0) Fail("size", DosErrorFromErrno(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint32_t DosFile::Permissions() const {
  RequireOpen("get mode");
  struct stat st {};
  if (Sys().fstat(fd_, &st) != 0) Fail("get mode", DosErrorFromErrno(errno));
  return static_cast<std::uint32_t>(st.st_mode & 07777);
}

void DosFile::Seek(std::uint64_t position) {
  RequireOpen("seek");
  if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    Fail("seek", dos_error::kDiskRead);
  }
  position_ = position;
}

std::size_t DosFile::ReadSome(std::span<std::uint8_t> bytes) {
  RequireOpen("read");
  ActOnInterrupt();
  const ssize_t n = ReadAt(fd_, bytes, position_);
  if (n < 0) Fail("read", ReadError(errno));
  position_ += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

void DosFile::ReadExact(std::span<std::uint8_t> bytes) {
  RequireOpen("read");
  ActOnInterrupt();
  const ssize_t n = ReadAt(fd_, bytes, position_);
  if (n < 0) Fail("read", ReadError(errno));
  if (static_cast<std::size_t>(n) != bytes.size()) Fail("read", dos_error::kDiskRead);
  position_ += bytes.size();
}

std::size_t DosFile::Overlap(std::size_t length) const {
  if (position_ >= size_) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - position_));
}

void DosFile::WriteAll(std::span<const std::uint8_t> bytes) {
  RequireWritable("write");
  ActOnInterrupt();  // between records: a signal that came before ends the program here
  if (bytes.empty()) return;
  // A signal that comes now waits until the write is whole or undone.
  InterruptHold hold;

  // The bytes this write replaces, so that a failed write can put them back.
  std::span<const std::uint8_t> replaced;
  if (const std::size_t overlap = Overlap(bytes.size()); overlap > 0) {
    std::vector<std::uint8_t>& copy = UndoCopy();
    if (copy.size() < overlap) copy.resize(overlap);
    const ssize_t n = ReadAt(fd_, std::span(copy.data(), overlap), position_);
    // Bytes that cannot be read first could not be put back: nothing is written. A
    // handle open for writing only cannot read them at all; such a file is rewritten
    // in place without the safety copy.
    if (n < 0 && readable_) Fail("write", ReadError(errno));
    replaced = std::span(copy.data(), n < 0 ? 0 : static_cast<std::size_t>(n));
  }
  history_hooks::BeforeWrite(fd_, name_, position_, bytes, replaced, !replaced.empty());

  written_ = true;
  const int err = WriteAt(fd_, bytes, position_);
  if (err != 0) Undo(replaced, err);
  StartWriteback(position_, bytes.size());
  position_ += bytes.size();
  size_ = std::max(size_, position_);
  hold.Release();
}

void DosFile::WriteOver(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> old) {
  const std::size_t overlap = Overlap(bytes.size());
  if (old.size() < overlap) {
    WriteAll(bytes);  // not all it replaces: read as WriteAll reads it
    return;
  }
  RequireWritable("write");
  ActOnInterrupt();
  if (bytes.empty()) return;
  InterruptHold hold;
  const std::span<const std::uint8_t> replaced = old.first(overlap);
  history_hooks::BeforeWrite(fd_, name_, position_, bytes, replaced, true);
  written_ = true;
  const int err = WriteAt(fd_, bytes, position_);
  if (err != 0) Undo(replaced, err);
  StartWriteback(position_, bytes.size());
  position_ += bytes.size();
  size_ = std::max(size_, position_);
  hold.Release();
}

void DosFile::RewriteAll(std::span<std::uint8_t> bytes, const std::function<void()>& restoreOld) {
  RequireWritable("write");
  ActOnInterrupt();
  if (bytes.empty()) return;
  InterruptHold hold;
  if (HistoryBegun()) {
    // The history is given the bytes the write replaces as the caller read them, put
    // back in `bytes` for a moment while a copy holds the new ones, so that the file is
    // not read again.
    std::vector<std::uint8_t>& changed = UndoCopy();
    if (changed.size() < bytes.size()) changed.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), changed.begin());
    restoreOld();
    const std::span<const std::uint8_t> now(changed.data(), bytes.size());
    history_hooks::BeforeWrite(fd_, name_, position_, now, bytes.first(Overlap(bytes.size())),
                               true);
    std::copy(now.begin(), now.end(), bytes.begin());
  }
  written_ = true;
  const int err = WriteAt(fd_, bytes, position_);
  if (err != 0) {
    restoreOld();
    Undo(bytes.first(Overlap(bytes.size())), err);
  }
  StartWriteback(position_, bytes.size());
  position_ += bytes.size();
  size_ = std::max(size_, position_);
  hold.Release();
}

void DosFile::Undo(std::span<const std::uint8_t> replaced, int err) {
  if (!replaced.empty()) (void)WriteAt(fd_, replaced, position_);
  struct stat st {};
  if (Sys().fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > size_) {
    (void)Sys().ftruncate(fd_, Offset(size_));
  }
  Fail("write", WriteError(err));
}

void DosFile::StartWriteback(std::uint64_t at, std::size_t count) {
  constexpr std::uint64_t kStartEvery = 8ull << 20;
  unstartedFrom_ = unstartedBytes_ == 0 ? at : std::min(unstartedFrom_, at);
  unstartedTo_ = unstartedBytes_ == 0 ? at + count : std::max(unstartedTo_, at + count);
  unstartedBytes_ += count;
  if (unstartedBytes_ < kStartEvery) return;
  if (!writeback_) {
    const int own = Sys().fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
      // Advice alone: what it cannot start, the sync at the close writes.
      (void)Sys().syncFileRange(fd_, Offset(unstartedFrom_), Offset(unstartedTo_ - unstartedFrom_),
                                SYNC_FILE_RANGE_WRITE);
      unstartedBytes_ = 0;
      return;
    }
    writeback_ = std::make_unique<WritebackStarter>(own);
  }
  writeback_->Start(unstartedFrom_, unstartedTo_ - unstartedFrom_);
  unstartedBytes_ = 0;
}

void DosFile::Truncate() {
  RequireWritable("truncate");
  history_hooks::BeforeTruncate(fd_, name_, position_);
  written_ = true;
  if (TruncateFd(fd_, Offset(position_)) != 0) Fail("truncate", WriteError(errno));
  size_ = position_;
}

void DosFile::Sync() {
  RequireOpen("write");
  history_hooks::BeforeSync();
  if (SyncFd(fd_) != 0) Fail("write", WriteError(errno));
}

FileTime DosFile::GetTime() const {
  RequireOpen("get time");
  struct stat st {};
  if (Sys().fstat(fd_, &st) != 0) Fail("get time", DosErrorFromErrno(errno));
  FileTime time;
  time.stamp = st.st_mtim;
  return time;
}

void DosFile::SetTime(const FileTime& time) {
  RequireWritable("set time");
  // DOS keeps one date per file, the last write; the access time is left alone.
  const timespec times[2] = {{0, UTIME_OMIT}, time.stamp};
  if (Sys().futimens(fd_, times) != 0) Fail("set time", DosErrorFromErrno(errno));
}

void DosFile::SetRecordSize(std::uint64_t recordSize) {
  RequireOpen("write");
  history_hooks::RecordSize(fd_, recordSize);
}

void DosFile::Close() {
  if (replacing_) {
    CommitReplacement();
    return;
  }
  if (const Status closed = TryClose(); !closed) Fail("close", closed.error());
}

Status DosFile::TryClose() {
  if (replacing_) {
    try {
      CommitReplacement();
    } catch (const RunTimeError& e) {
      return Failed{e.Code()};
    }
    return {};
  }
  if (fd_ < 0) return Failed{dos_error::kFileNotOpen};
  writeback_.reset();
  // What was written is on disk before the run tells of it (after the history that
  // takes it back, as every sync).
  if (written_) {
    written_ = false;
    int failure = 0;
    try {
      history_hooks::BeforeSync();
    } catch (const RunTimeError& e) {
      failure = e.Code();
    }
    if (failure == 0 && SyncFd(fd_) != 0) failure = WriteError(errno);
    if (failure != 0) {
      (void)Sys().close(std::exchange(fd_, -1));
      return Failed{failure};
    }
  }
  const int fd = std::exchange(fd_, -1);
  position_ = 0;
  // A close is not retried on EINTR: the descriptor is gone either way on Linux.
  if (Sys().close(fd) != 0 && errno != EINTR) return Failed{WriteError(errno)};
  return {};
}

namespace {

// Twelve letters and digits no other process can guess, for a temporary name.
std::string UnpredictableSuffix() {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uint8_t random[12] = {};
  if (Sys().getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy to be had: the clock and the process, which O_EXCL still keeps safe.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(::getpid()) << 32) ^
                        static_cast<std::uint64_t>(now.tv_sec);
    for (auto& byte : random) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<std::uint8_t>(mix >> 56);
    }
  }
  std::string suffix;
  for (const std::uint8_t byte : random) suffix += kLetters[byte % (sizeof kLetters - 1)];
  return suffix;
}

// Gives the temporary file the owner, group and mode its final name is to have. A
// process that is not root cannot give a file another owner: it keeps the group where
// it may, and the file is then its own.
int GiveRights(int fd, uid_t uid, gid_t gid, mode_t mode) {
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) return errno;
  if (st.st_uid != uid || st.st_gid != gid) {
    if (Sys().fchown(fd, uid, gid) != 0) {
      if (errno != EPERM) return errno;
      (void)Sys().fchown(fd, static_cast<uid_t>(-1), gid);
    }
  }
  return Sys().fchmod(fd, mode) == 0 ? 0 : errno;
}

}  // namespace

std::uint64_t CopyFile(DosFile& from, DosFile& to, std::uint64_t most) {
  // One block size for every copy, small beside the memory of any host.
  constexpr std::size_t kCopyBlockBytes = 64 * 1024;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(
      std::min<std::uint64_t>(kCopyBlockBytes, std::max<std::uint64_t>(most, 1))));
  std::uint64_t copied = 0;
  while (copied < most) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), most - copied));
    const std::size_t got = from.ReadSome(std::span(block).first(want));
    if (got == 0) break;
    to.WriteAll(std::span<const std::uint8_t>(block).first(got));
    copied += got;
  }
  return copied;
}

Result<PendingFile> PendingFile::TryCreate(std::string_view dosName, Secrecy secrecy,
                                           std::optional<std::uint32_t> newFilePermissions) {
  const auto fail = [](int code) -> Result<PendingFile> { return Failed{code}; };
  const auto hostPath = HostPath(dosName, "create");
  if (!hostPath) return fail(hostPath.error());
  const fs::path& host = *hostPath;
  // Through a symbolic link the rule follows, the file it leads to is replaced and the
  // link stays; one it refuses is error 5.
  HostWalk walk = WalkHostPath(host, LastLink::kFollow);
  if (!walk.Ok()) return fail(WalkError(walk, true));
  struct stat old {};
  const bool exists =
      Sys().fstatat(walk.folder.Get(), walk.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return fail(DosErrorFromErrno(errno));
  if (exists && !S_ISREG(old.st_mode)) return fail(dos_error::kAccessDenied);
  const std::string finalHost =
      walk.folderPath == "/" ? "/" + walk.name : walk.folderPath + "/" + walk.name;
  // Never replaced keeping a stranger's owner, nor given to one.
  if (exists && !IsTrustedUser(old.st_uid)) {
    NoteFileRefusal(finalHost, FileDistrust(old.st_uid, finalHost));
    return fail(dos_error::kAccessDenied);
  }
  struct stat folder {};
  if (Sys().fstat(walk.folder.Get(), &folder) != 0) return fail(DosErrorFromErrno(errno));

  // The replaced file's owner, group and mode, or those of a new file there.
  uid_t uid = old.st_uid;
  gid_t gid = old.st_gid;
  mode_t mode = old.st_mode & 07777;
  if (secrecy == Secrecy::kSecret) mode &= ~static_cast<mode_t>(S_IRWXO);
  if (!exists) {
    const Owner owner = NewFileOwner(folder);
    uid = owner.uid;
    gid = owner.gid;
    mode = newFilePermissions ? static_cast<mode_t>(*newFilePermissions & 07777)
                              : NewFileMode(secrecy);
  }

  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = "." + walk.name + "." + UnpredictableSuffix() + ".part";
    const fs::path tempHost = fs::path(walk.folderPath) / temp;
    history_hooks::BeforeTemporary(dosName, tempHost);
    // What owns the temporary file is made before the file, so that nothing that can
    // fail (an allocation) comes between the file made and its owner, who takes it away.
    std::string name(dosName);
    auto replacement = std::make_unique<DosFile::Replacement>(
        DosFile::Replacement{HostFd(), walk.folderPath, temp, walk.name, host.string()});
    int fd;
    do {
      fd = Sys().openat(walk.folder.Get(), temp.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(errno == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(errno));
    replacement->folder = std::move(walk.folder);
    DosFile file(fd, std::move(name), 0);
    file.replacing_ = std::move(replacement);
    PendingFile pending(std::move(file));
    DosNames::Current().Forget(tempHost);
    history_hooks::OwnFile(fd);
    if (const int err = GiveRights(fd, uid, gid, mode); err != 0) {
      return fail(DosErrorFromErrno(err));  // the temporary file goes with `pending`
    }
    return pending;
  }
  return fail(dos_error::kAccessDenied);
}

void PendingFile::Commit() {
  if (!file_.replacing_ || file_.replacing_->tempName.empty()) {
    file_.Fail("close", dos_error::kFileNotOpen);
  }
  file_.CommitReplacement();
}

void DosFile::CommitReplacement() {
  writeback_.reset();
  Replacement& r = *replacing_;
  RequireOpen("close");
  Sync();
  const std::string name = name_;
  const int fd = std::exchange(fd_, -1);
  position_ = 0;
  // A close is not retried on EINTR: the descriptor is gone either way on Linux.
  if (Sys().close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    DropReplacement();
    throw RunTimeError(WriteError(err), Place("close", name));
  }
  // What the view forgets is named before the rename: once the file is in place, it
  // counts as such before anything that can fail (an allocation) comes.
  const fs::path forget[] = {fs::path(r.folderHost) / r.tempName,
                             fs::path(r.folderHost) / r.finalName, fs::path(r.lookedUpHost)};
  const DosNames& names = DosNames::Current();
  history_hooks::BeforeReplace(r.folder.Get(), r.finalName, name, r.lookedUpHost);
  const int renamed =
      Sys().renameat(r.folder.Get(), r.tempName.c_str(), r.folder.Get(), r.finalName.c_str());
  const int err = errno;
  if (renamed == 0) {
    r.tempName.clear();
    renamedInPlace_ = true;
  }
  for (const fs::path& path : forget) names.Forget(path);
  if (renamed != 0) {
    DropReplacement();
    throw RunTimeError(DosErrorFromErrno(err), Place("rename", name), name);
  }
  const int syncErr = SyncFolder(r.folder.Get());
  replacing_.reset();
  if (syncErr != 0) throw RunTimeError(WriteError(syncErr), Place("write", name), name);
}

namespace {

// Splits "DIR\*.DAT" into "DIR\" and "*.DAT"; "D:*.DAT" into "D:" and "*.DAT".
std::pair<std::string_view, std::string_view> SplitPattern(std::string_view pattern) {
  const std::size_t sep = pattern.find_last_of("\\/");
  if (sep != std::string_view::npos) return {pattern.substr(0, sep + 1), pattern.substr(sep + 1)};
  if (pattern.size() >= 2 && pattern[1] == ':') return {pattern.substr(0, 2), pattern.substr(2)};
  return {std::string_view{}, pattern};
}

// One part (name or extension): "*" takes the rest, "?" one character, or nothing
// once the name part has ended.
bool MatchesPart(std::string_view pattern, std::string_view part) {
  std::size_t j = 0;
  for (const char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (j < part.size()) ++j;
      continue;
    }
    if (j >= part.size() || DosUpper(part[j]) != DosUpper(p)) return false;
    ++j;
  }
  return j == part.size();
}

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, std::string_view{}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  const auto [patternName, patternExt] = SplitExtension(pattern);
  const auto [baseName, ext] = SplitExtension(name);
  return MatchesPart(patternName, baseName) && MatchesPart(patternExt, ext);
}

namespace {

// What a search finds at one name of a folder (open at `dirFd`, its host path `dir`):
// the entry, nothing (no DOS file there, or one not asked for), or the DOS error of a
// look that failed.
Result<std::optional<FoundEntry>> LookAtEntry(int dirFd, const fs::path& dir,
                                              const std::string& name, bool wantDirectories) {
  struct stat st {};
  if (Sys().fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // An entry gone since the listing is no file; one that cannot be looked at is a
    // failed search.
    if (errno == ENOENT) return std::optional<FoundEntry>();
    return Failed{DosErrorFromErrno(errno)};
  }
  bool refusedLink = false;
  if (S_ISLNK(st.st_mode)) {
    // What the link leads to, when the rule follows it; a refused link is listed as
    // a file, so that opening it names it in the report.
    const HostWalk target = WalkHostPath(dir / name, LastLink::kFollow);
    if (!target.refusal.empty()) {
      refusedLink = true;
      st = {};
      st.st_mode = S_IFREG | 0444;
    } else if (!target.Ok() || Sys().fstatat(target.folder.Get(), target.name.c_str(), &st,
                                             AT_SYMLINK_NOFOLLOW) != 0) {
      return std::optional<FoundEntry>();  // a dangling link is no file
    }
  }
  FoundEntry entry;
  entry.name = name;
  if (S_ISDIR(st.st_mode)) {
    if (!wantDirectories) return std::optional<FoundEntry>();
    entry.attributes = attr::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    entry.attributes = attr::kArchive;
    entry.size = static_cast<std::uint64_t>(st.st_size);
  } else {
    return std::optional<FoundEntry>();  // devices, pipes and sockets have no DOS counterpart
  }
  // Read-only as DOS sees it: no write bit at all (even when this process, run by
  // the administrator, could still write it), or not writable by this process.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      (!refusedLink && Sys().faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0)) {
    entry.attributes |= attr::kReadOnly;
  }
  return std::optional<FoundEntry>(std::move(entry));
}

}  // namespace

Status DosFind::First(std::string_view pattern, std::uint8_t attributeMask) {
  entries_.clear();
  next_ = 0;
  found_ = FoundEntry{};
  const auto [dirPart, namePattern] = SplitPattern(pattern);
  const bool wantDirectories = (attributeMask & attr::kDirectory) != 0;
  // A name without wildcards is looked up as a name (without regard to case, as every
  // name is), not by listing its folder: the entry of that name, or none.
  if (!namePattern.empty() && namePattern.find_first_of("*?") == std::string_view::npos &&
      namePattern != "." && namePattern != "..") {
    const auto host = HostPath(pattern, "find");
    if (!host) return Failed{host.error()};
    const HostWalk walk = WalkHostPath(*host, LastLink::kKeep);
    if (!walk.Ok()) {
      if (walk.refusal.empty() && (walk.err == ENOENT || walk.err == ENOTDIR)) {
        return Failed{dos_error::kPathNotFound};
      }
      return Failed{walk.DosError()};
    }
    if (MatchesDosPattern(namePattern, walk.name)) {
      auto found = LookAtEntry(walk.folder.Get(), host->parent_path(), walk.name, wantDirectories);
      if (!found) return Failed{found.error()};
      if (*found) entries_.push_back(std::move(**found));
    }
    return Next();
  }
  const auto dir = HostPath(dirPart, "find");
  if (!dir) return Failed{dir.error()};
  HostFd fd;
  const HostWalk walk = OpenHostFile(*dir / ".", O_RDONLY | O_DIRECTORY, 0, fd);
  if (!walk.Ok()) {
    if (walk.err == ENOENT || walk.err == ENOTDIR) return Failed{dos_error::kPathNotFound};
    return Failed{walk.DosError()};
  }
  std::unique_ptr<DIR, int (*)(DIR*)> d(Sys().fdopendir(fd.Get()), ::closedir);
  // The folder is open: whatever the listing says, it is there, and a listing that
  // cannot start is a failed one, never "nothing there".
  if (!d) return Failed{ReadError(errno == ENOENT || errno == ENOTDIR ? EIO : errno)};
  const int dirFd = fd.Release();  // the listing owns it now
  for (;;) {
    errno = 0;
    const dirent* e = Sys().readdir(d.get());
    if (e == nullptr) {
      // A listing that breaks off is a failure, not the end of the folder.
      if (errno != 0) {
        const int err = errno;
        entries_.clear();
        return Failed{ReadError(err)};
      }
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesDosPattern(namePattern, name)) continue;
    auto found = LookAtEntry(dirFd, *dir, name, wantDirectories);
    if (!found) {
      entries_.clear();
      return Failed{found.error()};
    }
    if (*found) entries_.push_back(std::move(**found));
  }
  return Next();
}

Status DosFind::Next() {
  if (next_ >= entries_.size()) {
    found_ = FoundEntry{};
    return Failed{dos_error::kNoMoreFiles};
  }
  found_ = entries_[next_++];
  return {};
}

namespace {

// The status of the name a walk ended at, as it stands (a link is a link); false with
// errno when it has none.
bool StatName(const HostWalk& walk, struct stat& st) {
  return Sys().fstatat(walk.folder.Get(), walk.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether two walks reached the same folder.
bool SameFolder(const HostWalk& a, const HostWalk& b) {
  struct stat sa {};
  struct stat sb {};
  return Sys().fstat(a.folder.Get(), &sa) == 0 && Sys().fstat(b.folder.Get(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Syncs the folders of a rename; 0 or errno.
int SyncFolders(const HostWalk& from, const HostWalk& to) {
  if (const int err = SyncFolder(to.folder.Get()); err != 0) return err;
  return SameFolder(from, to) ? 0 : SyncFolder(from.folder.Get());
}

}  // namespace

bool SameFile(std::string_view dosNameA, std::string_view dosNameB) {
  const auto a = HostPath(dosNameA, "open");
  const auto b = HostPath(dosNameB, "open");
  if (!a || !b) return false;
  const HostWalk wa = WalkHostPath(*a, LastLink::kFollow);
  const HostWalk wb = WalkHostPath(*b, LastLink::kFollow);
  struct stat sa {};
  struct stat sb {};
  if (!wa.Ok() || !wb.Ok() || !StatName(wa, sa) || !StatName(wb, sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsSymbolicLink(std::string_view dosName) {
  const auto host = HostPath(dosName, "open");
  if (!host) return false;
  const HostWalk walk = WalkHostPath(*host, LastLink::kKeep);
  struct stat st {};
  return walk.Ok() && StatName(walk, st) && S_ISLNK(st.st_mode);
}

Status RenameFile(std::string_view oldDosName, std::string_view newDosName) {
  const auto from = HostPath(oldDosName, "rename");
  if (!from) return Failed{from.error()};
  const auto to = HostPath(newDosName, "rename");
  if (!to) return Failed{to.error()};
  const HostWalk source = WalkHostPath(*from, LastLink::kKeep);
  if (!source.Ok()) return Failed{source.DosError()};
  struct stat st {};
  if (!StatName(source, st)) return Failed{DosErrorFromErrno(errno)};
  if (*from == *to) return {};
  const HostWalk dest = WalkHostPath(*to, LastLink::kKeep);
  if (!dest.Ok()) return Failed{dest.DosError()};
  // DOS never renames over an existing file.
  struct stat existing {};
  if (StatName(dest, existing)) return Failed{dos_error::kAccessDenied};
  const bool directory = S_ISDIR(st.st_mode);
  history_hooks::BeforeMove(oldDosName, *from, newDosName, *to);
  if (Sys().renameat(source.folder.Get(), source.name.c_str(), dest.folder.Get(),
                     dest.name.c_str()) != 0) {
    const int err = errno;
    history_hooks::MoveNotDone();
    return Failed{DosErrorFromErrno(err)};
  }
  const DosNames& names = DosNames::Current();
  if (directory) {
    names.ForgetAll();  // every name below it moved
  } else {
    names.Forget(*from);
    names.Forget(*to);
  }
  if (const int err = SyncFolders(source, dest); err != 0) return Failed{WriteError(err)};
  return {};
}

Status EraseFile(std::string_view dosName) {
  const auto host = HostPath(dosName, "erase");
  if (!host) return Failed{host.error()};
  const HostWalk walk = WalkHostPath(*host, LastLink::kKeep);
  if (!walk.Ok()) return Failed{walk.DosError()};
  struct stat st {};
  if (!StatName(walk, st)) return Failed{DosErrorFromErrno(errno)};
  if (S_ISDIR(st.st_mode)) return Failed{dos_error::kAccessDenied};
  // While the history records, an erased file is moved into the run's entry.
  if (!history_hooks::EraseInto(walk.folder.Get(), walk.name, dosName, *host) &&
      Sys().unlinkat(walk.folder.Get(), walk.name.c_str(), 0) != 0)
    return Failed{DosErrorFromErrno(errno)};
  DosNames::Current().Forget(*host);
  return {};
}

MoveFinding ExamineMove(std::string_view fromDosName, std::string_view toDosName) {
  MoveFinding found;
  const auto from = HostPath(fromDosName, "rename");
  const auto to = HostPath(toDosName, "rename");
  if (!from || !to) return found;
  found.fromHost = from->native();
  found.toHost = to->native();
  found.toDosName = std::string(toDosName);
  found.fromDosName = std::string(fromDosName);
  // A walk or a look that fails for another reason than a name not there leaves it
  // unknown whether both names are one file: the caller must not copy.
  // (A refused link is no such failure: the copy refuses it in its turn.)
  const auto failed = [&found](const HostWalk& walk) {
    if (!walk.refusal.empty() || walk.err == ENOENT || walk.err == ENOTDIR) return false;
    found.error = walk.DosError();
    return true;
  };
  const auto lookFailed = [&found](int err) {
    if (err == ENOENT || err == ENOTDIR) return false;
    found.error = DosErrorFromErrno(err);
    return true;
  };
  // Each name as it stands (a link is a link), and the file it leads to.
  const HostWalk fromName = WalkHostPath(*from, LastLink::kKeep);
  const HostWalk toName = WalkHostPath(*to, LastLink::kKeep);
  if (!fromName.Ok()) {
    failed(fromName);
    return found;
  }
  if (!toName.Ok()) {
    failed(toName);
    return found;
  }
  struct stat source {};
  struct stat dest {};
  if (!StatName(fromName, source)) {
    lookFailed(errno);
    return found;
  }
  const bool destExists = StatName(toName, dest);
  if (!destExists && lookFailed(errno)) return found;
  if (destExists) {
    // The file a name leads to: the name itself, unless it is a link, which is then
    // walked again to follow it under the rule (none there leaves `st` empty); false
    // when the look failed.
    const auto leadsTo = [&](const fs::path& host, struct stat& st) {
      if (!S_ISLNK(st.st_mode)) return true;
      const HostWalk walk = WalkHostPath(host, LastLink::kFollow);
      st = {};
      if (!walk.Ok()) return !failed(walk);
      return StatName(walk, st) || !lookFailed(errno);
    };
    struct stat sa = source;
    struct stat sb = dest;
    if (!leadsTo(*from, sa) || !leadsTo(*to, sb)) return found;
    found.sameFile =
        sa.st_ino != 0 && sb.st_ino != 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (found.sameFile) return found;
  }
  // The source: a regular file with no other name (a link is copied through, and a
  // second name must keep the old bytes to itself).
  if (!S_ISREG(source.st_mode) || source.st_nlink != 1) return found;
  // The destination: none, or a regular file that the copy would replace (a link would
  // have the file it leads to replaced, and anything else refuses the copy).
  if (destExists && !S_ISREG(dest.st_mode)) return found;
  // A destination of an untrusted owner is refused by the copy.
  if (destExists && !IsTrustedUser(dest.st_uid)) return found;
  struct stat folder {};
  if (Sys().fstat(toName.folder.Get(), &folder) != 0) return found;
  // What the copy leaves: the replaced file's owner, group and mode; or the source's
  // mode, with the owner and group of a new file in that folder.
  const Owner owner = NewFileOwner(folder);
  const uid_t uid = destExists ? dest.st_uid : owner.uid;
  const gid_t gid = destExists ? dest.st_gid : owner.gid;
  const mode_t mode = (destExists ? dest.st_mode : source.st_mode) & 07777;
  found.byRename = source.st_uid == uid && source.st_gid == gid && (source.st_mode & 07777) == mode;
  return found;
}

bool MoveByRename(const MoveFinding& found) {
  if (!found.byRename) return false;
  const HostWalk from = WalkHostPath(found.fromHost, LastLink::kKeep);
  const HostWalk to = WalkHostPath(found.toHost, LastLink::kKeep);
  if (!from.Ok() || !to.Ok()) return false;
  // What stands at the destination now: never a link (nor a folder) is replaced.
  struct stat dest {};
  if (StatName(to, dest)) {
    if (!S_ISREG(dest.st_mode)) return false;
    history_hooks::BeforeReplace(to.folder.Get(), to.name, found.toDosName, found.toHost);
  }
  history_hooks::BeforeMove(found.fromDosName, found.fromHost, found.toDosName, found.toHost);
  // Another file system (EXDEV), or any other refusal, leaves both names as they were.
  if (Sys().renameat(from.folder.Get(), from.name.c_str(), to.folder.Get(), to.name.c_str()) != 0) {
    history_hooks::MoveNotDone();
    return false;
  }
  const DosNames& names = DosNames::Current();
  names.Forget(found.fromHost);
  names.Forget(found.toHost);
  if (const int err = SyncFolders(from, to); err != 0) {
    throw RunTimeError(WriteError(err), Place("write", found.toDosName), found.toDosName);
  }
  return true;
}

Status MakeDirectory(std::string_view dosPath) {
  const auto host = HostPath(dosPath, "mkdir");
  if (!host) return Failed{host.error()};
  const HostWalk walk = WalkHostPath(*host, LastLink::kKeep);
  if (!walk.Ok()) return Failed{WalkError(walk, true)};
  history_hooks::BeforeFolderMade(dosPath, *host);
  if (Sys().mkdirat(walk.folder.Get(), walk.name.c_str(), 0777) != 0) {
    const int err = errno;
    return Failed{err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err)};
  }
  // Run as root on another user's board, the new folder is that user's: the rights of
  // the file work make it so. From now on it is used through the handle opened here.
  DosNames::Current().Forget(*host);
  if (const int err = PinMadeFolder(walk, *host); err != 0) return Failed{DosErrorFromErrno(err)};
  return {};
}

std::int32_t KilobytesSaturated(std::uint64_t blocks, std::uint64_t blockSize) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (blockSize != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / blockSize) {
    return std::numeric_limits<std::int32_t>::max();
  }
  const std::uint64_t kilobytes = blocks * blockSize / 1024;
  return static_cast<std::int32_t>(std::min(kilobytes, kMax));
}

Result<std::int32_t> FreeKilobytes(int driveNumber) {
  const DosNames& names = DosNames::Current();
  // Drive 0 is the current drive, as DOS counts them.
  const char drive = driveNumber == 0 ? names.CurrentDrive()
                     : (driveNumber >= 1 && driveNumber <= 26)
                         ? static_cast<char>('A' + driveNumber - 1)
                         : '\0';
  if (drive == '\0') return Failed{dos_error::kInvalidDrive};
  const auto root = names.Drives().Root(drive);
  if (!root) return Failed{dos_error::kInvalidDrive};
  struct statvfs vfs {};
  if (Sys().statvfs(root->c_str(), &vfs) != 0) return Failed{DosErrorFromErrno(errno)};
  return KilobytesSaturated(vfs.f_bavail, vfs.f_frsize);
}

DosDate SystemDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace morvane::host
