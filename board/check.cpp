#include "board/check.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "board/board_io.h"
#include "board/display_text.h"
#include "board/file_kinds.h"
#include "host/board_lock.h"
#include "host/board_owner.h"
#include "host/dos_file.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/stored_paths.h"
#include "records/board_files.h"
#include "records/file_board.h"
#include "records/main_config.h"
#include "records/message_board.h"
#include "records/string_table.h"
#include "records/user.h"
#include "records/user_rules.h"

namespace morvane::board {

namespace fs = std::filesystem;

namespace {

// The names a board file may hold: any DOS takes, the PC's letters among them.
constexpr host::NameCharacters kNames = host::NameCharacters::kDos;

// The index numbers accounts with a signed 16-bit UserNumber.
constexpr std::uint64_t kIndexedRecords = records::kMaxUserRecords;

// A host folder as the process's DOS view names it, for the file service.
std::string DosFolder(const fs::path& hostFolder) {
  std::string dos = DosNameOf(hostFolder.string());
  if (!dos.empty() && dos.back() != '\\' && dos.back() != '/') dos += '\\';
  return dos;
}

// A find of `pattern` that ended with `found`: no more entries, or no such folder, is
// its end; any other failure is a run-time error, since it says nothing of what is
// there and a check must not call a file missing that it could not look for.
void RequireFindEnded(const host::Status& found, const std::string& pattern) {
  if (found || found.error() == host::dos_error::kNoMoreFiles || host::IsNotThere(found.error())) {
    return;
  }
  throw host::RunTimeError(found.error(), "find " + pattern, pattern);
}

// The host name of the entry of `dir` named `name` without regard to case, found by
// the file service's own lookup; nothing when there is none.
std::optional<std::string> FindEntry(const fs::path& dir, std::string_view name) {
  host::DosFind find;
  const std::string pattern = DosFolder(dir) + std::string(name);
  const host::Status found = find.First(pattern, host::attr::kAnyFile & ~host::attr::kDirectory);
  if (found) return find.Found().name;
  RequireFindEnded(found, pattern);
  return std::nullopt;
}

bool FolderExists(const fs::path& dir) {
  host::DosFind find;
  const std::string pattern = DosFolder(dir) + "*.*";
  const host::Status found = find.First(pattern, host::attr::kAnyFile);
  RequireFindEnded(found, pattern);
  return found || found.error() == host::dos_error::kNoMoreFiles;
}

template <class R>
R RecordOf(std::span<const std::uint8_t> bytes) {
  static_assert(records::kIsRecord<R>);
  R record{};
  std::memcpy(&record, bytes.data(), sizeof(R));
  return record;
}

// A text field of a record, walked from its field table.
struct TextField {
  std::string name;
  std::string value;
  std::size_t capacity;
};

// The texts of a record that its field table says hold a folder (DataPath, MessagePath,
// Path1).
std::vector<TextField> PathFields(const records::Layout& layout,
                                  std::span<const std::uint8_t> bytes) {
  std::vector<TextField> paths;
  for (const records::Field& f : layout.fields) {
    if (f.kind->type != records::FieldType::kText || f.role != records::FieldRole::kPath) {
      continue;
    }
    paths.push_back({std::string(f.name),
                     records::GetShortText(bytes.subspan(f.offset, f.kind->size)), f.kind->count});
  }
  return paths;
}

// The text of a named text field of a record.
std::string TextOf(const records::Layout& layout, std::span<const std::uint8_t> bytes,
                   std::string_view name) {
  for (const records::Field& f : layout.fields) {
    if (f.name != name || f.kind->type != records::FieldType::kText) continue;
    return records::GetShortText(bytes.subspan(f.offset, f.kind->size));
  }
  return {};
}

class Doctor {
 public:
  Doctor(fs::path folder, const host::DriveMap& drives, std::chrono::milliseconds wait,
         const FindingSink& sink)
      : folder_(std::move(folder)), drives_(drives), wait_(wait), sink_(sink) {}

  std::uint64_t Found() const { return found_; }

