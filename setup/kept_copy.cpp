#include "setup/kept_copy.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>

#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "setup/creation_steps.h"
#include "setup/file_moves.h"
#include "setup/stored_paths.h"

namespace morvane::setup {

namespace {

constexpr int kMaxCopiesADay = 999;

std::string Upper(std::string_view text) { return host::DosUpper(std::string(text)); }

bool IsAbsent(int error) {
  return error == host::dos_error::kFileNotFound || error == host::dos_error::kPathNotFound ||
         error == host::dos_error::kNoMoreFiles;
}

// The files of the current directory that a name or pattern matches (files only).
std::vector<std::string> Matching(std::string_view nameOrPattern) {
  std::vector<std::string> names;
  host::DosFind find;
  host::Status found = find.First(nameOrPattern, host::attr::kAnyFile & ~host::attr::kDirectory);
  for (; found; found = find.Next()) names.push_back(find.Found().name);
  if (!IsAbsent(found.error())) {
    throw host::RunTimeError(found.error(), "find " + std::string(nameOrPattern),
                             std::string(nameOrPattern));
  }
  return names;
}

std::string TwoDigitText(int n) {
  return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10);
}

}  // namespace

bool IsExistingFile(std::string_view dosName) {
  host::DosFind find;
  const host::Status found = find.First(dosName, host::attr::kAnyFile & ~host::attr::kDirectory);
  if (found) return true;
  if (IsAbsent(found.error())) return false;
  throw host::RunTimeError(found.error(), "find " + std::string(dosName), std::string(dosName));
}

std::vector<std::string> FilesToReplace(const InstallState& state) {
  const host::DosNames& names = host::DosNames::Current();
  std::vector<std::string> files;
  std::set<std::string> seen;
  const auto add = [&](const std::string& dosName) {
    if (!IsExistingFile(dosName)) return;
    const std::string full = names.Expand(dosName);
    if (seen.insert(full).second) files.push_back(full);
  };
  // What the creation steps write, and so what the relocation finds in the home.
  std::vector<std::string> created;
  for (const CreationStep& step : CreationSteps()) {
    for (const std::string_view name : step.files) {
      if (name.empty()) continue;
      if (step.intoDir == 0) {
        add(std::string(name));
        created.push_back(Upper(name));
      } else {
        add(StoredDirectory(state.systemDirs[static_cast<std::size_t>(step.intoDir)]) +
            std::string(name));
      }
    }
  }
  // The moves: each file of the home moves once, by the first name or pattern that
  // takes it, and replaces a file of its name in the destination.
  std::set<std::string> moved;
  for (const Relocation& move : Relocations()) {
    std::vector<std::string> sources = Matching(move.nameOrPattern);
    for (const std::string& name : created) {
      if (host::MatchesDosPattern(move.nameOrPattern, name)) sources.push_back(name);
    }
    const std::string dir =
        StoredDirectory(state.systemDirs[static_cast<std::size_t>(move.dirIndex)]);
    for (const std::string& source : sources) {
      if (!moved.insert(Upper(source)).second) continue;
      const std::string destination = dir + source;
      // A destination that is the file itself is left alone by the move.
      if (names.Expand(destination) == names.Expand(source)) continue;
      if (IsExistingFile(source) && host::SameFile(source, destination)) continue;
      add(destination);
    }
  }
  return files;
}

std::string CopyFolderName(const InstallState& state) {
  const host::DosDate& d = state.today;
  const std::string base =
      "MV" + TwoDigitText(d.year % 100) + TwoDigitText(d.month) + TwoDigitText(d.day);
  const std::string home =
      state.installDir.ends_with('\\') ? state.installDir : state.installDir + "\\";
  for (int n = 1; n <= kMaxCopiesADay; ++n) {
    std::string number = std::to_string(n);
    number.insert(0, 3 - number.size(), '0');
    const std::string folder = home + base + "." + number;
    host::DosFind find;
    const host::Status found = find.First(folder, host::attr::kAnyFile);
    if (IsAbsent(found.error())) return folder;
    if (!found) throw host::RunTimeError(found.error(), "find " + folder, folder);
  }
  throw host::RunTimeError(host::dos_error::kAccessDenied, "make " + home + base + ".*",
                           home + base);
}

std::string PlaceInCopy(std::string_view fullDosName, std::string_view installDir) {
  std::string home(installDir);
  if (!home.ends_with('\\')) home += '\\';
  if (fullDosName.starts_with(home)) return std::string(fullDosName.substr(home.size()));
  // "C:\OTHER\USERS.DAT" -> "C\OTHER\USERS.DAT"
  return std::string(1, fullDosName.front()) + std::string(fullDosName.substr(2));
}

void KeepCopies(std::string_view folder, const std::vector<std::string>& files,
                std::string_view installDir) {
  const std::string root(folder);
  if (const host::Status made = host::MakeDirectory(root); !made) {
    throw host::RunTimeError(made.error(), "make " + root, root);
  }
  std::set<std::string> made{root};
  for (const std::string& file : files) {
    const std::string destination = root + "\\" + PlaceInCopy(file, installDir);
    // The folders on the way, each made once.
    for (std::size_t sep = destination.find('\\', root.size() + 1); sep != std::string::npos;
         sep = destination.find('\\', sep + 1)) {
      const std::string dir = destination.substr(0, sep);
      if (!made.insert(dir).second) continue;
      if (const host::Status madeDir = host::MakeDirectory(dir); !madeDir) {
        throw host::RunTimeError(madeDir.error(), "make " + dir, dir);
      }
    }
    host::DosFile in = host::DosFile::Open(file, host::OpenMode::kRead);
    // The copy shows other users no more than the file did: the main configuration and
    // the user files hold the passwords.
    auto out =
        host::PendingFile::TryCreate(destination, host::Secrecy::kPlain, in.Permissions() & 0777);
    if (!out) throw host::RunTimeError(out.error(), "create " + destination, destination);
    host::CopyFile(in, out->File());
    // The copy's date is the file's, set before it is put in place: a date that cannot
    // be copied fails the copy.
    out->File().SetTime(in.GetTime());
    out->Commit();
    in.Close();
  }
}

}  // namespace morvane::setup
