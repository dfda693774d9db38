// The installer's directory tree and the relocation of the files it has written, with
// the DOS file primitives under them: directory creation, free space, file moves that
// copy, carry the date and time over and erase the source, and pattern searches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/dos_file.h"
#include "setup/install_state.h"

namespace morvane::setup {

// Creates one directory (the parent must exist) after dropping trailing backslashes
// and expanding the path against the current drive and directory; an empty path is
// the current directory. True when the system made it; an existing one gives false.
bool MakeDir(std::string_view path);

// Puts directory entries 1 to 11 into their stored form (exactly one trailing
// backslash; empty becomes "\") and creates the board's tree; AttachDir keeps the
// form in which it was entered. Failures are ignored.
void MakeDirTree(InstallState& state);

// Free kilobytes of drive number n (1 for A:); an invalid drive gives 0.
std::int32_t FreeKilobytes(int driveNumber);

// The drive number (1 for A:) of a path's expanded form (its first 160 characters).
int DriveOfPath(std::string_view path);

// The text with every character through the standard upper-case mapping.
std::string UpperCaseText(std::string_view text);

// Copies the last-write date and time of one file to another; failures are ignored.
void CopyFileTime(std::string_view source, std::string_view destination);

// The free-space rule of a move: a file needs (size / 1024) + 1 kilobytes and moves
// only when that is less than the free kilobytes of the destination drive.
bool HasRoomFor(std::uint64_t sourceBytes, std::int32_t freeKilobytes);

// Moves a file (a name or a path) into a directory whose text ends in a backslash,
// showing "Moving ..." at the message position. A missing source costs one empty
// line; too little free space, a destination that cannot be created, or a
// destination that is the file itself leave the source where it is.
void MoveFileTo(InstallState& state, std::string_view name, std::string_view dir);
// The same, asking `freeKilobytes` for the destination drive's free space (tests).
using FreeSpaceQuery = std::function<std::int32_t(int driveNumber)>;
void MoveFileTo(InstallState& state, std::string_view name, std::string_view dir,
                const FreeSpaceQuery& freeKilobytes);

// Moves every entry of the current directory that matches the pattern (directories
// included; they cannot be opened and stay), in the order the system lists them.
void MoveMatching(InstallState& state, std::string_view pattern, std::string_view dir);

// Moves the files the creation steps wrote into the current directory, and the
// distributed files, into the data, miscellaneous and menu directories; morvane.dat
// stays where it is.
void RelocateFiles(InstallState& state);

// The one directory search of the installer: a pattern in the current directory,
// searched with every attribute bit set, so hidden, system, read-only, volume and
// directory entries are found too. The decline path searches the same way.
class PatternSearch {
 public:
  void Start(std::string_view pattern);
  void Continue();
  bool Found() const { return found_; }
  const std::string& Name() const { return find_.Found().name; }

 private:
  host::DosFind find_;
  bool found_ = false;
};

}  // namespace morvane::setup