  void Run() {
    const std::string given = folder_.string();
    try {
      hostFolder_ = host::DosNames::Current().ToHost(DosNameOf(given));
      // The board looked at is the one whose owner the file service trusts.
      host::TakeBoardHome(hostFolder_);
    } catch (const host::HostSetupError&) {
      // A folder that cannot be looked at is named below, where MORVANE.DAT is sought.
    } catch (const host::RunTimeError& e) {
      Add(given, {}, "", std::string("cannot be looked at: ") + e.what(),
          "give the folder that holds MORVANE.DAT");
      return;
    }
    const auto configName = FindEntry(hostFolder_, records::kMainConfigFileName);
    if (!configName) {
      Add(given, {}, "", "holds no MORVANE.DAT",
          "run morvane check in the board's home folder, or give that folder");
      return;
    }
    auto configFile = Open(hostFolder_ / *configName);
    if (!configFile) return;
    const std::uint64_t configSize = configFile->Size();
    // A longer file is named with the other record files below.
    if (configSize < sizeof(records::MainConfigRecord)) {
      Add(*configName, {}, "",
          "is " + std::to_string(configSize) + " bytes, not one record of " +
              std::to_string(sizeof(records::MainConfigRecord)),
          "restore it from a backup, or run SETUP again");
      return;
    }
    RecordReader configRecords(*configFile, sizeof(records::MainConfigRecord));
    const auto configBytes = configRecords.Next();
    const auto config = RecordOf<records::MainConfigRecord>(configBytes);
    try {
      names_.emplace(drives_, hostFolder_);
    } catch (const host::HostSetupError& e) {
      Add(given, {}, "", "lies on no mapped DOS drive (" + std::string(e.what()) + ")",
          "set MORVANE_DRIVE_C (or another letter) to a folder that holds the board");
      return;
    }
    // The board runs in this folder under its DOS name, which must be one DOS can open.
    const std::string home = names_->CurrentDirectory();
    if (auto problem = host::StoredPathFault(home, config.DataPath.kCapacity)) {
      Add(given, {}, "", "is " + home + " on DOS, no DOS path: " + *problem,
          "move the board to a folder whose name has up to 8 characters, a dot and 3 more");
    }

    std::optional<fs::path> dataDir;
    for (const TextField& p :
         PathFields(records::LayoutOf<records::MainConfigRecord>::value, configBytes)) {
      auto dir = Directory(*configName, {}, p.name, p.value, p.capacity);
      if (p.name == "DataPath") dataDir = dir;
      if (p.name == "MenusPath") menusDir_ = dir;
    }
    if (config.DataPath.Get().empty()) dataDir = hostFolder_;
    if (!dataDir) return;
    // A copied board whose paths still lead to the original's folders checks (and
    // runs on) the original's data; a data folder elsewhere that belongs to no other
    // board is this board's own.
    if (const auto other = host::OtherBoardHome(hostFolder_, *dataDir)) {
      Add(*configName, {}, "DataPath",
          "\"" + Cp437Display(config.DataPath.Get()) + "\" is the host folder " +
              dataDir->string() + ", the data folder of the board whose home is " +
              other->string() + ", not of this one in " + hostFolder_.string() +
              ": the files checked below, and those the board opens, are that board's",
          "correct the paths of MORVANE.DAT (morvane show --json, edit, morvane load) if this "
          "board is a copy");
    }
    // The files are read while no program changes them.
    const host::BoardLock lock =
        host::BoardLock::Take(DosFolder(*dataDir), host::LockMode::kShared, "morvane check", wait_);

    CheckRecordFiles(hostFolder_);
    if (!host::SameFile(DosFolder(*dataDir), DosFolder(hostFolder_))) CheckRecordFiles(*dataDir);
    CheckUsers(*dataDir);
    CheckStringTables(*dataDir);
    CheckBoardFile<records::MessageBoardRecord>(*dataDir, records::kMessageBoardsFileName);
    CheckBoardFile<records::FileBoardRecord>(*dataDir, records::kFileBoardsFileName);
    return;
  }

 private:
  // Every text of a finding is shown as UTF-8 without control characters: the file as
  // the host names it, the board's texts already mapped from CP437.
  void Add(std::string file, std::optional<std::uint64_t> record, std::string field,
           std::string problem, std::string action) {
    ++found_;
    sink_(Finding{EscapedDisplay(file), record, std::move(field), EscapedDisplay(problem),
                  EscapedDisplay(action)});
  }

