// What a field may hold beyond its type, where the programs or the board read only
// some of its values: the conference letters, the storage type letters, colour numbers,
// a choice of five, and passwords in upper case (the board compares them so).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "records/fields.h"

namespace morvane::board {

// Why these bytes of the field break its rule, or nothing when they keep it (or the
// field has none).
std::optional<std::string> ValueRuleProblem(const records::Layout& layout,
                                            const records::Field& field,
                                            std::span<const std::uint8_t> bytes);

// True when every field of a whole record of the layout keeps its rule (only the
// fields that have one are looked at).
bool RecordKeepsRules(const records::Layout& layout, std::span<const std::uint8_t> record);

}  // namespace morvane::board
