// The system calls of the file service (dos_file, dos_path, link_walk) and of a tool's
// standard input and output (tool_io), every one through one table: tests put their own
// in its place to make a chosen call fail (EIO, ENOSPC at a chosen byte, EACCES at a
// rename, a failed fsync or fstat, a short read) and so reach every undo and cleanup
// path in process. Left out are the calls that cannot fail (umask, geteuid, getegid)
// and those of a run's life (program.cpp, interrupt.cpp, the console), which happen
// before and around the file service. The table is only read while a program runs:
// pread, close and syncFileRange are called from several threads at once for a large
// file (the history hashes one of more than 16 MB in chunks, a handle that wrote 8 MB
// starts its writeback from a thread), so a test's replacement of those, where its
// files are that large, must be safe for that.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <functional>

namespace morvane::host {

struct SystemCalls {
  std::function<int(int dir, const char* name, int flags, mode_t mode)> openat;
  std::function<ssize_t(int fd, void* bytes, size_t count, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* bytes, size_t count, off_t offset)> pwrite;
  std::function<int(int fd)> fsync;
  // Starts the writeback of a range of a file (SYNC_FILE_RANGE_WRITE), so that the sync
  // at its close finds less left to write; a failure is no failure of the file's.
  std::function<int(int fd, off_t offset, off_t count, unsigned flags)> syncFileRange;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fromDir, const char* from, int toDir, const char* to)> renameat;
  std::function<int(int dir, const char* name, int flags)> unlinkat;
  std::function<int(int dir, const char* name, mode_t mode)> mkdirat;
  std::function<DIR*(int fd)> fdopendir;
  std::function<dirent*(DIR* d)> readdir;
  std::function<int(int fd, uid_t owner, gid_t group)> fchown;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd)> close;
  std::function<int(int fd, struct stat* st)> fstat;
  std::function<int(int dir, const char* name, struct stat* st, int flags)> fstatat;
  std::function<int(const char* path, struct stat* st)> stat;
  std::function<int(const char* path, struct stat* st)> lstat;
  std::function<int(int dir, const char* name, int mode, int flags)> faccessat;
  std::function<ssize_t(int dir, const char* name, char* target, size_t size)> readlinkat;
  // fcntl with an int argument: F_SETFL, and F_DUPFD_CLOEXEC for a pinned folder's
  // handle given away.
  std::function<int(int fd, int command, int argument)> fcntl;
  std::function<int(const char* path, struct statvfs* vfs)> statvfs;
  std::function<ssize_t(void* bytes, size_t count, unsigned flags)> getrandom;
  // A tool's standard input and output, read and written whole (tool_io).
  std::function<ssize_t(int fd, void* bytes, size_t count)> read;
  std::function<ssize_t(int fd, const void* bytes, size_t count)> write;
  // fcntl with a lock argument: the board lock's F_OFD_SETLK and F_OFD_GETLK.
  std::function<int(int fd, int command, struct flock* lock)> fcntlLock;
  // The rights the file work is done with (host/board_owner.h).
  std::function<int(int fd, const timespec times[2])> futimens;
  std::function<int(uid_t user)> setfsuid;
  std::function<int(gid_t group)> setfsgid;
  std::function<int(size_t count, const gid_t* groups)> setgroups;
  // The history's own: a kept file linked into an entry (the old inode of a file
  // replaced).
  std::function<int(int fromDir, const char* from, int toDir, const char* to, int flags)> linkat;

  // The host's own calls.
  static SystemCalls Host();
};

// The table in force.
SystemCalls& Sys();

// Puts a changed table in force for its lifetime and the host's own calls back after
// (tests): `SystemCallOverride o; o.Calls().fsync = [](int) { errno = EIO; return -1; };`
class SystemCallOverride {
 public:
  SystemCallOverride();
  ~SystemCallOverride();
  SystemCallOverride(const SystemCallOverride&) = delete;
  SystemCallOverride& operator=(const SystemCallOverride&) = delete;
  SystemCalls& Calls() { return Sys(); }

 private:
  SystemCalls saved_;
};

}  // namespace morvane::host
