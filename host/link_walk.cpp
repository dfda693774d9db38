#include "host/link_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "host/board_owner.h"
#include "host/failure.h"
#include "host/system_calls.h"

namespace morvane::host {

namespace fs = std::filesystem;

struct PinnedFolder {
  int fd = -1;
  std::string shown;  // its host path as the walk reached it (after links), for messages
  PinnedFolder(int descriptor, std::string path) : fd(descriptor), shown(std::move(path)) {}
  PinnedFolder(const PinnedFolder&) = delete;
  PinnedFolder& operator=(const PinnedFolder&) = delete;
  ~PinnedFolder() { (void)Sys().close(fd); }
};

namespace {

// The pinned folders by the host path a walk was asked for (before links): kept for the
// run, never destroyed at its exit, when the system-call table may be gone already.
std::map<std::string, std::shared_ptr<const PinnedFolder>>& Pins() {
  static auto* pins = new std::map<std::string, std::shared_ptr<const PinnedFolder>>;
  return *pins;
}

// A name on the way, opened without following a link: a folder as one that can be
// read (and so synced through the same handle once a name in it changed), anything
// else, or a folder this process may only pass through, as a path; -1 with errno.
HostFd OpenOnTheWay(int dir, const char* name) {
  HostFd fd(Sys().openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (fd.IsOpen() || (errno != ELOOP && errno != ENOTDIR && errno != EACCES)) return fd;
  return HostFd(Sys().openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
}

// Enough for every folder of a board; past it, the pins start again.
constexpr std::size_t kMaxPins = 256;

// The pinned folder of a host path. It is taken as it was checked: only a trusted user
// can change it or what leads to it, and the program's own renames let it go.
std::shared_ptr<const PinnedFolder> LookUpPin(const std::string& key) {
  auto& pins = Pins();
  const auto it = pins.find(key);
  return it == pins.end() ? nullptr : it->second;
}

// Pins the folder open at `fd`; gives the handle that now shares it.
HostFd Pin(const std::string& key, HostFd fd, const std::string& shown) {
  auto& pins = Pins();
  if (pins.size() >= kMaxPins) pins.clear();
  auto pin = std::make_shared<const PinnedFolder>(fd.Release(), shown);
  pins[key] = pin;
  return HostFd(std::move(pin));
}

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
    if (!StartFromPin()) StartAtRoot();
  }

  bool Failed() const { return out_.err != 0; }
  const std::string& Last() const { return rest_.front(); }

  // Takes every name but the last, following the links among them under the rule.
  bool Descend() {
    while (!Failed() && rest_.size() > 1) {
      const std::string name = TakeName();
      if (name == ".") continue;
      HostFd next = OpenOnTheWay(folder_.Get(), name.c_str());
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
      // Where the path as asked for has led so far: later walks start here.
      if (fromLinks_ == 0 && lexicalOk_) folder_ = Pin(lexical_, std::move(folder_), shown_);
    }
    return !Failed();
  }

  // The last name is a link open at `link`: follows it under the rule, so that the walk
  // goes on with what it leads to.
  bool FollowLast(const HostFd& link, const struct stat& st) {
    const std::string name = TakeName();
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
  // The next name, and where the path as asked for has led: a name of the path itself
  // (not of a link's text) takes it one folder on.
  std::string TakeName() {
    std::string name = std::move(rest_.front());
    rest_.pop_front();
    if (fromLinks_ > 0) {
      --fromLinks_;
    } else if (name == "..") {
      lexicalOk_ = false;
    } else if (name != ".") {
      lexical_ += "/" + name;
    }
    return name;
  }

  // Starts at the deepest pinned folder the path's folders begin with.
  bool StartFromPin() {
    std::vector<std::string> prefixes;
    std::string prefix;
    for (std::size_t i = 0; i + 1 < rest_.size(); ++i) {
      if (rest_[i] == "." || rest_[i] == "..") break;
      prefix += "/" + rest_[i];
      prefixes.push_back(prefix);
    }
    for (std::size_t k = prefixes.size(); k-- > 0;) {
      auto pin = LookUpPin(prefixes[k]);
      if (!pin) continue;
      shown_ = pin->shown;
      folder_ = HostFd(std::move(pin));
      lexical_ = prefixes[k];
      rest_.erase(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(k + 1));
      return true;
    }
    return false;
  }

  void StartAtRoot() {
    shown_ = "/";
    if (auto pin = LookUpPin("/")) {
      folder_ = HostFd(std::move(pin));
      return;
    }
    folder_ = OpenOnTheWay(AT_FDCWD, "/");
    if (!folder_.IsOpen()) {
      Fail(errno, true);
      return;
    }
    struct stat st {};
    if (Sys().fstat(folder_.Get(), &st) != 0) {
      Fail(errno, true);
      return;
    }
    if (std::string why = FolderDistrust(st, shown_); !why.empty()) {
      Refuse(std::move(why), true);
      return;
    }
    folder_ = Pin("/", std::move(folder_), shown_);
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
    fromLinks_ += parts.size();
    return true;
  }

  HostFd folder_;
  std::string shown_;
  std::deque<std::string> rest_;
  int links_ = 0;
  HostWalk out_;
  // The names at the front of rest_ that came from links' texts; the host path the
  // names of the path itself have led to, and whether it can name a folder (no ".." in
  // the path, which a link before it could have turned).
  std::size_t fromLinks_ = 0;
  std::string lexical_;
  bool lexicalOk_ = true;
};

}  // namespace

HostFd::HostFd(std::shared_ptr<const PinnedFolder> pin) : fd_(pin->fd), pin_(std::move(pin)) {}

HostFd::HostFd(HostFd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pin_(std::move(other.pin_)) {}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0 && !pin_) (void)Sys().close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    pin_ = std::move(other.pin_);
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0 && !pin_) (void)Sys().close(fd_);
}

int HostFd::Release() {
  if (!pin_) return std::exchange(fd_, -1);
  const int copy = Sys().fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  fd_ = -1;
  pin_.reset();
  return copy;
}

int PinMadeFolder(const HostWalk& walk, const fs::path& host) {
  // Opened to be read where it may be, so that a sync after a name in it changed uses
  // this handle, not one opened again for it; a folder made unreadable (mode 0300) is
  // pinned by a path handle all the same.
  HostFd made(Sys().openat(walk.folder.Get(), walk.name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!made.IsOpen() && errno == EACCES) {
    made = HostFd(Sys().openat(walk.folder.Get(), walk.name.c_str(),
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  }
  if (!made.IsOpen()) return errno;
  struct stat st {};
  if (Sys().fstat(made.Get(), &st) != 0) return errno;
  // One the rule would refuse (made under a umask that lets others write it) is walked
  // to again, and refused there with its mend.
  const std::string shown = Join(walk.folderPath, walk.name);
  if (FolderDistrust(st, shown).empty()) (void)Pin(host.string(), std::move(made), shown);
  return 0;
}

void ForgetPinnedFolders(const fs::path& host) {
  auto& pins = Pins();
  std::string key = host.string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  const std::string below = key == "/" ? key : key + "/";
  pins.erase(key);
  for (auto it = pins.lower_bound(below); it != pins.end() && it->first.starts_with(below);) {
    it = pins.erase(it);
  }
}

void ForgetAllPinnedFolders() { Pins().clear(); }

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
    // A look first: only a link is opened, to check the owner of the very link read.
    struct stat st {};
    if (Sys().fstatat(walk.FolderFd(), walk.Last().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) walk.Fail(errno, false);
      break;
    }
    if (!S_ISLNK(st.st_mode)) break;
    HostFd link;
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
