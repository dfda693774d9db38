#include "board/check.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>

#include "board/file_kinds.h"
#include "board/host_files.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "records/file_board.h"
#include "records/main_config.h"
#include "records/message_board.h"
#include "records/string_table.h"
#include "records/user.h"

namespace morvane::board {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBadDosCharacters = " \"*+,/:;<=>?[\\]|";

// The entry of `dir` named `name` without regard to case (an exact match first).
std::optional<fs::path> FindEntry(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return dir / name;
  const std::string wanted = host::DosUpper(name);
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (host::DosUpper(entry.path().filename().string()) == wanted) return entry.path();
  }
  return std::nullopt;
}

template <class R>
std::vector<R> RecordsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<R> records(bytes.size() / sizeof(R));
  for (std::size_t k = 0; k < records.size(); ++k) {
    std::memcpy(&records[k], bytes.data() + k * sizeof(R), sizeof(R));
  }
  return records;
}

class Doctor {
 public:
  Doctor(fs::path folder, const host::DriveMap& drives)
      : folder_(std::move(folder)), drives_(drives) {}

  std::vector<Finding> Run() {
    const auto configFile = FindEntry(folder_, "MORVANE.DAT");
    if (!configFile) {
      Add(folder_.string(), {}, "", "holds no MORVANE.DAT",
          "run morvane check in the board's home folder, or give that folder");
      return findings_;
    }
    const auto bytes = Read(*configFile);
    if (!bytes) return findings_;
    const std::string configName = configFile->filename().string();
    // A longer file is named with the other record files below.
    if (bytes->size() < sizeof(records::MainConfigRecord)) {
      Add(configName, {}, "",
          "is " + std::to_string(bytes->size()) + " bytes, not one record of " +
              std::to_string(sizeof(records::MainConfigRecord)),
          "restore it from a backup, or run SETUP again");
      return findings_;
    }
    const auto config = RecordsOf<records::MainConfigRecord>(*bytes).front();
    try {
      names_.emplace(drives_, fs::absolute(folder_));
    } catch (const host::HostSetupError& e) {
      Add(folder_.string(), {}, "", "lies on no mapped DOS drive (" + std::string(e.what()) + ")",
          "set MORVANE_DRIVE_C (or another letter) to a folder that holds the board");
      return findings_;
    }
    // The board runs in this folder under its DOS name, which must be one DOS can open.
    const std::string home = names_->CurrentDirectory();
    if (auto problem = DosPathProblem(home)) {
      Add(folder_.string(), {}, "", "is " + home + " on DOS, no DOS path: " + *problem,
          "move the board to a folder whose name has up to 8 characters, a dot and 3 more");
    }

    const struct {
      std::string_view name;
      const records::ShortText<79>& path;
    } paths[] = {
        {"DataPath", config.DataPath},   {"MiscPath", config.MiscPath},
        {"MenusPath", config.MenusPath}, {"LogsPath", config.LogsPath},
        {"MsgsPath", config.MsgsPath},   {"TextPath", config.TextPath},
        {"TempPath", config.TempPath},   {"ArcsPath", config.ArcsPath},
        {"ProtPath", config.ProtPath},   {"AttachPath", config.AttachPath},
        {"SwapPath", config.SwapPath},
    };
    std::optional<fs::path> dataDir;
    for (const auto& p : paths) {
      auto dir = Directory(configName, {}, std::string(p.name), p.path.Get());
      if (p.name == "DataPath") dataDir = dir;
    }
    if (config.DataPath.Get().empty()) dataDir = folder_;
    if (!dataDir) return findings_;

    CheckRecordFiles(folder_);
    if (!fs::equivalent(*dataDir, folder_)) CheckRecordFiles(*dataDir);
    CheckUsers(*dataDir);
    CheckStringTables(*dataDir);
    CheckMessageBoards(*dataDir);
    CheckFileBoards(*dataDir);
    return findings_;
  }

 private:
  void Add(std::string file, std::optional<std::uint64_t> record, std::string field,
           std::string problem, std::string action) {
    findings_.push_back(
        Finding{std::move(file), record, std::move(field), std::move(problem), std::move(action)});
  }

  std::optional<std::vector<std::uint8_t>> Read(const fs::path& file) {
    try {
      return ReadHostFile(file);
    } catch (const FileFailure& e) {
      Add(file.filename().string(), {}, "", e.what(), "make it a readable regular file");
      return std::nullopt;
    }
  }

  // A stored directory path: a DOS path, ending in a backslash, of an existing host
  // folder; gives that folder.
  std::optional<fs::path> Directory(const std::string& file, std::optional<std::uint64_t> record,
                                    const std::string& field, const std::string& path) {
    if (path.empty()) return std::nullopt;
    if (auto problem = DosPathProblem(path)) {
      Add(file, record, field, "\"" + path + "\" is no DOS path: " + *problem,
          "correct " + field + " (morvane show --json, edit, morvane load)");
      return std::nullopt;
    }
    if (path.back() != '\\') {
      Add(file, record, field, "\"" + path + "\" does not end in a backslash",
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
          "\"" + path + "\" is on drive " + std::string(1, drive) + ":, which is not mapped",
          "set MORVANE_DRIVE_" + std::string(1, drive) + " to the host folder of that drive");
      return std::nullopt;
    }
    std::error_code ec;
    if (!fs::is_directory(host, ec)) {
      Add(file, record, field,
          "\"" + path + "\" is the host folder " + host.string() + ", which does not exist",
          "create that folder, or map the drive to where the board lies (MORVANE_DRIVE_" +
              std::string(1, host::DosUpper(names_->Expand(path)[0])) + "), or correct " + field);
      return std::nullopt;
    }
    return host;
  }

