#include "host/link_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "host/board_owner.h"
#include "host/failure.h"
#include "host/system_calls.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

// As the kernel's limit on the links one path may pass through.
constexpr int kMaxLinks = 40;

std::string Join(const std::string& folder, const std::string& name) {
  if (name == ".") return folder;
  if (name == "..") {
    const std::size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
  }
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The walk's state: the folder reached, the names still to take, and what it found.
class Walker {
 public:
  explicit Walker(const fs::path& host) {
    for (const auto& part : host.relative_path()) {
      if (!part.empty()) rest_.push_back(part.string());
    }
    if (rest_.empty()) rest_.push_back(".");
    if (!host.is_absolute()) {
      Fail(EINVAL, true);
      return;
    }
    StartAtRoot();
  }

  bool Failed() const { return out_.err != 0; }
  const std::string& Last() const { return rest_.front(); }

  // Takes every name but the last, following the links among them under the rule.
  bool Descend() {
    while (!Failed() && rest_.size() > 1) {
      const std::string name = std::move(rest_.front());
      rest_.pop_front();
      if (name == ".") continue;
      HostFd next(Sys().openat(folder_.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
      if (!next.IsOpen()) return Fail(errno, true);
      struct stat st {};
      if (Sys().fstat(next.Get(), &st) != 0) return Fail(errno, true);
      if (S_ISLNK(st.st_mode)) {
        if (!Follow(next, st, name)) return false;
        continue;
      }
      if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR, true);
      const std::string shown = Join(shown_, name);
      if (std::string why = FolderDistrust(st, shown); !why.empty()) {
        return Refuse(std::move(why), true);
      }
      folder_ = std::move(next);
      shown_ = shown;
    }
    return !Failed();
  }

  // The last name is a link open at `link`: follows it under the rule, so that the walk
  // goes on with what it leads to.
  bool FollowLast(const HostFd& link, const struct stat& st) {
    const std::string name = std::move(rest_.front());
    rest_.pop_front();
    return Follow(link, st, name);
  }

  // Opens the last name as a link (without following it); false when it is none.
  bool OpenLastIfLink(HostFd& link, struct stat& st) {
    link = HostFd(Sys().openat(folder_.Get(), Last().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    return link.IsOpen() && Sys().fstat(link.Get(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  bool Fail(int err, bool inFolders) {
    out_.err = err;
    out_.inFolders = inFolders;
    return false;
  }

  HostWalk Finish() {
    if (!Failed()) {
      out_.name = Last();
      out_.folder = std::move(folder_);
      out_.folderPath = shown_;
    }
    return std::move(out_);
  }

  int FolderFd() const { return folder_.Get(); }

 private:
  void StartAtRoot() {
    folder_ = HostFd(Sys().openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    shown_ = "/";
    if (!folder_.IsOpen()) {
      Fail(errno, true);
      return;
    }
    struct stat st {};
    if (Sys().fstat(folder_.Get(), &st) != 0) {
      Fail(errno, true);
      return;
    }
    if (std::string why = FolderDistrust(st, shown_); !why.empty()) Refuse(std::move(why), true);
  }

  bool Refuse(std::string why, bool inFolders) {
    out_.refusal = std::move(why);
    return Fail(EACCES, inFolders);
  }

  bool Follow(const HostFd& link, const struct stat& st, const std::string& name) {
    if (!MayFollowLink(st.st_uid)) {
      out_.refusedLink = Join(shown_, name);
      return Refuse(LinkDistrust(st.st_uid, out_.refusedLink), !rest_.empty());
    }
    if (++links_ > kMaxLinks) return Fail(ELOOP, true);
    // The target of the very link whose owner was checked: a link's text never changes.
    char target[PATH_MAX];
    const ssize_t n = Sys().readlinkat(link.Get(), "", target, sizeof target);
    if (n < 0) return Fail(errno, true);
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof target) return Fail(ENOENT, true);
    const std::string text(target, static_cast<std::size_t>(n));
    if (text.front() == '/') {
      StartAtRoot();
      if (Failed()) return false;
    }
    std::deque<std::string> parts;
    for (const auto& part : fs::path(text).relative_path()) {
      if (!part.empty()) parts.push_back(part.string());
    }
    if (parts.empty() && rest_.empty()) parts.push_back(".");
    rest_.insert(rest_.begin(), parts.begin(), parts.end());
    return true;
  }

  HostFd folder_;
  std::string shown_;
  std::deque<std::string> rest_;
  int links_ = 0;
  HostWalk out_;
};

}  // namespace

HostFd::HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)Sys().close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0) (void)Sys().close(fd_);
}

int HostFd::Release() { return std::exchange(fd_, -1); }

int HostWalk::DosError() const {
  if (err == 0) return 0;
  if (!refusal.empty()) return dos_error::kAccessDenied;
  if (inFolders && (err == ENOENT || err == ENOTDIR)) return dos_error::kPathNotFound;
  return DosErrorFromErrno(err);
}

bool MayFollowLink(uid_t linkOwner) { return IsTrustedUser(linkOwner); }

HostWalk WalkHostPath(const fs::path& host, LastLink last) {
  Walker walk(host);
  while (walk.Descend()) {
    if (last == LastLink::kKeep) break;
    HostFd link;
    struct stat st {};
    if (!walk.OpenLastIfLink(link, st)) {
      // Not there (to be made), or something else than a link: the name itself.
      if (!link.IsOpen() && errno != ENOENT) walk.Fail(errno, false);
      break;
    }
    if (!walk.FollowLast(link, st)) break;
  }
  return walk.Finish();
}

HostWalk OpenHostFile(const fs::path& host, int flags, mode_t mode, HostFd& fd) {
  Walker walk(host);
  flags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC;
  // A create is tried as an exclusive one first, so that the caller knows whether the
  // file is new (and gives a new file its owner).
  const bool create = (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0;
  bool created = false;
  int vanished = 0;
  while (walk.Descend()) {
    const char* name = walk.Last().c_str();
    int err = 0;
    if (create) {
      fd = HostFd(Sys().openat(walk.FolderFd(), name, flags | O_EXCL, mode));
      if (fd.IsOpen()) {
        created = true;
        break;
      }
      err = errno;
      if (err == EEXIST) {
        fd = HostFd(Sys().openat(walk.FolderFd(), name, flags & ~O_CREAT, 0));
        if (fd.IsOpen()) break;
        err = errno;
        // Gone between the two opens: made anew.
        if (err == ENOENT && ++vanished < kMaxLinks) continue;
      }
    } else {
      fd = HostFd(Sys().openat(walk.FolderFd(), name, flags, mode));
      if (fd.IsOpen()) break;
      err = errno;
    }
    // A link at the last name refuses O_NOFOLLOW: it is followed under the rule.
    HostFd link;
    struct stat st {};
    if ((err != ELOOP && err != ENOTDIR) || !walk.OpenLastIfLink(link, st)) {
      walk.Fail(err, false);
      break;
    }
    if (!walk.FollowLast(link, st)) break;
  }
  HostWalk out = walk.Finish();
  out.created = out.Ok() && created;
  return out;
}

std::string RefusalNote(const fs::path& host) {
  const HostWalk walk = WalkHostPath(host, LastLink::kFollow);
  if (!walk.refusal.empty()) return walk.refusal;
  if (std::string file = FileRefusalFor(host.string()); !file.empty()) return file;
  if (!walk.Ok()) return {};
  return FileRefusalFor(Join(walk.folderPath, walk.name));
}

}  // namespace morvane::host
