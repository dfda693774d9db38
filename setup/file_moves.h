// The relocation of the files the installer has written and of the distributed ones,
// and the moves under it: each checks the free space, then copies, carries the date and
// time over and erases the source (a file this run wrote itself moves by a rename).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/console/console.h"
#include "host/result.h"
#include "setup/install_state.h"

namespace morvane::setup {

// One move of the relocation: a file name or a pattern, and the directory table entry
// it goes to.
struct Relocation {
  std::string_view nameOrPattern;
  int dirIndex;
};
// The moves in the order RelocateFiles makes them.
std::span<const Relocation> Relocations();

// True when the text holds a wildcard ("*" or "?").
bool IsPattern(std::string_view text);

// The drive number (1 for A:) of a path's expanded form (its first 160 characters).
int DriveOfPath(std::string_view path);

// The free-space rule of a move: a file needs (size / 1024) + 1 kilobytes and moves
// only when that is less than the free kilobytes of the destination drive. A drive
// whose free space cannot be told (one that does not exist) has no room.
bool HasRoomFor(std::uint64_t sourceBytes, const host::Result<std::int32_t>& freeKilobytes);

// Moves a file (a name or a path) into a directory whose text ends in a backslash,
// showing "Moving ..." at the message position. A missing source costs one empty
// line, and a destination that is the file itself leaves it where it is; a source that
// is there but cannot be opened (no regular file, an I/O error), too little free space
// and a destination that cannot be created are run-time errors, the source left whole.
void MoveFileTo(host::Console& con, InstallState& state, std::string_view name,
                std::string_view dir);
// The same, asking `freeKilobytes` for the destination drive's free space (tests); a
// failure, as the host gives for a drive that does not exist, or a negative count is
// no room.
using FreeSpaceQuery = std::function<host::Result<std::int32_t>(int driveNumber)>;
void MoveFileTo(host::Console& con, InstallState& state, std::string_view name,
                std::string_view dir, const FreeSpaceQuery& freeKilobytes);

// Moves every entry of the current directory that matches the pattern (a directory
// shows its message and stays), in the order the system lists them. A listing that
// fails is a run-time error.
void MoveMatching(host::Console& con, InstallState& state, std::string_view pattern,
                  std::string_view dir);

// Moves the files the creation steps wrote into the current directory, and the
// distributed files, into the data, miscellaneous and menu directories; morvane.dat
// stays where it is.
void RelocateFiles(host::Console& con, InstallState& state);

}  // namespace morvane::setup
