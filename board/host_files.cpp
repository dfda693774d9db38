/*
 * Finds, reads and replaces whole files through POSIX calls, turning their failures into
 * FileFailure with the system's reason. Reading holds its descriptor in a scope guard, so a throw
 * closes it too. Replacing never writes into the target: a temporary file in the same folder gets
 * its permissions, its bytes and a flush, in that order, and the rename comes last, so a failure
 * before it leaves the target untouched.
 */
#include "board/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/dos_text.h"

namespace morvane::board {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& file, int err) {
  throw FileFailure("cannot " + what + " " + file.string() + ": " + std::strerror(err));
}

// Closes a descriptor however the scope is left.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

fs::path FindCaseless(const fs::path& file) {
  std::error_code ec;
  if (file == "-" || fs::exists(file, ec)) return file;
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string wanted = file.filename().string();
  wanted = host::DosUpper(wanted);
  // When the folder cannot be opened, ec takes the error and the loop runs zero times, so the name
  // comes back as given.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (host::DosUpper(entry.path().filename().string()) == wanted) {
      // A bare name stays bare: users.dat gives USERS.DAT, not ./USERS.DAT.
      return file.has_parent_path() ? dir / entry.path().filename() : entry.path().filename();
    }
  }
  return file;
}

std::vector<std::uint8_t> ReadHostFile(const fs::path& file) {
  Descriptor d;
  if (file == "-") {
    // A duplicate, so that the guard closes the copy and standard input itself stays open.
    d.fd = ::dup(STDIN_FILENO);
  } else {
    d.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (d.fd < 0) Fail("open", file, errno);
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) Fail("read", file, errno);
  if (file != "-" && !S_ISREG(st.st_mode)) {
    throw FileFailure(file.string() + " is not a regular file");
  }
  if (file != "-") {
    // Opened without blocking only so that a FIFO is refused above, not waited for.
    const int flags = ::fcntl(d.fd, F_GETFL);
    if (flags >= 0) ::fcntl(d.fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::vector<std::uint8_t> bytes;
  // Room for the whole file at once: growing by doubling would hold up to twice its size.
  if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(d.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("read", file, errno);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

void ReplaceHostFile(const fs::path& given, std::span<const std::uint8_t> bytes) {
  // Through a symbolic link the file it leads to is replaced; the link stays.
  std::error_code ec;
  const fs::path file = fs::is_symlink(given, ec) ? fs::canonical(given, ec) : given;
  if (ec) Fail("follow the link", given, ec.value());
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  struct stat old {};
  const bool exists = ::stat(file.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) throw FileFailure(file.string() + " is not a regular file");

  // Made in the target's own folder because rename cannot cross file systems.
  std::string temp = (dir / ("." + file.filename().string() + ".morvane-XXXXXX")).string();
  Descriptor d;
  d.fd = ::mkstemp(temp.data());
  if (d.fd < 0) Fail("create a new file beside", file, errno);
  auto fail = [&](const std::string& what) {
    // Saved first, since unlink may overwrite errno.
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(what, file, err);
  };
  mode_t mode = 0;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives a
    // new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(d.fd, mode) != 0) fail("set the permissions of the new");
  std::size_t done = 0;
  // write may take fewer bytes than offered; done marks where the next call goes on.
  while (done < bytes.size()) {
    const ssize_t n = ::write(d.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write the new");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(d.fd) != 0) fail("flush the new");
  const int fd = d.fd;
  // Cleared before closing, so the guard does not close the same number a second time if close
  // fails.
  d.fd = -1;
  if (::close(fd) != 0) fail("close the new");
  if (::rename(temp.c_str(), file.c_str()) != 0) fail("replace");
}

}  // namespace morvane::board
