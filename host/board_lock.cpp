#include "host/board_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>

#include "host/console/cp437.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/interrupt.h"
#include "host/link_walk.h"
#include "host/program.h"
#include "host/system_calls.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

// How often a run that waits tries the lock again.
constexpr int kRetryMilliseconds = 10;
// What is read of the lock file: its two lines, and room to spare.
constexpr std::size_t kLockTextLimit = 4096;

// In UTF-8, as every line on standard error: a DOS path's PC letters shown as such.
void SayNow(const std::string& line) {
  std::fputs((ShownAsUtf8(line) + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// A line for the sysop while the run goes on: at once, unless a DOS screen is drawn on
// the terminal that standard error writes to, where it waits for the end of the run.
void Say(const std::string& line, bool dosScreen) {
  if (dosScreen && ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
    Warn(line);
  } else {
    SayNow(line);
  }
}

std::string Seconds(std::chrono::milliseconds wait) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

// A folder's DOS name with its trailing backslash ("C:\BBS\DATA\").
std::string DosFolderName(std::string_view dataFolder) {
  const DosNames& names = DosNames::Current();
  std::string folder = dataFolder.empty() ? names.CurrentDirectory() : names.Expand(dataFolder);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

std::string LockDosName(std::string_view dataFolder) {
  return DosFolderName(dataFolder) + std::string(kLockFileName);
}

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(const fs::path& host) {
  struct stat st {};
  if (Sys().stat(host.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::string AsciiUpper(std::string_view text) {
  std::string up(text);
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return up;
}

// A folder's entries through the system-call table; empty when it cannot be listed.
using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;
Folder OpenFolder(const std::string& host) {
  const int fd = Sys().openat(AT_FDCWD, host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return Folder(nullptr, ::closedir);
  Folder folder(Sys().fdopendir(fd), ::closedir);
  if (!folder) (void)Sys().close(fd);
  return folder;
}

// The entry of a host folder named `name` without regard to case (an exact match
// preferred), as DOS would find it.
std::optional<fs::path> FindCaseless(const fs::path& folder, std::string_view name) {
  struct stat st {};
  if (Sys().stat((folder / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return folder / name;
  const std::string wanted = AsciiUpper(name);
  Folder entries = OpenFolder(folder.string());
  if (!entries) return std::nullopt;
  while (const dirent* e = Sys().readdir(entries.get())) {
    if (AsciiUpper(e->d_name) == wanted) return folder / e->d_name;
  }
  return std::nullopt;
}

// The lock file's text as key=value lines, CR LF ended.
std::optional<std::string> LineOf(std::string_view text, std::string_view key) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      return std::string(line.substr(key.size() + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string ReadText(int fd) {
  std::string text(kLockTextLimit, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        Sys().pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return text;
}

std::optional<fs::path> RecordedHomeOf(const fs::path& dataHost) {
  const auto lockFile = FindCaseless(dataHost, kLockFileName);
  if (!lockFile) return std::nullopt;
  HostFd fd(
      Sys().openat(AT_FDCWD, lockFile->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0));
  if (!fd.IsOpen()) return std::nullopt;
  struct stat st {};
  if (Sys().fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto home = LineOf(ReadText(fd.Get()), "home");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home);
}

// Whether `folder` holds a MORVANE.DAT other than `ours` (nothing: this home has none).
bool HoldsOtherConfig(const fs::path& folder, const std::optional<FileId>& ours) {
  const auto config = FindCaseless(folder, "MORVANE.DAT");
  if (!config) return false;
  const auto id = IdOf(*config);
  return id && (!ours || *id != *ours);
}

fs::path WithoutTrailingSlash(fs::path p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Who holds a lock that keeps `fd` from its own: a reader, or the program and pid the
// lock file names.
std::string HolderOf(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (Sys().fcntlLock(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_RDLCK) {
    return "a program that reads it";
  }
  if (const auto holder = LineOf(ReadText(fd), "holder"); holder && !holder->empty()) {
    return *holder;
  }
  return "another program";
}

bool TryLock(int fd, LockMode mode, const std::string& lockDos) {
  struct flock lock {};
  lock.l_type = mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (Sys().fcntlLock(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw RunTimeError(DosErrorFromErrno(errno), "lock " + lockDos, lockDos);
  }
}

// Waits one retry's time, or less when an ending signal arrives (acted on here).
void PauseBeforeRetry() {
  ActOnInterrupt();
  pollfd wake{InterruptWaitFd(), POLLIN, 0};
  (void)::poll(&wake, wake.fd >= 0 ? 1 : 0, kRetryMilliseconds);
  ActOnInterrupt();
}

std::string HostNote(const std::string& dosFolder) {
  const fs::path host = DosNames::Current().ToHost(dosFolder);
  return "host folder " + WithoutTrailingSlash(host).string();
}

}  // namespace

bool ConfirmOnTerminal(const std::string& question) {
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1) return false;
  std::fputs((ShownAsUtf8(question) + " [y/N] ").c_str(), stderr);
  std::fflush(stderr);
  termios modes{};
  const bool lineMode = ::tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ICANON) != 0;
  std::string answer;
  for (;;) {
    char c = 0;
    const ssize_t n = Sys().read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) {
      ActOnInterrupt();
      continue;
    }
    if (n <= 0 || c == '\n' || c == '\r') break;
    answer += c;
    if (!lineMode) break;
  }
  SayNow("");
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

std::string FolderOfFile(std::string_view dosName) {
  const std::size_t sep = dosName.find_last_of("\\/");
  if (sep != std::string_view::npos) return std::string(dosName.substr(0, sep + 1));
  if (dosName.size() >= 2 && dosName[1] == ':') return std::string(dosName.substr(0, 2));
  return "";
}

std::optional<std::chrono::milliseconds> WaitFromText(std::string_view seconds) {
  int value = 0;
  const auto [end, err] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  if (seconds.empty() || err != std::errc() || end != seconds.data() + seconds.size() ||
      value < 0 || value > kMaxWaitSeconds) {
    return std::nullopt;
  }
  return std::chrono::seconds(value);
}

BoardAccess BoardAccessFrom(const CommandLine& line, std::string_view program) {
  BoardAccess access;
  if (const std::string* wait = line.Value(kWaitOption.name)) {
    const auto parsed = WaitFromText(*wait);
    if (!parsed) {
      throw RunRefused(std::string(program) + ": --wait takes whole seconds, 0 to " +
                           std::to_string(kMaxWaitSeconds) + ", not \"" + *wait + "\"",
                       kUsageExitCode);
    }
    access.wait = *parsed;
  }
  access.online = line.Has(kOnlineOption.name);
  access.otherBoard = line.Has(kOtherBoardOption.name);
  return access;
}

BoardLock::BoardLock(BoardLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), dosName_(std::move(other.dosName_)) {}

BoardLock& BoardLock::operator=(BoardLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    dosName_ = std::move(other.dosName_);
  }
  return *this;
}

BoardLock::~BoardLock() { Release(); }

void BoardLock::Release() {
  // Closing the only descriptor of the open file description lets the lock go.
  if (fd_ >= 0) (void)Sys().close(fd_);
  fd_ = -1;
}

BoardLock BoardLock::Take(std::string_view dataFolder, LockMode mode, std::string_view program,
                          std::chrono::milliseconds wait) {
  const std::string lockDos = LockDosName(dataFolder);
  const DosNames& names = DosNames::Current();
  fs::path host;
  try {
    host = names.ToHost(lockDos);
  } catch (const RunTimeError& e) {
    // An unmapped drive: the program reports it at its own first open, as it always did.
    if (e.Code() == dos_error::kInvalidDrive) return BoardLock();
    throw;
  }
  const bool exclusive = mode == LockMode::kExclusive;
  HostFd fd;
  const int flags = (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const HostWalk walk = OpenHostFile(host, flags, 0666, fd);
  if (!walk.Ok()) {
    // No data folder, or a link the rule refuses on the way: the program's own first
    // open reports what it finds, as it always did. A reader goes on without a lock
    // wherever it cannot open the file. Any other failure ends a writer here: a change
    // made without the lock is what the lock exists to prevent.
    if (!exclusive || IsNotThere(walk.DosError()) || !walk.refusal.empty()) return BoardLock();
    throw RunTimeError(walk.DosError(), "open " + lockDos, lockDos);
  }
  if (walk.created) {
    names.Forget(host);
    // Run as root on another user's board: the file is the board's owner's.
    struct stat folder {};
    if (::geteuid() == 0 && Sys().fstat(walk.folder.Get(), &folder) == 0) {
      (void)Sys().fchown(fd.Get(), folder.st_uid, folder.st_gid);
    }
  }
  struct stat st {};
  if (Sys().fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!exclusive) return BoardLock();
    throw RunTimeError(dos_error::kAccessDenied, "open " + lockDos, lockDos);
  }

  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  while (!TryLock(fd.Get(), mode, lockDos)) {
    const std::string holder = HolderOf(fd.Get());
    const std::string folder = DosFolderName(dataFolder);
    if (std::chrono::steady_clock::now() >= deadline) {
      throw RunRefused(std::string(program) + ": the board in " + folder + " (" + HostNote(folder) +
                           ") is still in use by " + holder + " after " + Seconds(wait) +
                           "; nothing was changed. Run it again once that has ended, or give "
                           "--wait SECONDS to wait longer.",
                       kBoardBusyExitCode);
    }
    if (!told) {
      SayNow(std::string(program) + ": the board in " + folder + " is in use by " + holder +
             "; waiting up to " + Seconds(wait) + " (--wait SECONDS waits longer)");
      told = true;
    }
    PauseBeforeRetry();
  }
  BoardLock lock(fd.Release(), lockDos);
  if (exclusive)
    lock.SetLine("holder", std::string(program) + " pid " + std::to_string(::getpid()));
  return lock;
}

std::optional<std::string> BoardLock::Line(std::string_view key) const {
  if (fd_ < 0) return std::nullopt;
  return LineOf(ReadText(fd_), key);
}

void BoardLock::SetLine(std::string_view key, const std::string& value) {
  if (fd_ < 0) return;
  const std::string keys[] = {"home", "holder"};
  std::string text;
  const std::string old = ReadText(fd_);
  for (const std::string& k : keys) {
    const std::optional<std::string> v = k == key ? std::optional(value) : LineOf(old, k);
    if (v) text += k + "=" + *v + "\r\n";
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        Sys().pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw RunTimeError(dos_error::kDiskWrite, "write " + dosName_, dosName_);
    done += static_cast<std::size_t>(n);
  }
  while (Sys().ftruncate(fd_, static_cast<off_t>(text.size())) != 0) {
    if (errno != EINTR) throw RunTimeError(dos_error::kDiskWrite, "write " + dosName_, dosName_);
  }
}

void BoardLock::RecordHome(const fs::path& homeHost) {
  SetLine("home", WithoutTrailingSlash(homeHost).string());
}

std::optional<fs::path> BoardLock::RecordedHome() const {
  const auto home = Line("home");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home);
}

std::optional<fs::path> OtherBoardHome(const fs::path& homeHost, const fs::path& dataHost) {
  const auto home = IdOf(homeHost);
  const fs::path data = WithoutTrailingSlash(dataHost);
  if (!IdOf(data)) return std::nullopt;
  std::optional<FileId> ours;
  if (const auto config = FindCaseless(homeHost, "MORVANE.DAT")) ours = IdOf(*config);
  const fs::path parent = data.parent_path();
  if (home && IdOf(data) == home) return std::nullopt;
  if (HoldsOtherConfig(parent, ours)) return parent;
  // A data folder within this home is its own, whatever a copied MVLOCK.DAT records.
  for (fs::path p = parent; home; p = p.parent_path()) {
    if (IdOf(p) == home) return std::nullopt;
    if (p == p.parent_path()) break;
  }
  if (const auto recorded = RecordedHomeOf(data); recorded && HoldsOtherConfig(*recorded, ours)) {
    return recorded;
  }
  return std::nullopt;
}

std::vector<FileHolder> ProcessesHolding(std::span<const std::string> files) {
  std::vector<std::pair<FileId, std::string>> wanted;
  for (const std::string& file : files) {
    if (const auto id = IdOf(DosNames::Current().ToHost(file))) wanted.emplace_back(*id, file);
  }
  std::vector<FileHolder> holders;
  if (wanted.empty()) return holders;
  const pid_t self = ::getpid();
  Folder proc = OpenFolder("/proc");
  if (!proc) return holders;
  while (const dirent* e = Sys().readdir(proc.get())) {
    int pid = 0;
    const std::string_view name = e->d_name;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || end != name.data() + name.size() || pid == self) continue;
    const std::string fdFolder = "/proc/" + std::string(name) + "/fd";
    // Another user's process cannot be looked into unless this one runs as root.
    Folder fds = OpenFolder(fdFolder);
    if (!fds) continue;
    while (const dirent* f = Sys().readdir(fds.get())) {
      if (f->d_name[0] == '.') continue;
      struct stat st {};
      if (Sys().fstatat(::dirfd(fds.get()), f->d_name, &st, 0) != 0) continue;
      for (const auto& entry : wanted) {
        // Not a structured binding: the lambda below captures the file.
        const std::string& file = entry.second;
        if (entry.first != FileId{st.st_dev, st.st_ino}) continue;
        std::string command;
        if (HostFd comm(Sys().openat(AT_FDCWD, ("/proc/" + std::string(name) + "/comm").c_str(),
                                     O_RDONLY | O_CLOEXEC, 0));
            comm.IsOpen()) {
          command = ReadText(comm.Get());
          while (!command.empty() && (command.back() == '\n' || command.back() == '\0')) {
            command.pop_back();
          }
        }
        const bool known = std::any_of(holders.begin(), holders.end(), [&](const FileHolder& h) {
          return h.pid == pid && h.file == file;
        });
        if (!known) holders.push_back({pid, command, file});
      }
    }
  }
  return holders;
}

BoardLock BeginBoardChange(const BoardChange& change, const BoardAccess& access) {
  const DosNames& names = DosNames::Current();
  const std::string folder = DosFolderName(change.dataFolder);
  fs::path dataHost;
  try {
    dataHost = WithoutTrailingSlash(names.ToHost(folder));
  } catch (const RunTimeError& e) {
    // An unmapped drive: nothing can be changed there, and the program's own first open
    // reports it as it always did.
    if (e.Code() == dos_error::kInvalidDrive) return BoardLock();
    throw;
  }
  bool made = false;
  if (change.makeDataFolder && !IdOf(dataHost)) {
    // SETUP's new board: its folder first, so that the lock is held from the first file.
    std::string noSlash = folder;
    if (noSlash.size() > 3) noSlash.pop_back();
    const Status madeNow = MakeDirectory(noSlash);
    made = static_cast<bool>(madeNow);
    // A folder above it that is missing is the program's own to report; any other
    // failure ends the run before its first file.
    if (!madeNow && !IsNotThere(madeNow.error()) && IdOf(dataHost) == std::nullopt) {
      throw RunTimeError(madeNow.error(), "make " + noSlash, noSlash);
    }
  }
  Say(change.program + ": changing the board in " + folder + " (" + HostNote(folder) +
          (made ? ", made now" : "") + ")",
      change.dosScreen);

  std::optional<fs::path> homeHost;
  bool otherBoard = false;
  if (!change.home.empty()) {
    homeHost = WithoutTrailingSlash(names.ToHost(DosFolderName(change.home)));
    if (const auto other = OtherBoardHome(*homeHost, dataHost)) {
      otherBoard = true;
      const std::string what = change.program + ": the data folder " + folder + " (" +
                               HostNote(folder) + ") belongs to the board whose home is " +
                               other->string() + ", not to this one in " + homeHost->string();
      if (!access.otherBoard) {
        if (!ConfirmOnTerminal(what + ". Change that board all the same?")) {
          throw RunRefused(what +
                               " (a copy of a board still names the original's data folder); "
                               "nothing was changed. Correct DataPath in MORVANE.DAT, or give "
                               "--other-board to change that board all the same.",
                           kOtherBoardExitCode);
        }
      } else {
        Say(what + "; changing it all the same (--other-board)", change.dosScreen);
      }
    }
  }

  BoardLock lock =
      BoardLock::Take(change.dataFolder, LockMode::kExclusive, change.program, access.wait);

  std::vector<std::string> all = change.replaced;
  all.insert(all.end(), change.inPlace.begin(), change.inPlace.end());
  for (const FileHolder& h : ProcessesHolding(all)) {
    const bool replacedFile =
        std::find(change.replaced.begin(), change.replaced.end(), h.file) != change.replaced.end();
    if (!replacedFile && access.online) continue;
    const std::string who =
        "process " + std::to_string(h.pid) + " (" + h.command + ") holds " + h.file + " open";
    if (replacedFile) {
      throw RunRefused(change.program + ": " + who + " (the board online?); nothing was changed. " +
                           "This run replaces that file, and the process would go on writing into "
                           "the old one: stop the board first.",
                       kBoardOnlineExitCode);
    }
    throw RunRefused(change.program + ": " + who + " (the board online?); nothing was changed. " +
                         "Stop the board first, or give --online to rewrite its records in place "
                         "while it runs.",
                     kBoardOnlineExitCode);
  }

  // The folder is this home's: recorded so, for a copy of the home made later (a
  // changed run on another board's folder leaves that board's record alone).
  if (lock.Held() && homeHost && !otherBoard && lock.RecordedHome() != *homeHost) {
    lock.RecordHome(*homeHost);
  }
  return lock;
}

}  // namespace morvane::host
