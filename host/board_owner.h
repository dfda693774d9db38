// Whom the file service trusts: the board's owner is the owner of the board's home
// folder (the folder that holds MORVANE.DAT, or the one SETUP installs into). Trusted
// are root, the board's owner, the user running the program and, where the home may be
// written by its own group, that group's members: the sysop chose to trust them by
// making it so. Every folder on the way to a file the programs read or write must
// belong to one of them and be writable by no one else (a world-writable folder only
// with the sticky bit, as /tmp), a symbolic link is followed only when one of them owns
// it, and a file is replaced or changed only when one of them owns it. Run as root on a
// board of another user, the file work is done with that owner's rights (file-system
// user and group, and the owner's groups), so the kernel's own checks apply to every
// open and nothing that root alone may write is reached through the board.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace morvane::host {

// Takes the folder at `hostHome` as the board's home: its owner becomes the board's
// owner, and run as root, the file work goes on with that owner's rights (root's own
// again for a board of root). Throws HostSetupError naming the home when it cannot be
// looked at or the rights cannot be taken.
void TakeBoardHome(const std::filesystem::path& hostHome);

// The home of the board a file named on a tool's command line belongs to: the nearest
// folder above the file (its own folder first) that holds MORVANE.DAT, else the file's
// own folder; then as TakeBoardHome.
void TakeBoardHomeOf(std::string_view dosName);

// Forgets the board (tests): root's or this user's own rights again, and no home, so
// that only root and this user are trusted.
void ForgetBoardHome();

// Whether a user may own a folder on the way, a link that is followed or a file that is
// replaced.
bool IsTrustedUser(uid_t uid);

// The user a new file gets: the board's owner when run as root with its rights, else
// this process's user; and the group of its file-system rights.
uid_t FileSystemUser();
gid_t FileSystemGroup();

// Why a folder on the way (its status and host path) is not to be trusted, as one
// sentence with the command that makes it right; empty when it is to be trusted.
std::string FolderDistrust(const struct stat& folder, const std::string& hostPath);
// One sentence on a link of an untrusted owner, not followed.
std::string LinkDistrust(uid_t owner, const std::string& hostPath);
// One sentence on a file of an untrusted owner, not replaced or changed.
std::string FileDistrust(uid_t owner, const std::string& hostPath);
// One sentence on a file with more than one name, not changed in place.
std::string HardLinkRefusal(nlink_t links, const std::string& hostPath);

// The last file the service refused to replace or change: its host path and the
// sentence on why, for the failure's report (RefusalNote).
void NoteFileRefusal(const std::string& hostPath, std::string sentence);
std::string FileRefusalFor(const std::string& hostPath);

}  // namespace morvane::host
