// One form per field kind: for each FieldType of records/fields.h, the one entry that
// says how a field of that kind is shown (show's line of text, show --json's value and
// its text written straight from the bytes), read back (load's full reader of a JSON
// value and its fast reader of show's own text), taken from a command line (`user set`,
// `config set`) and checked (what a stored value must keep for a kind of file to read
// as such). Every walk of a field table (show, load, the account and config commands,
// the tell-apart of two kinds of file) goes through FormOf, the one place a field's
// type decides anything; a form of a kind that holds others (an array, a record) calls
// FormOf for each of them.
//
// A new field kind: its FieldType and KindOf in records/fields.h, its FieldForm in
// field_forms.cpp (every member filled in, which a static_assert there checks), and its
// case in EntryOf there; the compiler names a FieldType that EntryOf lacks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "board/record_json.h"
#include "records/fields.h"

namespace morvane::board {

class FastReader;  // board/fast_reader.h

using FieldBytes = std::span<const std::uint8_t>;
using FieldNames = std::span<const std::string_view>;

struct FieldForm {
  // What a value of the kind is, for a refusal: "a byte (0 to 255)".
  std::string (*describe)(const records::Kind& kind);
  // A number, a character or a boolean: an array of them is one line of show, and a
  // command line gives its entries separated by commas.
  bool single;
  // How deep the JSON value nests in any form load takes (0 for a plain value); `named`
  // when the entries of an array carry names.
  std::size_t (*depth)(const records::Kind& kind, bool named);

  // show --json's value of the bytes (bytes.size() == kind.size).
  Json (*toJson)(const records::Kind& kind, FieldBytes bytes, FieldNames names, Tables tables);
  // The same value's text as AppendPrettyJson writes it, made from the bytes.
  void (*writeJson)(std::string& out, const records::Kind& kind, FieldBytes bytes, FieldNames names,
                    int indent);
  // Whether that text is a plain value (no object or array) for these bytes.
  bool (*plainJson)(const records::Kind& kind, FieldBytes bytes);

  // load's full reader: a JSON value into the bytes, every byte from the value; a value
  // that does not fit is refused (UnfitInput, naming `where`), the bad values of the
  // parts of an array or a record noted in `problems` one by one.
  void (*fromJson)(const records::Kind& kind, const Json& value, std::span<std::uint8_t> bytes,
                   const std::string& where, FieldNames names, Problems& problems);
  // load's fast reader: the value in show --json's form into the bytes; false leaves the
  // value (and its record) to the full reader.
  bool (*readFast)(FastReader& reader, const records::Kind& kind, std::span<std::uint8_t> bytes,
                   FieldNames names);

  // show's text of the value, for a line whose value starts `indent` columns in.
  std::string (*toText)(const records::Kind& kind, FieldBytes bytes, std::size_t indent);
  // The JSON value a command line's text stands for, over the field's bytes now (sets
  // take +MEMBERS and -MEMBERS); a text that is none is refused naming `where`.
  Json (*fromText)(const records::Kind& kind, std::string_view text, FieldBytes now,
                   const std::string& where);

  // Whether the stored bytes are within the kind's frame (every text's length byte
  // within its capacity): what tells apart two kinds of file of the same name.
  bool (*fits)(const records::Kind& kind, FieldBytes bytes);
};

// The form of each value of FieldType's byte, made at compile time by the one switch over
// the field type (board/field_forms.cpp), which the compiler holds to every FieldType.
extern const std::array<const FieldForm*, 256> kFormsByType;

inline const FieldForm& FormOf(records::FieldType type) {
  return *kFormsByType[static_cast<std::uint8_t>(type)];
}

// The kind of a whole record of the layout, for the record form.
constexpr records::Kind RecordKindOf(const records::Layout& layout) {
  return records::Kind{records::FieldType::kRecord, layout.size, 0, nullptr, &layout};
}

// The record form's full reader with the place of a whole record in a document: `top`
// names each field as "record 3, line 12, field StartMenu" (with its line, from
// problems.memberLines) and lets a rule take the held record (problems.heldRecord);
// below the top a field is "...Archivers[0].Name". Each field keeps its rules
// (board/value_rules.h) when problems.valueRules asks for them.
void RecordFieldsFromJson(const records::Layout& layout, const Json& value,
                          std::span<std::uint8_t> bytes, const std::string& where, bool top,
                          Problems& problems);

// Runs one fill and notes its refusal, so that every bad value of a record is named.
template <class F>
void Noting(Problems& problems, F&& fill) {
  try {
    fill();
  } catch (const UnfitInput& e) {
    problems.Add(e.what());
  }
}

// show's text of bytes as hex, 24 to a line below the first ("hex 0A 1B ..."), or "hex,
// all N bytes zero".
std::string HexBlock(FieldBytes bytes, std::size_t indent);

}  // namespace morvane::board
