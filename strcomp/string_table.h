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

#include "records/record_file.h"
#include "records/types.h"

namespace morvane::strcomp {

using records::ShortText;

// String set index: 0 to 9 name MORVSTR0.CTL / STRING0.DAT and so on, 10 names
// MORVSTR.CTL / STRING.DAT; no other value names a file.
inline constexpr std::int16_t kFirstStringSet = 0;
inline constexpr std::int16_t kLastStringSet = 10;
bool NamesStringSet(std::int16_t index);
// Bare file names of a string set; empty for an index that names none.
std::string ControlFileName(std::int16_t index);
std::string StringTableName(std::int16_t index);

// The record of a string table file, run by run. The character bytes behind a text's
// length keep whatever was stored there before; the board ignores them.
struct StringTableRecord {
  std::array<ShortText<13>, 22> Run1{};   // short figures: dlchgpoints .. ulgotpoints
  std::array<ShortText<60>, 210> Run2{};  // prompts: abbsname .. batchadd
  std::array<ShortText<120>, 2> Run3{};   // messagetop, messagebottom
  std::array<ShortText<60>, 51> Run4{};   // prompts: beepafter .. ispriv
  std::array<ShortText<80>, 3> Run5{};    // note1, note2, lprompt
  std::array<std::uint8_t, 2> Run6{};     // single characters: echoc, autom
  std::array<ShortText<120>, 6> Run7{};   // batch list lines: batchdllist .. batchullisth
  std::array<ShortText<25>, 1> Run8{};    // xtra1
};
static_assert(records::kIsRecord<StringTableRecord>);
static_assert(sizeof(StringTableRecord) == 17468);
MORVANE_FIELD_AT(StringTableRecord, Run1, 0);
MORVANE_FIELD_AT(StringTableRecord, Run2, 308);
MORVANE_FIELD_AT(StringTableRecord, Run3, 13118);
MORVANE_FIELD_AT(StringTableRecord, Run4, 13360);
MORVANE_FIELD_AT(StringTableRecord, Run5, 16471);
MORVANE_FIELD_AT(StringTableRecord, Run6, 16714);
MORVANE_FIELD_AT(StringTableRecord, Run7, 16716);
MORVANE_FIELD_AT(StringTableRecord, Run8, 17442);

// Where a keyword's field lies: its run (1 to 8) and its place in the run (from 0).
struct FieldRef {
  int run = 0;
  std::size_t index = 0;
  bool operator==(const FieldRef&) const = default;
};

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

  // Record 0; a file shorter than one record is error 100.
  void ReadFirst(StringTableRecord& record);
  // Replaces record 0; records behind it stay.
  void WriteFirst(const StringTableRecord& record);
  // Empties the file, dropping every record.
  void Recreate();
  // Closes and opens the file anew; false when that fails (the file is then closed).
  [[nodiscard]] bool Reopen();
  void Close();
  int TryClose();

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
