// The drives a DOS emulator mounts, read from its configuration file: the `mount` lines
// of the `[autoexec]` section, so that the programs map each drive where the emulator
// does. A line such as
//
//   mount c "~/dos games" -t dir -freesize 1024
//
// makes drive C: that folder. Quotes, the options behind the folder (-t, -label, ...),
// a leading "@", "~" for the home folder and a folder relative to the configuration
// file's own folder are taken as the emulator takes them; comments (`#`, `rem`, `::`)
// and every other command are passed over.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::host {

struct EmulatorMount {
  char drive;                    // upper case
  std::filesystem::path folder;  // absolute, "~" and relative forms resolved
  int line;                      // counted from 1
  std::string text;              // the line as written, without its line end
};

// A line the programs do not map from, and why: a mount of a folder that does not
// exist (the emulator refuses it too), a drive mounted twice, a disk image, an overlay.
// `fatal` ones stop every program; the others are named by `morvane drives`.
struct EmulatorNote {
  int line;
  std::string text;
  bool fatal;
};

struct EmulatorDrives {
  std::filesystem::path file;
  std::vector<EmulatorMount> mounts;  // in the order the emulator mounts them, one per drive
  std::vector<EmulatorNote> notes;
};

// The mounts of a configuration file's text; a relative folder is taken from the
// file's own folder, "~" is `home`.
EmulatorDrives ParseEmulatorDrives(std::string_view text, const std::filesystem::path& file,
                                   const std::filesystem::path& home);

// The file read and parsed. A file that cannot be read throws HostSetupError naming it
// and `setting` (the variable or option that named the file).
EmulatorDrives ReadEmulatorDrives(const std::filesystem::path& file, std::string_view setting);

}  // namespace morvane::host
