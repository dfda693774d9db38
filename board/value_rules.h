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
// field has none). `held` is the field in the file being replaced, when it has the
// record: a password it holds in lower case (as R2M keeps one from a Renegade board)
// may stay as it is.
std::optional<std::string> ValueRuleProblem(const records::Layout& layout,
                                            const records::Field& field,
                                            std::span<const std::uint8_t> bytes,
                                            std::span<const std::uint8_t> held = {});

// True when every field of a whole record of the layout keeps its rule (only the
// fields that have one are looked at); `held` is the record in the file being replaced.
bool RecordKeepsRules(const records::Layout& layout, std::span<const std::uint8_t> record,
                      std::span<const std::uint8_t> held = {});

}  // namespace morvane::board
