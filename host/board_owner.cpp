/*
 * Decides whose folders, links and files the board's programs may use, and switches a program run
 * as root to the file rights of the board's owner. TakeBoardHome, directly or through
 * TakeBoardHomeOf, reads the home's owner, group and mode into one process-wide Board; the trust
 * checks and the sentences on refusals are worked out from it. Until a home is taken, root and the
 * running user alone are trusted. Rights change by way of root: TakeRootsRights undoes an earlier
 * switch before TakeOwnersRights makes the next. This is plain static state without a lock, so the
 * calls belong in one thread.
 */
#include "host/board_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "host/dos_path.h"
#include "host/failure.h"
#include "host/link_walk.h"
#include "host/system_calls.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

// The user and group who started the program, before any rights were taken.
uid_t Runner() {
  // Kept from the first call on. setfsuid leaves the effective user alone, so this stays the id to
  // go back to, and 0 here is what lets TakeBoardHome switch rights.
  static const uid_t user = ::geteuid();
  return user;
}

gid_t RunnerGroup() {
  static const gid_t group = ::getegid();
  return group;
}

// What the host's user database says of a user: its name and its own group.
struct UserEntry {
  std::string name;
  gid_t group = 0;
};

std::optional<UserEntry> LookUpUser(uid_t uid) {
  // Answers are kept for the life of the process, nullopt for an unknown uid included, so later
  // changes to the user database go unseen.
  static std::map<uid_t, std::optional<UserEntry>> known;
  if (const auto it = known.find(uid); it != known.end()) return it->second;
  std::optional<UserEntry> entry;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    // The fields of pw point into buffer, so the name is copied into the entry before buffer goes
    // away.
    entry = UserEntry{pw.pw_name, pw.pw_gid};
  }
  known.emplace(uid, entry);
  return entry;
}

struct GroupEntry {
  std::string name;
  std::vector<std::string> members;
};

std::optional<GroupEntry> LookUpGroup(gid_t gid) {
  static std::map<gid_t, std::optional<GroupEntry>> known;
  if (const auto it = known.find(gid); it != known.end()) return it->second;
  std::optional<GroupEntry> entry;
  std::vector<char> buffer(65536);
  group gr{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    GroupEntry e;
    e.name = gr.gr_name;
    for (char** m = gr.gr_mem; m != nullptr && *m != nullptr; ++m) e.members.emplace_back(*m);
    entry = std::move(e);
  }
  known.emplace(gid, entry);
  return entry;
}

// "user 1001 (bbs)", or "user 1001" for one the host does not know.
std::string UserText(uid_t uid) {
  const auto entry = LookUpUser(uid);
  return "user " + std::to_string(uid) + (entry ? " (" + entry->name + ")" : "");
}

std::string GroupText(gid_t gid) {
  const auto entry = LookUpGroup(gid);
  return "group " + std::to_string(gid) + (entry ? " (" + entry->name + ")" : "");
}

// The name a command takes: the user's name, or its number.
std::string UserArgument(uid_t uid) {
  const auto entry = LookUpUser(uid);
  return entry ? entry->name : std::to_string(uid);
}

