#include "host/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace morvane::host {

SystemCalls SystemCalls::Host() {
  SystemCalls calls;
  calls.openat = [](int dir, const char* name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
  };
  calls.pread = ::pread;
  calls.pwrite = ::pwrite;
  calls.fsync = ::fsync;
  calls.ftruncate = ::ftruncate;
  calls.renameat = ::renameat;
  calls.unlinkat = ::unlinkat;
  calls.mkdirat = ::mkdirat;
  calls.fdopendir = ::fdopendir;
  calls.readdir = ::readdir;
  calls.fchown = ::fchown;
  calls.fchmod = ::fchmod;
  calls.close = ::close;
  return calls;
}

SystemCalls& Sys() {
  static SystemCalls calls = SystemCalls::Host();
  return calls;
}

SystemCallOverride::SystemCallOverride() : saved_(Sys()) {}

SystemCallOverride::~SystemCallOverride() { Sys() = saved_; }

}  // namespace morvane::host
