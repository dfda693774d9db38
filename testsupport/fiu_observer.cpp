// A preload library for the fault-injection campaign, loaded in front of libfiu's POSIX
// wrappers (LD_PRELOAD="fiu_observer.so fiu_run_preload.so fiu_posix_preload.so").
//
// It does two things libfiu's wrappers do not:
// - It gives the calls the file service makes through openat, renameat, unlinkat and
//   mkdirat failure points of their own under the same names as the wrappers' (for
//   example posix/io/oc/openat), so that "posix/io/*" reaches every open, rename,
//   erase and folder the programs make. These draw no "no such file" error: a program
//   cannot tell an injected one from a file that is simply not there, and it rightly
//   passes over a file that is not there.
// - It writes one line for every injected failure to the file named by
//   MORVANE_FIU_LOG: the call, the errno it gave and the file it concerned
//   ("pwrite 5 /tmp/x/BBS/DATA/USERS.DAT"), "short" instead of the errno where a
//   "reduce" point cut a transfer short. It knows a failure was injected because it
//   stands in for fiu_fail, which the wrappers call, and hands each question on to it.
// - It numbers the calls it sees, in the order the program makes them, so that a run
//   can be killed at a chosen one: MORVANE_FIU_KILL=N raises SIGKILL in place of the
//   Nth call (a crash point: the Nth call and every later one are never made). A
//   counting run (MORVANE_FIU_COUNT) names each call that changes a file, with its
//   number ("step 37 renameat /tmp/x/BBS/DATA/USERS.DAT"), and the number of all.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// libfiu's own, found behind this library: the wrappers and the calls below ask it.
extern "C" int fiu_fail(const char* name);

