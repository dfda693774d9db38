/*
 * Pins the string table's record layout to literal byte offsets and checks what the table file
 * operations leave on disk. The layout tests work in memory: a keyword is looked up, its field is
 * stored into a zeroed record, and the record's raw bytes or the field's text are compared. The
 * file tests put bytes into a scratch data directory, open a table by its index, close it and
 * compare the whole file. The last test ties each index to its file names.
 */
#include "strcomp/string_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "host/failure.h"
#include "strcomp/test_data_board.h"

namespace morvane::strcomp {
namespace {

struct Placement {
  std::string keyword;
  // Counted in bytes from the start of the record; for a text field this is its length byte, so
  // the field takes capacity + 1 bytes.
  std::size_t offset;
  std::size_t capacity;  // 1 for a single character
};

// The samples include the first and last field of several runs, so a wrong field count or size in
// one run shifts the offsets behind it. For example, dltime at 14 follows one 13-character text
// with its length byte, and abbsname at 308 follows 22 of them.
TEST(StringTableRecordLayout, KeywordsLandAtTheirOffsets) {
  const Placement placements[] = {
      {"dlchgpoints", 0, 13},      {"dltime", 14, 13},           {"ulgotpoints", 294, 13},
      {"abbsname", 308, 60},       {"emailhead", 674, 60},       {"performmaint", 1894, 60},
      {"batchadd", 13057, 60},     {"messagetop", 13118, 120},   {"messagebottom", 13239, 120},
      {"beepafter", 13360, 60},    {"ispriv", 16410, 60},        {"note1", 16471, 80},
      {"lprompt", 16633, 80},      {"echoc", 16714, 1},          {"autom", 16715, 1},
      {"batchdllist", 16716, 120}, {"batchullisth", 17321, 120}, {"xtra1", 17442, 25},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.keyword);
    const auto field = FindKeyword(p.keyword);
    // ASSERT ends the test here, because the lines below dereference the result.
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(FieldCapacity(*field), p.capacity);
    StringTableRecord record{};
    StoreField(record, *field, "Q");
    const std::string bytes = RecordBytes(record);
    if (p.capacity == 1) {
      EXPECT_EQ(bytes[p.offset], 'Q');
    } else {
      EXPECT_EQ(bytes[p.offset], '\x01');  // the length byte
      EXPECT_EQ(bytes[p.offset + 1], 'Q');
    }
    // Nothing else of the record was touched.
    EXPECT_EQ(bytes.find_first_not_of('\0', p.offset + (p.capacity == 1 ? 1 : 2)),
              std::string::npos);
    // The bytes before the field are checked apart, since the search above starts behind the
    // stored character.
    EXPECT_EQ(bytes.substr(0, p.offset).find_first_not_of('\0'), std::string::npos);
  }
}

TEST(StringTableRecordLayout, EveryKeywordNamesItsOwnField) {
  std::set<std::string_view> seen;
  std::size_t fields = 0;
  // The literals 8 and 297 hold the layout fixed independently of kRunCount, which follows the
  // record's definition.
  for (int run = 1; run <= 8; ++run) {
    for (std::size_t k = 0; k < RunKeywords(run).size(); ++k) {
      const std::string_view keyword = RunKeywords(run)[k];
      EXPECT_TRUE(seen.insert(keyword).second) << keyword;
      // An empty result compares unequal to a FieldRef, so a keyword that is not found fails here
      // too.
      EXPECT_EQ(FindKeyword(keyword), (FieldRef{run, k})) << keyword;
      ++fields;
    }
  }
  EXPECT_EQ(fields, 297u);
}

TEST(StringTableRecordLayout, KeywordsMatchWithTheirLetterCase) {
  // The entries with a space show that the lookup does not trim.
  for (const char* keyword : {"DLTIME", "Dltime", "dltimE", " dltime", "dltime ", "", "x"}) {
    EXPECT_FALSE(FindKeyword(keyword).has_value()) << "\"" << keyword << "\"";
  }
  EXPECT_TRUE(FindKeyword("dltime").has_value());
}

TEST(StringTableRecordLayout, TextsAreCutToCapacityAndKeepOldTails) {
  StringTableRecord record{};
  const FieldRef newname = *FindKeyword("newname");  // capacity 60
  StoreField(record, newname, std::string(70, 'a'));
  EXPECT_EQ(ReadField(record, newname), std::string(60, 'a'));
  StoreField(record, newname, std::string(60, 'b'));
  EXPECT_EQ(ReadField(record, newname), std::string(60, 'b'));
  StoreField(record, newname, "cc");
  // The field is the ninth of its run, so it starts at 308 + 8 * 61 = 796. The expected literal is
  // split after the length byte because c and b are hexadecimal digits and would otherwise join
  // the escape.
  EXPECT_EQ(ReadField(record, newname), "cc");
  // The bytes behind the new length still hold the longer text's tail.
  EXPECT_EQ(RecordBytes(record).substr(308 + 8 * 61, 6), std::string("\x02"
                                                                     "ccbbb",
                                                                     6));

  const FieldRef echoc = *FindKeyword("echoc");
  StoreField(record, echoc, "#rest");
  EXPECT_EQ(ReadField(record, echoc), "#");
  StoreField(record, echoc, "");  // no character to take: the old one stays
  EXPECT_EQ(ReadField(record, echoc), "#");
}

class StringTableFileTest : public ScratchBoard {};

TEST_F(StringTableFileTest, OpenCreatesAMissingFileEmpty) {
  auto table = OpenStringTable("C:\\DATA\\", 4);
  EXPECT_TRUE(table.IsOpen());
  EXPECT_EQ(table.Name(), "C:\\DATA\\STRING4.DAT");
  table.Close();
  EXPECT_EQ(Get("STRING4.DAT"), "");
}

TEST_F(StringTableFileTest, OpenNeverEmptiesAnExistingFile) {
  // Index 10 names STRING.DAT; where the host's file system tells letter case apart, a second file
  // under that name would mean the open had missed this one.
  Put("string.dat", "abc");  // any letter case is the same file
  auto table = OpenStringTable("C:\\DATA\\", 10);
  table.Close();
  EXPECT_EQ(Get("string.dat"), "abc");
  EXPECT_FALSE(std::filesystem::exists(Data("STRING.DAT")));
}

TEST_F(StringTableFileTest, ReadingAShortFileIsError100) {
  // The two lengths are an empty file and one byte less than the 17468 of a record.
  for (const std::string& bytes : {std::string(), std::string(17467, 'x')}) {
    Put("STRING2.DAT", bytes);
    auto table = OpenStringTable("C:\\DATA\\", 2);
    StringTableRecord record{};
    try {
      table.ReadFirst(record);
      ADD_FAILURE() << "read of " << bytes.size() << " bytes succeeded";
    } catch (const host::RunTimeError& e) {
      EXPECT_EQ(e.Code(), 100) << bytes.size();
      EXPECT_EQ(e.Place(), "read C:\\DATA\\STRING2.DAT");
    }
    table.Close();
  }
}

TEST_F(StringTableFileTest, WritingKeepsTheRecordsBehindTheFirst) {
  StringTableRecord second{};
  StoreField(second, *FindKeyword("dltime"), "second");
  StringTableRecord third{};
  StoreField(third, *FindKeyword("dltime"), "third");
  // The old first record is filled with a byte that the new one does not hold, so any part left
  // unwritten shows. The new text lies in the record's last field, at 17442.
  Put("STRING3.DAT", std::string(17468, '\x7f') + RecordBytes(second) + RecordBytes(third));

  StringTableRecord first{};
  StoreField(first, *FindKeyword("xtra1"), "first");
  auto table = OpenStringTable("C:\\DATA\\", 3);
  table.WriteFirst(first);
  table.Close();
  EXPECT_EQ(Get("STRING3.DAT"), RecordBytes(first) + RecordBytes(second) + RecordBytes(third));

  // An empty file becomes one record long.
  auto fresh = OpenStringTable("C:\\DATA\\", 5);
  fresh.WriteFirst(first);
  fresh.Close();
  EXPECT_EQ(Get("STRING5.DAT"), RecordBytes(first));
}

TEST_F(StringTableFileTest, RecreateDropsEveryRecord) {
  // Three records, so that a plain overwrite of the first would leave two behind and fail the
  // comparison.
  Put("STRING1.DAT", std::string(3 * 17468, 'r'));
  auto table = OpenStringTable("C:\\DATA\\", 1);
  table.Recreate();
  StringTableRecord record{};
  StoreField(record, *FindKeyword("pause"), "more");
  table.WriteFirst(record);
  table.Close();
  EXPECT_EQ(Get("STRING1.DAT"), RecordBytes(record));
}

TEST_F(StringTableFileTest, AnIndexThatNamesNoFileOpensNothing) {
  // The indexes just outside 0 to 10 on both sides, and the largest 16-bit value.
  for (const std::int16_t index : {std::int16_t{-1}, std::int16_t{11}, std::int16_t{32767}}) {
    auto table = OpenStringTable("C:\\DATA\\", index);
    EXPECT_FALSE(table.IsOpen()) << index;
    StringTableRecord record{};
    try {
      table.ReadFirst(record);
      ADD_FAILURE() << "read of string set " << index << " succeeded";
    } catch (const host::RunTimeError& e) {
      // Error 103 tells a table with no open file from one that is too short, which gives 100.
      EXPECT_EQ(e.Code(), 103) << index;
    }
  }
  // Neither the open nor the failed read may create a file.
  EXPECT_TRUE(std::filesystem::is_empty(drive_ / "DATA"));
}

// Indexes 0 to 9 put their digit in both names, 10 gives the names without a digit, and an index
// outside that range gives an empty name.
TEST(StringSetNames, EachIndexNamesItsPair) {
  EXPECT_EQ(ControlFileName(0), "MORVSTR0.CTL");
  EXPECT_EQ(StringTableName(0), "STRING0.DAT");
  EXPECT_EQ(ControlFileName(9), "MORVSTR9.CTL");
  EXPECT_EQ(StringTableName(9), "STRING9.DAT");
  EXPECT_EQ(ControlFileName(10), "MORVSTR.CTL");
  EXPECT_EQ(StringTableName(10), "STRING.DAT");
  EXPECT_EQ(ControlFileName(11), "");
  EXPECT_EQ(StringTableName(-1), "");
}

}  // namespace
}  // namespace morvane::strcomp
