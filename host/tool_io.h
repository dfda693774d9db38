// What a Linux tool over the DOS world (morvane) needs beside the file service: a view
// in which every host path named on its command line has a DOS name, those names, and
// its standard input and output, read and written whole or failed with a DOS error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::host {

// Runs the body as RunProgram does, in a DOS view made of the environment's drives and,
// on the last letter they leave free, the host root: a host path under no mapped drive
// (a document in /tmp, a board looked at from a home folder) still has a DOS name.
int RunHostTool(const std::function<int()>& body);

// The DOS name of a host path as a tool's command line gives it: a relative path that
// does not climb ("USERS.DAT", "data/users.dat") as it stands, since the DOS current
// directory is the working one; any other path on the drive whose folder holds it, the
// longest mapping first ("/srv/dos/BBS/USERS.DAT" is "C:\BBS\USERS.DAT"), its names
// kept as written. Each name is then found without regard to case by the file service.
// RunTimeError 3 at "open PATH" when no drive holds it.
std::string DosNameOfHostPath(std::string_view hostPath);

// How many names the existing file of a DOS name has on the host (its hard links); 0
// when there is none.
std::uint64_t HostLinkCount(std::string_view dosName);

// Writes every byte to standard output, or fails: RunTimeError 101 at "write standard
// output" for a failed or short write (a full disk, a closed pipe that is ignored).
void WriteStandardOutput(std::string_view bytes);
// Reads up to bytes.size() bytes of standard input; 0 only at its end.
std::size_t ReadStandardInput(std::span<std::uint8_t> bytes);

}  // namespace morvane::host
