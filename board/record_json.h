// Records as JSON and back, walking the field tables of records/: every byte of a
// record has its place in the JSON value, so turning the value back into bytes gives
// the record exactly as it was, and a value that does not fit its field is refused.
//
// The forms: numbers for bytes and integers; a one-character string for a character;
// true or false for a boolean byte (a number for any other byte value); a string for a
// text, or, when the text's field holds more than the text (characters behind its
// length, or a length byte above its capacity), an object {"text", "stored", "length"}
// where "stored" is every character byte of the field as hex and the text is laid
// over it; the member letters of a flag letter set as a string ("ABZ"); the member
// numbers of an option set as an array; bytes that no program interprets as hex; an
// array of entries as an array, or as an object when its entries are named (the string
// table's keywords); a record as an object of its fields in record order.
//
// Each kind's form is its entry in board/field_forms.h; these walk a record through them.
//
// Texts are CP437 bytes: 0 to 127 are the ASCII characters (controls as JSON escapes),
// 128 to 255 the PC's glyphs, so any text survives the trip and a sysop's editor shows
// the board's letters as the board does.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/fields.h"

namespace morvane::board {

// Objects keep their members in the order of the record.
using Json = nlohmann::ordered_json;

// Empties `value` from its leaves up, so that destroying it allocates nothing: the JSON
// library's destructor of an array or object that holds anything allocates a stack to
// take it apart with, and a failed allocation in a destructor ends the process.
void Dispose(Json& value) noexcept;

// A document, a file or an argument that does not fit (a value that cannot be stored,
// an account that is not there, ...): the message says what and where.
// RunBoardTool ends the run with it as a host::RunRefused with exit code 1.
class UnfitInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bad values of a document, every one named (the first few dozen kept in full).
struct Problems {
  static constexpr std::size_t kKept = 50;
  std::vector<std::string> lines;
  std::size_t total = 0;
  // Each field's rules are kept too (board/value_rules.h), as load keeps them, with the
  // record in the file being replaced, when it has one.
  bool valueRules = false;
  std::span<const std::uint8_t> heldRecord;
  // The line of the document each member of the record read starts on, where the
  // reader knows it (load's document): named with each bad value of the member.
  std::map<std::string, std::uint64_t, std::less<>> memberLines;
  void Add(std::string line);
  // One line each, and how many more when more were found than kept.
  std::string Text() const;
  // An UnfitInput of the text when any was found.
  void ThrowIfAny() const;
};

// Upper-case hex with no separators; the reader also takes spaces between bytes.
std::string ToHex(std::span<const std::uint8_t> bytes);
std::optional<std::string> FromHex(std::string_view hex);
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes);

// A table of this many booleans or more is written by its members, {"set": [3, 17]}
// (and "other": [[entry, byte], ...] for entries that hold neither 0 nor 1), in place
// of hundreds of true and false; load takes either form.
inline constexpr std::size_t kBooleanTableEntries = 32;
bool IsBooleanTable(const records::Kind& kind);

// How deep a record of the layout nests in any form load takes: 1 for an object of
// plain values, one more for each array or object inside it.
std::size_t LayoutDepth(const records::Layout& layout);

// How a table of booleans is written: by its members (the default), or, for
// show --full-tables, as the array of every entry (true, false, or the byte).
enum class Tables : std::uint8_t { kBySet, kFull };

// The JSON value of a field's bytes (bytes.size() == kind.size).
Json FieldToJson(const records::Kind& kind, std::span<const std::uint8_t> bytes,
                 std::span<const std::string_view> entryNames = {}, Tables tables = Tables::kBySet);
Json RecordToJson(const records::Layout& layout, std::span<const std::uint8_t> bytes,
                  Tables tables = Tables::kBySet);

// Stores a JSON value into a field's bytes; `where` names the field for a refusal
// ("record 3, field StartMenu"). The bytes stay as they were where the form says so
// (nothing else is kept from them: every byte comes from the value).
void FieldFromJson(const records::Kind& kind, const Json& value, std::span<std::uint8_t> bytes,
                   const std::string& where, std::span<const std::string_view> entryNames = {});
// Every field of the layout must be given, and nothing else, each value within its
// field's rules (board/value_rules.h). Every bad value is noted in `problems`, or,
// without one, refused together.
void RecordFromJson(const records::Layout& layout, const Json& value, std::span<std::uint8_t> bytes,
                    const std::string& where, Problems* problems = nullptr);

// The text AppendPrettyJson(RecordToJson(layout, bytes), out, indent) appends, written
// from the bytes directly (the fast path of show --json).
void AppendRecordJson(const records::Layout& layout, std::span<const std::uint8_t> bytes,
                      std::string& out, int indent);

// A JSON document printed for a person with a text editor: objects one member a line,
// arrays of plain values on one line.
std::string PrettyJson(const Json& value);
// The same form appended to `out` without the final line end, for a value that starts
// `indent` columns in (a part of a larger document written piece by piece).
void AppendPrettyJson(const Json& value, std::string& out, int indent);

}  // namespace morvane::board