  // Every known board file in the folder is a whole number of records, and a file of
  // one record holds exactly one.
  void CheckRecordFiles(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string name = file.filename().string();
      auto kinds = KindsNamed(name);
      // This board's files, not a Renegade board's of the same name.
      std::erase_if(kinds, [](const FileKind* k) { return k->id.starts_with("renegade-"); });
      if (kinds.size() != 1) continue;
      const FileKind& kind = *kinds.front();
      const std::uint64_t size = fs::file_size(file, ec);
      if (ec) continue;
      const std::size_t recordSize = kind.layout->size;
      if (kind.oneRecord && size != recordSize) {
        Add(name, {}, "",
            "is " + std::to_string(size) + " bytes, not one record of " +
                std::to_string(recordSize),
            kind.id == "string-table" ? "compile it again with MVSTR"
                                      : "restore it from a backup, or run SETUP again");
      } else if (size % recordSize != 0) {
        Add(name, size / recordSize, "",
            "is " + std::to_string(size) + " bytes: " + std::to_string(size / recordSize) +
                " records of " + std::to_string(recordSize) + " and " +
                std::to_string(size % recordSize) + " bytes of a partial record",
            "restore it from a backup, or cut it to " + std::to_string(size - size % recordSize) +
                " bytes");
      }
    }
  }

  void CheckUsers(const fs::path& data) {
    const auto usersFile = FindEntry(data, "USERS.DAT");
    const auto indexFile = FindEntry(data, "USERS.IDX");
    if (!usersFile) {
      Add((data / "USERS.DAT").string(), {}, "", "is missing",
          "restore it from a backup, or run SETUP again");
    }
    if (!indexFile) {
      Add((data / "USERS.IDX").string(), {}, "", "is missing",
          "restore it from a backup, or run SETUP again");
    }
    if (!usersFile) return;
    const auto userBytes = Read(*usersFile);
    if (!userBytes) return;
    const auto users = RecordsOf<records::UserRecord>(*userBytes);
    const std::string usersName = usersFile->filename().string();
    if (users.empty()) {
      Add(usersName, {}, "", "holds no record, not even the reserved record 0",
          "restore it from a backup, or run SETUP again");
    }
    for (std::size_t k = 1; k < users.size(); ++k) {
      const std::string who = " (" + users[k].UserName.Get() + ")";
      const std::string menu = users[k].StartMenu.Get();
      if (menu.empty()) {
        Add(usersName, k, "StartMenu", "the account" + who + " has no start menu",
            "set one for every account with MVFLAGS, or for this one with morvane load");
      } else if (DosNameProblem(menu) || menu.find('.') != std::string::npos) {
        Add(usersName, k, "StartMenu",
            "the account" + who + " starts in \"" + menu + "\", which names no DOS menu file",
            "give it a menu name of up to 8 letters or digits, without an extension");
      }
      if (users[k].SchemeConference == 0) {
        Add(usersName, k, "SchemeConference", "the account" + who + " has no scheme conference",
            "set one for every account with MVFLAGS, or for this one with morvane load");
      }
    }
    if (!indexFile) return;
    const auto indexBytes = Read(*indexFile);
    if (!indexBytes) return;
    const auto index = RecordsOf<records::UserIndexRecord>(*indexBytes);
    const std::string indexName = indexFile->filename().string();
    if (index.size() != users.size()) {
      Add(indexName, {}, "",
          "has " + std::to_string(index.size()) + " entries for " + std::to_string(users.size()) +
              " user records in " + usersName,
          "rebuild the index so that entry k stands for user record k");
    }
    for (std::size_t k = 1; k < std::min(index.size(), users.size()); ++k) {
      if (index[k].UserName.Get() != users[k].UserName.Get()) {
        Add(indexName, k, "UserName",
            "names \"" + index[k].UserName.Get() + "\" where user record " + std::to_string(k) +
                " is \"" + users[k].UserName.Get() + "\"",
            "give the entry the account's name");
      }
      if (index[k].UserNumber.Get() != static_cast<std::int64_t>(k)) {
        Add(indexName, k, "UserNumber",
            "stands for user record " + std::to_string(index[k].UserNumber.Get()) + ", not " +
                std::to_string(k),
            "set UserNumber to " + std::to_string(k));
      }
    }
  }

  void CheckStringTables(const fs::path& data) {
    if (!FindEntry(data, "STRING.DAT")) {
      Add((data / "STRING.DAT").string(), {}, "", "is missing: the board has no prompts",
          FindEntry(data, "MORVSTR.CTL") ? "compile it with MVSTR"
                                         : "put MORVSTR.CTL in the data folder and run MVSTR");
    }
    for (int n = 0; n <= 9; ++n) {
      const std::string control = "MORVSTR" + std::to_string(n) + ".CTL";
      const std::string table = "STRING" + std::to_string(n) + ".DAT";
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
    } else if (auto problem = DosNameProblem(name);
               problem || name.find('.') != std::string::npos) {
      Add(file, k, field, "\"" + name + "\" is no DOS base name" + (problem ? ": " + *problem : ""),
          "give the board a file name of up to 8 characters without a dot");
    }
  }

  void CheckMessageBoards(const fs::path& data) {
    const auto file = FindEntry(data, "MBOARDS.DAT");
    if (!file) {
      Add((data / "MBOARDS.DAT").string(), {}, "", "is missing", "run SETUP, or R2M, again");
      return;
    }
    const auto bytes = Read(*file);
    if (!bytes) return;
    const std::string name = file->filename().string();
    const auto boards = RecordsOf<records::MessageBoardRecord>(*bytes);
    for (std::size_t k = 0; k < boards.size(); ++k) {
      CheckBoardName(name, k, "BoardFileName", boards[k].BoardFileName.Get());
      Directory(name, k, "MessagePath", boards[k].MessagePath.Get());
    }
  }

  void CheckFileBoards(const fs::path& data) {
    const auto file = FindEntry(data, "FBOARDS.DAT");
    if (!file) {
      Add((data / "FBOARDS.DAT").string(), {}, "", "is missing", "run SETUP, or R2M, again");
      return;
    }
    const auto bytes = Read(*file);
    if (!bytes) return;
    const std::string name = file->filename().string();
    const auto boards = RecordsOf<records::FileBoardRecord>(*bytes);
    for (std::size_t k = 0; k < boards.size(); ++k) {
      CheckBoardName(name, k, "BoardFileName", boards[k].BoardFileName.Get());
      const std::string list = boards[k].FileListName.Get();
      if (auto problem = DosNameProblem(list); problem && !list.empty()) {
        Add(name, k, "FileListName", "\"" + list + "\" is no DOS file name: " + *problem,
            "name the file list as DOS would, such as FILES.BBS");
      }
      Directory(name, k, "Path1", boards[k].Path1.Get());
      Directory(name, k, "Path2", boards[k].Path2.Get());
      Directory(name, k, "Path3", boards[k].Path3.Get());
    }
  }

  fs::path folder_;
  const host::DriveMap& drives_;
  std::optional<host::DosNames> names_;
  std::set<char> unmappedDrives_;
  std::vector<Finding> findings_;
};

}  // namespace

