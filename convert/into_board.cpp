/*
 * Brings a converted Renegade board into an installed Morvane board. FindTargetBoard reads the
 * board's main configuration, resolves its data and menu folders and refuses a home that cannot
 * take the import; PutIntoBoard works from the TargetBoard it returns. The converted files must
 * already lie in the Renegade data directory, where ImportBytes counts their records and
 * PutIntoBoard copies them. PutIntoBoard writes all four files under temporary names, makes the
 * message folders and only then commits, so a failure before the first commit leaves the board's
 * own four files as they were.
 */
#include "convert/into_board.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "host/console/cp437.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/stored_paths.h"
#include "records/board_files.h"
#include "records/file_board.h"
#include "records/main_config.h"
#include "records/message_board.h"
#include "records/record_blocks.h"
#include "records/user.h"
#include "records/user_rules.h"

namespace morvane::convert {
namespace {

constexpr std::size_t kBlockRecords = 512;
constexpr std::size_t kMessagePathLength =
    decltype(records::MessageBoardRecord::MessagePath)::kCapacity;
constexpr host::NameCharacters kNames = host::NameCharacters::kDos;

std::string Utf8(std::string_view cp437) { return host::Cp437TextToUtf8(cp437); }

[[noreturn]] void Refuse(const std::string& why) {
  throw host::RunRefused("R2M --into: " + why, kNoBoardExitCode);
}

// A folder path as a name of the folder itself: "C:\BBS\DATA\" is "C:\BBS\DATA", a
// root keeps its backslash, the current folder is ".".
std::string FolderName(std::string_view path) {
  // Without the test for ":\" the root "C:\" would become "C:", which DOS takes as the drive's
  // current directory.
  std::string name(path);
  while (name.size() > 1 && name.back() == '\\' && !name.ends_with(":\\")) name.pop_back();
  return name.empty() ? "." : name;
}

// An empty path stays empty: a backslash alone would turn "here" into the root.
std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

template <class R>
std::uint64_t RecordCount(const std::string& dosName) {
  auto file = records::RecordFile<R>::Open(dosName, host::OpenMode::kRead);
  const std::uint64_t count = file.Count();
  file.Close();
  return count;
}

// The records of `source` written whole under a temporary name beside `target`, with
// `record0` in place of the first where one is given; put in place by its Commit. A file
// of passwords gets no rights for others.
template <class R>
host::PendingFile Copied(const std::string& source, const std::string& target,
                         const std::optional<R>& record0 = std::nullopt) {
  auto in = records::RecordFile<R>::Open(source, host::OpenMode::kRead);
  auto out = host::PendingFile::TryCreate(target, records::kSecrecyOf<R>);
  if (!out) throw host::RunTimeError(out.error(), "create " + target, target);
  out->File().SetRecordSize(sizeof(R));
  const std::uint64_t count = in.Count();
  std::vector<R> block(static_cast<std::size_t>(std::min<std::uint64_t>(count, kBlockRecords)));
  for (std::uint64_t first = 0; first < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - first));
    records::ReadBlock(in, first, std::span(block).first(n));
    // Only the file's very first record is replaced; the other records are copied unchanged.
    if (first == 0 && record0) block[0] = *record0;
    records::AppendRecords<R>(out->File(), std::span<const R>(block).first(n));
    first += n;
  }
  // An empty source never enters the loop, so the given record is written here and the copy holds
  // just that one.
  if (count == 0 && record0)
    records::AppendRecords<R>(out->File(), std::span<const R>(&*record0, 1));
  in.Close();
  return std::move(*out);
}

// Record 0 of the board's FBOARDS.DAT, its private file board, where it has one.
std::optional<records::FileBoardRecord> PrivateFileBoard(const std::string& dosName) {
  auto file = records::FileBoardFile::TryOpen(dosName, host::OpenMode::kRead);
  if (!file) {
    // Only an absent file counts as having no private board. Any other failure ends the run, since
    // going on would replace the board's record 0 with the converted one.
    if (host::IsNotThere(file.error())) return std::nullopt;
    throw host::RunTimeError(file.error(), "open " + dosName, dosName);
  }
  std::optional<records::FileBoardRecord> record;
  if (file->Count() > 0) {
    record.emplace();
    file->Read(0, *record);
  }
  file->Close();
  return record;
}

