/*
 * Checks the date texts from the inside out: first the two-digit helper, then whole dates, then
 * the date a clock supplies. Fixed dates give exact answers, while the real system clock can be
 * held only to a pattern.
 */
#include "setup/dates.h"

#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "testsupport/fixed_clock.h"
#include "testsupport/table_cases.h"

namespace morvane::setup {
namespace {

TEST(TwoDigits, KeepsTheLastTwoOrPadsOne) {
  const testsupport::TestCase<const char*, const char*> cases[] = {
      {"7", "07"},   {"12", "12"},   {"96", "96"}, {"100", "00"},
      {"126", "26"}, {"1999", "99"}, {"", ""},
  };
  testsupport::ExpectResultsMatch(cases, [](const char* text) { return TwoDigits(text); });
}

// The years on both sides of 2000 matter most: 1999 gives 99 and needs no cut, 2000 gives 100 and
// does.
TEST(DateText, MonthDayAndYearMinus1900) {
  // Each case: a date's year, month and day; its text.
  const testsupport::TestCase<std::tuple<int, int, int>, const char*> cases[] = {
      {{1996, 3, 7}, "03/07/96"},   {{1999, 12, 31}, "12/31/99"}, {{2000, 1, 1}, "01/01/00"},
      {{2000, 10, 15}, "10/15/00"}, {{2026, 12, 30}, "12/30/26"}, {{2109, 6, 9}, "06/09/09"},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::tuple<int, int, int>& date) {
    const auto [year, month, day] = date;
    return DateText(host::DosDate{year, month, day});
  });
}

TEST(TodayText, IsTheClocksDate) {
  const testsupport::FixedClock clock{{1996, 3, 7}, {2026, 12, 31}};
  EXPECT_EQ(TodayText(clock), "03/07/96");
  EXPECT_EQ(TodayText(clock), "12/31/26") << "each call reads the clock anew";
  // Today's real date is unknown here, so only the shape MM/DD/YY is matched.
  EXPECT_TRUE(std::regex_match(TodayText(host::SystemClock()),
                               std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]")));
}

}  // namespace
}  // namespace morvane::setup
