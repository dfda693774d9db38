// DOS drives and paths on the host: drive letters mapped to host directories the way a
// DOS emulator mounts them, the current drive and directory, and DOS path names turned
// into host paths with every component found without regard to case.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvane::host {

class DriveMap {
 public:
  // The drives in force: the mounts of the DOS emulator's configuration file that
  // MORVANE_DOSBOX_CONF names, then MORVANE_DRIVE_A .. MORVANE_DRIVE_Z over them (a
  // variable wins, and each difference is kept in Differences); with neither, drive C:
  // is the host root. A variable that is set but empty, a configuration file that
  // cannot be read and a mount of a folder that does not exist throw HostSetupError
  // naming them.
  static DriveMap FromEnvironment();
  // The same with the emulator's configuration `emulatorConfig` in place of
  // MORVANE_DOSBOX_CONF's (none: the variables alone); `setting` names where the file
  // was named, for messages.
  static DriveMap FromSettings(const std::optional<std::filesystem::path>& emulatorConfig,
                               std::string_view setting);
  DriveMap() = default;
  void Map(char drive, std::filesystem::path hostRoot, std::string source = {});
  // The host directory of a drive letter (either case), or nothing when unmapped.
  std::optional<std::filesystem::path> Root(char drive) const;
  // Where the drive's mapping comes from ("MORVANE_DRIVE_C", "mount c /srv/dos, line 12
  // of /home/ann/.dosbox/dosbox.conf"), for messages; empty for an unmapped drive.
  std::string Source(char drive) const;
  // True when no variable was set and drive C: is the host root by default.
  bool IsDefault() const { return default_; }
  // A tool's drive for host paths under no mapped drive: the host root, on a letter no
  // variable takes (see host/tool_io.h).
  void MapHostRoot(char drive);
  bool IsHostRoot(char drive) const;
  // Each MORVANE_DRIVE_x that maps its drive elsewhere than the emulator's configuration
  // does, or maps one it does not mount: one phrase each.
  const std::vector<std::string>& Differences() const { return differences_; }
  // The emulator's lines the programs pass over (a disk image, a second mount of a
  // drive), one phrase each.
  const std::vector<std::string>& Notes() const { return notes_; }
  // The emulator's configuration file the mapping was read from, if any.
  const std::optional<std::filesystem::path>& EmulatorConfig() const { return emulatorConfig_; }

 private:
  std::array<std::optional<std::filesystem::path>, 26> roots_;
  std::array<std::string, 26> sources_;
  std::vector<std::string> differences_;
  std::vector<std::string> notes_;
  std::optional<std::filesystem::path> emulatorConfig_;
  bool default_ = false;
  char hostRoot_ = 0;
};

// One "Warning: ..." line at the end of the run for each difference between the
// MORVANE_DRIVE_ variables and the emulator's configuration.
void WarnDriveDifferences(const DriveMap& drives);

// The DOS view of the file system for one process.
class DosNames {
 public:
  // Throws HostSetupError when hostCwd lies under no mapped drive; the longest mapping
  // that holds it wins.
  DosNames(DriveMap drives, const std::filesystem::path& hostCwd);

  // The process's own view, made on first use from the environment and the working
  // directory. RunProgram makes it before the program touches any file.
  static DosNames& Current();
  // Replaces the process's view (tests).
  static void SetCurrent(DosNames names);
  // Forgets the process's view: the next Current() makes it anew (tests).
  static void ResetCurrent();

  char CurrentDrive() const { return drive_; }
  // "C:\BBS": upper case, no trailing backslash except at a drive's root ("C:\").
  std::string CurrentDirectory() const;

  // The full DOS name of a path (FExpand): drive, root, components resolved against
  // the current directory, "." and ".." folded ("..": never above the root), upper
  // case, "\" separators. Trailing separators are dropped except at the root. A path
  // on another drive resolves against that drive's root.
  std::string Expand(std::string_view dosPath) const;

  // The host path of a DOS path. Each existing component is found without regard to
  // case (an exact match preferred); from the first component that does not exist
  // on, the names are upper case, as DOS would create them. Throws RunTimeError 15
  // (invalid drive) for a drive that is not mapped, placed at "<op> <dosPath>".
  std::filesystem::path ToHost(std::string_view dosPath, std::string_view op = "open") const;

  // One line for a failure's report: the full DOS name, the host path it became and
  // the drive mapping in force, with the variable that sets it.
  std::string DescribeHostPath(std::string_view dosPath) const;

  const DriveMap& Drives() const { return drives_; }

  // ToHost remembers what each lookup found for the run (a program assumes nothing else
  // changes its directories meanwhile). The host layer calls Forget for every path the
  // program creates, renames or erases, so no lookup gives an answer from before.
  void Forget(const std::filesystem::path& hostPath) const;
  // For a change below a path (a directory renamed): everything is looked up again.
  void ForgetAll() const;

 private:
  // A directory's host path -> whether it is one, each name asked for in it -> the
  // entry's host name, or nothing when none exists, and its entries once a name had
  // to be matched without regard to case (less the names the program has created,
  // renamed or erased since, which are looked at again when a lookup needs them).
  struct KnownDirectory {
    bool isDirectory = false;
    std::unordered_map<std::string, std::optional<std::string>> names;
    std::optional<std::vector<std::string>> entries;
    std::vector<std::string> unsure;
  };
  std::optional<std::string> LookUpKnown(const std::filesystem::path& dir,
                                         std::string_view name) const;

  DriveMap drives_;
  char drive_ = 'C';
  std::vector<std::string> cwdParts_;  // upper case, below the drive's root
  // The same components as the host spells them: relative names resolve against
  // these, so a sibling that differs only in case is never taken for the cwd.
  std::vector<std::string> cwdHostParts_;
  std::filesystem::path hostCwd_;
  mutable std::unordered_map<std::string, KnownDirectory> known_;
};

}  // namespace morvane::host
