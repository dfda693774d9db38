#include "host/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "host/console/cp437.h"
#include "host/dos_text.h"
#include "host/emulator_drives.h"
#include "host/failure.h"
#include "host/link_walk.h"
#include "host/program.h"
#include "host/system_calls.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  }
  return true;
}

// Whether a host entry is the DOS name `dosName` (CP437 bytes), without regard to case:
// the entry holds the same bytes, or it spells the name's PC letters in UTF-8, as unzip
// and the emulators write them ("DÄTEN" for the bytes 44 8E 54 45 4E).
bool IsDosName(std::string_view entry, std::string_view dosName) {
  if (EqualNoCase(entry, dosName)) return true;
  if (entry.size() <= dosName.size()) return false;  // no PC letter in it as UTF-8
  const auto cp437 = Utf8TextToCp437(entry);
  return cp437 && EqualNoCase(*cp437, dosName);
}

int DriveIndex(char drive) {
  const char up = DosUpper(drive);
  return (up >= 'A' && up <= 'Z') ? up - 'A' : -1;
}

// "/srv/dos/" and "/srv//dos" are "/srv/dos"; the root stays "/".
fs::path Normalize(const fs::path& p) {
  fs::path out = p.lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// A DOS path taken apart: its drive, whether it starts at the root, and its
// components as written (empty ones dropped).
struct DosPathParts {
  char drive = 0;  // upper case, or 0 when the path names none
  bool absolute = false;
  std::vector<std::string_view> parts;
};

DosPathParts Split(std::string_view path) {
  DosPathParts out;
  // DOS takes names as ASCIIZ: a zero byte (a stray one in a data file's path) ends
  // the name, and can never smuggle ".." past the folding below.
  path = path.substr(0, path.find('\0'));
  if (path.size() >= 2 && path[1] == ':' && DriveIndex(path[0]) >= 0) {
    out.drive = DosUpper(path[0]);
    path.remove_prefix(2);
  }
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  if (!path.empty() && isSep(path.front())) out.absolute = true;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isSep(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !isSep(path[j])) ++j;
    if (j > i) out.parts.push_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

bool Exists(const fs::path& p) {
  struct stat st {};
  return Sys().lstat(p.c_str(), &st) == 0;
}

bool IsDirectory(const fs::path& p) {
  struct stat st {};
  return Sys().stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A listing of a folder that failed for another reason than being barred or gone: the
// name looked up cannot be said to be absent.
struct ListingFailed {
  int err;
};

// The names in a directory, or nothing when the folder is gone or may not be listed
// (a folder that can be entered but not read: only its exact names are found).
std::optional<std::vector<std::string>> ReadEntries(const fs::path& dir) {
  const int fd = Sys().openat(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return std::nullopt;
    throw ListingFailed{errno};
  }
  std::unique_ptr<DIR, int (*)(DIR*)> d(Sys().fdopendir(fd), ::closedir);
  if (!d) {
    const int err = errno;
    (void)Sys().close(fd);
    throw ListingFailed{err == ENOENT || err == ENOTDIR ? EIO : err};  // the folder is open
  }
  std::vector<std::string> entries;
  for (;;) {
    errno = 0;
    const dirent* e = Sys().readdir(d.get());
    if (e == nullptr) {
      // A listing that breaks off is a failure, not the end of the folder.
      if (errno != 0) throw ListingFailed{errno};
      break;
    }
    const std::string_view entry = e->d_name;
    if (entry != "." && entry != "..") entries.emplace_back(entry);
  }
  return entries;
}

// The entry that differs from `name` only in case or in the spelling of its PC letters
// (the smallest by bytes when several do, so the choice does not depend on the
// directory's order), or nothing.
std::optional<std::string> MatchNoCase(const std::vector<std::string>& entries,
                                       std::string_view name) {
  const std::string* best = nullptr;
  for (const std::string& entry : entries) {
    if (IsDosName(entry, name) && (best == nullptr || entry < *best)) best = &entry;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::string DriveVariable(char drive) { return std::string("MORVANE_DRIVE_") + drive; }

constexpr const char* kEmulatorConfigVariable = "MORVANE_DOSBOX_CONF";

// "C: /srv/dos, D: /srv/cd", or "none" when no drive is mapped.
std::string MappedDrives(const DriveMap& drives) {
  std::string mapped;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (const auto root = drives.Root(drive)) {
      mapped += mapped.empty() ? "" : ", ";
      mapped += std::string{drive, ':', ' '} + root->string();
    }
  }
  return mapped.empty() ? "none" : mapped;
}

std::optional<DosNames>& CurrentSlot() {
  static std::optional<DosNames> slot;
  return slot;
}

}  // namespace

DriveMap DriveMap::FromEnvironment() {
  const char* config = std::getenv(kEmulatorConfigVariable);
  if (config != nullptr && *config == '\0') {
    throw HostSetupError(std::string(kEmulatorConfigVariable) +
                         " is set but empty. Set it to the DOS emulator's configuration file "
                         "(its [autoexec] section's mount lines map the drives), or unset it.");
  }
  return FromSettings(config != nullptr ? std::optional<fs::path>(config) : std::nullopt,
                      kEmulatorConfigVariable);
}

DriveMap DriveMap::FromSettings(const std::optional<fs::path>& emulatorConfig,
                                std::string_view setting) {
  DriveMap map;
  bool any = false;
  if (emulatorConfig) {
    const EmulatorDrives mounted = ReadEmulatorDrives(*emulatorConfig, setting);
    for (const EmulatorNote& note : mounted.notes) {
      const std::string where =
          "line " + std::to_string(note.line) + " of " + mounted.file.string();
      if (note.fatal) {
        throw HostSetupError(std::string(setting) + ": " + where + ", " + note.text + ".");
      }
      map.notes_.push_back(where + ", " + note.text);
    }
    for (const EmulatorMount& m : mounted.mounts) {
      std::error_code ec;
      const fs::path canonical = fs::weakly_canonical(m.folder, ec);
      map.Map(m.drive, ec ? m.folder : canonical,
              m.text + ", line " + std::to_string(m.line) + " of " + mounted.file.string());
    }
    map.emulatorConfig_ = mounted.file;
    // The emulator's configuration is a setting of its own: with it, C: is never the
    // host root by default.
    any = true;
  }
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string var = DriveVariable(drive);
    const char* value = std::getenv(var.c_str());
    if (value == nullptr) continue;
    // Taken for the host root, an empty setting would hand the whole host to the
    // programs: it is a mistake, and said so.
    if (*value == '\0') {
      throw HostSetupError(var + " is set but empty. Set it to the host directory of drive " +
                           std::string{drive, ':'} + " (" + var + "=/srv/dos), or unset it.");
    }
    any = true;
    std::error_code ec;
    fs::path root = fs::absolute(value, ec);
    if (ec) root = value;
    // The working directory comes back from the host with symbolic links resolved;
    // the mapping is compared with it in the same form.
    fs::path canonical = fs::weakly_canonical(root, ec);
    const fs::path chosen = Normalize(ec ? root : canonical);
    if (emulatorConfig) {
      const auto mounted = map.Root(drive);
      const std::string given = var + "=" + std::string(value);
      if (!mounted) {
        map.differences_.push_back(given + " maps a drive that " + map.emulatorConfig_->string() +
                                   " does not mount");
      } else if (*mounted != chosen) {
        map.differences_.push_back(given + " wins over " + map.Source(drive) + " (" +
                                   mounted->string() + ")");
      }
    }
    map.Map(drive, chosen, var);
  }
  if (!any) {
    map.Map('C', "/", "the default: no MORVANE_DRIVE_ variable and no MORVANE_DOSBOX_CONF is set");
    map.default_ = true;
  }
  return map;
}

void DriveMap::Map(char drive, fs::path hostRoot, std::string source) {
  const int index = DriveIndex(drive);
  if (index < 0) return;
  roots_[static_cast<std::size_t>(index)] = Normalize(hostRoot);
  sources_[static_cast<std::size_t>(index)] = std::move(source);
}

std::string DriveMap::Source(char drive) const {
  const int index = DriveIndex(drive);
  if (index < 0 || !roots_[static_cast<std::size_t>(index)]) return {};
  return sources_[static_cast<std::size_t>(index)];
}

void WarnDriveDifferences(const DriveMap& drives) {
  for (const std::string& difference : drives.Differences()) {
    Warn("Warning: " + difference +
         "; the emulator's board sees other paths (morvane drives "
         "tells more).");
  }
}

void DriveMap::MapHostRoot(char drive) {
  Map(drive, "/", "the host root, for host paths on the command line");
  if (DriveIndex(drive) >= 0) hostRoot_ = static_cast<char>(std::toupper(drive));
}

bool DriveMap::IsHostRoot(char drive) const {
  return hostRoot_ != 0 && std::toupper(drive) == hostRoot_;
}

std::optional<fs::path> DriveMap::Root(char drive) const {
  const int index = DriveIndex(drive);
  if (index < 0) return std::nullopt;
  return roots_[static_cast<std::size_t>(index)];
}

DosNames::DosNames(DriveMap drives, const fs::path& hostCwd) : drives_(std::move(drives)) {
  const fs::path cwd = Normalize(hostCwd);
  int bestLength = -1;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const auto root = drives_.Root(drive);
    if (!root) continue;
    // The mapping holds cwd when its components are a prefix of cwd's.
    auto r = root->begin();
    auto c = cwd.begin();
    int length = 0;
    for (; r != root->end() && c != cwd.end() && *r == *c; ++r, ++c) ++length;
    if (r != root->end() || length <= bestLength) continue;
    bestLength = length;
    drive_ = drive;
    cwdHostParts_.clear();
    for (; c != cwd.end(); ++c) {
      if (!c->empty()) cwdHostParts_.push_back(c->string());
    }
  }
  if (bestLength < 0) {
    const std::string mapped = MappedDrives(drives_);
    throw HostSetupError("The working directory " + cwd.string() + " lies under no DOS drive" +
                         (mapped == "none" ? "" : " (drives now: " + mapped + ")") +
                         ". Set MORVANE_DRIVE_C (or another MORVANE_DRIVE_ letter) "
                         "to a directory that holds it.");
  }
  cwdParts_.clear();
  for (const auto& part : cwdHostParts_) cwdParts_.push_back(DosUpper(part));
  hostCwd_ = cwd;
}

DosNames& DosNames::Current() {
  auto& slot = CurrentSlot();
  if (!slot) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
    if (ec) {
      throw HostSetupError("The working directory cannot be read (" + ec.message() +
                           "); run the program from the board's directory.");
    }
    DriveMap drives = DriveMap::FromEnvironment();
    WarnDriveDifferences(drives);
    slot.emplace(std::move(drives), cwd);
  }
  return *slot;
}

