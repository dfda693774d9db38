// Host paths walked one component at a time from the root, each opened without
// following a symbolic link, under the board's trust (host/board_owner.h): every folder
// on the way belongs to a trusted user and may be written by no one else, and a link is
// followed only when a trusted user owns it. So a sysop's own link (a data folder on
// another disk) works, and a folder or a link that another user could make or replace
// never leads a program's reads or writes elsewhere. Owners and modes are checked on
// what was opened, never by a look before the open.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

namespace morvane::host {

// A folder the run has walked to and checked, held open for the rest of the run: every
// later walk below it starts there, so a path is walked once per run, and a folder the
// program made is used through the handle it opened, never looked up by name again.
struct PinnedFolder;

// An open descriptor, closed when it goes; or a pinned folder's, held while it is used.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  explicit HostFd(std::shared_ptr<const PinnedFolder> pin);
  HostFd(HostFd&& other) noexcept;
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd();
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Gives up the descriptor to the caller (a pinned folder's is a copy of it).
  int Release();

 private:
  int fd_ = -1;
  std::shared_ptr<const PinnedFolder> pin_;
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
  // What the rule refused on the way (err is then EACCES): one sentence naming the
  // folder or link, its owner and mode, and the command that makes it right; and the
  // host path of a refused link.
  std::string refusal;
  std::string refusedLink;
  // OpenHostFile with O_CREAT: the open made the file.
  bool created = false;

  bool Ok() const { return err == 0; }
  // The DOS error number of the failure: a refusal is 5, a missing folder 3.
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

// One sentence on what the rule refuses on the way to `host` (a folder, a link), or on
// the file there that the file service last refused to replace or change; empty when
// there is none.
std::string RefusalNote(const std::filesystem::path& host);

// Whether the rule follows a link of this owner.
bool MayFollowLink(uid_t linkOwner);

// Pins a folder the program just made at the end of `walk` (its host path as asked for,
// `host`): opened through the parent's handle and checked, it serves every later walk
// below it. Gives the errno of a failure.
int PinMadeFolder(const HostWalk& walk, const std::filesystem::path& host);

// Lets go of the pinned folders at and below a host path (renamed, or gone), or of all
// of them (a change of the board's trust, a folder renamed, tests).
void ForgetPinnedFolders(const std::filesystem::path& host);
void ForgetAllPinnedFolders();

}  // namespace morvane::host
