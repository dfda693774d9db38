/*
 * Gives a command-line tool its DOS view of the host and its raw byte input and output.
 * RunHostTool installs the drive map as the current DosNames before the body runs, and the path
 * functions then consult that shared view, so they depend on it being set. Host calls go mostly
 * through Sys(), and failures surface mainly as RunTimeError carrying a DOS error number and the
 * operation that failed. Reads and writes act on a pending interrupt first, then retry calls cut
 * short by a signal.
 */
#include "host/tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "host/dos_path.h"
#include "host/failure.h"
#include "host/interrupt.h"
#include "host/program.h"
#include "host/system_calls.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

// The host's working directory, as the DOS view takes it.
fs::path WorkingDirectory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // Kept apart from the setup error so that running out of memory is not reported as an unreadable
  // directory.
  if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
  if (ec) {
    throw HostSetupError("The working directory cannot be read (" + ec.message() + ").");
  }
  return cwd;
}

DosNames HostToolView() {
  DriveMap drives = DriveMap::FromEnvironment();
  WarnDriveDifferences(drives);
  if (!drives.IsDefault()) {
    // The search runs down from Z, so the host root takes Z: when it is free, or Y: when only Z:
    // is mapped. With all 26 letters taken it gets none, and a path outside the mapped folders
    // then has no DOS name.
    for (char drive = 'Z'; drive >= 'A'; --drive) {
      if (!drives.Root(drive)) {
        drives.MapHostRoot(drive);
        break;
      }
    }
  }
  return DosNames(std::move(drives), WorkingDirectory());
}

// Compares whole components: "a/../b" climbs even though it ends inside the directory, while
// "a..b" does not.
bool Climbs(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

int RunHostTool(const std::function<int()>& body, const FailureReport& report) {
  try {
    DosNames::SetCurrent(HostToolView());
  } catch (const HostSetupError&) {
    // RunProgram makes the view again and reports the same failure in its place.
  } catch (const std::bad_alloc&) {
    // So does it when memory ran out.
  }
  return RunProgram(body, report);
}

std::string DosNameOfHostPath(std::string_view hostPath) {
  const fs::path given(hostPath);
  const std::string text(hostPath);
  // A relative name is a DOS name of the current directory unless it climbs (DOS stops
  // ".." at a drive's root, the host does not) or its first name holds a drive colon.
  const bool plainRelative =
      given.is_relative() && !Climbs(given) && text.find(':') == std::string::npos && !text.empty();
  if (plainRelative) return text;
  std::error_code ec;
  // Normalised as text only: ".." is folded away and links are not resolved.
  const fs::path absolute = fs::absolute(given, ec).lexically_normal();
  const DosNames& names = DosNames::Current();
  int bestLength = -1;
  std::string best;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const auto root = names.Drives().Root(drive);
    if (!root) continue;
    auto r = root->begin();
    auto p = absolute.begin();
    int length = 0;
    // Matching goes by component, so /srv/dosx is not under /srv/dos. For /srv/dos/BBS, C: on
    // /srv/dos scores 3 ("/", "srv", "dos") and beats Z: on "/" with 1; on a tie the earlier
    // letter stays.
    for (; r != root->end() && p != absolute.end() && *r == *p; ++r, ++p) ++length;
    if (r != root->end() || length <= bestLength) continue;
    bestLength = length;
    best = std::string{drive, ':', '\\'};
    bool first = true;
    for (; p != absolute.end(); ++p) {
      // A trailing slash leaves an empty last component, which would otherwise end the name in a
      // backslash.
      if (p->empty()) continue;
      if (!first) best += '\\';
      best += p->string();
      first = false;
    }
  }
  if (bestLength < 0) {
    throw RunTimeError(dos_error::kPathNotFound, "open " + text);
  }
  return best;
}

HostInputFile::HostInputFile(HostInputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

HostInputFile::~HostInputFile() {
  if (fd_ >= 0) Sys().close(fd_);
}

HostInputFile HostInputFile::Open(std::string_view hostPath) {
  HostInputFile file;
  file.path_ = std::string(hostPath);
  int fd = -1;
  do {
    fd = Sys().openat(AT_FDCWD, file.path_.c_str(), O_RDONLY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw RunTimeError(DosErrorFromErrno(errno), "open " + file.path_);
  // Stored before the checks below, so that the destructor closes it if they throw.
  file.fd_ = fd;
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) throw RunTimeError(DosErrorFromErrno(errno), "open " + file.path_);
  // A directory can be opened read-only, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) throw RunTimeError(dos_error::kAccessDenied, "open " + file.path_);
  return file;
}

// May return fewer bytes than asked. An empty span also yields 0, which a caller would take for
// the end.
std::size_t HostInputFile::ReadSome(std::span<std::uint8_t> bytes) {
  ActOnInterrupt();
  for (;;) {
    const ssize_t n = Sys().read(fd_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw RunTimeError(DosErrorFromErrno(errno), "read " + path_);
  }
}

bool IsStreamOffTheDrives(std::string_view hostPath) {
  const std::string path(hostPath);
  struct stat st {};
  if (Sys().stat(path.c_str(), &st) != 0) return false;
  std::error_code error;
  const std::string absolute = fs::absolute(path, error).lexically_normal().string();
  // Decided by name before type, so /dev/stdin counts even when redirected from a regular file.
  if (absolute.starts_with("/dev/") || absolute.starts_with("/proc/")) return !S_ISDIR(st.st_mode);
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISCHR(st.st_mode)) return false;
  try {
    const std::string dos = DosNameOfHostPath(path);
    return dos.size() > 1 && dos[1] == ':' && DosNames::Current().Drives().IsHostRoot(dos[0]);
  } catch (const RunTimeError&) {
    return true;  // on no drive at all
  }
}

std::uint64_t HostLinkCount(std::string_view dosName) {
  const fs::path host = DosNames::Current().ToHost(dosName);
  struct stat st {};
  // Any failure of stat gives 0, not just a missing file.
  if (Sys().stat(host.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_nlink);
}

void WriteStandardOutput(std::string_view bytes) {
  ActOnInterrupt();
  std::size_t done = 0;
  // A short write resumes where it stopped: if 4 of 10 bytes go out, the next call offers the
  // remaining 6. Bytes already written stay written when a later call fails.
  while (done < bytes.size()) {
    const ssize_t n = Sys().write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Whatever the host says (a full disk, a broken pipe, an I/O error), the output is
    // cut: a write error.
    if (n <= 0) throw RunTimeError(dos_error::kDiskWrite, "write standard output");
    done += static_cast<std::size_t>(n);
  }
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::size_t ReadStandardInput(std::span<std::uint8_t> bytes) {
  ActOnInterrupt();
  for (;;) {
    const ssize_t n = Sys().read(STDIN_FILENO, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) {
      throw RunTimeError(DosErrorFromErrno(errno), "read standard input");
    }
  }
}

}  // namespace morvane::host