std::string ModeText(mode_t mode) {
  char text[8];
  // The mask drops the file type and keeps the sticky and set-id bits: a directory's 041777
  // becomes "1777", 040775 becomes "0775".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What the file service knows of the board: its home's owner and group, and the rights
// the file work is done with.
struct Board {
  bool known = false;
  std::string home;
  uid_t owner = 0;
  gid_t homeGroup = 0;
  bool groupWritable = false;
  bool switched = false;  // run as root with the owner's rights
  uid_t fsUser = 0;
  gid_t fsGroup = 0;
  std::map<gid_t, bool> trustedGroups;  // what IsTrustedGroup found
};

Board& State() {
  // Both ids are filled in at once, as their default of 0 would tell a plain user's program that
  // its new files are root's.
  static Board board = [] {
    Board b;
    b.fsUser = Runner();
    b.fsGroup = RunnerGroup();
    return b;
  }();
  return board;
}

// Root's own supplementary groups, put back when root's rights are taken again.
std::vector<gid_t>& RootGroups() {
  static std::vector<gid_t> groups;
  return groups;
}

bool IsMemberOf(uid_t uid, gid_t gid) {
  const auto user = LookUpUser(uid);
  if (!user) return false;
  // The user's own group counts even when the group's member list leaves the user out.
  if (user->group == gid) return true;
  const auto group = LookUpGroup(gid);
  if (!group) return false;
  for (const std::string& member : group->members) {
    if (member == user->name) return true;
  }
  return false;
}

// Whether every member of a group is trusted: the home's own group where the home is
// writable by it, or a group whose every member (listed, or by their own group) is.
bool IsTrustedGroup(gid_t gid) {
  const Board& b = State();
  if (b.known && b.groupWritable && gid == b.homeGroup) return true;
  std::map<gid_t, bool>& known = State().trustedGroups;
  if (const auto it = known.find(gid); it != known.end()) return it->second;
  // A group the host does not name has no members but those whose own group it is.
  bool trusted = true;
  if (const auto group = LookUpGroup(gid)) {
    for (const std::string& member : group->members) {
      std::vector<char> buffer(16384);
      passwd pw{};
      passwd* found = nullptr;
      // A listed name without a user entry cannot be checked, so it makes the whole group
      // untrusted.
      if (::getpwnam_r(member.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 ||
          found == nullptr || !IsTrustedUser(pw.pw_uid)) {
        trusted = false;
      }
    }
  }
  ::setpwent();
  // Users who have gid as their own group need not be listed in it, so the whole user database is
  // walked. With ann (1000) running the program, group 1000 without listed members is trusted
  // while ann alone has it; a second, untrusted user with that own group ends this.
  while (trusted) {
    const passwd* pw = ::getpwent();
    if (pw == nullptr) break;
    if (pw->pw_gid == gid && !IsTrustedUser(pw->pw_uid)) trusted = false;
  }
  ::endpwent();
  known.emplace(gid, trusted);
  return trusted;
}

// "root, the board's owner (bbs, 1001) or this user (ann, 1000)", as a sentence names
// them.
std::string TrustedUsers() {
  const Board& b = State();
  const auto who = [](uid_t uid) {
    const auto entry = LookUpUser(uid);
    return " (" + (entry ? entry->name + ", " : std::string()) + std::to_string(uid) + ")";
  };
  std::vector<std::string> names = {"root"};
  if (b.known && b.owner != 0) names.push_back("the board's owner" + who(b.owner));
  if (Runner() != 0 && (!b.known || Runner() != b.owner)) {
    names.push_back("this user" + who(Runner()));
  }
  if (b.known && b.groupWritable) names.push_back("a member of " + GroupText(b.homeGroup));
  std::string text = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    text += (i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
}

// The user a `chown` that makes an entry right names: the board's owner.
std::string OwnerToGive() {
  const Board& b = State();
  return UserArgument(b.known ? b.owner : Runner());
}

// The caller passes err, because setfsuid and setfsgid report no errno; for those it is EPERM.
[[noreturn]] void RightsRefused(const std::string& home, uid_t owner, int err) {
  throw HostSetupError("The board's home " + home + " belongs to " + UserText(owner) +
                           "; run as root, the programs work on a board with its owner's "
                           "rights, and the host refused them (" +
                           std::strerror(err) + "). Run the program as " + UserArgument(owner) +
                           ", or make the home root's: chown root " + home,
                       dos_error::kAccessDenied);
}

// setfsuid and setfsgid say nothing of a failure: the rights in force are asked again.
bool SetFileSystemUser(uid_t uid) {
  Sys().setfsuid(uid);
  // -1 is no valid id, so the second call changes nothing and returns the user in force. After a
  // granted switch to 1001 it returns 1001; after a refused one from 0 it returns 0, and the
  // comparison fails.
  return static_cast<uid_t>(Sys().setfsuid(static_cast<uid_t>(-1))) == uid;
}

bool SetFileSystemGroup(gid_t gid) {
  Sys().setfsgid(gid);
  return static_cast<gid_t>(Sys().setfsgid(static_cast<gid_t>(-1))) == gid;
}

// Root's own rights again; false when the host refuses them.
bool TakeRootsRights() {
  Board& b = State();
  if (!b.switched) return true;
  if (!SetFileSystemUser(Runner()) || !SetFileSystemGroup(RunnerGroup())) return false;
  const std::vector<gid_t>& groups = RootGroups();
  if (Sys().setgroups(groups.size(), groups.data()) != 0) return false;
  // Cleared only after all three steps: a refusal leaves it true, and the next call tries the
  // whole return again.
  b.switched = false;
  b.fsUser = Runner();
  b.fsGroup = RunnerGroup();
  return true;
}

// The owner's rights: its groups (from the user database, or the home's group for a
// user it does not know), then its file-system group and user.
void TakeOwnersRights(const std::string& home, uid_t owner, gid_t homeGroup) {
  Board& b = State();
  // Root's list must be saved before setgroups replaces it. TakeBoardHome has called
  // TakeRootsRights by now, so the list read here is root's and not a former owner's.
  if (RootGroups().empty()) {
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
      RootGroups().resize(static_cast<std::size_t>(n));
      const int got = ::getgroups(n, RootGroups().data());
      RootGroups().resize(static_cast<std::size_t>(got > 0 ? got : 0));
    }
  }
  gid_t group = homeGroup;
  std::vector<gid_t> groups;
  if (const auto user = LookUpUser(owner)) {
    group = user->group;
    int n = 64;
    groups.resize(static_cast<std::size_t>(n));
    // n goes in as the room and comes back as the count. An owner in 3 groups has the 64 places
    // cut to 3 below; one in 70 gets -1 and n = 70 here, and the second call fills the enlarged
    // list.
    if (::getgrouplist(user->name.c_str(), group, groups.data(), &n) < 0) {
      groups.resize(static_cast<std::size_t>(n));
      ::getgrouplist(user->name.c_str(), group, groups.data(), &n);
    }
    groups.resize(static_cast<std::size_t>(n));
  } else {
    groups.push_back(group);
  }
  if (Sys().setgroups(groups.size(), groups.data()) != 0) RightsRefused(home, owner, errno);
  if (!SetFileSystemGroup(group)) {
    (void)TakeRootsRights();
    RightsRefused(home, owner, EPERM);
  }
  // Set before the user changes, because TakeRootsRights returns at once while it is false and
  // would not put the groups back if the host refuses the user.
  b.switched = true;
  // The effective user stays root; this is what lets TakeRootsRights go back later.
  if (!SetFileSystemUser(owner)) {
    (void)TakeRootsRights();
    RightsRefused(home, owner, EPERM);
  }
  b.fsUser = owner;
  b.fsGroup = group;
}

}  // namespace

void TakeBoardHome(const fs::path& hostHome) {
  Board& b = State();
  // The folders were found trustworthy under the board before.
  ForgetAllPinnedFolders();
  // Back to root first, so that the stat is not limited by the former owner's rights. b still
  // describes the former board here, so a refusal names that one.
  if (!TakeRootsRights()) RightsRefused(b.home, b.owner, EPERM);
  struct stat st {};
  if (Sys().stat(hostHome.c_str(), &st) != 0) {
    throw HostSetupError("The board's home " + hostHome.string() + " cannot be looked at (" +
                             std::strerror(errno) + ").",
                         DosErrorFromErrno(errno));
  }
  b.known = true;
  b.home = hostHome.string();
  b.owner = st.st_uid;
  b.homeGroup = st.st_gid;
  b.groupWritable = (st.st_mode & S_IWGRP) != 0;
  if (Runner() == 0 && st.st_uid != 0) TakeOwnersRights(b.home, st.st_uid, st.st_gid);
}

// Walks upwards from the file: for the expanded name C:\BBS\MSG\A.DAT it looks in C:\BBS\MSG,
// C:\BBS and C:\, and stops at the first that holds a regular file MORVANE.DAT.
void TakeBoardHomeOf(std::string_view dosName) {
  const DosNames& names = DosNames::Current();
  std::string folder = names.Expand(dosName);
  std::optional<fs::path> existing;
  for (;;) {
    const std::size_t slash = folder.find_last_of('\\');
    if (slash == std::string::npos) break;
    const bool atRoot = slash <= 2;
    folder.resize(atRoot ? slash + 1 : slash);
    const fs::path host = names.ToHost(folder);
    struct stat st {};
    if (Sys().stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // The first folder found to exist is the nearest one; it lies above the file's own folder
      // when that does not exist.
      if (!existing) existing = host;
      const fs::path config =
          names.ToHost(folder + (folder.ends_with('\\') ? "" : "\\") + "MORVANE.DAT");
      if (Sys().stat(config.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        TakeBoardHome(host);
        return;
      }
    }
    if (atRoot) break;
  }
  // With no folder found at all, the board taken before stays in force.
  if (existing) TakeBoardHome(*existing);
}

void ForgetBoardHome() {
  ForgetAllPinnedFolders();
  (void)TakeRootsRights();
  State() = Board{};
  State().fsUser = Runner();
  State().fsGroup = RunnerGroup();
}

bool IsTrustedUser(uid_t uid) {
  const Board& b = State();
  if (uid == 0 || uid == Runner()) return true;
  if (!b.known) return false;
  return uid == b.owner || (b.groupWritable && IsMemberOf(uid, b.homeGroup));
}

uid_t FileSystemUser() { return State().fsUser; }

gid_t FileSystemGroup() { return State().fsGroup; }

std::string FolderDistrust(const struct stat& folder, const std::string& hostPath) {
  if (!IsTrustedUser(folder.st_uid)) {
    return "The folder " + hostPath + " belongs to " + UserText(folder.st_uid) + ", not to " +
           TrustedUsers() + ", so the board's files are not looked for in it; `chown " +
           OwnerToGive() + " " + hostPath + "` makes it right.";
  }
  // The sticky bit keeps users from removing or renaming the entries of others, so both write
  // tests below let such a folder through: a root-owned 1777 passes, 0777 is refused.
  const bool sticky = (folder.st_mode & S_ISVTX) != 0;
  if ((folder.st_mode & S_IWOTH) != 0 && !sticky) {
    return "The folder " + hostPath + " (owner " + UserText(folder.st_uid) + ", mode " +
           ModeText(folder.st_mode) +
           ") may be written by every user of the host, so the board's files are not looked "
           "for in it; `chmod o-w " +
           hostPath + "` makes it right.";
  }
  // Asked last, as IsTrustedGroup may read the whole user database. Mode 0775 passes when each
  // member of the group is trusted.
  if ((folder.st_mode & S_IWGRP) != 0 && !sticky && !IsTrustedGroup(folder.st_gid)) {
    return "The folder " + hostPath + " (owner " + UserText(folder.st_uid) + ", " +
           GroupText(folder.st_gid) + ", mode " + ModeText(folder.st_mode) +
           ") may be written by " + GroupText(folder.st_gid) + ", whose members are not all " +
           TrustedUsers() + ", so the board's files are not looked for in it; `chmod g-w " +
           hostPath + "` makes it right.";
  }
  return {};
}

std::string LinkDistrust(uid_t owner, const std::string& hostPath) {
  // -h changes the link itself; without it chown would change the owner of what the link points
  // to.
  return "The symbolic link " + hostPath + " belongs to " + UserText(owner) + ", not to " +
         TrustedUsers() + ", and is not followed; `chown -h " + OwnerToGive() + " " + hostPath +
         "` makes it right, if the link is the sysop's.";
}

std::string FileDistrust(uid_t owner, const std::string& hostPath) {
  return "The file " + hostPath + " belongs to " + UserText(owner) + ", not to " + TrustedUsers() +
         ", and is neither replaced nor changed; `chown " + OwnerToGive() + " " + hostPath +
         "` makes it right, if the file is the board's.";
}

std::string HardLinkRefusal(nlink_t links, const std::string& hostPath) {
  // cp makes a new file with a single name, and mv puts it in place of this name alone; the other
  // names keep the old file. -p carries over mode and times.
  return "The file " + hostPath + " has " + std::to_string(links) +
         " names (hard links), and a change in place would change them all; `cp -p " + hostPath +
         " " + hostPath + ".new && mv " + hostPath + ".new " + hostPath +
         "` gives it a name of its own.";
}

namespace {

// Holds one refusal for the whole process; a later NoteFileRefusal overwrites it, whatever its
// path.
std::pair<std::string, std::string>& LastFileRefusal() {
  static std::pair<std::string, std::string> refusal;
  return refusal;
}

}  // namespace

void NoteFileRefusal(const std::string& hostPath, std::string sentence) {
  LastFileRefusal() = {hostPath, std::move(sentence)};
}

std::string FileRefusalFor(const std::string& hostPath) {
  const auto& [path, sentence] = LastFileRefusal();
  // Paths are compared as plain text, so the caller must spell the path as it was noted. Reading
  // does not clear the note.
  return path == hostPath ? sentence : std::string();
}

}  // namespace morvane::host
