/*
 * Reads one record's text into bytes through the fast form of the record kind: both entry points
 * start a FastReader on the text and differ only in what may follow the record.
 */
#include "board/fast_record.h"

#include "board/fast_reader.h"
#include "board/field_forms.h"

namespace morvane::board {

namespace {

bool ReadRecord(FastReader& reader, const records::Layout& layout, std::span<std::uint8_t> bytes) {
  return FormOf(records::FieldType::kRecord).readFast(reader, RecordKindOf(layout), bytes, {});
}

}  // namespace

bool FastRecordFromText(const records::Layout& layout, std::string_view text,
                        std::span<std::uint8_t> bytes) {
  FastReader reader(text);
  return ReadRecord(reader, layout, bytes) && reader.AtEnd();
}

std::size_t FastRecordAtStart(const records::Layout& layout, std::string_view text,
                              std::span<std::uint8_t> bytes) {
  FastReader reader(text);
  // 0 can stand for failure, since a record takes its two braces at least.
  return ReadRecord(reader, layout, bytes) ? reader.Used() : 0;
}

}  // namespace morvane::board
