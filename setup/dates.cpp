#include "setup/dates.h"

namespace morvane::setup {

std::string TwoDigits(std::string_view text) {
  if (text.size() > 2) return std::string(text.substr(text.size() - 2));
  if (text.size() == 1) return "0" + std::string(text);
  return std::string(text);
}

std::string DateText(const host::DosDate& date) {
  return TwoDigits(std::to_string(date.month)) + "/" + TwoDigits(std::to_string(date.day)) + "/" +
         TwoDigits(std::to_string(date.year - 1900));
}

std::string TodayText() { return DateText(host::SystemDate()); }

}  // namespace morvane::setup
