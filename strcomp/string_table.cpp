/*
 * Turns keywords into places in a string table record, moves values in and out of those places,
 * and handles the table files on disk. A keyword gives a FieldRef, a run counted from 1 and an
 * index counted from 0, which the record's layout turns into a byte range. StringTableFile reads
 * and writes record 0 only. A number that names no string set still gives an object, and its first
 * file operation throws. After Replace the object holds no open file until Reopen succeeds.
 */
#include "strcomp/string_table.h"

#include <algorithm>
#include <map>
#include <span>
#include <stdexcept>
#include <utility>

#include "host/dos_file.h"
#include "host/failure.h"
#include "records/main_config.h"

namespace morvane::strcomp {
namespace {

// The record's field table: each run is one field, an array of equal entries named by
// their keywords, texts of one capacity or single characters.
constexpr const records::Layout& kLayout = records::LayoutOf<StringTableRecord>::value;

// StoreField and ReadField treat whatever is not a character as a short text, so a run of another
// type would be misread; a run without names could not be reached by keyword.
constexpr bool EveryRunHoldsTextsOrCharacters() {
  for (const records::Field& run : kLayout.fields) {
    if (run.kind->type != records::FieldType::kArray || run.entryNames.empty()) return false;
    const records::FieldType entry = run.kind->element->type;
    if (entry != records::FieldType::kText && entry != records::FieldType::kChar) return false;
  }
  return true;
}
static_assert(EveryRunHoldsTextsOrCharacters(),
              "every run of the string table is an array of named texts or characters");

const records::Field* RunField(int run) {
  // Run 0 must be caught here: it would pass the size test and then index the fields with -1.
  if (run < 1 || static_cast<std::size_t>(run) > kLayout.fields.size()) return nullptr;
  return &kLayout.fields[static_cast<std::size_t>(run - 1)];
}

// Every access to an entry passes this range check, which is why EntryBytes can use RunField's
// pointer untested after calling it.
const records::Kind& EntryKind(const FieldRef& field) {
  const records::Field* run = RunField(field.run);
  if (run == nullptr || field.index >= run->kind->count) {
    throw std::out_of_range("no field of the string table");
  }
  return *run->kind->element;
}

// The bytes of the entry a reference names, within the record's bytes.
template <class Byte>
std::span<Byte> EntryBytes(std::span<Byte> record, const FieldRef& field) {
  const records::Kind& entry = EntryKind(field);
  // In the run at offset 13360 with entries of 61 bytes, index 2 starts at 13360 + 2 * 61 = 13482.
  return record.subspan(RunField(field.run)->offset + field.index * entry.size, entry.size);
}

// Built on first use and then shared. The keys are views, not copies, so the layout's names must
// outlive the map.
const std::map<std::string_view, FieldRef>& KeywordTable() {
  static const std::map<std::string_view, FieldRef> table = [] {
    std::map<std::string_view, FieldRef> map;
    for (int run = 1; run <= kRunCount; ++run) {
      const auto keywords = RunKeywords(run);
      for (std::size_t k = 0; k < keywords.size(); ++k) {
        // emplace keeps the first entry, so without this throw a repeated keyword would leave the
        // second field unreachable.
        if (!map.emplace(keywords[k], FieldRef{run, k}).second) {
          throw std::logic_error("a keyword names two fields");
        }
      }
    }
    return map;
  }();
  return table;
}

}  // namespace

std::span<const std::string_view> RunKeywords(int run) {
  const records::Field* field = RunField(run);
  if (field == nullptr) return {};
  return field->entryNames;
}

// The match is exact, letter case included.
std::optional<FieldRef> FindKeyword(std::string_view keyword) {
  const auto& table = KeywordTable();
  const auto found = table.find(keyword);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

bool IsCharacterField(const FieldRef& field) {
  return EntryKind(field).type == records::FieldType::kChar;
}

std::size_t FieldCapacity(const FieldRef& field) {
  const records::Kind& entry = EntryKind(field);
  return entry.type == records::FieldType::kChar ? 1 : entry.count;
}

// A text shorter than the old one leaves the bytes behind it as they were, so records with equal
// texts can still differ byte for byte.
void StoreField(StringTableRecord& record, const FieldRef& field, std::string_view value) {
  const auto bytes = EntryBytes(records::BytesOf(record), field);
  if (IsCharacterField(field)) {
    // An empty value line has no first character: the field keeps its character
    // rather than taking a byte the sysop never wrote.
    if (!value.empty()) bytes[0] = static_cast<std::uint8_t>(value[0]);
    return;
  }
  records::SetShortText(bytes, value);
}

std::string ReadField(const StringTableRecord& record, const FieldRef& field) {
  const auto bytes = EntryBytes(records::BytesOf(record), field);
  // A character field gives one character even when its byte is zero, never an empty string.
  if (IsCharacterField(field)) return std::string(1, static_cast<char>(bytes[0]));
  return records::GetShortText(bytes);
}

StringTableFile StringTableFile::Open(std::string_view dataPath, std::int16_t index) {
  StringTableFile table;
  table.index_ = index;
  if (!NamesStringSet(index)) return table;  // no file: the first read fails
  table.name_ = records::DataFilePath(dataPath, StringTableName(index));
  auto file =
      records::RecordFile<StringTableRecord>::TryOpen(table.name_, host::OpenMode::kReadWrite);
  if (file) {
    table.file_.emplace(std::move(*file));
  } else if (file.error() == host::dos_error::kFileNotFound) {
    table.file_.emplace(records::RecordFile<StringTableRecord>::Create(table.name_));
  } else {
    throw host::RunTimeError(file.error(), "open " + table.name_, table.name_);
  }
  return table;
}

// Unlike Open, this opens for reading and throws when the table is missing, so an export cannot
// leave an empty table behind.
StringTableFile StringTableFile::OpenExisting(std::string_view dataPath, std::int16_t index) {
  StringTableFile table;
  table.index_ = index;
  if (!NamesStringSet(index)) return table;  // no file: the first read fails
  table.name_ = records::DataFilePath(dataPath, StringTableName(index));
  table.file_.emplace(
      records::RecordFile<StringTableRecord>::Open(table.name_, host::OpenMode::kRead));
  return table;
}

records::RecordFile<StringTableRecord>& StringTableFile::Require(std::string_view op) {
  if (!IsOpen()) {
    // Without a path the message falls back on the number: a read after Open with 11 fails at
    // "read string set 11".
    const std::string name = name_.empty() ? "string set " + std::to_string(index_) : name_;
    throw host::RunTimeError(host::dos_error::kFileNotOpen, std::string(op) + " " + name);
  }
  return *file_;
}

std::uint64_t StringTableFile::Size() { return Require("size").File().Size(); }

void StringTableFile::ReadFirst(StringTableRecord& record) { Require("read").Read(0, record); }

void StringTableFile::WriteFirst(const StringTableRecord& record) {
  Require("write").Write(0, record);
}

void StringTableFile::Recreate() {
  auto& file = Require("rewrite");
  // Truncate cuts at the current position, so the seek to 0 has to come first.
  file.File().Seek(0);
  file.File().Truncate();
}

// Require comes first, so name_ is known to be set, and the old handle is closed before a new file
// takes the name. The new file gets this one record.
void StringTableFile::Replace(const StringTableRecord& record) {
  Require("rewrite").Close();
  file_.reset();
  auto fresh = records::RecordFile<StringTableRecord>::CreateWhole(name_);
  fresh.Write(0, record);
  fresh.Close();
}

host::Status StringTableFile::Reopen() {
  // What was written (the table cut for /INIT) is on disk before the table is opened
  // again; a close that cannot say so is its failure.
  if (file_ && file_->IsOpen()) file_->Close();
  file_.reset();
  if (name_.empty()) return host::Failed{host::dos_error::kFileNotOpen};
  // A missing table is returned as a failure here, not created as in Open.
  auto file = records::RecordFile<StringTableRecord>::TryOpen(name_, host::OpenMode::kReadWrite);
  if (!file) return host::Failed{file.error()};
  file_.emplace(std::move(*file));
  return {};
}

void StringTableFile::Close() { Require("close").Close(); }

// Reports a table that is not open as a status, where Close throws.
host::Status StringTableFile::TryClose() {
  if (!IsOpen()) return host::Failed{host::dos_error::kFileNotOpen};
  return file_->TryClose();
}

}  // namespace morvane::strcomp
