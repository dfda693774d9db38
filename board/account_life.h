// morvane user delete, undelete, lock, unlock and purge: an account's life after it is
// made, and the defaults a new account takes in place of the model's flags.
//
// The board marks a deleted account by the status flag that the index repeats
// (StatusFlag, user record offset 366, index entry offset 225): delete and undelete set
// and clear it in both files, and the record stays, so that no account's number moves.
// purge then removes the deleted accounts, numbers the rest anew and rebuilds the index.
// A caller is locked out by the lock-out flag (Flag365, offset 365), beside the name of
// the file the board shows a locked-out caller (Text367, offset 367).
#pragma once

#include "board/account_files.h"
#include "board/board_io.h"

namespace morvane::board {

// user delete (deleted true) and user undelete.
int MarkDeleted(const UserOptions& o, Output& out, bool deleted);
// user lock (locked true, with o.lockFile when given) and user unlock.
int MarkLocked(const UserOptions& o, Output& out, bool locked);
// user purge.
int Purge(const UserOptions& o, Output& out);

// For user add without --with-flags: the AR and AF flags of MORVANE.DAT's New User
// profile (AccessProfiles[0]) in place of the model account's; a phrase says what was
// taken.
std::string TakeNewUserFlags(UserRecord& user);

}  // namespace morvane::board
