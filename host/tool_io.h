// What a Linux tool over the DOS world (morvane) needs beside the file service: a view
// in which every host path named on its command line has a DOS name, those names, and
// its standard input and output, read and written whole or failed with a DOS error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/program.h"

namespace morvane::host {

// Runs the body as RunProgram does, in a DOS view made of the environment's drives and,
// on the last letter they leave free, the host root: a host path under no mapped drive
// (a document in /tmp, a board looked at from a home folder) still has a DOS name.
// Its failures are reported as `report` says (host/program.h).
int RunHostTool(const std::function<int()>& body, const FailureReport& report = {});

// The DOS name of a host path as a tool's command line gives it: a relative path that
// does not climb ("USERS.DAT", "data/users.dat") as it stands, since the DOS current
// directory is the working one; any other path on the drive whose folder holds it, the
// longest mapping first ("/srv/dos/BBS/USERS.DAT" is "C:\BBS\USERS.DAT"), its names
// kept as written. Each name is then found without regard to case by the file service.
// RunTimeError 3 at "open PATH" when no drive holds it.
std::string DosNameOfHostPath(std::string_view hostPath);

// A file a tool reads once from start to end by the host path given, as any host tool
// opens one (links followed): a document named on the command line, which is no board
// file and may lie on no drive (/tmp/users.json, /dev/stdin, a shell's /dev/fd/63). A
// failure is a RunTimeError at "open PATH" or "read PATH".
class HostInputFile {
 public:
  static HostInputFile Open(std::string_view hostPath);
  HostInputFile(HostInputFile&& other) noexcept;
  HostInputFile& operator=(HostInputFile&&) = delete;
  HostInputFile(const HostInputFile&) = delete;
  HostInputFile& operator=(const HostInputFile&) = delete;
  ~HostInputFile();
  // Up to bytes.size() bytes; 0 only at the end.
  std::size_t ReadSome(std::span<std::uint8_t> bytes);

 private:
  HostInputFile() = default;
  int fd_ = -1;
  std::string path_;
};

// True when the host path as given (links followed) is a stream to be read from start
// to end (a pipe, a FIFO, a socket, a character device) that is no board's file: one of
// the system's names of a descriptor (/dev/stdin, a shell's /dev/fd/63, /proc/self/fd/0)
// (whatever it leads to: /dev/stdin of a file given with <) or one under no drive a
// MORVANE_DRIVE_ variable maps. A FIFO in a board's folder is
// none: where a board file is expected it is refused at once, as the file service does.
bool IsStreamOffTheDrives(std::string_view hostPath);

// How many names the existing file of a DOS name has on the host (its hard links); 0
// when there is none.
std::uint64_t HostLinkCount(std::string_view dosName);

// Writes every byte to standard output, or fails: RunTimeError 101 at "write standard
// output" for a failed or short write (a full disk, a closed pipe that is ignored).
void WriteStandardOutput(std::string_view bytes);
// True when standard input is a terminal (a question can be asked there).
bool StandardInputIsTerminal();
// Reads up to bytes.size() bytes of standard input; 0 only at its end.
std::size_t ReadStandardInput(std::span<std::uint8_t> bytes);

}  // namespace morvane::host
