// morvane user: a sysop's account work from the shell (list, show, set, rename, add,
// reindex), on the board's USERS.DAT and USERS.IDX, the index kept in step.
//
// How the two files stay in step. A change of one account that the index repeats (its
// name, its status flag, a new account) writes the index entry first and forces it to
// disk, then writes the user record, each whole or not at all, with the ending signals
// held until both are written. When the user record's write fails, the entry is put back before the
// failure is reported: both files hold the old account. Only a kill that cannot be caught (or a
// power cut) between the two writes leaves the index one change ahead; USERS.DAT is
// then as it was, `morvane check` names the entry, and `morvane user reindex` rebuilds
// the index from USERS.DAT, so that both hold the old account again. A changing command
// refuses to start on an index whose entry count differs from the user file's.
#pragma once

#include <string>
#include <vector>

namespace morvane::board {

// The arguments behind "user"; gives the exit code. A refusal is an UnfitInput, a usage
// error a host::RunRefused with exit code 2, a file that fails a host::RunTimeError.
int RunUserCommand(const std::vector<std::string>& args);

// The help of morvane user, for morvane --help and morvane user --help.
std::string UserHelp();

}  // namespace morvane::board