  std::optional<host::DosFile> Open(const fs::path& file) {
    try {
      return OpenForReading(file.string());
    } catch (const host::RunTimeError& e) {
      Add(file.filename().string(), {}, "", e.what(), "make it a readable regular file");
      return std::nullopt;
    }
  }

  // A stored directory path: a DOS path, ending in a backslash, of an existing host
  // folder; gives that folder.
  std::optional<fs::path> Directory(const std::string& file, std::optional<std::uint64_t> record,
                                    const std::string& field, const std::string& path,
                                    std::size_t capacity) {
    if (path.empty()) return std::nullopt;
    const std::string shown = Cp437Display(path);
    if (auto problem = host::StoredPathFault(path, capacity, kNames)) {
      Add(file, record, field, "\"" + shown + "\" is no DOS path: " + Cp437Display(*problem),
          "correct " + field + " (morvane show --json, edit, morvane load)");
      return std::nullopt;
    }
    if (path.back() != '\\') {
      Add(file, record, field, "\"" + shown + "\" does not end in a backslash",
          "add the backslash: the board puts file names right behind the path");
    }
    fs::path host;
    try {
      host = names_->ToHost(path);
    } catch (const host::RunTimeError&) {
      const char drive = host::DosUpper(path[0]);
      // One finding for the drive, not one for every path on it.
      if (!unmappedDrives_.insert(drive).second) return std::nullopt;
      Add(file, record, field,
          "\"" + shown + "\" is on drive " + std::string(1, drive) + ":, which is not mapped",
          "set MORVANE_DRIVE_" + std::string(1, drive) + " to the host folder of that drive");
      return std::nullopt;
    }
    if (!FolderExists(host)) {
      Add(file, record, field,
          "\"" + shown + "\" is the host folder " + host.string() + ", which does not exist",
          "create that folder, or map the drive to where the board lies (MORVANE_DRIVE_" +
              std::string(1, host::DosUpper(names_->Expand(path)[0])) + "), or correct " + field);
      return std::nullopt;
    }
    return host;
  }

  // Every known board file in the folder is a whole number of records, as many as its
  // kind allows.
  void CheckRecordFiles(const fs::path& dir) {
    std::vector<host::FoundEntry> files;
    host::DosFind find;
    const std::string pattern = DosFolder(dir) + "*.*";
    host::Status found = find.First(pattern, 0);
    for (; found; found = find.Next()) {
      files.push_back(find.Found());
    }
    RequireFindEnded(found, pattern);
    std::sort(files.begin(), files.end(),
              [](const host::FoundEntry& a, const host::FoundEntry& b) { return a.name < b.name; });
    for (const host::FoundEntry& entry : files) {
      const std::string& name = entry.name;
      auto kinds = KindsNamed(name);
      // This board's files, not a Renegade board's of the same name.
      std::erase_if(kinds,
                    [](const FileKind* k) { return k->board != records::BoardOf::kMorvane; });
      if (kinds.size() != 1) continue;
      const FileKind& kind = *kinds.front();
      const std::uint64_t size = entry.size;
      const std::size_t recordSize = kind.layout->size;
      const std::uint64_t whole = size / recordSize;
      if (size % recordSize != 0 && kind.count == RecordCount::kAny) {
        Add(name, whole, "",
            "is " + std::to_string(size) + " bytes: " + std::to_string(whole) + " records of " +
                std::to_string(recordSize) + " and " + std::to_string(size % recordSize) +
                " bytes of a partial record",
            "restore it from a backup, or cut it to " + std::to_string(size - size % recordSize) +
                " bytes");
      } else if (CountProblem(kind, whole, size % recordSize)) {
        const std::string expected =
            kind.count == RecordCount::kExactlyOne ? "one record of " : "whole records of ";
        Add(name, {}, "",
            "is " + std::to_string(size) + " bytes, not " + expected + std::to_string(recordSize),
            kind.layout == &records::LayoutOf<records::StringTableRecord>::value
                ? "compile it again with MVSTR"
                : "restore it from a backup, or run SETUP again");
      }
    }
  }

