// Text for the sysop's terminal and for JSON: always UTF-8, never a control character
// that a terminal would act on. Board texts are CP437 (mapped as show maps them); host
// names are bytes of any kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::board {

// CP437 bytes as UTF-8, each control character (0 to 31, 127) as \xNN.
std::string Cp437Display(std::string_view cp437);
// UTF-8 with each control character as \xNN; a byte that starts no valid UTF-8
// character (a host name in another encoding) as \xNN too.
std::string EscapedDisplay(std::string_view text);
// How many columns a UTF-8 text takes (one per character).
std::size_t DisplayWidth(std::string_view utf8);
// The text in at most `width` columns: as it is when it fits, else cut with a mark
// ("…") in the last column.
std::string FitToWidth(std::string_view utf8, std::size_t width);

}  // namespace morvane::board
