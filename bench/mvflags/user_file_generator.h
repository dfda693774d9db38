// Large boards for the MVFLAGS benchmark: a home directory with MORVANE.DAT naming
// C:\DATA\ and a user file of many accounts, built from the board's own records.
#pragma once

#include <cstdint>
#include <filesystem>

namespace morvane::bench {

// Writes home/MORVANE.DAT (DataPath "C:\DATA\") and home/DATA/USERS.DAT with the
// sysop's record 0 and `accounts` accounts behind it. Gives the user file's path.
std::filesystem::path MakeBoard(const std::filesystem::path& home, std::uint32_t accounts);

}  // namespace morvane::bench
