#include "host/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/interrupt.h"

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

bool IsDirectory(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing name is "file not found" when its directory exists, else "path not found".
int LookupError(const fs::path& host, int err) {
  if (err == ENOENT && !IsDirectory(host.parent_path())) return dos_error::kPathNotFound;
  return DosErrorFromErrno(err);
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
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, Offset(offset + done));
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
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, Offset(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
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

// The permission bits of a file this program creates (0666 less the umask), read once:
// the umask can be read only by setting it.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Opens or creates; gives the descriptor and the file's size, or -1 and the DOS error
// number.
int OpenHost(std::string_view dosName, std::string_view op, int flags, int* dosError,
             std::uint64_t* size) {
  fs::path host;
  try {
    host = DosNames::Current().ToHost(dosName, op);
  } catch (const RunTimeError& e) {
    *dosError = e.Code();
    return -1;
  }
  // Non-blocking, so that a FIFO or a device in a board file's place cannot hold the
  // open; it is refused below.
  int fd;
  do {
    fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  // A created (or emptied) name may not have existed when it was last looked up.
  if (fd >= 0 && (flags & O_CREAT) != 0) DosNames::Current().Forget(host);
  if (fd < 0) {
    const int err = errno;
    // Creating in a missing directory: the path is not found.
    *dosError = (err == ENOENT && (flags & O_CREAT) != 0) ? dos_error::kPathNotFound
                                                          : LookupError(host, err);
    return -1;
  }
  // Only a regular file is a board file: DOS could open no directory, and a device
  // or a FIFO would block or never end.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *dosError = dos_error::kAccessDenied;
    return -1;
  }
  // Blocking again: the status flags as opened, without O_NONBLOCK.
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// The copy of replaced bytes that WriteAll keeps for an undo; it grows to the largest
// write over existing bytes and is reused.
std::vector<std::uint8_t>& UndoCopy() {
  static std::vector<std::uint8_t> copy;
  return copy;
}

}  // namespace

DosFile::DosFile(int fd, std::string name, std::uint64_t size)
    : fd_(fd), name_(std::move(name)), size_(size) {}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      position_(std::exchange(other.position_, 0)),
      size_(std::exchange(other.size_, 0)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    position_ = std::exchange(other.position_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosFile DosFile::Open(std::string_view dosName, OpenMode mode) {
  int error = 0;
  auto file = TryOpen(dosName, mode, &error);
  if (!file) throw RunTimeError(error, Place("open", dosName), std::string(dosName));
  return std::move(*file);
}

std::optional<DosFile> DosFile::TryOpen(std::string_view dosName, OpenMode mode, int* dosError) {
  int error = 0;
  std::uint64_t size = 0;
  const int fd = OpenHost(dosName, "open", OpenFlags(mode), &error, &size);
  if (dosError != nullptr) *dosError = fd < 0 ? error : 0;
  if (fd < 0) return std::nullopt;
  return DosFile(fd, std::string(dosName), size);
}

DosFile DosFile::Create(std::string_view dosName) {
  int error = 0;
  auto file = TryCreate(dosName, &error);
  if (!file) throw RunTimeError(error, Place("create", dosName), std::string(dosName));
  return std::move(*file);
}

std::optional<DosFile> DosFile::TryCreate(std::string_view dosName, int* dosError) {
  int error = 0;
  std::uint64_t size = 0;
  const int fd = OpenHost(dosName, "create", O_RDWR | O_CREAT | O_TRUNC, &error, &size);
  if (dosError != nullptr) *dosError = fd < 0 ? error : 0;
  if (fd < 0) return std::nullopt;
  return DosFile(fd, std::string(dosName), size);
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
  if (::fstat(fd_, &st) != 0) Fail("size", DosErrorFromErrno(errno));
  return static_cast<std::uint64_t>(st.st_size);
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
  RequireOpen("write");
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
    // A handle open for writing only cannot read them back; such a file is rewritten
    // in place without the safety copy.
    replaced = std::span(copy.data(), n < 0 ? 0 : static_cast<std::size_t>(n));
  }

  const int err = WriteAt(fd_, bytes, position_);
  if (err != 0) Undo(replaced, err);
  position_ += bytes.size();
  size_ = std::max(size_, position_);
  hold.Release();
}

void DosFile::RewriteAll(std::span<std::uint8_t> bytes, const std::function<void()>& restoreOld) {
  RequireOpen("write");
  ActOnInterrupt();
  if (bytes.empty()) return;
  InterruptHold hold;
  const int err = WriteAt(fd_, bytes, position_);
  if (err != 0) {
    restoreOld();
    Undo(bytes.first(Overlap(bytes.size())), err);
  }
  position_ += bytes.size();
  size_ = std::max(size_, position_);
  hold.Release();
}

void DosFile::Undo(std::span<const std::uint8_t> replaced, int err) {
  if (!replaced.empty()) (void)WriteAt(fd_, replaced, position_);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > size_) {
    (void)::ftruncate(fd_, Offset(size_));
  }
  Fail("write", WriteError(err));
}

void DosFile::Truncate() {
  RequireOpen("truncate");
  int rc;
  do {
    rc = ::ftruncate(fd_, Offset(position_));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) Fail("truncate", WriteError(errno));
  size_ = position_;
}

FileTime DosFile::GetTime() const {
  RequireOpen("get time");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("get time", DosErrorFromErrno(errno));
  FileTime time;
  time.stamp = st.st_mtim;
  return time;
}

void DosFile::SetTime(const FileTime& time) {
  RequireOpen("set time");
  // DOS keeps one date per file, the last write; the access time is left alone.
  const timespec times[2] = {{0, UTIME_OMIT}, time.stamp};
  if (::futimens(fd_, times) != 0) Fail("set time", DosErrorFromErrno(errno));
}

void DosFile::Close() {
  const int error = TryClose();
  if (error != 0) Fail("close", error);
}

int DosFile::TryClose() {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  const int fd = std::exchange(fd_, -1);
  position_ = 0;
  // A close is not retried on EINTR: the descriptor is gone either way on Linux.
  if (::close(fd) != 0 && errno != EINTR) return WriteError(errno);
  return 0;
}

PendingFile::PendingFile(DosFile file, std::string tempHost, std::string finalHost,
                         std::string lookedUpHost)
    : file_(std::move(file)),
      tempHost_(std::move(tempHost)),
      finalHost_(std::move(finalHost)),
      lookedUpHost_(std::move(lookedUpHost)) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : file_(std::move(other.file_)),
      tempHost_(std::exchange(other.tempHost_, std::string())),
      finalHost_(std::move(other.finalHost_)),
      lookedUpHost_(std::move(other.lookedUpHost_)) {}

PendingFile::~PendingFile() {
  if (tempHost_.empty()) return;
  (void)file_.TryClose();
  ::unlink(tempHost_.c_str());
  DosNames::Current().Forget(tempHost_);
}

std::optional<PendingFile> PendingFile::TryCreate(std::string_view dosName, int* dosError) {
  int error = 0;
  const auto fail = [&](int code) -> std::optional<PendingFile> {
    if (dosError != nullptr) *dosError = code;
    return std::nullopt;
  };
  fs::path host;
  try {
    host = DosNames::Current().ToHost(dosName, "create");
  } catch (const RunTimeError& e) {
    return fail(e.Code());
  }
  const fs::path lookedUp = host;
  // Through symbolic links, so that the file they lead to is the one replaced.
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(host, ec);
  if (!ec) host = resolved;
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(dos_error::kAccessDenied);
  if (!IsDirectory(host.parent_path())) return fail(dos_error::kPathNotFound);

  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp =
        host.parent_path() / ("." + host.filename().string() + "." + std::to_string(::getpid()) +
                              "." + std::to_string(++serial) + ".part");
    int fd;
    do {
      fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = errno == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(errno);
      return fail(error);
    }
    DosNames::Current().Forget(temp);
    if (dosError != nullptr) *dosError = 0;
    return PendingFile(DosFile(fd, std::string(dosName), 0), temp.string(), host.string(),
                       lookedUp.string());
  }
  return fail(dos_error::kAccessDenied);
}

void PendingFile::Commit() {
  if (tempHost_.empty()) file_.Fail("close", dos_error::kFileNotOpen);
  file_.RequireOpen("close");
  int rc;
  do {
    rc = ::fsync(file_.fd_);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) file_.Fail("write", WriteError(errno));
  const std::string name = file_.Name();
  if (const int error = file_.TryClose(); error != 0) {
    throw RunTimeError(error, Place("close", name));
  }
  const int renamed = ::rename(tempHost_.c_str(), finalHost_.c_str());
  const int err = errno;
  const DosNames& names = DosNames::Current();
  for (const std::string& path : {tempHost_, finalHost_, lookedUpHost_}) names.Forget(path);
  if (renamed != 0) throw RunTimeError(DosErrorFromErrno(err), Place("rename", name), name);
  tempHost_.clear();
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

// Runs a name-taking service: the host path, or the DOS error (15 for an unmapped
// drive) in *error.
std::optional<fs::path> HostPath(std::string_view dosName, std::string_view op, int* error) {
  try {
    return DosNames::Current().ToHost(dosName, op);
  } catch (const RunTimeError& e) {
    *error = e.Code();
    return std::nullopt;
  }
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  const auto [patternName, patternExt] = SplitExtension(pattern);
  const auto [baseName, ext] = SplitExtension(name);
  return MatchesPart(patternName, baseName) && MatchesPart(patternExt, ext);
}

int DosFind::First(std::string_view pattern, std::uint8_t attributeMask) {
  entries_.clear();
  next_ = 0;
  found_ = FoundEntry{};
  const auto [dirPart, namePattern] = SplitPattern(pattern);
  int error = 0;
  const auto dir = HostPath(dirPart, "find", &error);
  if (!dir) return error;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir->c_str()), ::closedir);
  if (!d) {
    const int err = errno;
    return (err == ENOENT || err == ENOTDIR) ? dos_error::kPathNotFound : DosErrorFromErrno(err);
  }
  const bool wantDirectories = (attributeMask & attr::kDirectory) != 0;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesDosPattern(namePattern, name)) continue;
    const fs::path full = *dir / std::string(name);
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) continue;  // a dangling link is no file
    FoundEntry entry;
    entry.name = std::string(name);
    if (S_ISDIR(st.st_mode)) {
      if (!wantDirectories) continue;
      entry.attributes = attr::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      entry.attributes = attr::kArchive;
      entry.size = static_cast<std::uint64_t>(st.st_size);
    } else {
      continue;  // devices, pipes and sockets have no DOS counterpart
    }
    // Read-only as DOS sees it: no write bit at all (even when this process, run by
    // the administrator, could still write it), or not writable by this process.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(full.c_str(), W_OK) != 0) {
      entry.attributes |= attr::kReadOnly;
    }
    entries_.push_back(std::move(entry));
  }
  return Next();
}

