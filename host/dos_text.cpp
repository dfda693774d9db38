#include "host/dos_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvane::host {
namespace {

// The outcome of one conversion attempt: the value, or the position (counted from 1)
// of the character where it failed.
struct Conversion {
  std::int32_t value = 0;
  std::size_t failedAt = 0;  // 0: success
};

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return std::nullopt;
}

Conversion Convert(std::string_view text) {
  const std::size_t behindEnd = text.size() + 1;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return {0, behindEnd};
    std::uint32_t pattern = 0;
    for (; i < text.size(); ++i) {
      const auto digit = HexDigit(text[i]);
      // A digit that would push a set bit out of the 32 bits stops the number too.
      if (!digit || (pattern & 0xF0000000u) != 0) return {0, i + 1};
      pattern = (pattern << 4) | *digit;
    }
    if (negative) pattern = 0u - pattern;
    return {static_cast<std::int32_t>(pattern), 0};
  }
  if (i == text.size()) return {0, behindEnd};
  std::int64_t magnitude = 0;
  std::size_t stop = i;
  for (; stop < text.size(); ++stop) {
    const char c = text[stop];
    if (c < '0' || c > '9') break;
    // The magnitude is only grown while it cannot overflow the next step.
    if (magnitude > 268435455) break;
    magnitude = magnitude * 10 + (c - '0');
  }
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  if (stop < text.size() || magnitude > limit) return {0, stop + 1};
  return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), 0};
}

}  // namespace

std::string DosUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = DosUpper(c);
  return out;
}

std::int32_t TextToNumber(std::string_view text) {
  const Conversion whole = Convert(text);
  if (whole.failedAt == 0) return whole.value;
  const Conversion front = Convert(text.substr(0, whole.failedAt - 1));
  return front.failedAt == 0 ? front.value : 0;
}

}  // namespace morvane::host
