/*
 * Turns a string set's index into its control or table file name, empty for an index
 * NamesStringSet refuses.
 */
#include "records/board_files.h"

namespace morvane::records {

namespace {

// The catalogue lists a string set's files unnumbered set first, then sets 0 to 9.
constexpr auto kStringSets = static_cast<std::size_t>(kLastStringSet - kFirstStringSet + 1);
static_assert(std::size(catalogue::kStringControl) == kStringSets);
// This list may be longer, as its .BAK names follow the eleven .DAT ones.
static_assert(std::size(catalogue::kStringTable) >= kStringSets);

std::string StringSetName(std::span<const std::string_view> names, std::int16_t index) {
  if (!NamesStringSet(index)) return {};
  // The last index is the unnumbered set, at place 0; kFirstStringSet gives place 1, STRING0.DAT.
  const std::size_t place =
      index == kLastStringSet ? 0 : static_cast<std::size_t>(index - kFirstStringSet) + 1;
  return std::string(names[place]);
}

}  // namespace

std::string ControlFileName(std::int16_t index) {
  return StringSetName(catalogue::kStringControl, index);
}

std::string StringTableName(std::int16_t index) {
  return StringSetName(catalogue::kStringTable, index);
}

}  // namespace morvane::records
