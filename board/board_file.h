// A board file as a whole: its records as a JSON document that holds every byte, the
// document turned back into the file's bytes, and the views that `show` prints. Every
// view is written a record at a time, so that a file of any size needs the memory of
// one block of records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_io.h"
#include "board/file_kinds.h"
#include "board/record_json.h"

namespace morvane::board {

// {"file", "kind", "recordSize", "records": [...], "partial": hex}; "partial" holds the
// bytes of an incomplete last record and is there only when the file has them.
Json DocumentOf(const FileKind& kind, std::string_view fileName,
                std::span<const std::uint8_t> bytes);
// Writes PrettyJson(DocumentOf(...)) without its line end, a record at a time; `indent`
// as for AppendPrettyJson. With Tables::kFull the tables of booleans are arrays.
void WriteDocument(Output& out, const FileKind& kind, std::string_view fileName,
                   RecordReader& records, int indent = 0, Tables tables = Tables::kBySet);
std::string DocumentText(const FileKind& kind, std::string_view fileName,
                         std::span<const std::uint8_t> bytes, int indent = 0);

// The bytes a whole document stands for, and its kind; a refusal names every bad value
// with its record and field.
Bytes BytesOfDocument(const Json& document, const FileKind** kind = nullptr);

// A document's text read as load reads it: the top members, then each record turned
// into bytes as the parse reaches its end and handed on, so that a large file is never
// held as one JSON value (a document that names its kind after its records is read
// whole first). Keys repeated in any object are refused.
struct DocumentReading {
  // Called once the kind is known, before the first record; it may refuse the kind.
  std::function<void(const FileKind&)> kindKnown;
  // Each record's bytes in order, and then the partial record's, if any.
  std::function<void(std::span<const std::uint8_t>)> bytes;
  // Each value within its field's rules too (board/value_rules.h).
  bool valueRules = false;
  // Record k of the file being replaced, when it has one and is of the document's kind
  // (empty otherwise): the rules let a value the file already holds stay.
  std::function<Bytes(std::uint64_t k)> heldRecord;
};
struct DocumentSummary {
  const FileKind* kind = nullptr;
  std::uint64_t records = 0;
  std::uint64_t partialBytes = 0;
};
// Refuses (every bad value named) when the document is not one; bytes handed on before
// a refusal must then be dropped.
DocumentSummary ReadDocument(TextSource& text, const DocumentReading& reading);
// The same from text in memory, gathering the bytes.
Bytes BytesOfDocumentText(std::span<const std::uint8_t> text, const FileKind** kind = nullptr);

// What of a file `show` prints: one record, the fields of one name.
struct Selection {
  std::optional<std::uint64_t> record;
  std::optional<std::string> field;
  bool Whole() const { return !record && !field; }
};

// The records field by field, one line a field, for people.
void WriteShowText(Output& out, const FileKind& kind, std::string_view fileName,
                   RecordReader& records, const Selection& selection);
std::string ShowText(const FileKind& kind, std::string_view fileName,
                     std::span<const std::uint8_t> bytes, const Selection& selection);
// For a selection, a view that names each record and the fields picked ({"view": true,
// ...}; not a document that load takes), without its line end.
void WriteShowView(Output& out, const FileKind& kind, std::string_view fileName,
                   RecordReader& records, const Selection& selection, int indent = 0);
// The accounts of a user file, one line each in 80 columns: number, name, AR and AF
// flags, start menu.
void WriteShowTable(Output& out, const FileKind& kind, std::string_view fileName,
                    RecordReader& records);
// True when the kind has the fields the table shows.
bool HasTable(const FileKind& kind);

// A flag letter set for the table: runs of three or more letters as "A-Z".
std::string CompactLetters(std::string_view letters);

// A field as show prints it on a line of its own ("StartMenu", "ColourTable[1]"), with
// its place in the record: the names the account commands take.
struct FieldLine {
  std::string path;
  const records::Kind* kind;
  std::size_t offset;
  records::FieldRole role = records::FieldRole::kPlain;
};
std::vector<FieldLine> FieldLines(const records::Layout& layout);

}  // namespace morvane::board