  // The menu files of the menu folder, upper case.
  const std::set<std::string>& MenuFiles() {
    if (!menuFiles_) {
      menuFiles_.emplace();
      host::DosFind find;
      const std::string pattern = DosFolder(*menusDir_) + "*" + records::kMenuExtension;
      host::Status found = find.First(pattern, 0);
      for (; found; found = find.Next()) {
        menuFiles_->insert(host::DosUpper(find.Found().name));
      }
      RequireFindEnded(found, pattern);
    }
    return *menuFiles_;
  }

  void CheckUsers(const fs::path& data) {
    const auto usersName = FindEntry(data, records::kUserFileName);
    const auto indexName = FindEntry(data, records::kUserIndexFileName);
    if (!usersName) {
      Add((data / records::kUserFileName).string(), {}, "", "is missing",
          "restore it from a backup, or run SETUP again");
    }
    if (!indexName) {
      Add((data / records::kUserIndexFileName).string(), {}, "", "is missing",
          "restore it from a backup, or run SETUP again");
    }
    if (!usersName) return;
    auto usersFile = Open(data / *usersName);
    if (!usersFile) return;
    RecordReader users(*usersFile, sizeof(records::UserRecord));
    if (users.Count() == 0) {
      Add(*usersName, {}, "", "holds no record, not even the reserved record 0",
          "restore it from a backup, or run SETUP again");
    }
    std::optional<host::DosFile> indexFile;
    if (indexName) indexFile = Open(data / *indexName);
    std::optional<RecordReader> index;
    if (indexFile) index.emplace(*indexFile, sizeof(records::UserIndexRecord));
    if (index && index->Count() != users.Count()) {
      Add(*indexName, {}, "",
          "has " + std::to_string(index->Count()) + " entries for " +
              std::to_string(users.Count()) + " user records in " + *usersName,
          "rebuild it from " + *usersName + " with morvane user reindex");
    }
    const std::uint64_t paired = index ? std::min(index->Count(), users.Count()) : 0;
    if (users.Count() > kIndexedRecords) {
      Add(*usersName, {}, "",
          "holds " + std::to_string(users.Count()) +
              " records; the index numbers accounts with "
              "16 bits, so records " +
              std::to_string(kIndexedRecords) + " to " + std::to_string(users.Count() - 1) +
              " cannot be reached through it",
          "keep at most " + std::to_string(kIndexedRecords - 1) + " accounts (records 1 to " +
              std::to_string(kIndexedRecords - 1) + ")");
    }
    // Names given twice: a 32-bit hash of each name in a first pass (4 bytes an account,
    // where the names themselves would take a hundred), the names of the hashes that
    // repeat compared in a second.
    std::vector<std::uint32_t> hashes;
    for (std::uint64_t k = 0; k < users.Count(); ++k) {
      const auto user = RecordOf<records::UserRecord>(users.Next());
      const auto entry = k < paired
                             ? std::optional(RecordOf<records::UserIndexRecord>(index->Next()))
                             : std::nullopt;
      if (k == 0) continue;
      if (const std::string name = user.UserName.Get(); !name.empty()) {
        hashes.push_back(NameHash(name));
      }
      CheckAccount(*usersName, k, user);
      if (entry) CheckIndexEntry(*indexName, k, user, *entry);
    }
    std::sort(hashes.begin(), hashes.end());
    std::unordered_set<std::uint32_t> repeated;
    for (std::size_t i = 1; i < hashes.size(); ++i) {
      if (hashes[i] == hashes[i - 1]) repeated.insert(hashes[i]);
    }
    std::vector<std::uint32_t>().swap(hashes);
    if (repeated.empty()) return;
    RecordReader again(*usersFile, sizeof(records::UserRecord));
    std::unordered_map<std::string, std::uint64_t> byName;
    for (std::uint64_t k = 0; k < again.Count(); ++k) {
      const auto user = RecordOf<records::UserRecord>(again.Next());
      const std::string name = user.UserName.Get();
      if (k == 0 || name.empty() || !repeated.contains(NameHash(name))) continue;
      const auto [first, added] = byName.emplace(host::DosUpper(name), k);
      if (!added) {
        Add(*usersName, k, "UserName",
            "the account (" + Cp437Display(name) + ") has the name of record " +
                std::to_string(first->second) + ": the board logs both on as the first",
            "give one of them another name (morvane user rename #" + std::to_string(k) +
                " NEWNAME)");
      }
    }
  }

