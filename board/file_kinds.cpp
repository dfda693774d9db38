/*
 * Settles which catalogue entry a board file is, going from the cheapest evidence to the dearest:
 * its name, then its size, then, for an open file, the bytes of its first records. KindOfFile does
 * the first two steps, and KindOfOpenFile goes on to the third where they leave the choice open.
 * The kinds handed out are pointers into the table behind FileKinds, so callers do not own them.
 * CountProblem and the id lists supply wording for messages.
 */
#include "board/file_kinds.h"

#include <algorithm>

#include "board/field_forms.h"
#include "host/dos_file.h"
#include "records/board_files.h"

namespace morvane::board {

namespace {

// Both separators count, so "C:\BBS\USERS.DAT" and "bbs/USERS.DAT" both give "USERS.DAT"; a path
// that ends in a separator gives an empty name. The result is a view into `path` and lives no
// longer than it.
std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::span<const FileKind> FileKinds() { return records::kRecordFiles; }

const FileKind* FindKind(std::string_view id) {
  for (const FileKind& kind : FileKinds()) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

std::vector<const FileKind*> KindsNamed(std::string_view fileName) {
  const std::string_view name = LastComponent(fileName);
  std::vector<const FileKind*> kinds;
  for (const FileKind& kind : FileKinds()) {
    const bool named = std::any_of(kind.names.begin(), kind.names.end(), [&](std::string_view p) {
      return host::MatchesDosPattern(p, name);
    });
    if (named) kinds.push_back(&kind);
  }
  return kinds;
}

const FileKind* KindOfFile(std::string_view fileName, std::uint64_t size, std::string* why) {
  const auto kinds = KindsNamed(fileName);
  // A sole match by name wins whatever the size is, so a file with a partial record still gets its
  // kind; CountProblem judges the size separately.
  if (kinds.size() == 1) return kinds.front();
  if (kinds.empty()) {
    if (why) *why = "no board file is named so; name its kind with --as (" + AllKindIds() + ")";
    return nullptr;
  }
  std::vector<const FileKind*> fitting;
  for (const FileKind* kind : kinds) {
    // Every record size divides 0, so an empty file would fit all kinds and is left open instead.
    // With record sizes of 100 and 150, a file of 200 bytes fits only the first, while one of 300
    // fits both.
    if (size > 0 && size % kind->layout->size == 0) fitting.push_back(kind);
  }
  if (fitting.size() == 1) return fitting.front();
  if (why) *why = "the name fits several kinds; name one with --as (" + KindIds(kinds) + ")";
  return nullptr;
}

namespace {

// The records looked at to tell two kinds apart.
constexpr std::uint64_t kRecordsLookedAt = 64;

// Reads at most 64 records from the start, fewer when the file is shorter, and stops at the first
// that does not fit. The file's position is moved, so a caller that reads on must seek first.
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
  // KindOfFile fills `why` whenever it returns null, and the text stays there even if the records
  // settle the kind below; it means something only when this function returns null.
  if (const FileKind* kind = KindOfFile(fileName, file.Size(), why)) return kind;
  std::vector<const FileKind*> fitting;
  for (const FileKind* kind : KindsNamed(fileName)) {
    if (file.Size() > 0 && file.Size() % kind->layout->size == 0) fitting.push_back(kind);
  }
  // A single fit would have been returned above, so fewer than two here means that no record size
  // divides the file, or that it is empty.
  if (fitting.size() < 2) return nullptr;
  for (const FileKind* kind : fitting) {
    if (ReadsAs(*kind, file)) return kind;
  }
  return nullptr;
}

std::optional<std::string> CountProblem(const FileKind& kind, std::uint64_t records,
                                        std::uint64_t partialBytes) {
  const std::string size = std::to_string(kind.layout->size);
  // Comes before the count is looked at, so a file with leftover bytes is refused even when its
  // whole records are right in number; only a kAny kind may end in a partial record.
  if (partialBytes > 0 && kind.count != RecordCount::kAny) {
    return "a " + std::string(kind.description) + " file is whole records of " + size +
           " bytes: " + std::to_string(partialBytes) + " bytes of a partial record";
  }
  switch (kind.count) {
    case RecordCount::kAny:
    case RecordCount::kText:  // no kind of the tool's
      return std::nullopt;
    case RecordCount::kExactlyOne:
      if (records == 1) return std::nullopt;
      return "a " + std::string(kind.description) + " file holds exactly one record, not " +
             std::to_string(records);
    case RecordCount::kAtLeastOne:
      if (records >= 1) return std::nullopt;
      return kind.recordZeroReserved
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
  for (const FileKind& kind : FileKinds()) all.push_back(&kind);
  return KindIds(all);
}

}  // namespace morvane::board
