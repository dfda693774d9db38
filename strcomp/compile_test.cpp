#include "strcomp/compile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/failure.h"
#include "host/system_calls.h"
#include "strcomp/test_data_board.h"
#include "testsupport/table_cases.h"

namespace morvane::strcomp {
namespace {

std::vector<std::string> LinesOf(std::string_view bytes) {
  ControlFileReader reader(bytes);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

TEST(ControlFileReader, SplitsLinesAtEveryKindOfLineEnd) {
  const testsupport::TestCase<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},  // a host editor's line ends
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // a line feed and then a carriage return: two ends
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"last line without end", {"last line without end"}},
      // Ctrl-Z ends the file, also in the middle of a line.
      {"a\r\n\032b\r\n", {"a"}},
      {"ab\032cd\r\nef", {"ab"}},
      {"\x1a", {}},
      // Other control bytes are characters of the line.
      {std::string("a\0b\tc", 5) + "\r\n", {std::string("a\0b\tc", 5)}},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::string& bytes) { return LinesOf(bytes); });
}

TEST(ControlFileReader, CutsLongLinesAt255AndSkipsTheRest) {
  const std::string longLine = std::string(255, 'x') + std::string(45, 'y');
  EXPECT_EQ(LinesOf(longLine + "\r\nnext\r\n"),
            (std::vector<std::string>{std::string(255, 'x'), "next"}));
  EXPECT_EQ(LinesOf(std::string(255, 'z') + "\nnext"),
            (std::vector<std::string>{std::string(255, 'z'), "next"}));
  EXPECT_EQ(LinesOf(std::string(100000, 'w')), (std::vector<std::string>{std::string(255, 'w')}));
}

TEST(ControlFileReader, ReadsPastTheEndAsEmptyLines) {
  ControlFileReader reader("x");
  EXPECT_EQ(reader.ReadLine(), "x");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "");
}

TEST(CompileControlText, StoresThePairsItFinds) {
  // Each case: a control file's text and the keyword looked at; the value stored.
  const testsupport::TestCase<std::pair<std::string, std::string>, std::string> cases[] = {
      // Plain pair
      {{"*dltime*\r\n12 minutes\r\n", "dltime"}, "12 minutes"},
      // Comments and blank lines around
      {{"; download time\r\n\r\n*dltime*\r\nT\r\n\r\nrem\r\n", "dltime"}, "T"},
      // Capital keyword names nothing
      {{"*DLTIME*\r\nT\r\n", "dltime"}, ""},
      // Blank behind the closing asterisk
      {{"*dltime* \r\nT\r\n", "dltime"}, ""},
      // No closing asterisk
      {{"*dltime\r\nT\r\n", "dltime"}, ""},
      // Keyword line last in the file
      {{"*pause*\r\nold\r\n*pause*", "pause"}, ""},
      // Keyword line last, with a line end
      {{"*pause*\r\nold\r\n*pause*\r\n", "pause"}, ""},
      // Last pair wins
      {{"*pause*\r\none\r\n*pause*\r\ntwo\r\n", "pause"}, "two"},
      // Value that begins with an asterisk
      {{"*pause*\r\n*wait*\r\n", "pause"}, "*wait*"},
      // The line behind an asterisk value is new
      {{"*pause*\r\n*wait*\r\n*wait*\r\nW\r\n", "wait"}, "W"},
      // Empty line behind an asterisk value is passed over
      {{"*pause*\r\n*x\r\n\r\n*wait*\r\nW\r\n", "wait"}, "W"},
      // Empty value
      {{"*pause*\r\nold\r\n*pause*\r\n\r\n", "pause"}, ""},
      // Value cut at capacity 13
      {{"*dltime*\r\n" + std::string(20, 'd') + "\r\n", "dltime"}, std::string(13, 'd')},
      // Value cut at capacity 60
      {{"*pause*\r\n" + std::string(70, 'p') + "\r\n", "pause"}, std::string(60, 'p')},
      // Value cut at capacity 120
      {{"*messagetop*\r\n" + std::string(300, 'm') + "\r\n", "messagetop"}, std::string(120, 'm')},
      // Line cut at 255 before the keyword is taken
      {{"*" + std::string(300, 'k') + "*\r\nv\r\n", "xtra1"}, ""},
      // Value line of 300 cut to 255, rest skipped
      {{"*messagetop*\r\n" + std::string(300, 'm') + "\r\n*pause*\r\nP\r\n", "pause"}, "P"},
      // Ctrl-Z ends the file
      {{"*pause*\r\nP\r\n\x1a*wait*\r\nW\r\n", "wait"}, ""},
      // Ctrl-Z inside a value
      {{"*pause*\r\nab\032cd\r\n", "pause"}, "ab"},
      // Line feeds alone end lines
      {{"*pause*\nP\n*wait*\nW\n", "wait"}, "W"},
      // Carriage returns alone end lines
      {{"*pause*\rP\r*wait*\rW\r", "wait"}, "W"},
      // Single character takes the first one
      {{"*echoc*\r\n#*\r\n", "echoc"}, "#"},
      // Bytes stored as they stand
      {{"*pause*\r\n\xB0\xB1\xDB\r\n", "pause"}, "\xB0\xB1\xDB"},
      // One-character keyword line
      {{"*\r\npause\r\n*pause*\r\nP\r\n", "pause"}, "P"},
      // Two-character keyword line
      {{"**\r\n*pause*\r\n", "pause"}, ""},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::pair<std::string, std::string>& in) {
    StringTableRecord record{};
    ControlFileReader reader(in.first);
    CompileControlText(reader, record);
    return Field(record, in.second);
  });
}