  static std::uint32_t NameHash(const std::string& name) {
    return static_cast<std::uint32_t>(std::hash<std::string>{}(host::DosUpper(name)));
  }

  void CheckAccount(const std::string& usersName, std::uint64_t k,
                    const records::UserRecord& user) {
    const std::string name = user.UserName.Get();
    const std::string who = " (" + Cp437Display(name) + ")";
    // A deleted account (its status flag set) logs nobody on; an active one without a
    // name or a password lets anybody on, or nobody.
    if (!user.StatusFlag.Get()) {
      if (records::IsBlankText(name)) {
        Add(usersName, k, "UserName", "the active account has no name",
            "give it one (morvane user rename #" + std::to_string(k) +
                " NEWNAME), or delete it (morvane user set #" + std::to_string(k) +
                " StatusFlag=true)");
      }
      if (records::IsBlankText(user.Password.Get())) {
        Add(usersName, k, "Password", "the active account" + who + " has no password",
            "give it one (morvane user set #" + std::to_string(k) +
                " Password=...), or delete it (morvane user set #" + std::to_string(k) +
                " StatusFlag=true)");
      }
    }
    const std::string menu = user.StartMenu.Get();
    if (menu.empty()) {
      Add(usersName, k, "StartMenu", "the account" + who + " has no start menu",
          "set one for every account with MVFLAGS, or for this one with morvane user set");
    } else if (host::DosNameFault(menu, kNames) || menu.find('.') != std::string::npos) {
      Add(usersName, k, "StartMenu",
          "the account" + who + " starts in \"" + Cp437Display(menu) +
              "\", which names no DOS menu file",
          "give it a menu name of up to 8 letters or digits, without an extension");
    } else if (menusDir_ && !MenuFiles().contains(host::DosUpper(menu) + records::kMenuExtension)) {
      Add(usersName, k, "StartMenu",
          "the account" + who + " starts in \"" + Cp437Display(menu) + "\", but the menu folder " +
              menusDir_->string() + " holds no " + host::DosUpper(Cp437Display(menu)) +
              records::kMenuExtension,
          "put that menu file in the menu folder, or give the account a menu that is there");
    }
    if (user.SchemeConference == 0) {
      Add(usersName, k, "SchemeConference", "the account" + who + " has no scheme conference",
          "set one for every account with MVFLAGS, or for this one with morvane user set");
    }
  }

  void CheckIndexEntry(const std::string& indexName, std::uint64_t k,
                       const records::UserRecord& user, const records::UserIndexRecord& entry) {
    if (entry.UserName.Get() != user.UserName.Get()) {
      Add(indexName, k, "UserName",
          "names \"" + Cp437Display(entry.UserName.Get()) + "\" where user record " +
              std::to_string(k) + " is \"" + Cp437Display(user.UserName.Get()) + "\"",
          "rebuild the index with morvane user reindex");
    }
    // Past the 16-bit numbering one line above says it all; no advice the field
    // cannot hold.
    if (k < kIndexedRecords && entry.UserNumber.Get() != static_cast<std::int64_t>(k)) {
      Add(indexName, k, "UserNumber",
          "stands for user record " + std::to_string(entry.UserNumber.Get()) + ", not " +
              std::to_string(k),
          "rebuild the index with morvane user reindex");
    }
    if (entry.StatusFlag.value != user.StatusFlag.value) {
      Add(indexName, k, "StatusFlag",
          "does not repeat the status flag of user record " + std::to_string(k),
          "rebuild the index with morvane user reindex");
    }
  }

