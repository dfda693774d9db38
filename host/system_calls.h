// The system calls of the file service, through one table: tests put their own in
// its place to make a chosen call fail (EIO, ENOSPC at a chosen byte, EACCES at a
// rename, a failed fsync) and so reach every undo and cleanup path in process.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <functional>

namespace morvane::host {

struct SystemCalls {
  std::function<int(int dir, const char* name, int flags, mode_t mode)> openat;
  std::function<ssize_t(int fd, void* bytes, size_t count, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* bytes, size_t count, off_t offset)> pwrite;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fromDir, const char* from, int toDir, const char* to)> renameat;
  std::function<int(int dir, const char* name, int flags)> unlinkat;
  std::function<int(int dir, const char* name, mode_t mode)> mkdirat;
  std::function<DIR*(int fd)> fdopendir;
  std::function<dirent*(DIR* d)> readdir;
  std::function<int(int fd, uid_t owner, gid_t group)> fchown;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd)> close;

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