// Makes a folder and those on the way to it that are missing; gives those made.
std::vector<std::string> MakeFolders(const std::string& dosPath) {
  const std::string full = host::DosNames::Current().Expand(FolderName(dosPath));
  std::vector<std::string> made;
  // The search starts behind "C:\", so the root is not taken as a folder to make. "C:\BBS\MSGS"
  // gives "C:\BBS" at index 6, then the whole path when no backslash is left; npos is therefore
  // tested only after the folder's turn, or the last one would stay unmade.
  for (std::size_t sep = full.find('\\', 3);; sep = full.find('\\', sep + 1)) {
    const std::string folder = full.substr(0, sep);
    if (!DosFolderExists(folder + "\\")) {
      if (const host::Status status = host::MakeDirectory(folder); !status) {
        throw host::RunTimeError(status.error(), "mkdir " + folder, folder);
      }
      // Parents come before their children, so removing the listed folders has to go from the end.
      made.push_back(folder + "\\");
    }
    if (sep == std::string::npos) break;
  }
  return made;
}

}  // namespace

// With the home C:\BBS, "D:\X\" stays as it is, "\DATA\" becomes "C:\DATA\", and both "DATA\" and
// "C:DATA\" become "C:\BBS\DATA\". An empty path gives the home itself, with a backslash.
std::string BoardPath(const std::string& homeFull, std::string path) {
  if (path.size() >= 2 && path[1] == ':') {
    if (path.size() >= 3 && path[2] == '\\') return path;
    path.erase(0, 2);  // "C:DATA\": the home is the drive's directory the board runs in
  }
  if (!path.empty() && path.front() == '\\') return homeFull.substr(0, 2) + path;
  return (homeFull.ends_with('\\') ? homeFull : homeFull + "\\") + path;
}

bool DosFolderExists(const std::string& dosPath) {
  host::DosFind find;
  const std::string pattern = WithBackslash(dosPath) + "*.*";
  const host::Status found = find.First(pattern, host::attr::kAnyFile);
  // A folder with no entries at all, such as an empty root, answers "no more files", which still
  // proves that it is there.
  if (found || found.error() == host::dos_error::kNoMoreFiles) return true;
  if (host::IsNotThere(found.error())) return false;
  throw host::RunTimeError(found.error(), "find " + pattern, pattern);
}

TargetBoard FindTargetBoard(const std::string& home, const RenegadeConfigRecord& config) {
  TargetBoard board;
  board.home = home;
  board.homeFull = host::DosNames::Current().Expand(home);
  const std::string configName = WithBackslash(board.homeFull) + records::kMainConfigFileName;
  auto file = records::MainConfigFile::TryOpen(configName, host::OpenMode::kRead);
  if (!file) {
    if (!host::IsNotThere(file.error())) {
      throw host::RunTimeError(file.error(), "open " + configName, configName);
    }
    Refuse(Utf8(board.homeFull) +
           " holds no MORVANE.DAT; give the home directory of the Morvane board, the one "
           "SETUP installed (nothing was converted)");
  }
  // Tested before the read, so that a file too short for one record ends in a refusal that says
  // why. A longer file passes.
  if (const std::uint64_t size = file->File().Size(); size < sizeof(records::MainConfigRecord)) {
    Refuse(Utf8(configName) + " is " + std::to_string(size) + " bytes, not one record of " +
           std::to_string(sizeof(records::MainConfigRecord)) + " (nothing was converted)");
  }
  records::MainConfigRecord main{};
  file->Read(0, main);
  file->Close();
  board.dataFolder = WithBackslash(BoardPath(board.homeFull, main.DataPath.Get()));
  // BoardPath would turn an empty path into the home directory, so menusFolder is left empty
  // instead, and the import check then skips its start menu test.
  if (!main.MenusPath.Get().empty()) {
    board.menusFolder = WithBackslash(BoardPath(board.homeFull, main.MenusPath.Get()));
  }
  if (!DosFolderExists(board.dataFolder)) {
    Refuse("the board's data folder " + Utf8(board.dataFolder) + " (DataPath of " +
           Utf8(configName) + ") does not exist (nothing was converted)");
  }
  const std::string renegadeData = FolderName(config.RenegadeDataPath.Get());
  if (host::SameFile(renegadeData, FolderName(board.dataFolder))) {
    Refuse("the Renegade data directory " + Utf8(renegadeData) +
           " is the board's data folder, whose FBOARDS.DAT and MBOARDS.DAT the conversion "
           "would replace; convert a Renegade board whose data lie elsewhere (nothing was "
           "converted)");
  }
  return board;
}

