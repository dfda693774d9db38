// The check R2M --into runs over what it put into the board: the parts of `morvane
// check` that the imported files can fail, over the same record declarations and the
// same DOS-name rules (host/stored_paths), written as `morvane check` writes them.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "convert/into_board.h"
#include "host/console/cp437.h"
#include "host/dos_file.h"
#include "host/dos_text.h"
#include "host/stored_paths.h"
#include "records/board_files.h"
#include "records/file_board.h"
#include "records/message_board.h"
#include "records/record_blocks.h"
#include "records/user.h"
#include "records/user_rules.h"

namespace morvane::convert {
namespace {

constexpr std::size_t kBlockRecords = 512;
constexpr host::NameCharacters kNames = host::NameCharacters::kDos;

std::string Utf8(std::string_view cp437) { return host::Cp437TextToUtf8(cp437); }

// One pass over one board. The Check methods append to findings_ through Add and go on after a
// problem, so a single run lists all it finds; menus_ and folders_ only save repeated disk
// searches. Run moves the findings out, so an object serves one Run.
class ImportCheck {
 public:
  explicit ImportCheck(const TargetBoard& board) : board_(board) {}

  std::vector<std::string> Run() {
    CheckUsers();
    CheckBoards<records::MessageBoardRecord>(records::kMessageBoardsFileName);
    CheckBoards<records::FileBoardRecord>(records::kFileBoardsFileName);
    return std::move(findings_);
  }

 private:
  // With a record and a field the line reads "FILE record 5, field UserName: problem; action";
  // without a record the comma goes too, and an empty field is left out.
  void Add(std::string_view file, std::optional<std::uint64_t> record, std::string_view field,
           const std::string& problem, const std::string& action) {
    std::string line(file);
    if (record) line += " record " + std::to_string(*record);
    if (!field.empty()) line += (record ? ", field " : " field ") + std::string(field);
    findings_.push_back(line + ": " + problem + "; " + action);
  }

  // The answer is kept for each upper-cased file name, found or not, so many accounts with one
  // start menu cost one search. The attribute mask leaves directories out, so a folder named like
  // the menu does not count.
  bool MenuExists(const std::string& menu) {
    const std::string name = host::DosUpper(menu) + records::kMenuExtension;
    if (const auto known = menus_.find(name); known != menus_.end()) return known->second;
    host::DosFind find;
    const host::Status found =
        find.First(board_.menusFolder + name, host::attr::kAnyFile & ~host::attr::kDirectory);
    return menus_[name] = static_cast<bool>(found);
  }

