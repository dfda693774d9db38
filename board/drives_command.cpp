/*
 * Prints the DOS drive mapping, either for a reader or as export lines for a shell.
 * RunDrivesCommand parses the words, has host::DriveMap resolve the settings, then walks the
 * letters A to Z and writes the differences and notes after the drives. The whole map is resolved
 * before the first line is written, so a setting that DriveMap refuses leaves standard output
 * empty.
 */
#include "board/drives_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>

#include "board/board_io.h"
#include "board/display_text.h"
#include "board/driver.h"
#include "host/dos_path.h"
#include "host/failure.h"

namespace morvane::board {

namespace {

// A word for a POSIX shell: in single quotes, each single quote written as '\''.
std::string ShellWord(const std::string& text) {
  // Between single quotes a shell takes spaces, $ and backslashes as they are; only a single quote
  // ends the word. It is therefore closed, given escaped and opened again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

constexpr std::string_view kUsage = "morvane drives [--from FILE] [--shell]\n";

}  // namespace

std::string DrivesHelp() {
  return "Usage: " + std::string(kUsage) +
         "\n"
         "Prints the DOS drive mapping every program uses: each drive, its host folder\n"
         "and where the setting came from. The mapping is read from the DOS emulator's\n"
         "configuration file that MORVANE_DOSBOX_CONF names (the mount lines of its\n"
         "[autoexec] section), then from the MORVANE_DRIVE_A .. MORVANE_DRIVE_Z\n"
         "variables, which win over it; each difference between the two is named.\n"
         "With neither, drive C: is the host root.\n"
         "\n"
         "  --from FILE  read the emulator's configuration from FILE in place of\n"
         "               MORVANE_DOSBOX_CONF's\n"
         "  --shell      print the mapping as export MORVANE_DRIVE_x=... lines, for a\n"
         "               shell profile\n"
         "\n"
         "Mount lines are read as the emulator reads them: mount c /srv/dos, a folder in\n"
         "double quotes, the options (-t cdrom, -label ...), a leading @, ~ for the home\n"
         "folder, a relative folder from the configuration file's own folder. Disk\n"
         "images (imgmount) and overlays map no drive. A mount of a folder that does\n"
         "not exist is an error, as it is for the emulator.\n"
         "\nExamples:\n"
         "  morvane drives --from ~/.dosbox/dosbox.conf\n"
         "  morvane drives --from ~/.dosbox/dosbox.conf --shell >> ~/.profile\n"
         "  export MORVANE_DOSBOX_CONF=~/.dosbox/dosbox.conf   # every program reads it\n"
         "\nExit status: 0 done, 3 a setting that cannot be used (named), 2 usage error.\n"
         "\nManual: man morvane\n";
}

int RunDrivesCommand(const std::vector<std::string>& args) {
  CLI::App app{"", "morvane drives"};
  app.set_help_flag("-h,--help");
  // Left without a value unless --from is given; that alone chooses the source of the map below.
  std::optional<std::string> from;
  bool shell = false;
  app.add_option("--from", from);
  app.add_flag("--shell", shell);
  if (!ParseCommand(app, args, "morvane drives", DrivesHelp)) return kExitDone;
  const host::DriveMap drives =
      from ? host::DriveMap::FromSettings(std::filesystem::path(*from), "--from")
           : host::DriveMap::FromEnvironment();
  Output out;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const auto root = drives.Root(drive);
    if (!root) continue;
    if (shell) {
      // The path goes out as it is, quoted for the shell only: a profile must give back the exact
      // folder name, and display escapes would change it.
      out << "export MORVANE_DRIVE_" << std::string(1, drive) << "=" << ShellWord(root->string())
          << "\n";
      continue;
    }
    out << std::string{drive, ':', ' '} << EscapedDisplay(root->string()) << "  ("
        << EscapedDisplay(drives.Source(drive)) << ")\n";
  }
  // In a profile, the differences and notes stay comments.
  const std::string mark = shell ? "# " : "";
  // Escaping control characters also keeps each difference on one line, so that in shell output
  // the leading mark covers all of it.
  for (const std::string& d : drives.Differences()) out << mark << EscapedDisplay(d) << "\n";
  for (const std::string& n : drives.Notes()) {
    out << mark << "passed over: " << EscapedDisplay(n) << "\n";
  }
  out.Flush();
  return kExitDone;
}

}  // namespace morvane::board
