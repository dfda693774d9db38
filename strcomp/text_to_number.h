// The board's lenient text-to-number conversion: it never fails. It reads what it can
// of a number at the front of a text (a sign, decimal digits or "$" and hexadecimal
// digits) and gives 0 where nothing usable is there.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvane::strcomp {

// Converts the text; where the conversion stops at a character, the text before that
// character is converted instead, and 0 when that fails too. "12ab" gives 12, " 7"
// gives 7, "x", "" and "-" give 0, "$FFFFFFFF" gives -1.
std::int32_t TextToNumber(std::string_view text);

}  // namespace morvane::strcomp