std::optional<std::string> DosNameProblem(std::string_view name) {
  if (name == "." || name == "..") return std::nullopt;
  if (name.empty()) return "an empty name";
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty()) return "\"" + std::string(name) + "\" has no name before its dot";
  if (base.size() > 8) return "\"" + std::string(base) + "\" is longer than 8 characters";
  if (ext.find('.') != std::string_view::npos) return "\"" + std::string(name) + "\" has two dots";
  if (ext.size() > 3) return "the extension \"" + std::string(ext) + "\" is longer than 3";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '.') continue;
    if (u < 32 || kBadDosCharacters.find(c) != std::string_view::npos) {
      return "\"" + std::string(name) + "\" holds a character DOS refuses in names";
    }
  }
  return std::nullopt;
}

std::optional<std::string> DosPathProblem(std::string_view path) {
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(rest[0]))) return "no drive letter before \":\"";
    rest.remove_prefix(2);
  }
  // Names between separators; an empty one is the root at the start and the end of a
  // directory path at the end, and anywhere else two separators in a row.
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t sep = rest.find_first_of("\\/");
    parts.push_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) {
      if (i == 0 || i + 1 == parts.size()) continue;
      return "two backslashes in a row";
    }
    if (auto problem = DosNameProblem(parts[i])) return problem;
  }
  return std::nullopt;
}

std::vector<Finding> CheckBoard(const fs::path& folder, const host::DriveMap& drives) {
  return Doctor(folder, drives).Run();
}

std::string FindingsText(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) {
    out += f.file;
    if (f.record) out += " record " + std::to_string(*f.record);
    if (!f.field.empty()) out += (f.record ? ", " : " ") + std::string("field ") + f.field;
    out += ": " + f.problem + "; " + f.action + "\n";
  }
  return out;
}

Json FindingsJson(const fs::path& folder, const std::vector<Finding>& findings) {
  Json doc = Json::object();
  doc["folder"] = folder.string();
  Json list = Json::array();
  for (const Finding& f : findings) {
    Json item = Json::object();
    item["file"] = f.file;
    item["record"] = f.record ? Json(*f.record) : Json(nullptr);
    item["field"] = f.field.empty() ? Json(nullptr) : Json(f.field);
    item["problem"] = f.problem;
    item["action"] = f.action;
    list.push_back(std::move(item));
  }
  doc["findings"] = std::move(list);
  return doc;
}

}  // namespace morvane::board