namespace {

thread_local int injected = 0;  // fiu_fail said yes during the call under way
int logFd = -2;                 // -2: not opened yet, -1: no log

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int LogFd() {
  if (logFd == -2) {
    const char* path = std::getenv("MORVANE_FIU_LOG");
    logFd = path == nullptr
                ? -1
                : static_cast<int>(syscall(SYS_openat, AT_FDCWD, path,
                                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }
  return logFd;
}

// The file behind a descriptor, as the kernel names it.
void FdTarget(int fd, char* out, std::size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlinkat(AT_FDCWD, link, out, size - 1);
  out[n < 0 ? 0 : n] = '\0';
  if (n < 0) std::snprintf(out, size, "fd%d", fd);
}

void NameTarget(int dir, const char* name, char* out, std::size_t size) {
  if (name != nullptr && name[0] == '/') {
    std::snprintf(out, size, "%s", name);
    return;
  }
  char folder[2048];
  if (dir == AT_FDCWD) {
    std::snprintf(folder, sizeof folder, ".");
  } else {
    FdTarget(dir, folder, sizeof folder);
  }
  std::snprintf(out, size, "%s/%s", folder, name == nullptr ? "" : name);
}

void Log(const char* call, const char* what, const char* target) {
  const int fd = LogFd();
  if (fd < 0) return;
  char line[4300];
  const int n = std::snprintf(line, sizeof line, "%s %s %s\n", call, what, target);
  if (n > 0) {
    const std::size_t length = std::min(static_cast<std::size_t>(n), sizeof line - 1);
    (void)syscall(SYS_write, fd, line, length);
  }
}

// A line for a failed call with the errno it gave ("pwrite 5 PATH").
void LogErrno(const char* call, int error, const char* target) {
  char what[32];
  std::snprintf(what, sizeof what, "%d", error);
  Log(call, what, target);
}

// A failed call on a name, with errno as it stands: logged, errno kept for the caller.
int FailedAt(const char* call, int dir, const char* name) {
  const int savedErrno = errno;
  char target[4096];
  NameTarget(dir, name, target, sizeof target);
  LogErrno(call, savedErrno, target);
  errno = savedErrno;
  return -1;
}

// After a wrapped call on a descriptor: a line when libfiu failed it or cut it short.
// Descriptors that bytes were written through since they were opened: a failed close
// of one of them may lose what was written.
constexpr int kTrackedFds = 4096;
bool writtenThrough[kTrackedFds];

void NoteWritten(int fd, bool written) {
  if (fd >= 0 && fd < kTrackedFds) writtenThrough[fd] = written;
}

bool WasWritten(int fd) { return fd >= 0 && fd < kTrackedFds && writtenThrough[fd]; }

// The calls counted, and the one chosen to fail.
struct Count {
  const char* call;
  long calls;
};
Count counts[16];
char chosenCall[32];
long chosenNumber = -1;  // -1: not read yet, 0: none

// True when this call of `call` is the one to fail.
bool FailOnce(const char* call) {
  if (chosenNumber < 0) {
    chosenNumber = 0;
    if (const char* chosen = std::getenv("MORVANE_FIU_FAIL")) {
      const char* colon = std::strchr(chosen, ':');
      const std::size_t length = colon == nullptr ? 0 : static_cast<std::size_t>(colon - chosen);
      if (length > 0 && length < sizeof chosenCall) {
        std::memcpy(chosenCall, chosen, length);
        chosenNumber = std::atol(colon + 1);
      }
    }
  }
  long calls = 0;
  for (Count& c : counts) {
    if (c.call == nullptr) c.call = call;
    if (std::strcmp(c.call, call) == 0) {
      calls = ++c.calls;
      break;
    }
  }
  return chosenNumber > 0 && calls == chosenNumber && std::strcmp(chosenCall, call) == 0;
}

// The calls seen so far (by every thread: the history hashes a large file by several),
// and the one the run is killed at.
std::atomic<long> stepNumber{0};
long killAt = -1;  // -1: not read yet, 0: none
int countingSteps = -1;

bool Counting() {
  if (countingSteps < 0) countingSteps = std::getenv("MORVANE_FIU_COUNT") != nullptr ? 1 : 0;
  return countingSteps == 1;
}

// The calls that change what is on the disk: a counting run names each of them.
bool Changes(const char* call) {
  static const char* kChanging[] = {"write",    "pwrite",   "fsync",   "ftruncate",
                                    "renameat", "unlinkat", "mkdirat", "linkat",
                                    "fchmod",   "fchown",   "futimens"};
  return std::any_of(std::begin(kChanging), std::end(kChanging),
                     [call](const char* c) { return std::strcmp(c, call) == 0; });
}

// One more call, `target` naming its file when asked: killed here when it is the chosen
// one. The log line goes out before the kill. The calls of a run must count alike each
// time: a listing's entries are not counted (how many a folder on the way holds may
// change from run to run), nor calls on /proc (a look at which processes hold a board
// file open goes through as many folders as there are processes).
template <typename Target>
void Step(const char* call, Target target) {
  if (killAt < 0) {
    const char* chosen = std::getenv("MORVANE_FIU_KILL");
    killAt = chosen == nullptr ? 0 : std::atol(chosen);
  }
  char where[4096];
  target(where, sizeof where);
  if (std::strncmp(where, "/proc/", 6) == 0) return;
  const long number = ++stepNumber;
  const bool kill = number == killAt;
  if (!kill && !(Counting() && Changes(call))) return;
  char line[4200];
  std::snprintf(line, sizeof line, "%s %s", call, where);
  char what[32];
  std::snprintf(what, sizeof what, "%ld", number);
  Log(kill ? "killed" : "step", what, line);
  if (kill) (void)syscall(SYS_kill, static_cast<pid_t>(syscall(SYS_getpid)), SIGKILL);
}

void StepOn(const char* call, int fd) {
  Step(call, [fd](char* out, std::size_t size) { FdTarget(fd, out, size); });
}

void StepAt(const char* call, int dir, const char* name) {
  Step(call, [dir, name](char* out, std::size_t size) { NameTarget(dir, name, out, size); });
}

// Allocations: libfiu's wrappers of malloc, calloc, realloc, strdup and strndup ask
// fiu_fail, and the answer is the observer's alone, by MORVANE_FIU_ALLOC: "N" fails the
// Nth allocation, "N+" the Nth and every later one (memory that runs out and stays
// out), "pP" each with probability P. (Through libfiu's own enable commands the shell
// that fiu-run starts would fail as well.) Allocations fail only while the program's
// main runs: one that fails before it (a library's or the program's static data) or
// after it cannot be reported by the program at all. A line names each failure, and
// whether operator new asked for it ("malloc new 37").
bool inMain = false;
std::atomic<long> allocations{0};
long allocAt = -1;  // -1: not read yet, 0: none
bool allocFromThenOn = false;
double allocProbability = 0;
thread_local int inNew = 0;
thread_local int inFiu = 0;  // libfiu is answering a question
// A look-up of a user or group is under way: the C library's own allocations in it do
// not fail, since the C library itself then fails with them (its name service switch
// reads a null pointer where the allocation of its state failed, and the process dies
// of SIGSEGV whatever the program does).
thread_local int inUserLookup = 0;

struct InUserLookup {
  InUserLookup() { ++inUserLookup; }
  ~InUserLookup() { --inUserLookup; }
  InUserLookup(const InUserLookup&) = delete;
  InUserLookup& operator=(const InUserLookup&) = delete;
};

bool IsAllocation(const char* name) {
  return std::strncmp(name, "libc/mm/", 8) == 0 || std::strncmp(name, "libc/str/", 9) == 0;
}

int AllocationFails(const char* name) {
  if (!inMain || inUserLookup > 0) return 0;
  if (allocAt < 0) {
    const char* chosen = std::getenv("MORVANE_FIU_ALLOC");
    allocAt = 0;
    if (chosen != nullptr && chosen[0] == 'p') {
      allocProbability = std::atof(chosen + 1);
    } else if (chosen != nullptr) {
      allocAt = std::atol(chosen);
      allocFromThenOn = std::strchr(chosen, '+') != nullptr;
    }
  }
  const long number = ++allocations;
  bool fails = false;
  if (allocProbability > 0) {
    static unsigned seed = static_cast<unsigned>(getpid()) * 2246822519u;
    fails = rand_r(&seed) < allocProbability * RAND_MAX;
  } else if (allocAt > 0) {
    fails = allocFromThenOn ? number >= allocAt : number == allocAt;
  }
  if (fails) {
    char what[48];
    std::snprintf(what, sizeof what, "%s %ld", inNew > 0 ? "new" : "libc", number);
    Log(std::strrchr(name, '/') + 1, what, "-");
  }
  return fails ? 1 : 0;
}

__attribute__((destructor)) void LogCounts() {
  if (!Counting()) return;
  char all[32];
  std::snprintf(all, sizeof all, "%ld", stepNumber.load());
  Log("count", "all", all);
  std::snprintf(all, sizeof all, "%ld", allocations.load());
  Log("count", "allocations", all);
  for (const Count& c : counts) {
    if (c.call == nullptr) break;
    char calls[32];
    std::snprintf(calls, sizeof calls, "%ld", c.calls);
    Log("count", c.call, calls);
  }
}

// The chosen call on a descriptor, failed with EIO.
int RefusedOn(const char* call, int fd) {
  char target[4096];
  FdTarget(fd, target, sizeof target);
  Log(call, "5", target);
  errno = EIO;
  return -1;
}

int RefusedAt(const char* call, int dir, const char* name) {
  errno = EIO;
  return FailedAt(call, dir, name);
}

template <typename R>
R Observed(const char* call, int fd, R result, int savedErrno) {
  const bool writes = std::strcmp(call, "write") == 0 || std::strcmp(call, "pwrite") == 0;
  if (writes && result > 0) NoteWritten(fd, true);
  if (injected != 0) {
    char target[4096];
    FdTarget(fd, target, sizeof target);
    if (result < 0) {
      LogErrno(call, savedErrno, target);
    } else {
      Log(call, "short", target);
    }
  }
  errno = savedErrno;
  return result;
}

// An injected failure of one of the calls libfiu leaves alone, with an errno drawn from
// those the call can give for a file that is there.
bool Inject(const char* point, const int* errnos, unsigned count) {
  if (fiu_fail(point) == 0) return false;
  static auto failinfo = Next<void* (*)()>("fiu_failinfo");
  const auto info = failinfo == nullptr ? 0L : reinterpret_cast<long>(failinfo());
  static unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u;
  errno = info != 0 ? static_cast<int>(info) : errnos[static_cast<unsigned>(rand_r(&seed)) % count];
  return true;
}

constexpr int kOpenErrors[] = {EIO, EACCES, EMFILE, ENFILE, ENOSPC, ENOMEM};
constexpr int kRenameErrors[] = {EIO, EACCES, EBUSY, ENOSPC, EROFS};
constexpr int kUnlinkErrors[] = {EIO, EACCES, EBUSY, EROFS};
constexpr int kMkdirErrors[] = {EIO, EACCES, ENOSPC, EROFS};

template <std::size_t N>
bool InjectOneOf(const char* point, const int (&errnos)[N]) {
  return Inject(point, errnos, static_cast<unsigned>(N));
}

}  // namespace

extern "C" {

// Every question of libfiu's wrappers passes here on its way to libfiu; those of an
// allocation the observer answers itself.
int fiu_fail(const char* name) {
  static auto real = Next<int (*)(const char*)>("fiu_fail");
  // libfiu's own allocations, made while it answers, never fail: it does not expect it.
  if (IsAllocation(name)) return inFiu > 0 ? 0 : AllocationFails(name);
  ++inFiu;
  const int answer = real == nullptr ? 0 : real(name);
  --inFiu;
  if (answer != 0) injected = 1;
  return answer;
}

// The program's main, wrapped so that allocations fail only while it runs.
using Main = int (*)(int, char**, char**);
Main programMain = nullptr;

int ObservedMain(int argc, char** argv, char** envp) {
  inMain = true;
  const int code = programMain(argc, argv, envp);
  inMain = false;
  return code;
}

int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
  static auto real = Next<int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*)>(
      "__libc_start_main");
  programMain = main;
  return real(ObservedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

#define MORVANE_OBSERVE(call, fd, ...)             \
  do {                                             \
    injected = 0;                                  \
    const auto result = real(__VA_ARGS__);         \
    const int savedErrno = errno;                  \
    return Observed(call, fd, result, savedErrno); \
  } while (0)

ssize_t write(int fd, const void* bytes, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  StepOn("write", fd);
  if (FailOnce("write")) return RefusedOn("write", fd);
  MORVANE_OBSERVE("write", fd, fd, bytes, count);
}

ssize_t read(int fd, void* bytes, size_t count) {
  static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  StepOn("read", fd);
  if (FailOnce("read")) return RefusedOn("read", fd);
  MORVANE_OBSERVE("read", fd, fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  StepOn("pwrite", fd);
  if (FailOnce("pwrite")) return RefusedOn("pwrite", fd);
  MORVANE_OBSERVE("pwrite", fd, fd, bytes, count, offset);
}

ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  StepOn("pread", fd);
  if (FailOnce("pread")) return RefusedOn("pread", fd);
  MORVANE_OBSERVE("pread", fd, fd, bytes, count, offset);
}

int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  StepOn("fsync", fd);
  if (FailOnce("fsync")) return RefusedOn("fsync", fd);
  MORVANE_OBSERVE("fsync", fd, fd);
}

int ftruncate(int fd, off_t length) {
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  StepOn("ftruncate", fd);
  if (FailOnce("ftruncate")) return RefusedOn("ftruncate", fd);
  MORVANE_OBSERVE("ftruncate", fd, fd, length);
}

// A close names the file before it is gone, and whether it was open for writing.
int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  char target[4096];
  FdTarget(fd, target, sizeof target);
  const bool written = WasWritten(fd);
  NoteWritten(fd, false);
  StepOn("close", fd);
  if (FailOnce("close")) {
    (void)real(fd);  // the descriptor is gone all the same, as on Linux
    Log(written ? "close-written" : "close", "5", target);
    errno = EIO;
    return -1;
  }
  injected = 0;
  const int result = real(fd);
  const int savedErrno = errno;
  if (injected != 0 && result < 0)
    LogErrno(written ? "close-written" : "close", savedErrno, target);
  errno = savedErrno;
  return result;
}

DIR* fdopendir(int fd) {
  static auto real = Next<DIR* (*)(int)>("fdopendir");
  StepOn("fdopendir", fd);
  if (FailOnce("fdopendir")) {
    (void)RefusedOn("fdopendir", fd);
    return nullptr;
  }
  char target[4096];
  FdTarget(fd, target, sizeof target);
  injected = 0;
  DIR* d = real(fd);
  const int savedErrno = errno;
  if (injected != 0 && d == nullptr) LogErrno("fdopendir", savedErrno, target);
  errno = savedErrno;
  return d;
}

DIR* opendir(const char* name) {
  static auto real = Next<DIR* (*)(const char*)>("opendir");
  injected = 0;
  DIR* d = real(name);
  const int savedErrno = errno;
  if (injected != 0 && d == nullptr) LogErrno("opendir", savedErrno, name);
  errno = savedErrno;
  return d;
}

struct dirent* readdir(DIR* d) {
  static auto real = Next<struct dirent* (*)(DIR*)>("readdir");
  if (FailOnce("readdir")) {
    (void)RefusedOn("readdir", dirfd(d));
    return nullptr;
  }
  injected = 0;
  struct dirent* e = real(d);
  const int savedErrno = errno;
  if (injected != 0 && e == nullptr) {
    char target[4096];
    FdTarget(dirfd(d), target, sizeof target);
    LogErrno("readdir", savedErrno, target);
  }
  errno = savedErrno;
  return e;
}

int openat(int dir, const char* name, int flags, ...) {
  static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, unsigned));
    va_end(args);
  }
  StepAt("openat", dir, name);
  if (FailOnce("openat")) return RefusedAt("openat", dir, name);
  injected = 0;
  if (InjectOneOf("posix/io/oc/openat", kOpenErrors)) return FailedAt("openat", dir, name);
  const int fd = real(dir, name, flags, mode);
  NoteWritten(fd, false);
  // Counting, it names each file opened for writing ("written PATH" in the log).
  if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY && std::getenv("MORVANE_FIU_COUNT") != nullptr) {
    char target[4096];
    FdTarget(fd, target, sizeof target);
    Log("written", "-", target);
  }
  return fd;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
  StepAt("renameat", toDir, to);
  if (FailOnce("renameat")) return RefusedAt("renameat", toDir, to);
  if (InjectOneOf("posix/io/dir/renameat", kRenameErrors)) return FailedAt("renameat", toDir, to);
  return real(fromDir, from, toDir, to);
}

