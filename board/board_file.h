// A board file as a whole: its records as a JSON document that holds every byte, the
// document turned back into the file's bytes, and the views that `show` prints.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/file_kinds.h"
#include "board/record_json.h"

namespace morvane::board {

using Bytes = std::vector<std::uint8_t>;

// {"file", "kind", "recordSize", "records": [...], "partial": hex}; "partial" holds the
// bytes of an incomplete last record and is there only when the file has them.
Json DocumentOf(const FileKind& kind, std::string_view fileName,
                std::span<const std::uint8_t> bytes);
// Writes PrettyJson(DocumentOf(...)) without its line end, a record at a time, so that a
// large file needs no more memory than one record's value; `indent` as for
// AppendPrettyJson.
void WriteDocument(std::ostream& out, const FileKind& kind, std::string_view fileName,
                   std::span<const std::uint8_t> bytes, int indent = 0);
// The bytes a whole document stands for, and its kind; a refusal names the record,
// the field and the limit.
Bytes BytesOfDocument(const Json& document, const FileKind** kind = nullptr);
// The same from the document's text, as load reads it: each record is turned into bytes
// as the parse reaches its end, so a large file is never held as one JSON value. Text
// that is no JSON is refused too.
Bytes BytesOfDocumentText(std::span<const std::uint8_t> text, const FileKind** kind = nullptr);

// What of a file `show` prints: one record, the fields of one name.
struct Selection {
  std::optional<std::uint64_t> record;
  std::optional<std::string> field;
  bool Whole() const { return !record && !field; }
};

// The records field by field, one line a field, for people; written a record at a time.
void WriteShowText(std::ostream& out, const FileKind& kind, std::string_view fileName,
                   std::span<const std::uint8_t> bytes, const Selection& selection);
std::string ShowText(const FileKind& kind, std::string_view fileName,
                     std::span<const std::uint8_t> bytes, const Selection& selection);
// The document of the whole file, or for a selection a view that names each record
// and the fields picked ({"view": true, ...}; not a document that load takes).
Json ShowJson(const FileKind& kind, std::string_view fileName, std::span<const std::uint8_t> bytes,
              const Selection& selection);
// The accounts of a user file, one line each: number, name, AR and AF flags, start menu.
std::string ShowTable(const FileKind& kind, std::string_view fileName,
                      std::span<const std::uint8_t> bytes);
// True when the kind has the fields the table shows.
bool HasTable(const FileKind& kind);

}  // namespace morvane::board
