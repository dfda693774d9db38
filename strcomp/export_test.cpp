/*
 * Checks the export at three levels: the keyword list, the text built from a record in memory, and
 * the files on a scratch board. The central check is a round trip, in which exported text is
 * compiled into a differently filled record and compared field by field. The file tests also check
 * that a failing export leaves the disk and the screen transcript untouched.
 */
#include "strcomp/export.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/failure.h"
#include "strcomp/test_data_board.h"

namespace morvane::strcomp {
namespace {

// A record with every field set to a text of its own, some at full capacity, and
// garbage behind some lengths.
StringTableRecord FilledRecord() {
  // Tails that must not be exported.
  StringTableRecord record =
      RecordAt<StringTableRecord>(std::string(sizeof(StringTableRecord), '\x5A'));
  // Counts on across all eight runs, so the number in each default text is unique and a swapped
  // pair of fields shows up.
  int n = 0;
  for (int run = 1; run <= 8; ++run) {
    for (std::size_t k = 0; k < RunKeywords(run).size(); ++k, ++n) {
      const FieldRef field{run, k};
      std::string value = std::string(RunKeywords(run)[k]) + "=" + std::to_string(n);
      // Later rules override earlier ones: n = 10 gives a field full of 'k', while n = 35 is
      // filled first and then emptied by the test for 7. Single-character fields are settled last,
      // whatever n is.
      if (n % 5 == 0) value = std::string(FieldCapacity(field), static_cast<char>('a' + n % 26));
      if (n % 7 == 0) value = "";
      if (IsCharacterField(field)) value = std::string(1, static_cast<char>(0xB0 + k));
      StoreField(record, field, value);
    }
  }
  return record;
}

TEST(ExportOrder, NamesEveryFieldOnceAndXtra1Twice) {
  const auto order = ExportOrder();
  ASSERT_EQ(order.size(), 298u);
  std::map<std::string_view, int> count;
  for (const std::string_view keyword : order) {
    EXPECT_TRUE(FindKeyword(keyword).has_value()) << keyword;
    ++count[keyword];
  }
  // 298 entries with 297 different names leave room for one repeat; the loop below pins it to
  // xtra1.
  EXPECT_EQ(count.size(), 297u);
  EXPECT_EQ(order[0], "dlchgpoints");
  EXPECT_EQ(order[50], "xtra1");
  EXPECT_EQ(order[297], "xtra1");
  EXPECT_EQ(order[296], "autom");
  for (const auto& [keyword, times] : count) {
    EXPECT_EQ(times, keyword == "xtra1" ? 2 : 1) << keyword;
  }
}

TEST(ExportText, WritesPairsWithCarriageReturnLineFeed) {
  StringTableRecord record{};
  StoreField(record, *FindKeyword("dlchgpoints"), "First");
  StoreField(record, *FindKeyword("dltime"), std::string(20, 't'));
  StoreField(record, *FindKeyword("dltime"), "ab");  // "tt..." stays behind the length
  StoreField(record, *FindKeyword("xtra1"), "Extra");
  const std::string text = ExportText(record);

  // The 36 characters are 15 and 7 for the first pair, then 10 and 4 for the second.
  EXPECT_EQ(text.substr(0, 36), "*dlchgpoints*\r\nFirst\r\n*dltime*\r\nab\r\n");
  // Empty texts give empty value lines; the single characters give their byte, 0 too.
  EXPECT_NE(text.find("*dlrate*\r\n\r\n*filesnottx*\r\n\r\n"), std::string::npos);
  // The explicit length of 40 is needed because a string built from the bare literal would stop at
  // the first zero byte.
  EXPECT_NE(text.find(std::string("*echoc*\r\n\0\r\n*autom*\r\n\0\r\n*xtra1*\r\nExtra\r\n", 40)),
            std::string::npos);
  EXPECT_NE(text.find("*performmaint*\r\n\r\n*xtra1*\r\nExtra\r\n*compressaft*\r\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("*xtra1*\r\nExtra\r\n"));
  // 596 lines, every one of them ended by CR LF, nothing after the last.
  std::size_t ends = 0;
  // Steps over both bytes of each pair found, so no line end is counted twice.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++ends;
  EXPECT_EQ(ends, 596u);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

TEST(ExportText, CompilesBackToEveryField) {
  const StringTableRecord original = FilledRecord();
  const std::string text = ExportText(original);

  // Whatever the buffer held before, the export names every field.
  StringTableRecord compiled =
      RecordAt<StringTableRecord>(std::string(sizeof(StringTableRecord), '\x33'));
  for (int run = 1; run <= 8; ++run) {
    for (std::size_t k = 0; k < RunKeywords(run).size(); ++k) {
      // A field missing from the export would keep this text and fail the comparison below.
      StoreField(compiled, FieldRef{run, k}, "stale");
    }
  }
  ControlFileReader reader(text);
  CompileControlText(reader, compiled);
  for (int run = 1; run <= 8; ++run) {
    for (std::size_t k = 0; k < RunKeywords(run).size(); ++k) {
      // Compares values, not raw records: the bytes behind the lengths start as 0x5A in one and
      // 0x33 in the other, and are not exported.
      EXPECT_EQ(ReadField(compiled, FieldRef{run, k}), ReadField(original, FieldRef{run, k}))
          << RunKeywords(run)[k];
    }
  }
}

TEST(ExportText, LineEndsAndCtrlZInsideFieldsDoNotComeBack) {
  // Ctrl-Z is written as octal \032 because that escape ends after three digits; a hexadecimal one
  // would swallow the c and d that follow.
  struct Case {
    std::string keyword;
    std::string value;
  };
  // A line feed alone ends a line too, as host editors write them.
  const Case cases[] = {
      {"pause", "ab\rcd"}, {"pause", "ab\ncd"}, {"pause", "ab\032cd"}, {"echoc", "\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    StringTableRecord record{};
    StoreField(record, *FindKeyword(c.keyword), c.value);
    StringTableRecord compiled{};
    const std::string text = ExportText(record);
    ControlFileReader reader(text);
    CompileControlText(reader, compiled);
    // Asserts just that the value changed, not what it turned into.
    EXPECT_NE(Field(compiled, c.keyword), Field(record, c.keyword));
  }
}

class ExportControlFileTest : public ScratchBoard {};

TEST_F(ExportControlFileTest, WritesTheControlFileFromRecordZero) {
  const StringTableRecord record = FilledRecord();
  StringTableRecord other{};
  StoreField(other, *FindKeyword("pause"), "record one");
  // The second record differs, so reading anything but record 0 would show in the exported text.
  Put("STRING.DAT", RecordBytes(record) + RecordBytes(other));
  Put("MORVSTR.CTL", "an old control file that is replaced, longer than nothing\r\n");

  ExportControlFile(*run_, 10);
  // The export leaves the table open for its caller, so the test closes it before reading the
  // files back.
  EXPECT_TRUE(run_->stringTable.IsOpen());
  EXPECT_EQ(transcript_, "Extracting : MORVSTR.CTL");
  run_->stringTable.Close();

  EXPECT_EQ(Get("MORVSTR.CTL"), ExportText(record));
  EXPECT_EQ(Get("STRING.DAT"), RecordBytes(record) + RecordBytes(other));
}

TEST_F(ExportControlFileTest, AMissingStringTableFailsAndCreatesNothing) {
  Put("MORVSTR6.CTL", "*pause*\r\nmine\r\n");
  // Caught by hand, since both the code and the place of the error are checked.
  try {
    ExportControlFile(*run_, 6);
    ADD_FAILURE() << "export of a missing string table succeeded";
  } catch (const host::RunTimeError& e) {
    EXPECT_EQ(e.Code(), 2);
    EXPECT_EQ(e.Place(), "open C:\\DATA\\STRING6.DAT");
  }
  EXPECT_FALSE(std::filesystem::exists(drive_ / "DATA" / "STRING6.DAT"));
  EXPECT_EQ(Get("MORVSTR6.CTL"), "*pause*\r\nmine\r\n");
  // An empty transcript shows that the failure came before the "Extracting" line.
  EXPECT_EQ(transcript_, "");
}

TEST_F(ExportControlFileTest, AnIndexOutOfRangeTouchesNoFile) {
  // These are the nearest values on either side of the range 0 to 10.
  for (const std::int16_t index : {std::int16_t{11}, std::int16_t{-1}}) {
    EXPECT_THROW(ExportControlFile(*run_, index), host::RunTimeError) << index;
  }
  EXPECT_TRUE(std::filesystem::is_empty(drive_ / "DATA"));
  EXPECT_EQ(transcript_, "");
}

}  // namespace
}  // namespace morvane::strcomp