int unlinkat(int dir, const char* name, int flags) {
  static auto real = Next<int (*)(int, const char*, int)>("unlinkat");
  StepAt("unlinkat", dir, name);
  if (FailOnce("unlinkat")) return RefusedAt("unlinkat", dir, name);
  if (InjectOneOf("posix/io/dir/unlinkat", kUnlinkErrors)) return FailedAt("unlinkat", dir, name);
  return real(dir, name, flags);
}

int mkdirat(int dir, const char* name, mode_t mode) {
  static auto real = Next<int (*)(int, const char*, mode_t)>("mkdirat");
  StepAt("mkdirat", dir, name);
  if (FailOnce("mkdirat")) return RefusedAt("mkdirat", dir, name);
  if (InjectOneOf("posix/io/dir/mkdirat", kMkdirErrors)) return FailedAt("mkdirat", dir, name);
  return real(dir, name, mode);
}

// The look-ups of users and groups the programs make (see InUserLookup).
passwd* getpwuid(uid_t uid) {
  static auto real = Next<passwd* (*)(uid_t)>("getpwuid");
  const InUserLookup mark;
  return real(uid);
}

passwd* getpwnam(const char* name) {
  static auto real = Next<passwd* (*)(const char*)>("getpwnam");
  const InUserLookup mark;
  return real(name);
}