// What a compile of one control file stores and tells: the field looked at afterwards,
// the CP437 bytes it must hold, and the lines standard error is told, in order.
struct Noted {
  std::string keyword;
  std::string stored;
  std::vector<std::string> told;
};

TEST(CompileControlText, Utf8IsStoredAsCp437AndSlipsAreTold) {
  const std::string longUmlauts(300, 'x');
  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "\xC3\xBC";  // 300 u-umlauts, 600 bytes
  const testsupport::TestCase<std::string, Noted> cases[] = {
      // UTF-8 letters
      {"*abbsname*\r\nzur\xC3\xBC"
       "ck\r\n",
       {"abbsname",
        "zur\x81"
        "ck",
        {}}},
      // CP437 letters, no valid UTF-8
      {"*abbsname*\r\nzur\x81"
       "ck\r\n",
       {"abbsname",
        "zur\x81"
        "ck",
        {}}},
      // a byte-order mark
      {"\xEF\xBB\xBF*abbsname*\r\n\xC3\xA9t\xC3\xA9\r\n", {"abbsname", "\x82t\x82", {}}},
      // a character CP437 lacks
      {"*abbsname*\r\n5 \xE2\x82\xAC or \xC3\xA9\r\n",
       {"abbsname",
        "5 ? or \x82",
        {"line 2: \"\xE2\x82\xAC\" in the value of abbsname has no CP437 character: stored "
         "as \"?\""}}},
      // UTF-8 cut to characters, not bytes
      {"*messagetop*\r\n" + umlauts + "\r\n",
       {"messagetop",
        std::string(120, '\x81'),
        {"line 2: the value of messagetop is cut to its capacity of 120 characters (255 given)"}}},
      // a keyword misspelt
      {"*abbsnme*\r\nBoard name\r\n*abbsname*\r\nB\r\n",
       {"abbsname",
        "B",
        {"line 1: \"*abbsnme*\" names no keyword (the nearest is \"abbsname\"): it and the line "
         "behind it are passed over"}}},
      // a keyword in capitals
      {"*DLTIME*\r\nTime\r\n",
       {"dltime",
        "",
        {"line 1: \"*DLTIME*\" names no keyword (the nearest is \"dltime\"): it and the line "
         "behind it are passed over"}}},
      // a blank behind the asterisk
      {"\r\n*dltime* \r\nTime\r\n",
       {"dltime",
        "",
        {"line 2: \"*dltime* \" names no keyword (the nearest is \"dltime\"): it and the line "
         "behind it are passed over"}}},
      // a comment of asterisks
      {"******\r\n** files **\r\n*dltime*\r\nT\r\n", {"dltime", "T", {}}},
      // a value too long
      {"*dltime*\r\n" + longUmlauts + "\r\n",
       {"dltime",
        std::string(13, 'x'),
        {"line 2: the value of dltime is cut to its capacity of 13 characters (255 given)"}}},
  };
  testsupport::ForEachCase(cases, [](const std::string& text, const Noted& noted) {
    StringTableRecord record{};
    ControlFileReader reader(text);
    std::vector<std::string> told;
    CompileControlText(reader, record, IsUtf8ControlText(text),
                       [&](const std::string& line) { told.push_back(line); });
    EXPECT_EQ(Field(record, noted.keyword), noted.stored);
    EXPECT_EQ(told, noted.told);
  });
  EXPECT_TRUE(IsUtf8ControlText("\xC3\xBC"));
  EXPECT_FALSE(IsUtf8ControlText("plain ASCII"));
  EXPECT_FALSE(IsUtf8ControlText("\xC3"));                 // cut short
  EXPECT_FALSE(IsUtf8ControlText("\xC0\xBC"));             // an overlong form
  EXPECT_FALSE(IsUtf8ControlText("\xED\xA0\x80"));         // a surrogate half
  EXPECT_TRUE(IsUtf8ControlText("\xC3\xBC\x1A\xFF\xFF"));  // behind a Ctrl-Z nothing counts
}