int DosFind::Next() {
  if (next_ >= entries_.size()) {
    found_ = FoundEntry{};
    return 18;  // no more files
  }
  found_ = entries_[next_++];
  return 0;
}

bool SameFile(std::string_view dosNameA, std::string_view dosNameB) {
  int error = 0;
  const auto a = HostPath(dosNameA, "open", &error);
  const auto b = HostPath(dosNameB, "open", &error);
  if (!a || !b) return false;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a->c_str(), &sa) != 0 || ::stat(b->c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int RenameFile(std::string_view oldDosName, std::string_view newDosName) {
  int error = 0;
  const auto from = HostPath(oldDosName, "rename", &error);
  if (!from) return error;
  const auto to = HostPath(newDosName, "rename", &error);
  if (!to) return error;
  struct stat st {};
  if (::lstat(from->c_str(), &st) != 0) return LookupError(*from, errno);
  if (*from == *to) return 0;
  // DOS never renames over an existing file.
  if (::lstat(to->c_str(), &st) == 0) return dos_error::kAccessDenied;
  if (!IsDirectory(to->parent_path())) return dos_error::kPathNotFound;
  const bool directory = IsDirectory(*from);
  if (::rename(from->c_str(), to->c_str()) != 0) return LookupError(*from, errno);
  const DosNames& names = DosNames::Current();
  if (directory) {
    names.ForgetAll();  // every name below it moved
  } else {
    names.Forget(*from);
    names.Forget(*to);
  }
  return 0;
}

int EraseFile(std::string_view dosName) {
  int error = 0;
  const auto host = HostPath(dosName, "erase", &error);
  if (!host) return error;
  struct stat st {};
  if (::lstat(host->c_str(), &st) != 0) return LookupError(*host, errno);
  if (S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
  if (::unlink(host->c_str()) != 0) return LookupError(*host, errno);
  DosNames::Current().Forget(*host);
  return 0;
}

MoveFinding ExamineMove(std::string_view fromDosName, std::string_view toDosName) {
  MoveFinding found;
  int error = 0;
  const auto from = HostPath(fromDosName, "rename", &error);
  const auto to = HostPath(toDosName, "rename", &error);
  if (!from || !to) return found;
  found.fromHost = from->native();
  found.toHost = to->native();
  // Each name as it stands (a link is a link), and the file it leads to.
  struct stat source {};
  struct stat dest {};
  if (::lstat(from->c_str(), &source) != 0) return found;
  const bool destExists = ::lstat(to->c_str(), &dest) == 0;
  if (!destExists && errno != ENOENT) return found;
  if (destExists) {
    struct stat a = source;
    struct stat b = dest;
    const bool aOk = !S_ISLNK(a.st_mode) || ::stat(from->c_str(), &a) == 0;
    const bool bOk = !S_ISLNK(b.st_mode) || ::stat(to->c_str(), &b) == 0;
    found.sameFile = aOk && bOk && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (found.sameFile) return found;
  }
  // The source: a regular file with no other name (a link is copied through, and a
  // second name must keep the old bytes to itself), with the mode and owner that the
  // copy's new file would get.
  static const uid_t user = ::geteuid();
  static const gid_t group = ::getegid();
  if (!S_ISREG(source.st_mode) || source.st_nlink != 1) return found;
  if ((source.st_mode & 07777) != NewFileMode() || source.st_uid != user) return found;
  // The destination: none, or a regular file that the copy would replace (a link would
  // have the file it leads to replaced, and anything else refuses the copy).
  if (destExists && !S_ISREG(dest.st_mode)) return found;
  // A new file takes the group of a set-group-ID folder, else the process's.
  struct stat folder {};
  if (::stat(to->parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return found;
  const gid_t newGroup = (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : group;
  found.byRename = source.st_gid == newGroup;
  return found;
}

bool MoveByRename(const MoveFinding& found) {
  if (!found.byRename) return false;
  // Another file system (EXDEV), or any other refusal, leaves both names as they were.
  if (::rename(found.fromHost.c_str(), found.toHost.c_str()) != 0) return false;
  const DosNames& names = DosNames::Current();
  names.Forget(found.fromHost);
  names.Forget(found.toHost);
  return true;
}

int MakeDirectory(std::string_view dosPath) {
  int error = 0;
  const auto host = HostPath(dosPath, "mkdir", &error);
  if (!host) return error;
  if (::mkdir(host->c_str(), 0777) != 0) {
    const int err = errno;
    return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err);
  }
  DosNames::Current().Forget(*host);
  return 0;
}

std::int32_t KilobytesSaturated(std::uint64_t blocks, std::uint64_t blockSize) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (blockSize != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / blockSize) {
    return std::numeric_limits<std::int32_t>::max();
  }
  const std::uint64_t kilobytes = blocks * blockSize / 1024;
  return static_cast<std::int32_t>(std::min(kilobytes, kMax));
}

std::int32_t FreeKilobytes(int driveNumber) {
  const DosNames& names = DosNames::Current();
  // Drive 0 is the current drive, as DOS counts them.
  const char drive = driveNumber == 0 ? names.CurrentDrive()
                     : (driveNumber >= 1 && driveNumber <= 26)
                         ? static_cast<char>('A' + driveNumber - 1)
                         : '\0';
  if (drive == '\0') return -1;
  const auto root = names.Drives().Root(drive);
  if (!root) return -1;
  struct statvfs vfs {};
  if (::statvfs(root->c_str(), &vfs) != 0) return -1;
  return KilobytesSaturated(vfs.f_bavail, vfs.f_frsize);
}

DosDate SystemDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace morvane::host
