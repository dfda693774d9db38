// The string table files STRING.DAT and STRING0.DAT to STRING9.DAT: one record of the
// board's prompt texts each, 297 fields in eight runs of equal fields. Each field is
// named by its keyword, the name a control file gives it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/result.h"
#include "records/record_file.h"
#include "records/string_table.h"
#include "records/types.h"

namespace morvane::strcomp {

using records::ShortText;

// The string sets and their file names (records/string_table.h).
using records::ControlFileName;
using records::kFirstStringSet;
using records::kLastStringSet;
using records::NamesStringSet;
using records::StringTableName;
using records::StringTableRecord;

// Where a keyword's field lies: its run (1 to kRunCount) and its place in the run (from 0).
struct FieldRef {
  int run = 0;
  std::size_t index = 0;
  bool operator==(const FieldRef&) const = default;
};

// The record's runs, each an array of equal fields, numbered from 1 in record order.
inline constexpr int kRunCount =
    static_cast<int>(records::LayoutOf<StringTableRecord>::value.fields.size());

// The keywords of every field, run by run, in record order.
std::span<const std::string_view> RunKeywords(int run);
// Finds a keyword, letter case included; nothing for a keyword that names no field.
std::optional<FieldRef> FindKeyword(std::string_view keyword);

bool IsCharacterField(const FieldRef& field);
// The field's capacity: the text's capacity, or 1 for a single character.
std::size_t FieldCapacity(const FieldRef& field);
// Stores a value line: a text field takes it cut to its capacity, a single-character
// field its first character (an empty value leaves that field as it is).
void StoreField(StringTableRecord& record, const FieldRef& field, std::string_view value);
// A text field's text (as long as its length byte says), or the one character.
std::string ReadField(const StringTableRecord& record, const FieldRef& field);

// An open string table file (or, for an index that names no file, none at all: then
// reading and writing fail with the run-time error report).
class StringTableFile {
 public:
  StringTableFile() = default;
  // Opens the string set's file for reading and writing, creating it empty when it
  // does not exist; an existing file is never emptied here.
  static StringTableFile Open(std::string_view dataPath, std::int16_t index);
  // Opens the string set's file for reading only; a missing file is run-time error 2
  // and nothing is created (an export reads a table, it never makes one).
  static StringTableFile OpenExisting(std::string_view dataPath, std::int16_t index);

  bool IsOpen() const { return file_.has_value() && file_->IsOpen(); }
  const std::string& Name() const { return name_; }  // the DOS name, as opened

  // The file's size in bytes.
  std::uint64_t Size();
  // Record 0; a file shorter than one record is error 100.
  void ReadFirst(StringTableRecord& record);
  // Replaces record 0; records behind it stay.
  void WriteFirst(const StringTableRecord& record);
  // Empties the file, dropping every record.
  void Recreate();
  // Closes the file and writes it anew as this one record, under a temporary name put
  // in place whole (the old file's owner and mode kept); the file is then closed.
  void Replace(const StringTableRecord& record);
  // Closes (a failed close is a RunTimeError) and opens the file anew; a failed open
  // (the file is then closed) gives its DOS error number.
  host::Status Reopen();
  void Close();
  host::Status TryClose();

 private:
  records::RecordFile<StringTableRecord>& Require(std::string_view op);

  std::string name_;
  std::int16_t index_ = -1;
  std::optional<records::RecordFile<StringTableRecord>> file_;
};

inline StringTableFile OpenStringTable(std::string_view dataPath, std::int16_t index) {
  return StringTableFile::Open(dataPath, index);
}

}  // namespace morvane::strcomp
