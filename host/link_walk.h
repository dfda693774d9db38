// Host paths walked one component at a time from the root, each opened without
// following a symbolic link: a link is followed only when its owner is the user running
// the program, root, or the owner of the folder that holds it (the kernel's rule for
// sticky folders, applied in every folder). So a sysop's own link (a data folder on
// another disk) works, and one that another user planted in a folder they can write
// never leads a program's writes elsewhere. The owner is checked on the opened link,
// never by a look before the open.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace morvane::host {

// An open descriptor, closed when it goes.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept;
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd();
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

// Where a walk ended: the folder that holds the last name (a descriptor for the *at
// calls) and that name; or the errno of the failure.
struct HostWalk {
  HostFd folder;
  std::string name;
  std::string folderPath;  // the folder's host path, for messages
  int err = 0;
  // The failure lay in the folders on the way (a missing folder is "path not found").
  bool inFolders = false;
  // The host path of the link that the rule refused (err is then EACCES).
  std::string refusedLink;
  uid_t refusedOwner = 0;
  // OpenHostFile with O_CREAT: the open made the file.
  bool created = false;

  bool Ok() const { return err == 0; }
  // The DOS error number of the failure: a refused link is 5, a missing folder 3.
  int DosError() const;
};

// Whether a link at the last name is followed (open, create, find) or taken as the
// name itself (erase, rename, make a directory).
enum class LastLink { kFollow, kKeep };

// Walks an absolute host path to the folder of its last component. With kFollow, a
// link there is followed under the rule, and the result is the folder and name it led
// to (which need not exist).
HostWalk WalkHostPath(const std::filesystem::path& host, LastLink last);

// Opens (flags and mode as openat) the host file under the rule; O_TRUNC is not used
// here (the caller cuts the file once it has checked what it opened), and with O_CREAT
// the result tells whether the file was made. Gives the walk that reached it, with the
// descriptor in `fd`.
HostWalk OpenHostFile(const std::filesystem::path& host, int flags, mode_t mode, HostFd& fd);

// One sentence on the link that the rule refuses on the way to `host`, or empty when
// there is none.
std::string RefusedLinkNote(const std::filesystem::path& host);

// Whether the rule follows a link of this owner in a folder of that owner.
bool MayFollowLink(uid_t linkOwner, uid_t folderOwner);

}  // namespace morvane::host