  void CheckUsers() {
    auto users =
        records::UserFile::Open(board_.dataFolder + records::kUserFileName, host::OpenMode::kRead);
    auto index = records::UserIndexFile::Open(board_.dataFolder + records::kUserIndexFileName,
                                              host::OpenMode::kRead);
    const std::uint64_t count = users.Count();
    if (index.Count() != count) {
      Add(records::kUserIndexFileName, {}, "",
          "has " + std::to_string(index.Count()) + " entries for " + std::to_string(count) +
              " user records in USERS.DAT",
          "rebuild it from USERS.DAT with morvane user reindex");
    }
    const std::uint64_t paired = std::min(count, index.Count());
    records::UserRecord record0{};
    std::optional<records::UserRecord> record1;
    std::set<std::string> names;
    std::vector<records::UserRecord> block(kBlockRecords);
    std::vector<records::UserIndexRecord> entries(kBlockRecords);
    for (std::uint64_t first = 0; first < count;) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, count - first));
      records::ReadBlock(users, first, std::span(block).first(n));
      // The test against `paired` guards the unsigned subtraction, which would wrap once the index
      // has run out. With 1000 users and 600 entries the blocks pair 512 and then 88 of 488.
      const auto pairedHere =
          static_cast<std::size_t>(first < paired ? std::min<std::uint64_t>(n, paired - first) : 0);
      records::ReadBlock(index, first, std::span(entries).first(pairedHere));
      // Later comparisons still need records 0 and 1, but the next read overwrites the block, so
      // copies are kept from the first one. record1 stays empty when the file holds a single user.
      if (first == 0) {
        record0 = block[0];
        if (n > 1) record1 = block[1];
      }
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = first + i;
        const records::UserRecord& user = block[i];
        if (i < pairedHere) {
          const auto number = records::IndexedUserNumber(k, record0, record1 ? &*record1 : nullptr);
          if (k < records::kMaxUserRecords &&
              !records::IndexEntryAgrees(user, number, entries[i])) {
            Add(records::kUserIndexFileName, k, "",
                "does not agree with user record " + std::to_string(k),
                "rebuild the index with morvane user reindex");
          }
        }
        // Record 0 and accounts with StatusFlag set are passed over, so their names never enter
        // `names` and cannot make an active account a duplicate.
        if (k > 0 && !user.StatusFlag.Get()) CheckAccount(k, user, names);
      }
      first += n;
    }
    users.Close();
    index.Close();
  }

  void CheckAccount(std::uint64_t k, const records::UserRecord& user,
                    std::set<std::string>& names) {
    const std::string name = user.UserName.Get();
    const std::string who = records::IsBlankText(name) ? "" : " (" + Utf8(name) + ")";
    const std::string number = "#" + std::to_string(k);
    // A blank name is never inserted, so two nameless accounts are not also called duplicates.
    // Names are compared upper-cased: after "Ann", a later "ANN" is the one reported.
    if (records::IsBlankText(name)) {
      Add(records::kUserFileName, k, "UserName", "the active account has no name",
          "give it one (morvane user rename " + number + " NEWNAME), or delete it");
    } else if (!names.insert(host::DosUpper(name)).second) {
      Add(records::kUserFileName, k, "UserName",
          "the account" + who +
              " has the name of an earlier account: the board logs both on "
              "as the first",
          "give one of them another name (morvane user rename " + number + " NEWNAME)");
    }
    if (records::IsBlankText(user.Password.Get())) {
      Add(records::kUserFileName, k, "Password", "the active account" + who + " has no password",
          "give it one (morvane user set " + number + " Password=...), or delete it");
    }
    const std::string menu = user.StartMenu.Get();
    // An empty menusFolder means the board's configuration names no menu folder, and an empty
    // StartMenu names no file; either way there is nothing to look for.
    if (!board_.menusFolder.empty() && !menu.empty() && !MenuExists(menu)) {
      Add(records::kUserFileName, k, "StartMenu",
          "the account" + who + " starts in \"" + Utf8(menu) + "\", but the menu folder " +
              Utf8(board_.menusFolder) + " holds no " + Utf8(host::DosUpper(menu)) + ".MNU",
          "put that menu file in the menu folder, or give the account a menu that is there");
    }
  }

  // Reports at most one problem per path, as the tests build on each other: only a well-formed
  // path that ends in a backslash is looked up on disk. An empty path is accepted, and leaving
  // early for it keeps path.back() valid.
  void CheckPath(std::string_view file, std::uint64_t k, std::string_view field,
                 const std::string& path, std::size_t capacity) {
    if (path.empty()) return;
    const std::string shown = "\"" + Utf8(path) + "\"";
    const std::string fix =
        "correct " + std::string(field) + " (morvane show --json, edit, morvane load)";
    if (auto problem = host::StoredPathFault(path, capacity, kNames)) {
      Add(file, k, field, shown + " is no DOS path: " + Utf8(*problem), fix);
    } else if (path.back() != '\\') {
      // "C:\FILES" followed by "A.ZIP" would name C:\FILESA.ZIP, a file in the root.
      Add(file, k, field, shown + " does not end in a backslash",
          "add the backslash: the board puts file names right behind the path");
    } else if (!folders_.contains(host::DosUpper(path)) &&
               !DosFolderExists(BoardPath(board_.homeFull, path))) {
      Add(file, k, field, shown + " does not exist", "create that folder, or " + fix);
    } else {
      // Only folders that exist are remembered, so a missing one is searched for and reported for
      // each record that names it.
      folders_.insert(host::DosUpper(path));
    }
  }

  template <class R>
  void CheckBoards(std::string_view name) {
    auto file =
        records::RecordFile<R>::Open(board_.dataFolder + std::string(name), host::OpenMode::kRead);
    R board{};
    for (std::uint64_t k = 0; k < file.Count(); ++k) {
      file.Read(k, board);
      const std::string baseName = board.BoardFileName.Get();
      // A dot is refused even where DosNameFault finds nothing; the finding then carries no reason
      // behind the name.
      auto problem = host::DosNameFault(baseName, kNames);
      if (problem || baseName.find('.') != std::string::npos) {
        Add(name, k, "BoardFileName",
            "\"" + Utf8(baseName) + "\" is no DOS base name" +
                (problem ? ": " + Utf8(*problem) : ""),
            "give the board a file name of up to 8 characters without a dot");
      }
      // Every folder the record's field table names (MessagePath, Path1 to Path3).
      const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&board),
                                                sizeof board);
      // Paths are picked by role from the record's layout, not by member name, so one template
      // serves both record types and a text path added to the layout is checked with no change
      // here.
      for (const records::Field& f : records::LayoutOf<R>::value.fields) {
        if (f.role != records::FieldRole::kPath || f.kind->type != records::FieldType::kText) {
          continue;
        }
        CheckPath(name, k, f.name, records::GetShortText(bytes.subspan(f.offset, f.kind->size)),
                  f.kind->count);
      }
    }
    file.Close();
  }

  const TargetBoard& board_;
  std::vector<std::string> findings_;
  std::map<std::string, bool> menus_;
  std::set<std::string> folders_;
};

}  // namespace

// Reads the files in board.dataFolder, so PutIntoBoard must have committed them first. An empty
// list means no problem was found.
std::vector<std::string> CheckImportedBoard(const TargetBoard& board) {
  return ImportCheck(board).Run();
}

}  // namespace morvane::convert