std::uint64_t ImportBytes(const RenegadeConfigRecord& config) {
  const std::string from = config.RenegadeDataPath.Get();
  const std::uint64_t bytes =
      RecordCount<records::UserRecord>(from + records::kConvertedUserFileName) *
          sizeof(records::UserRecord) +
      RecordCount<records::UserIndexRecord>(from + records::kConvertedUserIndexFileName) *
          sizeof(records::UserIndexRecord) +
      RecordCount<records::MessageBoardRecord>(from + records::kMessageBoardsFileName) *
          sizeof(records::MessageBoardRecord) +
      RecordCount<records::FileBoardRecord>(from + records::kFileBoardsFileName) *
          sizeof(records::FileBoardRecord);
  // Twice the records' bytes: 100 users with their index entries, at 1886 and 226 bytes, count
  // 422400. Folders still to be made are not included.
  return 2 * bytes;
}

std::vector<std::string> PutIntoBoard(const TargetBoard& board, const RenegadeConfigRecord& config,
                                      const std::vector<MessageFolder>& folders) {
  // The file names are put right behind this path, so it must be empty or end in a backslash.
  const std::string from = config.RenegadeDataPath.Get();
  const std::string& to = board.dataFolder;
  // Every file whole under its temporary name first, then all four put in place, one
  // right after the other.
  using records::kFileBoardsFileName, records::kMessageBoardsFileName;
  auto users = Copied<records::UserRecord>(from + records::kConvertedUserFileName,
                                           to + records::kUserFileName);
  auto index = Copied<records::UserIndexRecord>(from + records::kConvertedUserIndexFileName,
                                                to + records::kUserIndexFileName);
  auto messageBoards = Copied<records::MessageBoardRecord>(from + kMessageBoardsFileName,
                                                           to + kMessageBoardsFileName);
  // The board's present record 0 is read here, before the commit below replaces its file, and
  // takes the place of the converted one.
  auto fileBoards =
      Copied<records::FileBoardRecord>(from + kFileBoardsFileName, to + kFileBoardsFileName,
                                       PrivateFileBoard(to + kFileBoardsFileName));
  std::vector<std::string> made;
  // Folders come before the commits, so one that cannot be made ends the run while the board's
  // files are still the old ones. A parent shared by two paths is listed once, as it exists by the
  // second.
  for (const MessageFolder& folder : folders) {
    // A path DOS could not open names no folder to make; the check names it.
    if (host::StoredPathFault(folder.dosPath, kMessagePathLength, kNames)) continue;
    // A relative path is the board's, which runs in its home.
    for (std::string& f : MakeFolders(BoardPath(board.homeFull, folder.dosPath))) {
      made.push_back(std::move(f));
    }
  }
  // Any further step that may fail belongs above this line: from the first Commit on, a stop
  // leaves new files beside old ones.
  users.Commit();
  index.Commit();
  messageBoards.Commit();
  fileBoards.Commit();
  return made;
}

}  // namespace morvane::convert
