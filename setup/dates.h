// Date texts of the installer: MM/DD/YY from the system date.
#pragma once

#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/dos_file.h"

namespace morvane::setup {

// A text of more than two characters keeps its last two, a one-character text gets
// "0" in front, others stay as they are.
std::string TwoDigits(std::string_view text);

// The date as MM/DD/YY: month, day and year minus 1900, each through TwoDigits, so
// every year of the 2000s gives its last two digits.
std::string DateText(const host::DosDate& date);

// Today's date, as the clock gives it, as MM/DD/YY.
std::string TodayText(const host::Clock& clock);

}  // namespace morvane::setup
