// The rules a stored path must meet, case by case, with each limit met exactly and
// missed by one.
#include "setup/stored_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::setup {
namespace {

TEST(StoredPathFault, NamesAndLengthsAtTheirLimits) {
  const std::string path79 = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                             std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                             std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\" +
                             std::string(8, 'G') + "\\" + std::string(8, 'H') + "\\ABC\\";
  ASSERT_EQ(path79.size(), 79u);
  struct Case {
    std::string path;
    std::size_t limit;
    std::string fault;  // empty: taken
  };
  const Case cases[] = {
      {path79, 79, ""},
      {path79 + "X", 79, "the path has 80 characters; the board keeps 79"},
      {"C:\\ABCDEFGH.ABC\\", 79, ""},
      {"C:\\ABCDEFGHI\\", 79, "\"ABCDEFGHI\" has more than 8 characters before the dot"},
      {"C:\\A.ABCD", 79, "\"A.ABCD\" has more than 3 characters after the dot"},
      {"C:\\A.B.C", 79, "\"A.B.C\" has more than one dot"},
      {"C:\\.AB", 79, "\".AB\" has no name before the dot"},
      {"..\\.\\X.\\", 79, ""},  // "." and ".." as themselves, a name with an empty extension
      {"\\", 79, ""},
      {"", 40, ""},
      {"d:relative", 79, ""},  // a drive letter, then a name
      {"1:\\BBS", 79, "\"1:\" holds \":\""},
      {"C:\\BBS:2", 79, "\"BBS:2\" holds \":\""},
      {"C:/BBS/DATA/", 79, ""},  // either separator
      {"C:\\MY BBS", 79, "\"MY BBS\" holds a blank"},
      {"C:\\TAB\tX", 79, "\"TAB?X\" holds a character outside printable ASCII"},
      {"C:\\DEL\x7F", 79, "\"DEL?\" holds a character outside printable ASCII"},
      {"C:\\UPPER\x80", 79, "\"UPPER?\" holds a character outside printable ASCII"},
      {"C:\\~!@#$%^&\\(){}'`-_", 79, ""},  // punctuation DOS takes in names
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto fault = StoredPathFault(c.path, c.limit);
    EXPECT_EQ(fault.value_or(""), c.fault);
  }
  for (const char c : std::string("*?<>|\"+=;,[]")) {
    const auto fault = StoredPathFault(std::string("C:\\A") + c + "B\\", 79);
    EXPECT_EQ(fault.value_or(""),
              "\"A" + std::string(1, c) + "B\" holds \"" + std::string(1, c) + "\"");
  }
}

}  // namespace
}  // namespace morvane::setup
