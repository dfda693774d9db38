#include "setup/dates.h"

#include <gtest/gtest.h>

#include <regex>

#include "testsupport/fixed_clock.h"

namespace morvane::setup {
namespace {

TEST(TwoDigits, KeepsTheLastTwoOrPadsOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"7", "07"},   {"12", "12"},   {"96", "96"}, {"100", "00"},
      {"126", "26"}, {"1999", "99"}, {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TwoDigits(text), expected);
  }
}

TEST(DateText, MonthDayAndYearMinus1900) {
  struct Case {
    host::DosDate date;
    const char* text;
  };
  const Case cases[] = {
      {{1996, 3, 7}, "03/07/96"},   {{1999, 12, 31}, "12/31/99"}, {{2000, 1, 1}, "01/01/00"},
      {{2000, 10, 15}, "10/15/00"}, {{2026, 12, 30}, "12/30/26"}, {{2109, 6, 9}, "06/09/09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateText(c.date), c.text);
  }
}

TEST(TodayText, IsTheClocksDate) {
  const testsupport::FixedClock clock{{1996, 3, 7}, {2026, 12, 31}};
  EXPECT_EQ(TodayText(clock), "03/07/96");
  EXPECT_EQ(TodayText(clock), "12/31/26") << "each call reads the clock anew";
  EXPECT_TRUE(std::regex_match(TodayText(host::SystemClock()),
                               std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]")));
}

}  // namespace
}  // namespace morvane::setup
