#include "host/dos_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testsupport/table_cases.h"

namespace morvane::host {
namespace {

using testsupport::TestCase;

TEST(DosUpper, LettersAToZOnly) {
  const TestCase<std::string, std::string> cases[] = {
      {"c:\\bbs\\data\\users.dat", "C:\\BBS\\DATA\\USERS.DAT"},
      {"azAZ", "AZAZ"},
      {"Mixed 123 _-~", "MIXED 123 _-~"},
      // The neighbours of the letters stay: ` and { around a-z, @ and [ around A-Z.
      {"`{@[", "`{@["},
      // The PC's accented letters (e acute, a umlaut, n tilde) are no ASCII letters.
      {"\x82\x84\xA4", "\x82\x84\xA4"},
      {"", ""},
  };
  testsupport::ForEachCase(cases, [](const std::string& text, const std::string& upper) {
    EXPECT_EQ(DosUpper(text), upper);
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(DosUpper(text[i]), upper[i]) << "at " << i;
      EXPECT_EQ(DosUpper(static_cast<std::uint8_t>(text[i])), static_cast<std::uint8_t>(upper[i]))
          << "key at " << i;
    }
  });
}

TEST(TextToNumber, GivesWhatTheTextFrontHolds) {
  const TestCase<std::string, std::int32_t> cases[] = {
      // Plain numbers and signs.
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // Digits followed by letters give the digits.
      {"3abc", 3},
      {"12x34", 12},
      // Leading blanks are skipped; trailing ones stop the number.
      {" 7", 7},
      {"   -7", -7},
      {"7 ", 7},
      // Nothing usable gives 0.
      {"a", 0},
      {"abc12", 0},
      {"", 0},
      {" ", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"-x", 0},
      {"\t5", 0},  // only the space counts as a blank
      // The magnitude stops growing above 268435455: ten nines give nine.
      {"9999999999", 999999999},
      {"99999999999", 999999999},
      {"268435455", 268435455},
      {"2684354559", 0},  // grown past the range: nothing left
      // Above the range with the digits ending where the text does: nothing left.
      {"2147483648", 0},
      {"+2147483648", 0},
      {"-2147483649", 0},
      {"2147483648x", 0},
      {"1234567890", 1234567890},
      // Hexadecimal.
      {"$FFFFFFFF", -1},
      {"$ffffffff", -1},
      {"$7FFFFFFF", 2147483647},
      {"$1F", 31},
      {"-$10", -16},
      {"  $A", 10},
      {"$FFFFFFFF0", -1},  // the ninth digit would push bits out
      {"$12G", 18},
      // Only set bits count: leading zero digits push nothing out.
      {"$00000000F", 15},
      {"$100000000", 268435456},
      {"-$80000000", INT32_MIN},
      {"$G", 0},
      // The string set number of the export switch.
      {"65546", 65546},
      {"10", 10},
  };
  testsupport::ExpectResultsMatch(cases,
                                  [](const std::string& text) { return TextToNumber(text); });
}

TEST(TextToNumber, LowSixteenBitsNameTheStringSet) {
  // The export switch keeps only the low 16 bits: 65546 names string set 10.
  EXPECT_EQ(static_cast<std::int16_t>(TextToNumber("65546")), 10);
  EXPECT_EQ(static_cast<std::int16_t>(TextToNumber("3rd")), 3);
  EXPECT_EQ(static_cast<std::int16_t>(TextToNumber("X")), 0);
}

}  // namespace
}  // namespace morvane::host
