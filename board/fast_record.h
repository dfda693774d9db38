// The quick way of load through a record's text: a record written as show --json
// writes it (its fields in the order of the record, each in the form show gives it, any
// whitespace between) is turned into bytes straight from the text by a walk of the
// field table. Anything else (members in another order, a value out of range, text
// that is no JSON) is left to the full reader, which names what is wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "records/fields.h"

namespace morvane::board {

// True when `text` is exactly one record of the layout in show's form, its bytes then
// in `bytes` (layout.size of them); false leaves `bytes` undefined.
bool FastRecordFromText(const records::Layout& layout, std::string_view text,
                        std::span<std::uint8_t> bytes);

// The same for a record at the start of `text`, followed by anything: how many of its
// characters the record took, or 0 (a record cut by the end of `text` is 0 too).
std::size_t FastRecordAtStart(const records::Layout& layout, std::string_view text,
                              std::span<std::uint8_t> bytes);

}  // namespace morvane::board
