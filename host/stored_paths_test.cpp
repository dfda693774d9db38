// The rules a stored path must meet, case by case, with each limit met exactly and
// missed by one.
#include "host/stored_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "testsupport/table_cases.h"

namespace morvane::host {
namespace {

TEST(StoredPathFault, NamesAndLengthsAtTheirLimits) {
  const std::string path79 = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                             std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                             std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\" +
                             std::string(8, 'G') + "\\" + std::string(8, 'H') + "\\ABC\\";
  ASSERT_EQ(path79.size(), 79u);
  // Each case: a path and the length it may have, and the fault found (empty: taken).
  const testsupport::TestCase<std::pair<std::string, std::size_t>, std::string> cases[] = {
      {{path79, 79}, ""},
      {{path79 + "X", 79}, "the path has 80 characters; the board keeps 79"},
      {{"C:\\ABCDEFGH.ABC\\", 79}, ""},
      {{"C:\\ABCDEFGHI\\", 79}, "\"ABCDEFGHI\" has more than 8 characters before the dot"},
      {{"C:\\A.ABCD", 79}, "\"A.ABCD\" has more than 3 characters after the dot"},
      {{"C:\\A.B.C", 79}, "\"A.B.C\" has more than one dot"},
      {{"C:\\.AB", 79}, "\".AB\" has no name before the dot"},
      {{"..\\.\\X.\\", 79}, ""},  // "." and ".." as themselves, a name with an empty extension
      {{"\\", 79}, ""},
      {{"", 40}, ""},
      {{"d:relative", 79}, ""},  // a drive letter, then a name
      {{"1:\\BBS", 79}, "\"1:\" holds \":\""},
      {{"C:\\BBS:2", 79}, "\"BBS:2\" holds \":\""},
      {{"C:/BBS/DATA/", 79}, ""},  // either separator
      {{"C:\\MY BBS", 79}, "\"MY BBS\" holds a blank"},
      {{"C:\\TAB\tX", 79}, "\"TAB?X\" holds a character outside printable ASCII"},
      {{"C:\\DEL\x7F", 79}, "\"DEL?\" holds a character outside printable ASCII"},
      {{"C:\\UPPER\x80", 79}, "\"UPPER?\" holds a character outside printable ASCII"},
      {{"C:\\~!@#$%^&\\(){}'`-_", 79}, ""},  // punctuation DOS takes in names
      {{"C:\\BBS\\\\DATA\\", 79}, "the path has two separators in a row"},
      {{"C:\\BBS\\\\", 79}, "the path has two separators in a row"},
      {{"\\\\SERVER\\BBS", 79}, "the path has two separators in a row"},
      {{"C:\\", 79}, ""},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::pair<std::string, std::size_t>& in) {
    return StoredPathFault(in.first, in.second).value_or("");
  });
  for (const char c : std::string("*?<>|\"+=;,[]")) {
    const auto fault = StoredPathFault(std::string("C:\\A") + c + "B\\", 79);
    EXPECT_EQ(fault.value_or(""),
              "\"A" + std::string(1, c) + "B\" holds \"" + std::string(1, c) + "\"");
  }
}

// What a board file may hold is any name DOS takes, the PC's letters among them; what
// SETUP lets a sysop type stays printable ASCII.
TEST(StoredPathFault, DosCharactersTakeThePcsLettersAndRefuseControlCharacters) {
  // Each case: a path and the fault found (empty: taken).
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"C:\\RG\\D\x8ETEN\\", ""},
      {"C:\\\x80\x9A\xE1\xFF\\", ""},
      {"C:\\DEL\x7F\\", ""},
      {"C:\\TAB\tX", "\"TAB?X\" holds a control character"},
      {"C:\\D\x8E*N", "\"D\x8E*N\" holds \"*\""},
      {"C:\\D\x8ETENLANG\\", "\"D\x8ETENLANG\" has more than 8 characters before the dot"},
      {"C:\\MY BBS", "\"MY BBS\" holds a blank"},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::string& path) {
    return StoredPathFault(path, 79, NameCharacters::kDos).value_or("");
  });
  EXPECT_EQ(DosNameFault("D\x8ETEN").value_or(""),
            "\"D?TEN\" holds a character outside printable ASCII");
}

TEST(StoredPathFault, RefusesADosDeviceAsAnyName) {
  // DOS opens these devices in place of a file in every folder, whatever the extension.
  for (const std::string_view device :
       {"AUX", "CON", "NUL", "PRN", "CLOCK$", "COM1", "COM9", "LPT1", "LPT9", "nul", "Com3"}) {
    const std::string name(device);
    for (const std::string& path :
         {"C:\\" + name + "\\", "C:\\BBS\\" + name + "\\DATA\\", name + ".DAT", "D:" + name}) {
      SCOPED_TRACE(path);
      const std::string shown = path.ends_with(".DAT") ? name + ".DAT" : name;
      EXPECT_EQ(StoredPathFault(path, 79).value_or(""), "\"" + shown + "\" is a DOS device name");
    }
  }
  // Names that only look like one.
  for (const std::string_view name :
       {"COM0", "COM10", "LPT", "AUXX", "NULL", "CONS", "PRN1", "CLOCK", "XNUL", "C0M1"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(StoredPathFault("C:\\" + std::string(name) + "\\", 79).has_value());
    EXPECT_FALSE(IsDosDeviceName(name));
  }
}

}  // namespace
}  // namespace morvane::host
