// Whole host files for the board tool: read at once, and replaced only when the new
// contents are on disk in full (written beside the file, then renamed over it).
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::board {

// A file that cannot be read or written; the message names it and the reason.
class FileFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file itself when it exists, else the entry of its folder whose name differs only
// in case (a sysop types users.dat, DOS wrote USERS.DAT), else the file as given.
std::filesystem::path FindCaseless(const std::filesystem::path& file);
// The bytes of a regular file ("-" is standard input); anything else is refused.
std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& file);
// Writes the bytes to a new file beside `file`, flushes it to disk and renames it over
// `file`; on any failure `file` is as it was and the new file is gone. An existing
// file's permission bits are kept, and a symbolic link stays a link to the new file.
void ReplaceHostFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace morvane::board