TEST(CompileControlText, LeavesFieldsNoPairNames) {
  StringTableRecord record{};
  StoreField(record, *FindKeyword("note1"), "kept");
  StoreField(record, *FindKeyword("autom"), "A");
  ControlFileReader reader("*note2*\r\nnew\r\n*nosuchkey*\r\nx\r\n");
  CompileControlText(reader, record);
  EXPECT_EQ(Field(record, "note1"), "kept");
  EXPECT_EQ(Field(record, "autom"), "A");
  EXPECT_EQ(Field(record, "note2"), "new");
}

class CompileControlFileTest : public ScratchBoard {};

TEST_F(CompileControlFileTest, WritesTheRecordAndTheProgressLine) {
  Put("MORVSTR0.CTL", "*dltime*\r\n5\r\n");
  Compile(0);
  EXPECT_EQ(transcript_, "Compiling : MORVSTR0.CTL => STRING0.DAT\n");
  StringTableRecord expected{};
  StoreField(expected, *FindKeyword("dltime"), "5");
  EXPECT_EQ(Get("STRING0.DAT"), RecordBytes(expected));
  EXPECT_FALSE(run_->controlFile.IsOpen());
  EXPECT_FALSE(run_->stringTable.IsOpen());
}

TEST_F(CompileControlFileTest, TheOldRecordIsNotRead) {
  // A prompt the run's control files do not name is not taken from the old table.
  StringTableRecord old{};
  StoreField(old, *FindKeyword("newname"), "old name prompt");
  StoreField(old, *FindKeyword("pause"), "old pause");
  StoreField(old, *FindKeyword("autom"), "A");
  Put("STRING.DAT", RecordBytes(old));
  Put("MORVSTR.CTL", "*pause*\r\nnew\r\n");
  Compile(10);
  StringTableRecord expected{};
  StoreField(expected, *FindKeyword("pause"), "new");
  EXPECT_EQ(Get("STRING.DAT"), RecordBytes(expected));
}

TEST_F(CompileControlFileTest, AFileWithoutPairsStillWritesTheBuffer) {
  Put("MORVSTR.CTL", "just a comment\r\n");
  Compile(10);
  EXPECT_EQ(transcript_, "Compiling : MORVSTR.CTL => STRING.DAT\n");
  EXPECT_EQ(Get("STRING.DAT"), std::string(17468, '\0'));
}