passwd* getpwent() {
  static auto real = Next<passwd* (*)()>("getpwent");
  const InUserLookup mark;
  return real();
}

int getpwuid_r(uid_t uid, passwd* pw, char* buffer, size_t size, passwd** found) {
  static auto real = Next<int (*)(uid_t, passwd*, char*, size_t, passwd**)>("getpwuid_r");
  const InUserLookup mark;
  return real(uid, pw, buffer, size, found);
}

int getpwnam_r(const char* name, passwd* pw, char* buffer, size_t size, passwd** found) {
  static auto real = Next<int (*)(const char*, passwd*, char*, size_t, passwd**)>("getpwnam_r");
  const InUserLookup mark;
  return real(name, pw, buffer, size, found);
}

int getgrgid_r(gid_t gid, group* gr, char* buffer, size_t size, group** found) {
  static auto real = Next<int (*)(gid_t, group*, char*, size_t, group**)>("getgrgid_r");
  const InUserLookup mark;
  return real(gid, gr, buffer, size, found);
}

int getgrouplist(const char* user, gid_t group, gid_t* groups, int* count) {
  static auto real = Next<int (*)(const char*, gid_t, gid_t*, int*)>("getgrouplist");
  const InUserLookup mark;
  return real(user, group, groups, count);
}

