// DOS text rules that several programs share: upper case as DOS knows it, and the
// board's lenient text-to-number conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::host {

// DOS upper case: the letters a to z only, as the DOS country table does for plain
// text; every other byte (the PC's accented letters included) stays as it is.
constexpr char DosUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr std::uint8_t DosUpper(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}
std::string DosUpper(std::string_view text);

// The board's lenient text-to-number conversion: it never fails. It reads what it can
// of a number at the front of a text (a sign, decimal digits or "$" and hexadecimal
// digits) and gives 0 where nothing usable is there. Where the conversion stops at a
// character, the text before that character is converted instead, and 0 when that fails
// too. "12ab" gives 12, " 7" gives 7, "x", "" and "-" give 0, "$FFFFFFFF" gives -1.
std::int32_t TextToNumber(std::string_view text);

}  // namespace morvane::host