  void CheckStringTables(const fs::path& data) {
    // The unnumbered set holds the board's own prompts.
    const std::string prompts = records::StringTableName(records::kLastStringSet);
    const std::string promptsControl = records::ControlFileName(records::kLastStringSet);
    if (!FindEntry(data, prompts)) {
      Add((data / prompts).string(), {}, "", "is missing: the board has no prompts",
          FindEntry(data, promptsControl)
              ? "compile it with MVSTR"
              : "put " + promptsControl + " in the data folder and run MVSTR");
    }
    // The numbered sets.
    for (std::int16_t n = records::kFirstStringSet; n < records::kLastStringSet; ++n) {
      const std::string control = records::ControlFileName(n);
      const std::string table = records::StringTableName(n);
      if (FindEntry(data, control) && !FindEntry(data, table)) {
        Add((data / table).string(), {}, "", "is missing although " + control + " is there",
            "compile it with MVSTR");
      }
    }
  }

  void CheckBoardName(const std::string& file, std::uint64_t k, const std::string& field,
                      const std::string& name) {
    if (name.empty()) {
      Add(file, k, field, "is empty", "give the board a file name of up to 8 characters");
    } else if (auto problem = host::DosNameFault(name, kNames);
               problem || name.find('.') != std::string::npos) {
      Add(file, k, field,
          "\"" + Cp437Display(name) + "\" is no DOS base name" +
              (problem ? ": " + Cp437Display(*problem) : ""),
          "give the board a file name of up to 8 characters without a dot");
    }
  }

  // The message and file boards, walked from their field tables: each board's file
  // name, its file list's name where it has one, and every folder it names.
  template <class R>
  void CheckBoardFile(const fs::path& data, std::string_view fileName) {
    const records::Layout& layout = records::LayoutOf<R>::value;
    const auto found = FindEntry(data, fileName);
    if (!found) {
      Add((data / std::string(fileName)).string(), {}, "", "is missing",
          "run SETUP, or R2M, again");
      return;
    }
    auto file = Open(data / *found);
    if (!file) return;
    RecordReader records(*file, sizeof(R));
    for (std::uint64_t k = 0; k < records.Count(); ++k) {
      const auto bytes = records.Next();
      CheckBoardName(*found, k, "BoardFileName", TextOf(layout, bytes, "BoardFileName"));
      for (const records::Field& f : layout.fields) {
        if (f.name != "FileListName") continue;
        const std::string list = TextOf(layout, bytes, f.name);
        if (auto problem = host::DosNameFault(list, kNames); problem && !list.empty()) {
          Add(*found, k, "FileListName",
              "\"" + Cp437Display(list) + "\" is no DOS file name: " + Cp437Display(*problem),
              "name the file list as DOS would, such as FILES.BBS");
        }
      }
      for (const TextField& p : PathFields(layout, bytes)) {
        Directory(*found, k, p.name, p.value, p.capacity);
      }
    }
  }

  fs::path folder_;
  fs::path hostFolder_;
  const host::DriveMap& drives_;
  std::chrono::milliseconds wait_;
  std::optional<host::DosNames> names_;
  std::optional<fs::path> menusDir_;
  std::optional<std::set<std::string>> menuFiles_;
  std::set<char> unmappedDrives_;
  // Each finding is handed on as it is made, so that a board with a finding for every
  // account needs no more memory than one with none.
  const FindingSink& sink_;
  std::uint64_t found_ = 0;
};

}  // namespace

std::uint64_t CheckBoard(const fs::path& folder, const host::DriveMap& drives,
                         const FindingSink& sink) {
  return CheckBoard(folder, drives, std::chrono::seconds(host::kDefaultWaitSeconds), sink);
}

std::uint64_t CheckBoard(const fs::path& folder, const host::DriveMap& drives,
                         std::chrono::milliseconds wait, const FindingSink& sink) {
  Doctor doctor(folder, drives, wait, sink);
  doctor.Run();
  return doctor.Found();
}

std::string FindingLine(const Finding& f) {
  std::string out = f.file;
  if (f.record) out += " record " + std::to_string(*f.record);
  if (!f.field.empty()) out += (f.record ? ", " : " ") + std::string("field ") + f.field;
  out += ": " + f.problem + "; " + f.action + "\n";
  return out;
}

Json FindingJson(const Finding& f) {
  Json item = Json::object();
  item["file"] = f.file;
  item["record"] = f.record ? Json(*f.record) : Json(nullptr);
  item["field"] = f.field.empty() ? Json(nullptr) : Json(f.field);
  item["problem"] = f.problem;
  item["action"] = f.action;
  return item;
}

}  // namespace morvane::board
