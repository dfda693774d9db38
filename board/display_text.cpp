/*
 * Makes text printable by escaping bytes a terminal could act on, and measures and cuts it by
 * counting characters, not bytes.
 */
#include "board/display_text.h"

#include <cstdio>

#include "board/record_json.h"
#include "host/console/cp437.h"

namespace morvane::board {

namespace {

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

void AppendEscape(std::string& out, unsigned char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
}

}  // namespace

std::string Cp437Display(std::string_view cp437) {
  return EscapedDisplay(host::Cp437TextToUtf8(cp437));
}

std::string EscapedDisplay(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = host::Utf8Length(text.substr(i));
    const auto c = static_cast<unsigned char>(text[i]);
    // An invalid byte is escaped alone and the scan resumes at the next one, so valid text after
    // it survives.
    if (n == 0 || (n == 1 && IsControl(c))) {
      AppendEscape(out, c);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (char c : utf8) {
    // Continuation bytes (10xxxxxx) add nothing: the three bytes of "…" count as one column.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string FitToWidth(std::string_view utf8, std::size_t width) {
  if (DisplayWidth(utf8) <= width) return std::string(utf8);
  // The loop's count starts at 1, so a width of 0 would never stop it.
  if (width == 0) return {};
  std::string out;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    // Stops where the last column's character starts, leaving room for the mark: "abcde" at width
    // 3 gives "ab…".
    if (starts && ++columns == width) break;
    out += utf8[i];
  }
  return out + "\u2026";
}

}  // namespace morvane::board