// A new view starts the walks anew too: its folders may be other ones by the same names.
void DosNames::SetCurrent(DosNames names) {
  ForgetAllPinnedFolders();
  CurrentSlot() = std::move(names);
}

void DosNames::ResetCurrent() {
  ForgetAllPinnedFolders();
  CurrentSlot().reset();
}

std::string DosNames::CurrentDirectory() const {
  std::string out{drive_, ':', '\\'};
  for (std::size_t i = 0; i < cwdParts_.size(); ++i) {
    if (i > 0) out += '\\';
    out += cwdParts_[i];
  }
  return out;
}

std::string DosNames::Expand(std::string_view dosPath) const {
  const DosPathParts path = Split(dosPath);
  const char drive = path.drive != 0 ? path.drive : drive_;
  std::vector<std::string> parts;
  // "D:FOO" on another drive starts at that drive's root: the host keeps no current
  // directory per drive.
  if (!path.absolute && drive == drive_) parts = cwdParts_;
  for (std::string_view part : path.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(DosUpper(part));
  }
  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string DosNames::DescribeHostPath(std::string_view dosPath) const {
  const std::string full = Expand(dosPath);
  const char drive = full[0];
  const std::string variable = DriveVariable(drive);
  const auto root = drives_.Root(drive);
  if (!root) {
    return full + " names drive " + drive +
           ":, which no variable maps (drives now: " + MappedDrives(drives_) + "); set " +
           variable + " to the host folder of the board's drive " + drive + ":.";
  }
  const fs::path host = ToHost(dosPath);
  std::string line =
      full + " is the host path " + host.string() + ": drive " + drive + ": is " + root->string();
  if (drives_.IsDefault()) {
    line += " because no MORVANE_DRIVE_ variable is set (set " + variable +
            " to the host folder of the board's drive " + drive + ":).";
  } else if (drives_.IsHostRoot(drive)) {
    // No variable sets it: the tool maps the host root there for paths on no drive.
    line += ", the host root, for a path under no drive a MORVANE_DRIVE_ variable maps.";
  } else if (const std::string source = drives_.Source(drive); !source.empty()) {
    line += ", set by " + source + ".";
  } else {
    line += ", set by " + variable + ".";
  }
  if (const std::string refusal = RefusalNote(host); !refusal.empty()) line += " " + refusal;
  return line;
}

std::optional<std::string> DosNames::LookUpKnown(const fs::path& dir, std::string_view name) const {
  auto [entry, added] = known_.try_emplace(dir.native());
  KnownDirectory& known = entry->second;
  if (added) known.isDirectory = IsDirectory(dir);
  if (!known.isDirectory) return std::nullopt;
  auto [answer, asked] = known.names.try_emplace(std::string(name));
  if (!asked) return answer->second;
  // The exact name when it exists, else an entry that differs only in case; the
  // directory is read once for the run, and kept up to date by Forget.
  if (Exists(dir / std::string(name))) {
    answer->second = std::string(name);
  } else {
    if (!known.entries) {
      try {
        known.entries = ReadEntries(dir);
      } catch (const ListingFailed&) {
        known.names.erase(answer);  // asked again, the folder is read again
        throw;
      }
    }
    if (known.entries) {
      // Names the program changed since the directory was read are looked at when
      // asked for.
      std::erase_if(known.unsure, [&](const std::string& changed) {
        if (!IsDosName(changed, name)) return false;
        if (Exists(dir / changed)) known.entries->push_back(changed);
        return true;
      });
      answer->second = MatchNoCase(*known.entries, name);
    }
  }
  return answer->second;
}

void DosNames::Forget(const fs::path& hostPath) const {
  const fs::path normal = Normalize(hostPath);
  ForgetPinnedFolders(normal);
  // The path as a directory (made, or gone), and every name in its parent that the
  // lookup could have matched with it.
  known_.erase(normal.native());
  const auto parent = known_.find(normal.parent_path().native());
  if (parent == known_.end()) return;
  const std::string changed = normal.filename().string();
  KnownDirectory& known = parent->second;
  std::erase_if(known.names, [&](const auto& asked) {
    return IsDosName(changed, asked.first) ||
           (asked.second.has_value() && EqualNoCase(*asked.second, changed));
  });
  if (known.entries) {
    std::erase(*known.entries, changed);
    if (std::find(known.unsure.begin(), known.unsure.end(), changed) == known.unsure.end()) {
      known.unsure.push_back(changed);
    }
  }
}

void DosNames::ForgetAll() const {
  known_.clear();
  ForgetAllPinnedFolders();
}

fs::path DosNames::ToHost(std::string_view dosPath, std::string_view op) const {
  const DosPathParts path = Split(dosPath);
  const char drive = path.drive != 0 ? path.drive : drive_;
  const auto root = drives_.Root(drive);
  if (!root)
    throw RunTimeError(dos_error::kInvalidDrive, std::string(op) + " " + std::string(dosPath),
                       std::string(dosPath));

  std::vector<std::string> parts;
  if (!path.absolute && drive == drive_) parts = cwdHostParts_;
  // The components taken from the host so far all exist; once one does not, the rest
  // are new names and keep DOS's upper case.
  auto joined = [&] {
    fs::path p = *root;
    for (const auto& part : parts) p /= part;
    return p;
  };
  bool missing = false;
  for (std::string_view part : path.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      // Folding back may land on existing directories again.
      missing = false;
      continue;
    }
    std::optional<std::string> found;
    // On the way down to the current directory its own host spelling is taken, so
    // that a name and its expanded form ("C:\BBS\MENUS\X" for "X") are one file.
    const std::size_t depth = parts.size();
    if (drive == drive_ && depth < cwdHostParts_.size() &&
        std::equal(parts.begin(), parts.end(), cwdHostParts_.begin()) &&
        IsDosName(cwdHostParts_[depth], part)) {
      found = cwdHostParts_[depth];
    } else if (!missing) {
      try {
        found = LookUpKnown(joined(), part);
      } catch (const ListingFailed& failed) {
        throw RunTimeError(DosErrorFromErrno(failed.err),
                           std::string(op) + " " + std::string(dosPath), std::string(dosPath));
      }
    }
    if (found) {
      parts.push_back(*found);
    } else {
      missing = true;
      parts.push_back(DosUpper(part));
    }
  }
  return joined();
}

}  // namespace morvane::host
