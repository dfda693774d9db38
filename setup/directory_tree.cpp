#include "setup/directory_tree.h"

#include <string>

#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "setup/pattern_search.h"

namespace morvane::setup {

namespace {

std::string WithoutTrailingBackslashes(std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

// Makes the directory and puts its entry into the stored form.
void MakeStored(std::string& entry) {
  entry = WithoutTrailingBackslashes(entry);
  MakeDir(entry);
  entry += '\\';
}

}  // namespace

bool MakeDir(std::string_view path) {
  const std::string full = host::DosNames::Current().Expand(WithoutTrailingBackslashes(path));
  const host::Status made = host::MakeDirectory(full);
  if (made) return true;
  const int error = made.error();
  // Passed over, as ever: a parent that is not there, a drive's root, a name that is
  // there already (a directory of an earlier run, or anything else).
  if (host::IsNotThere(error) || full.ends_with(":\\")) return false;
  PatternSearch search;  // a listing that fails is a run-time error of its own
  search.Start(full);
  if (search.Found()) return false;
  // Any other failure (no right to write there, a disk error, a full disk) leaves the
  // board without a directory it needs: the installation is not complete.
  throw host::RunTimeError(error, "mkdir " + full, full);
}

std::vector<std::string> TreeSubFolders(std::string_view downloads, std::string_view misc,
                                        std::string_view temp) {
  const std::string d(downloads), m(misc), t(temp);
  // One level per folder: each parent comes before its children.
  return {"NETMAIL\\",   d + "SYSOP\\",      d + "MISC\\",       m + "1\\",         d + "MORVANE\\",
          t + "NODE1\\", t + "NODE1\\MSG\\", t + "NODE1\\QWK\\", t + "NODE1\\LOG\\"};
}

void MakeDirTree(InstallState& state) {
  auto& dirs = state.systemDirs;
  for (int i = kDataDir; i <= kSwapDir; ++i) {
    MakeStored(dirs[static_cast<std::size_t>(i)]);
  }
  for (const std::string& path :
       TreeSubFolders(dirs[kDownloadsDir], dirs[kMiscDir], dirs[kTempDir])) {
    MakeDir(path);
  }
  // The board appends file names to the attach directory as to the others.
  MakeStored(state.attachDir);
}

}  // namespace morvane::setup
