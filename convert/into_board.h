// R2M --into HOME: the conversion's results put into a Morvane board, as the sysop
// would by hand but without the slip that empties the board's private file board.
//
// USERS.MVD becomes the board's USERS.DAT, USERS.NEX its USERS.IDX, MBOARDS.DAT and
// FBOARDS.DAT replace the board's own but for record 0 of FBOARDS.DAT (the private file
// board the board's installation made), which stays; the message boards' folders are
// made. Each file is written whole under a temporary name and put in place; the board's
// check of what was put in follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/renegade_records.h"

namespace morvane::convert {

// Exit code of an --into that names no board R2M can put the conversion into.
inline constexpr int kNoBoardExitCode = 12;

// A Morvane board to put a conversion into, as found before anything is converted.
struct TargetBoard {
  std::string home;         // the home as the sysop gave it ("C:\BBS")
  std::string homeFull;     // its full DOS name
  std::string dataFolder;   // the board's data folder, a DOS path ending in a backslash
  std::string menusFolder;  // the menu folder (empty when MORVANE.DAT names none)
};

// A path MORVANE.DAT or a board file stores, as the board reads it from its home
// `homeFull` (a full DOS name): a relative one below the home, one from a root on the
// home's drive, a full one as it is.
std::string BoardPath(const std::string& homeFull, std::string path);

// Whether a DOS folder is there: a search in it finds an entry or none, not "no such
// path" (any other failure of the search is a run-time error).
bool DosFolderExists(const std::string& dosPath);

// Finds the board whose home is `home` (a DOS path): its MORVANE.DAT and the data folder
// that names. RunRefused (kNoBoardExitCode) with nothing written when there is no board
// there, when its data folder is missing, or when it is the Renegade data directory
// itself (the conversion would write over the board's files).
TargetBoard FindTargetBoard(const std::string& home, const RenegadeConfigRecord& config);

// What the import writes: the four converted files, twice (the board's old files are
// kept in its history, as copies where they cannot be linked), for the history's room.
std::uint64_t ImportBytes(const RenegadeConfigRecord& config);

// Puts the four converted files from the Renegade data directory into the board and
// makes the message folders it lacks; gives the folders made.
std::vector<std::string> PutIntoBoard(const TargetBoard& board, const RenegadeConfigRecord& config,
                                      const std::vector<MessageFolder>& folders);

// The board's check of what the import put in: the user file and its index agree, every
// active account has a name and a password and a start menu the menu folder holds, the
// boards' file names are DOS names and their folders exist. Each finding is one line,
// "FILE record N, field F: problem; action", as `morvane check` writes it; none when
// all is well.
std::vector<std::string> CheckImportedBoard(const TargetBoard& board);

}  // namespace morvane::convert
