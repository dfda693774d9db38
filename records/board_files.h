// The catalogue of board files: every file of a board (and of a Renegade board, which
// R2M reads) that a program here reads or writes, said once beside the layouts. An
// entry gives the names or DOS patterns the file goes by, the field table of its
// records, how many records it holds, whether it holds passwords, whose board it
// belongs to, and the kind `morvane show` and `load` know it as. What a field holds
// (a password, a folder, a person's particulars, a value the board reads only some of)
// is a role in its field table (records/fields.h), not a list here.
//
// Every program takes these facts from here: the names it opens and makes, the
// secrecy of a file it writes (a file of passwords gets no rights for other users of
// the host), and `morvane`'s kinds and record count rules.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "host/dos_file.h"
#include "records/fields.h"
#include "records/file_board.h"
#include "records/file_directory.h"
#include "records/main_config.h"
#include "records/message_board.h"
#include "records/renegade.h"
#include "records/string_table.h"
#include "records/system_files.h"
#include "records/user.h"

namespace morvane::records {

// ---- The names the programs give the files ----

inline constexpr char kMainConfigFileName[] = "MORVANE.DAT";
inline constexpr char kUserFileName[] = "USERS.DAT";
inline constexpr char kUserIndexFileName[] = "USERS.IDX";
// R2M's converted user file and index, which the sysop puts in place of the board's.
inline constexpr char kConvertedUserFileName[] = "USERS.MVD";
inline constexpr char kConvertedUserIndexFileName[] = "USERS.NEX";
inline constexpr char kMessageBoardsFileName[] = "MBOARDS.DAT";
inline constexpr char kFileBoardsFileName[] = "FBOARDS.DAT";
inline constexpr char kConferenceNamesFileName[] = "CONFNAME.DAT";
inline constexpr char kCommFileName[] = "COMM.DAT";
inline constexpr char kNetworkFileName[] = "NETWORK.DAT";
inline constexpr char kAutoMailFileName[] = "AUTOMAIL.DAT";
inline constexpr char kActivityFileName[] = "ZLOG.DAT";
inline constexpr char kEventsFileName[] = "EVENTS.DAT";
inline constexpr char kLastOnFileName[] = "LASTON.DAT";
// A file area's directory file and an area's extended descriptions: the area's base
// name followed by the extension.
inline constexpr char kFileDirectoryExtension[] = ".DIR";
inline constexpr char kExtDescriptionExtension[] = ".EXT";
// A menu file: the menu's name followed by the extension.
inline constexpr char kMenuExtension[] = ".MNU";
// A Renegade board's files that R2M reads (its NETWORK.DAT is kNetworkFileName).
inline constexpr char kRenegadeConfigFileName[] = "RENEGADE.DAT";
inline constexpr char kRenegadeUserFileName[] = "USERS.DAT";
inline constexpr char kRenegadeUserIndexFileName[] = "USERS.IDX";
inline constexpr char kRenegadeMessageBasesFileName[] = "MBASES.DAT";
inline constexpr char kRenegadeFileBasesFileName[] = "FBASES.DAT";

// ---- An entry ----

// How many records a file must hold for the programs to open it.
enum class RecordCount : std::uint8_t {
  kAny,         // whole records, any number of them
  kExactlyOne,  // read as one record: MORVANE.DAT, CONFNAME.DAT, NETWORK.DAT
  kAtLeastOne,  // record 0 is read (a string table's first, a user file's reserved one)
  kText,        // a text file, no records
};

// The board a file belongs to.
enum class BoardOf : std::uint8_t { kMorvane, kRenegade };

struct BoardFile {
  // The kind `morvane show --as` and `load --as` take ("users", "renegade-users"); empty
  // for a text file, which they do not read.
  std::string_view id;
  std::string_view description;  // what the file holds, for people
  const Layout* layout;          // its records; null for a text file
  // The names and DOS patterns the file goes by, upper case, matched without regard to
  // case: "USERS.DAT", "*.DIR".
  std::span<const std::string_view> names;
  RecordCount count = RecordCount::kAny;
  bool recordZeroReserved = false;  // accounts from record 1, record 0 the board's own
  // A file of passwords (one whose field table has a password field): a program that
  // makes or replaces it gives other users of the host no rights to it.
  host::Secrecy secrecy = host::Secrecy::kPlain;
  BoardOf board = BoardOf::kMorvane;
};

namespace catalogue {

constexpr std::string_view kMainConfig[] = {kMainConfigFileName};
constexpr std::string_view kUsers[] = {kUserFileName, kConvertedUserFileName};
constexpr std::string_view kUserIndex[] = {kUserIndexFileName, kConvertedUserIndexFileName};
constexpr std::string_view kMessageBoards[] = {kMessageBoardsFileName};
constexpr std::string_view kFileBoards[] = {kFileBoardsFileName};
constexpr std::string_view kFileDirectory[] = {"*.DIR"};
// Earlier versions of MVSTR kept the table a compile replaced as STRING.BAK, STRING0.BAK
// and so on (the board's history keeps it now); such files are still shown.
constexpr std::string_view kStringTable[] = {
    "STRING.DAT",  "STRING0.DAT", "STRING1.DAT", "STRING2.DAT", "STRING3.DAT", "STRING4.DAT",
    "STRING5.DAT", "STRING6.DAT", "STRING7.DAT", "STRING8.DAT", "STRING9.DAT", "STRING.BAK",
    "STRING0.BAK", "STRING1.BAK", "STRING2.BAK", "STRING3.BAK", "STRING4.BAK", "STRING5.BAK",
    "STRING6.BAK", "STRING7.BAK", "STRING8.BAK", "STRING9.BAK",
};
constexpr std::string_view kConferenceNames[] = {kConferenceNamesFileName};
constexpr std::string_view kComm[] = {kCommFileName};
constexpr std::string_view kNetwork[] = {kNetworkFileName};
constexpr std::string_view kAutoMail[] = {kAutoMailFileName};
constexpr std::string_view kActivity[] = {kActivityFileName};
constexpr std::string_view kEvents[] = {kEventsFileName};
constexpr std::string_view kLastOn[] = {kLastOnFileName};
constexpr std::string_view kExtDescription[] = {"*.EXT"};
constexpr std::string_view kRenegadeConfig[] = {kRenegadeConfigFileName};
constexpr std::string_view kRenegadeUsers[] = {kRenegadeUserFileName};
constexpr std::string_view kRenegadeUserIndex[] = {kRenegadeUserIndexFileName};
constexpr std::string_view kRenegadeMessageBases[] = {kRenegadeMessageBasesFileName};
constexpr std::string_view kRenegadeFileBases[] = {kRenegadeFileBasesFileName};
constexpr std::string_view kRenegadeNetwork[] = {kNetworkFileName};
constexpr std::string_view kMenus[] = {"*.MNU"};
// MVSTR's control files, one per string set (string_table.h's ControlFileName).
constexpr std::string_view kStringControl[] = {
    "MORVSTR.CTL",  "MORVSTR0.CTL", "MORVSTR1.CTL", "MORVSTR2.CTL", "MORVSTR3.CTL", "MORVSTR4.CTL",
    "MORVSTR5.CTL", "MORVSTR6.CTL", "MORVSTR7.CTL", "MORVSTR8.CTL", "MORVSTR9.CTL",
};

constexpr auto kSecret = host::Secrecy::kSecret;
constexpr auto kPlain = host::Secrecy::kPlain;
constexpr auto kRenegade = BoardOf::kRenegade;

}  // namespace catalogue

// ---- The catalogue ----

// The files of records first (the kinds of `morvane show`, in the order its --help
// lists them), then the text files.
inline constexpr BoardFile kBoardFiles[] = {
    // clang-format off
    {"main-config", "main configuration", &LayoutOf<MainConfigRecord>::value,
     catalogue::kMainConfig, RecordCount::kExactlyOne, false, catalogue::kSecret},
    {"users", "user records", &LayoutOf<UserRecord>::value,
     catalogue::kUsers, RecordCount::kAtLeastOne, true, catalogue::kSecret},
    {"user-index", "user index entries", &LayoutOf<UserIndexRecord>::value,
     catalogue::kUserIndex, RecordCount::kAtLeastOne},
    {"message-boards", "message boards", &LayoutOf<MessageBoardRecord>::value,
     catalogue::kMessageBoards},
    {"file-boards", "file boards", &LayoutOf<FileBoardRecord>::value,
     catalogue::kFileBoards},
    {"file-directory", "file directory entries", &LayoutOf<FileDirectoryRecord>::value,
     catalogue::kFileDirectory},
    {"string-table", "string table", &LayoutOf<StringTableRecord>::value,
     catalogue::kStringTable, RecordCount::kAtLeastOne},
    {"conference-names", "conference names", &LayoutOf<ConferenceNamesRecord>::value,
     catalogue::kConferenceNames, RecordCount::kExactlyOne},
    {"comm", "communication settings, one record per node", &LayoutOf<CommRecord>::value,
     catalogue::kComm},
    {"network", "network settings", &LayoutOf<NetworkRecord>::value,
     catalogue::kNetwork, RecordCount::kExactlyOne},
    {"automail", "automatic mail texts", &LayoutOf<AutoMailRecord>::value,
     catalogue::kAutoMail},
    {"activity", "activity records", &LayoutOf<ActivityRecord>::value,
     catalogue::kActivity},
    {"events", "scheduled events", &LayoutOf<EventsRecord>::value,
     catalogue::kEvents},
    {"laston", "caller history", &LayoutOf<LastOnRecord>::value,
     catalogue::kLastOn},
    {"ext-description", "extended descriptions", &LayoutOf<ExtDescriptionRecord>::value,
     catalogue::kExtDescription},
    {"renegade-config", "Renegade main configuration", &LayoutOf<RenegadeConfigRecord>::value,
     catalogue::kRenegadeConfig, RecordCount::kAny, false, catalogue::kPlain,
     catalogue::kRenegade},
    {"renegade-users", "Renegade user records", &LayoutOf<RenegadeUserRecord>::value,
     catalogue::kRenegadeUsers, RecordCount::kAny, false, catalogue::kSecret,
     catalogue::kRenegade},
    {"renegade-user-index", "Renegade user index entries",
     &LayoutOf<RenegadeUserIndexRecord>::value,
     catalogue::kRenegadeUserIndex, RecordCount::kAny, false, catalogue::kPlain,
     catalogue::kRenegade},
    {"renegade-message-bases", "Renegade message bases",
     &LayoutOf<RenegadeMessageBaseRecord>::value,
     catalogue::kRenegadeMessageBases, RecordCount::kAny, false, catalogue::kPlain,
     catalogue::kRenegade},
    {"renegade-file-bases", "Renegade file bases", &LayoutOf<RenegadeFileBaseRecord>::value,
     catalogue::kRenegadeFileBases, RecordCount::kAny, false, catalogue::kPlain,
     catalogue::kRenegade},
    {"renegade-network", "Renegade network settings", &LayoutOf<RenegadeNetworkRecord>::value,
     catalogue::kRenegadeNetwork, RecordCount::kAny, false, catalogue::kPlain,
     catalogue::kRenegade},
    // Text files.
    {"", "menu", nullptr, catalogue::kMenus, RecordCount::kText},
    {"", "string control file", nullptr, catalogue::kStringControl, RecordCount::kText},
    // clang-format on
};

// ---- What the catalogue answers ----

// True when a field of the layout (or of a record or array within it) has the role.
constexpr bool HasRole(const Layout& layout, FieldRole role) {
  for (const Field& f : layout.fields) {
    if (f.role == role) return true;
    const Kind* kind = f.kind;
    while (kind->type == FieldType::kArray) kind = kind->element;
    if (kind->type == FieldType::kRecord && HasRole(*kind->layout, role)) return true;
  }
  return false;
}

// The files of records, the kinds `morvane show` and `load` read: the catalogue's
// entries before its first text file.
constexpr std::size_t CountRecordFiles() {
  std::size_t n = 0;
  while (n < std::size(kBoardFiles) && kBoardFiles[n].layout != nullptr) ++n;
  return n;
}
inline constexpr std::span<const BoardFile> kRecordFiles{kBoardFiles, CountRecordFiles()};

// The entry of the file of records R; a record that is no board file's does not compile.
template <class R>
consteval const BoardFile& FileOf() {
  for (const BoardFile& file : kBoardFiles) {
    if (file.layout == &LayoutOf<R>::value) return file;
  }
  throw "a record that is no board file's";
}

// How a file of records R is made and written.
template <class R>
inline constexpr host::Secrecy kSecrecyOf = FileOf<R>().secrecy;

// The same for one of the board's own files known by its name alone (as SETUP moves
// them into place), without regard to case: MORVANE.DAT, USERS.DAT and R2M's USERS.MVD
// hold passwords.
inline host::Secrecy SecrecyOfBoardFile(std::string_view fileName) {
  for (const BoardFile& file : kBoardFiles) {
    if (file.board != BoardOf::kMorvane || file.secrecy != host::Secrecy::kSecret) continue;
    for (std::string_view pattern : file.names) {
      if (host::MatchesDosPattern(pattern, fileName)) return host::Secrecy::kSecret;
    }
  }
  return host::Secrecy::kPlain;
}

namespace catalogue {

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// A name against a pattern of the catalogue, in any letter case: "*" stands for any
// characters but a dot, "?" for one character.
constexpr bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (std::size_t n = 0;; ++n) {
      if (Matches(pattern.substr(1), name.substr(n))) return true;
      if (n == name.size() || name[n] == '.') return false;
    }
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && UpperAscii(pattern[0]) != UpperAscii(name[0])) return false;
  return Matches(pattern.substr(1), name.substr(1));
}

}  // namespace catalogue

