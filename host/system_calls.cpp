/*
 * Fills a table with the host's system calls and keeps one such table for the whole process. Sys()
 * hands it out by reference, so an entry replaced through it serves the next call made from
 * anywhere. An override copies the table when it is made and writes the copy back when it goes.
 */
#include "host/system_calls.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

namespace morvane::host {

SystemCalls SystemCalls::Host() {
  SystemCalls calls;
  // openat takes its mode as a variadic argument, so the wrapper gives it a fixed signature.
  calls.openat = [](int dir, const char* name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
  };
  calls.pread = ::pread;
  calls.pwrite = ::pwrite;
  calls.fsync = ::fsync;
  calls.syncFileRange = [](int fd, off_t offset, off_t count, unsigned flags) {
    return ::sync_file_range(fd, offset, count, flags);
  };
  calls.ftruncate = ::ftruncate;
  calls.renameat = ::renameat;
  calls.unlinkat = ::unlinkat;
  calls.mkdirat = ::mkdirat;
  calls.fdopendir = ::fdopendir;
  calls.readdir = ::readdir;
  calls.fchown = ::fchown;
  calls.fchmod = ::fchmod;
  calls.close = ::close;
  calls.fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); };
  calls.fstatat = [](int dir, const char* name, struct stat* st, int flags) {
    return ::fstatat(dir, name, st, flags);
  };
  calls.stat = [](const char* path, struct stat* st) { return ::stat(path, st); };
  calls.lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); };
  calls.faccessat = ::faccessat;
  calls.readlinkat = ::readlinkat;
  calls.fcntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); };
  calls.statvfs = [](const char* path, struct statvfs* vfs) { return ::statvfs(path, vfs); };
  calls.getrandom = ::getrandom;
  calls.read = ::read;
  calls.write = ::write;
  // The same variadic fcntl as above, with a pointer as its third argument.
  calls.fcntlLock = [](int fd, int command, struct flock* lock) {
    return ::fcntl(fd, command, lock);
  };
  calls.futimens = ::futimens;
  calls.setfsuid = ::setfsuid;
  calls.setfsgid = ::setfsgid;
  calls.setgroups = ::setgroups;
  calls.linkat = ::linkat;
  return calls;
}

SystemCalls& Sys() {
  // Built at the first call; later changes to it are not locked.
  static SystemCalls calls = SystemCalls::Host();
  return calls;
}

SystemCallOverride::SystemCallOverride() : saved_(Sys()) {}

// Puts back what was in force at construction, so nested overrides must end in reverse order.
SystemCallOverride::~SystemCallOverride() { Sys() = saved_; }

}  // namespace morvane::host