TEST_F(CompileControlFileTest, TheBufferCarriesOverToLaterControlFiles) {
  Put("MORVSTR0.CTL", "*dltime*\r\nonly in zero\r\n*pause*\r\n[more]\r\n");
  Put("MORVSTR1.CTL", "*pause*\r\n[m]\r\n");
  Put("MORVSTR.CTL", "*wait*\r\nhold on\r\n");
  Compile(0);
  Compile(1);
  Compile(10);

  const StringTableRecord one = RecordAt<StringTableRecord>(Get("STRING1.DAT"));
  EXPECT_EQ(Field(one, "dltime"), "only in zero");
  EXPECT_EQ(Field(one, "pause"), "[m]");
  EXPECT_EQ(Field(one, "wait"), "");
  // The shorter text leaves the longer one's tail behind its length byte.
  const FieldRef pause = *FindKeyword("pause");
  ASSERT_EQ(pause.run, 4);
  const std::size_t at = 13360 + pause.index * 61;
  EXPECT_EQ(Get("STRING1.DAT").substr(at, 7), std::string("\x03[m]re]", 7));

  const StringTableRecord all = RecordAt<StringTableRecord>(Get("STRING.DAT"));
  EXPECT_EQ(Field(all, "dltime"), "only in zero");
  EXPECT_EQ(Field(all, "pause"), "[m]");
  EXPECT_EQ(Field(all, "wait"), "hold on");
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(Get("STRING0.DAT")), "wait"), "");
}

// A string table that cannot be opened again for its write is that open's failure,
// named with the table and the host's reason, never "file not open" at the write.
TEST_F(CompileControlFileTest, AFailedReopenOfTheTableIsItsOwnError) {
  const std::string old = RecordBytes(StringTableRecord{});
  Put("MORVSTR0.CTL", "*dltime*\r\n5\r\n");
  int opens = 0;
  int failAt = 0;
  host::SystemCallOverride o;
  const auto open = o.Calls().openat;
  o.Calls().openat = [&](int dir, const char* name, int flags, mode_t mode) {
    if (std::string_view(name) == "STRING0.DAT" && ++opens == failAt) {
      errno = EIO;
      return -1;
    }
    return open(dir, name, flags, mode);
  };
  Put("STRING0.DAT", old);
  Compile(0);
  ASSERT_GT(opens, 1);
  failAt = opens;  // the last open of the table: the one before its write
  opens = 0;
  Put("STRING0.DAT", old);
  try {
    Compile(0);
    ADD_FAILURE() << "the failed open went unreported";
  } catch (const host::RunTimeError& e) {
    EXPECT_EQ(e.Code(), host::dos_error::kDiskRead);
    EXPECT_EQ(e.Place(), "open C:\\DATA\\STRING0.DAT");
  }
  EXPECT_EQ(Get("STRING0.DAT"), old);
}

TEST_F(CompileControlFileTest, InitEmptiesStringSetOneFirst) {
  const std::string threeRecords(3 * 17468, 'o');
  // Each case: the first parameter and the string set compiled; the size of its string
  // table file afterwards.
  const testsupport::TestCase<std::pair<std::string, std::int16_t>, std::size_t> cases[] = {
      {{"/INIT", 1}, 17468},
      {{"", 1}, 3 * 17468},
      {{"/init", 1}, 3 * 17468},  // compared with its letter case
      {{"/INIT", 2}, 3 * 17468},  // only string set 1
  };
  testsupport::ForEachCase(cases, [&](const auto& in, std::size_t size) {
    const auto& [parameter, index] = in;
    Put(StringTableName(index), threeRecords);
    Put(ControlFileName(index), "*dltime*\r\nx\r\n");
    run_->firstParameter = parameter;
    Compile(index);
    const std::string after = Get(StringTableName(index));
    ASSERT_EQ(after.size(), size);
    EXPECT_EQ(Field(RecordAt<StringTableRecord>(after), "dltime"), "x");
    EXPECT_EQ(after.substr(17468), threeRecords.substr(17468, size - 17468));
  });
}

TEST_F(CompileControlFileTest, LargeControlFilesAreReadWhole) {
  // Many blocks of comments before the pair: the reader must not stop at a block's end.
  std::string control;
  for (int i = 0; i < 2000; ++i) control += "; comment line number " + std::to_string(i) + "\r\n";
  control += "*xtra1*\r\nat the end\r\n";
  Put("MORVSTR7.CTL", control);
  Compile(7);
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(Get("STRING7.DAT")), "xtra1"), "at the end");
}

}  // namespace
}  // namespace morvane::strcomp
