/*
 * Builds date texts from unpadded numbers, with one helper that both pads a short part and drops
 * the century.
 */
#include "setup/dates.h"

namespace morvane::setup {

std::string TwoDigits(std::string_view text) {
  if (text.size() > 2) return std::string(text.substr(text.size() - 2));
  std::string digits(text);
  if (digits.size() == 1) digits.insert(digits.begin(), '0');
  return digits;
}

std::string DateText(const host::DosDate& date) {
  std::string text = TwoDigits(std::to_string(date.month));
  text += '/';
  text += TwoDigits(std::to_string(date.day));
  text += '/';
  // 2000 gives 100 and is cut to "00"; 2109 gives 209 and "09".
  text += TwoDigits(std::to_string(date.year - 1900));
  return text;
}

std::string TodayText(const host::Clock& clock) { return DateText(clock.Today()); }

}  // namespace morvane::setup
