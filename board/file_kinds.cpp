#include "board/file_kinds.h"

#include <algorithm>

#include "board/field_forms.h"
#include "host/dos_file.h"
#include "records/board_files.h"
#include "records/file_board.h"
#include "records/file_directory.h"
#include "records/main_config.h"
#include "records/message_board.h"
#include "records/renegade.h"
#include "records/string_table.h"
#include "records/system_files.h"
#include "records/user.h"

namespace morvane::board {

namespace {

using records::LayoutOf;

// The names each kind goes by; R2M writes its user files as USERS.MVD and USERS.NEX.
constexpr std::string_view kMainConfig[] = {"MORVANE.DAT"};
constexpr std::string_view kUsers[] = {"USERS.DAT", "USERS.MVD"};
constexpr std::string_view kUserIndex[] = {"USERS.IDX", "USERS.NEX"};
constexpr std::string_view kMessageBoards[] = {"MBOARDS.DAT"};
constexpr std::string_view kFileBoards[] = {"FBOARDS.DAT"};
constexpr std::string_view kFileDirectory[] = {"*.DIR"};
// Earlier versions of MVSTR kept the table a compile replaced as STRING.BAK, STRING0.BAK
// and so on (the board's history keeps it now); such files are still shown.
constexpr std::string_view kStringTable[] = {
    "STRING.DAT",  "STRING0.DAT", "STRING1.DAT", "STRING2.DAT", "STRING3.DAT", "STRING4.DAT",
    "STRING5.DAT", "STRING6.DAT", "STRING7.DAT", "STRING8.DAT", "STRING9.DAT", "STRING.BAK",
    "STRING0.BAK", "STRING1.BAK", "STRING2.BAK", "STRING3.BAK", "STRING4.BAK", "STRING5.BAK",
    "STRING6.BAK", "STRING7.BAK", "STRING8.BAK", "STRING9.BAK",
};
constexpr std::string_view kConferenceNames[] = {"CONFNAME.DAT"};
constexpr std::string_view kComm[] = {"COMM.DAT"};
constexpr std::string_view kNetwork[] = {"NETWORK.DAT"};
constexpr std::string_view kAutoMail[] = {"AUTOMAIL.DAT"};
constexpr std::string_view kActivity[] = {"ZLOG.DAT"};
constexpr std::string_view kEvents[] = {"EVENTS.DAT"};
constexpr std::string_view kLastOn[] = {"LASTON.DAT"};
constexpr std::string_view kExtDescription[] = {"*.EXT"};
constexpr std::string_view kRenegadeConfig[] = {"RENEGADE.DAT"};
constexpr std::string_view kRenegadeUsers[] = {"USERS.DAT"};
constexpr std::string_view kRenegadeUserIndex[] = {"USERS.IDX"};
constexpr std::string_view kRenegadeMessageBases[] = {"MBASES.DAT"};
constexpr std::string_view kRenegadeFileBases[] = {"FBASES.DAT"};
constexpr std::string_view kRenegadeNetwork[] = {"NETWORK.DAT"};

const FileKind kKinds[] = {
    {"main-config", "main configuration", &LayoutOf<records::MainConfigRecord>::value, kMainConfig,
     RecordCount::kExactlyOne, false, records::kSecrecyOf<records::MainConfigRecord>},
    {"users", "user records", &LayoutOf<records::UserRecord>::value, kUsers,
     RecordCount::kAtLeastOne, true, records::kSecrecyOf<records::UserRecord>},
    {"user-index", "user index entries", &LayoutOf<records::UserIndexRecord>::value, kUserIndex,
     RecordCount::kAtLeastOne},
    {"message-boards", "message boards", &LayoutOf<records::MessageBoardRecord>::value,
     kMessageBoards},
    {"file-boards", "file boards", &LayoutOf<records::FileBoardRecord>::value, kFileBoards},
    {"file-directory", "file directory entries", &LayoutOf<records::FileDirectoryRecord>::value,
     kFileDirectory},
    {"string-table", "string table", &LayoutOf<records::StringTableRecord>::value, kStringTable,
     RecordCount::kAtLeastOne},
    {"conference-names", "conference names", &LayoutOf<records::ConferenceNamesRecord>::value,
     kConferenceNames, RecordCount::kExactlyOne},
    {"comm", "communication settings, one record per node", &LayoutOf<records::CommRecord>::value,
     kComm},
    {"network", "network settings", &LayoutOf<records::NetworkRecord>::value, kNetwork,
     RecordCount::kExactlyOne},
    {"automail", "automatic mail texts", &LayoutOf<records::AutoMailRecord>::value, kAutoMail},
    {"activity", "activity records", &LayoutOf<records::ActivityRecord>::value, kActivity},
    {"events", "scheduled events", &LayoutOf<records::EventsRecord>::value, kEvents},
    {"laston", "caller history", &LayoutOf<records::LastOnRecord>::value, kLastOn},
    {"ext-description", "extended descriptions", &LayoutOf<records::ExtDescriptionRecord>::value,
     kExtDescription},
    {"renegade-config", "Renegade main configuration",
     &LayoutOf<records::RenegadeConfigRecord>::value, kRenegadeConfig},
    {"renegade-users", "Renegade user records", &LayoutOf<records::RenegadeUserRecord>::value,
     kRenegadeUsers, RecordCount::kAny, false, records::kSecrecyOf<records::RenegadeUserRecord>},
    {"renegade-user-index", "Renegade user index entries",
     &LayoutOf<records::RenegadeUserIndexRecord>::value, kRenegadeUserIndex},
    {"renegade-message-bases", "Renegade message bases",
     &LayoutOf<records::RenegadeMessageBaseRecord>::value, kRenegadeMessageBases},
    {"renegade-file-bases", "Renegade file bases",
     &LayoutOf<records::RenegadeFileBaseRecord>::value, kRenegadeFileBases},
    {"renegade-network", "Renegade network settings",
     &LayoutOf<records::RenegadeNetworkRecord>::value, kRenegadeNetwork},
};

std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::span<const FileKind> FileKinds() { return kKinds; }

const FileKind* FindKind(std::string_view id) {
  for (const FileKind& kind : kKinds) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

std::vector<const FileKind*> KindsNamed(std::string_view fileName) {
  const std::string_view name = LastComponent(fileName);
  std::vector<const FileKind*> kinds;
  for (const FileKind& kind : kKinds) {
    const bool named = std::any_of(kind.names.begin(), kind.names.end(), [&](std::string_view p) {
      return host::MatchesDosPattern(p, name);
    });
    if (named) kinds.push_back(&kind);
  }
  return kinds;
}

const FileKind* KindOfFile(std::string_view fileName, std::uint64_t size, std::string* why) {
  const auto kinds = KindsNamed(fileName);
  if (kinds.size() == 1) return kinds.front();
  if (kinds.empty()) {
    if (why) *why = "no board file is named so; name its kind with --as (" + AllKindIds() + ")";
    return nullptr;
  }
  std::vector<const FileKind*> fitting;
  for (const FileKind* kind : kinds) {
    if (size > 0 && size % kind->layout->size == 0) fitting.push_back(kind);
  }
  if (fitting.size() == 1) return fitting.front();
  if (why) *why = "the name fits several kinds; name one with --as (" + KindIds(kinds) + ")";
  return nullptr;
}

namespace {

// The records looked at to tell two kinds apart.
constexpr std::uint64_t kRecordsLookedAt = 64;

bool ReadsAs(const FileKind& kind, host::DosFile& file) {
  const std::size_t size = kind.layout->size;
  const std::uint64_t records = std::min(file.Size() / size, kRecordsLookedAt);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(records) * size);
  file.Seek(0);
  file.ReadExact(bytes);
  const records::Kind record = RecordKindOf(*kind.layout);
  const FieldForm& form = FormOf(records::FieldType::kRecord);
  for (std::uint64_t k = 0; k < records; ++k) {
    // Every text's length byte within its capacity.
    if (!form.fits(record, std::span(bytes).subspan(static_cast<std::size_t>(k) * size, size))) {
      return false;
    }
  }
  return true;
}

}  // namespace

const FileKind* KindOfOpenFile(std::string_view fileName, host::DosFile& file, std::string* why) {
  if (const FileKind* kind = KindOfFile(fileName, file.Size(), why)) return kind;
  std::vector<const FileKind*> fitting;
  for (const FileKind* kind : KindsNamed(fileName)) {
    if (file.Size() > 0 && file.Size() % kind->layout->size == 0) fitting.push_back(kind);
  }
  if (fitting.size() < 2) return nullptr;
  for (const FileKind* kind : fitting) {
    if (ReadsAs(*kind, file)) return kind;
  }
  return nullptr;
}

std::optional<std::string> CountProblem(const FileKind& kind, std::uint64_t records,
                                        std::uint64_t partialBytes) {
  const std::string size = std::to_string(kind.layout->size);
  if (partialBytes > 0 && kind.count != RecordCount::kAny) {
    return "a " + std::string(kind.description) + " file is whole records of " + size +
           " bytes: " + std::to_string(partialBytes) + " bytes of a partial record";
  }
  switch (kind.count) {
    case RecordCount::kAny:
      return std::nullopt;
    case RecordCount::kExactlyOne:
      if (records == 1) return std::nullopt;
      return "a " + std::string(kind.description) + " file holds exactly one record, not " +
             std::to_string(records);
    case RecordCount::kAtLeastOne:
      if (records >= 1) return std::nullopt;
      return kind.userFile
                 ? "a user file holds at least the reserved record 0"
                 : "a " + std::string(kind.description) + " file holds at least one record";
  }
  return std::nullopt;
}

std::string KindIds(std::span<const FileKind* const> kinds) {
  std::string ids;
  for (const FileKind* kind : kinds) {
    if (!ids.empty()) ids += ", ";
    ids += kind->id;
  }
  return ids;
}

std::string AllKindIds() {
  std::vector<const FileKind*> all;
  for (const FileKind& kind : kKinds) all.push_back(&kind);
  return KindIds(all);
}

}  // namespace morvane::board