// Calls that change a file which libfiu fails nowhere: numbered, so that a run can be
// killed at them.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  StepAt("linkat", toDir, to);
  return real(fromDir, from, toDir, to, flags);
}

int fchmod(int fd, mode_t mode) {
  static auto real = Next<int (*)(int, mode_t)>("fchmod");
  StepOn("fchmod", fd);
  return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static auto real = Next<int (*)(int, uid_t, gid_t)>("fchown");
  StepOn("fchown", fd);
  return real(fd, owner, group);
}

int futimens(int fd, const struct timespec times[2]) {
  static auto real = Next<int (*)(int, const struct timespec*)>("futimens");
  StepOn("futimens", fd);
  return real(fd, times);
}

}  // extern "C"

// operator new, in front of the C++ library's: it marks the allocation under way as its
// own and hands it on (the C++ library's then asks malloc, and throws std::bad_alloc
// when it fails).
namespace {
struct InNew {
  InNew() { ++inNew; }
  ~InNew() { --inNew; }
  InNew(const InNew&) = delete;
  InNew& operator=(const InNew&) = delete;
};
}  // namespace

void* operator new(std::size_t size) {
  static auto real = Next<void* (*)(std::size_t)>("_Znwm");
  const InNew mark;
  return real(size);
}

void* operator new[](std::size_t size) {
  static auto real = Next<void* (*)(std::size_t)>("_Znam");
  const InNew mark;
  return real(size);
}