// True when the name (any letter case) is one the catalogue gives the file of records
// R, or fits one of its patterns.
template <class R>
constexpr bool NamesFileOf(std::string_view name) {
  const auto& names = FileOf<R>().names;
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view known) { return catalogue::Matches(known, name); });
}

// A program's own spelling of the name of the file of records R, checked against the
// catalogue as the program is compiled. SETUP and MVFLAGS name their files in lower
// case, as their messages show them ("Runtime error 5 at open C:\BBS\DATA\users.dat").
template <class R>
consteval std::string_view SpelledName(std::string_view name) {
  if (!NamesFileOf<R>(name)) throw "the catalogue gives the file of these records no such name";
  return name;
}

// ---- Checked as it is compiled ----

namespace catalogue {

constexpr bool IsUpperName(std::string_view name) {
  return !name.empty() &&
         std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

constexpr bool EntriesAreSound() {
  for (std::size_t i = 0; i < std::size(kBoardFiles); ++i) {
    const BoardFile& f = kBoardFiles[i];
    if (f.names.empty() || !std::all_of(f.names.begin(), f.names.end(), IsUpperName)) return false;
    // A text file has no records, no kind for show, and no passwords.
    if ((f.layout == nullptr) != (f.count == RecordCount::kText)) return false;
    if ((f.layout == nullptr) != f.id.empty()) return false;
    if (f.recordZeroReserved && f.count != RecordCount::kAtLeastOne) return false;
    // A file holds passwords exactly when its field table says a field is one.
    const bool passwords = f.layout != nullptr && HasRole(*f.layout, FieldRole::kPassword);
    if (passwords != (f.secrecy == host::Secrecy::kSecret)) return false;
    for (std::size_t j = i + 1; j < std::size(kBoardFiles); ++j) {
      const BoardFile& g = kBoardFiles[j];
      if (!f.id.empty() && f.id == g.id) return false;
      if (f.layout != nullptr && f.layout == g.layout) return false;
    }
  }
  // The files of records come first.
  return std::all_of(std::begin(kBoardFiles) + CountRecordFiles(), std::end(kBoardFiles),
                     [](const BoardFile& f) { return f.layout == nullptr; });
}

static_assert(EntriesAreSound(),
              "the catalogue of board files: a name not upper case, an id or a layout twice, a "
              "count rule that does not fit, or a secrecy other than its password fields say");

}  // namespace catalogue

}  // namespace morvane::records
