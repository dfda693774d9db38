// Tables of cases: each case an input and what it should give. A failing case names its
// place in the table and shows its input, through GoogleTest's printer (a PrintTo
// beside the input's type, where there is one, decides how it looks), so a table
// needs no hand-written trace.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace morvane::testsupport {

template <class In, class Out>
struct TestCase {
  In input;
  Out expected;
};

// Calls `check(input, expected)` for every case of `cases` under a trace that shows the
// case; the check may use fatal assertions, which end that case only.
template <class Cases, class Check>
void ForEachCase(const Cases& cases, Check&& check) {
  std::size_t place = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(place++) + ", input " +
                 ::testing::PrintToString(c.input));
    check(c.input, c.expected);
  }
}

// Calls `check(c)` for every case `c` of `cases` whose input is an action or a run rather
// than a value (a failure to arrange, a program's arguments and keys with what it should
// show), each named in words by its `what`; the trace shows the case's place and its
// name. Fatal assertions end that case only.
template <class Cases, class Check>
void ForEachNamedCase(const Cases& cases, Check&& check) {
  std::size_t place = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(place++) + ", " + std::string(c.what));
    check(c);
  }
}

// Expects `result(input) == expected` for every case.
template <class Cases, class Result>
void ExpectResultsMatch(const Cases& cases, Result&& result) {
  ForEachCase(cases,
              [&](const auto& input, const auto& expected) { EXPECT_EQ(result(input), expected); });
}

}  // namespace morvane::testsupport
