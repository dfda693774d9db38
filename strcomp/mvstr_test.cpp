// End to end: the built MVSTR run in a scratch board whose drive C: is a scratch
// directory, the board's home C:\BBS and its data directory C:\DATA\.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/main_config.h"
#include "strcomp/export.h"
#include "strcomp/string_table.h"
#include "strcomp/test_data_board.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::strcomp {
namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "Morvane BBS String Compilation Utility v9.01.00 - 95\n"
    "Copyright (C) 1995 The Morvane BBS Project.  All rights reserved.\n"
    "\n"
    "Compiles STRING#.DAT from MORVSTR#.* text files.\n"
    "Extracts MORVSTR#.* from STRING#.DAT files.\n"
    "\n";
const std::string kClosing = "\nAll Strings have been updated\n\n";
const std::string kUsage =
    "\n"
    "Usage - MVSTR  (compiles all STRING#.DAT's from *.CTL's\n"
    "        MVSTR /EXPORT #  (creates MORVSTR#.CTL from\n"
    "                          STRING#.DAT\n"
    "                          10 = STRING.DAT  0 = STRING0.DAT\n"
    "\n";
const std::string kNoConfig =
    "ERROR: You must run this from the same directory that MORVANE.DAT\n"
    "       resides in.\n"
    "\n";

class MvstrProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(drive_ / "BBS");
    fs::create_directory(drive_ / "DATA");
    WriteConfig("C:\\DATA\\");
  }

  void WriteConfig(const std::string& dataPath) const {
    records::MainConfigRecord config{};
    config.DataPath.Set(dataPath);
    config.BbsName.Set("Not read by MVSTR");
    testsupport::WriteFileBytes(drive_ / "BBS" / "MORVANE.DAT", RecordBytes(config));
  }

  testsupport::ProgramRun Run(std::vector<std::string> args) const {
    testsupport::RunOptions options;
    options.args = std::move(args);
    options.cwd = drive_ / "BBS";
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return testsupport::RunBuiltProgram(MVSTR_EXE, options);
  }

  fs::path Data(const std::string& name) const { return drive_ / "DATA" / name; }
  void Put(const std::string& name, const std::string& bytes) const {
    testsupport::WriteFileBytes(Data(name), bytes);
  }
  std::string Get(const std::string& name) const { return testsupport::ReadFileBytes(Data(name)); }

  // The way back a changing run names as its last line, entry `n` of the history.
  static std::string UndoLine(int n) {
    return "Undo: morvane undo " + std::to_string(n) + " (C:\\BBS\\MVHIST\\H000000" +
           std::to_string(n) + ")\n";
  }
  testsupport::ProgramRun Undo(std::vector<std::string> args) const {
    testsupport::RunOptions options;
    options.args = {"undo"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = drive_ / "BBS";
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return testsupport::RunBuiltProgram(MORVANE_EXE, options);
  }

  testsupport::ScratchDir drive_;
};

// The screen as on DOS; standard error and the exit status say that nothing was done.
TEST_F(MvstrProgram, WithoutControlFilesShowsOnlyBannerAndClosing) {
  const auto before = testsupport::SnapshotTree(drive_.Path());
  const auto run = Run({});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, kBanner + kClosing);
  EXPECT_EQ(testsupport::FirstLine(run.err),
            "MVSTR: no control file (MORVSTR0.CTL to MORVSTR9.CTL, MORVSTR.CTL) in the data "
            "directory C:\\DATA\\; nothing was compiled. C:\\DATA is the host path " +
                (drive_ / "DATA").string() + ": drive C: is " + drive_.Path().string() +
                ", set by MORVANE_DRIVE_C.\n");
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(MvstrProgram, CompilesEverySetInOrderWithTheBufferCarried) {
  Put("MORVSTR.CTL", "*wait*\r\nplease wait\r\n");
  Put("morvstr3.ctl", "*pause*\r\n[more]\r\n");  // found whatever its letter case
  Put("MORVSTR0.CTL", "*dltime*\r\nfrom zero\r\n*pause*\r\n[press a key to go on]\r\n");
  const auto run = Run({"anything"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBanner +
                         "Compiling : MORVSTR0.CTL => STRING0.DAT\n"
                         "Compiling : MORVSTR3.CTL => STRING3.DAT\n"
                         "Compiling : MORVSTR.CTL => STRING.DAT\n" +
                         kClosing);
  EXPECT_EQ(run.err, UndoLine(1));

  const std::string three = Get("STRING3.DAT");
  ASSERT_EQ(three.size(), 17468u);
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(three), "dltime"), "from zero");
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(three), "pause"), "[more]");
  // "[more]" over "[press a key to go on]" leaves the longer text's tail behind.
  const std::size_t pause = 13360 + FindKeyword("pause")->index * 61;
  EXPECT_EQ(three.substr(pause, 12), "\x06[more] a ke");
  const StringTableRecord all = RecordAt<StringTableRecord>(Get("STRING.DAT"));
  EXPECT_EQ(Field(all, "dltime"), "from zero");
  EXPECT_EQ(Field(all, "wait"), "please wait");
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(Get("STRING0.DAT")), "wait"), "");
  // Sets without a control file are not touched.
  EXPECT_FALSE(fs::exists(Data("STRING1.DAT")));
  EXPECT_FALSE(fs::exists(Data("STRING9.DAT")));
}

TEST_F(MvstrProgram, ReadsControlFilesWithAnyLineEnds) {
  struct Case {
    std::string what;
    std::string control;
  };
  const Case cases[] = {
      {"line feed", "; made on the host\n*pause*\n[more]\n*wait*\nhold\n"},
      {"carriage return", "; made on DOS\r*pause*\r[more]\r*wait*\rhold\r"},
      {"carriage return and line feed", "; DOS\r\n*pause*\r\n[more]\r\n*wait*\r\nhold\r\n"},
      {"mixed, Ctrl-Z at the end", "*pause*\n[more]\r\n*wait*\rhold\r\n\x1a*wait*\r\nno\r\n"},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    Put("MORVSTR5.CTL", c.control);
    fs::remove(Data("STRING5.DAT"));
    const auto run = Run({});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const StringTableRecord record = RecordAt<StringTableRecord>(Get("STRING5.DAT"));
    EXPECT_EQ(Field(record, "pause"), "[more]");
    EXPECT_EQ(Field(record, "wait"), "hold");
  });
}

TEST_F(MvstrProgram, InitEmptiesStringOneOnlyWhenItsControlFileExists) {
  const std::string threeRecords(3 * 17468, 'r');
  struct Case {
    std::string what;
    std::vector<std::string> args;
    bool control;
    std::size_t size;
  };
  const Case cases[] = {
      {"/INIT with MORVSTR1.CTL", {"/INIT"}, true, 17468},
      {"/INIT without MORVSTR1.CTL", {"/INIT"}, false, 3 * 17468},
      {"no parameter", {}, true, 3 * 17468},
      {"/Init", {"/Init"}, true, 3 * 17468},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    Put("STRING1.DAT", threeRecords);
    fs::remove(Data("MORVSTR1.CTL"));
    if (c.control) Put("MORVSTR1.CTL", "*pause*\r\nP\r\n");
    const auto run = Run(c.args);
    ASSERT_EQ(run.exitCode, c.control ? 0 : 2) << run.err;
    const std::string after = Get("STRING1.DAT");
    ASSERT_EQ(after.size(), c.size);
    if (c.control) {
      EXPECT_EQ(Field(RecordAt<StringTableRecord>(after), "pause"), "P");
    }
    EXPECT_EQ(after.substr(17468), threeRecords.substr(17468, c.size - 17468));
  });
}

// The table a compile replaces is kept whole in the board's history, every run of it
// (a second stale compile never takes the good copy's place), and a control file that
// leaves prompts empty which the old table held says how many, and where the old one is.
TEST_F(MvstrProgram, APartialControlFileKeepsTheOldTableAndSaysWhatItEmptied) {
  // Every one of the 297 prompts set (a length byte of 'A' is a long text), and a
  // second record behind the first.
  const std::string old(2 * 17468, 'A');
  Put("STRING0.DAT", old);
  Put("MORVSTR0.CTL", "*pause*\r\nPress a key\r\n*dltime*\r\nTime left\r\n");
  const auto run = Run({});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, kBanner + "Compiling : MORVSTR0.CTL => STRING0.DAT\n" + kClosing);
  EXPECT_EQ(run.err,
            "MVSTR: MORVSTR0.CTL left 295 prompts empty that STRING0.DAT held; the old table "
            "is kept in C:\\BBS\\MVHIST\\H0000001\n" +
                UndoLine(1));
  const std::string compiled = Get("STRING0.DAT");
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(compiled), "pause"), "Press a key");
  EXPECT_EQ(compiled.substr(17468), old.substr(17468));

  // The same slip again changes no byte: no entry, no word.
  const auto again = Run({});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(Get("STRING0.DAT"), compiled);

  // Another compile, then both taken back: the first table, byte for byte.
  Put("MORVSTR0.CTL", "*pause*\r\nAnother key\r\n*dltime*\r\nTime left\r\n");
  const auto quiet = Run({});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, UndoLine(2));
  const auto undo = Undo({"1"});
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(undo.out, "Undone: entries 2 to 1\n");
  EXPECT_EQ(Get("STRING0.DAT"), old);
  EXPECT_FALSE(fs::exists(Data("STRING0.BAK")));
}

TEST_F(MvstrProgram, OnlyATableThatWasThereIsKept) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::optional<std::string> before;  // STRING1.DAT before the run; none: not there
  };
  const Case cases[] = {
      {"a new table", {}, std::nullopt},
      {"an empty table", {}, ""},
      {"a table shorter than a record", {}, std::string(100, 'x')},
      {"/INIT drops records: all of them are kept first", {"/INIT"}, std::string(3 * 17468, 'r')},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    fs::remove_all(drive_ / "BBS" / "MVHIST");
    fs::remove(Data("STRING1.DAT"));
    if (c.before) Put("STRING1.DAT", *c.before);
    Put("MORVSTR1.CTL", "*pause*\r\nP\r\n");
    const auto run = Run(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fs::file_size(Data("STRING1.DAT")), 17468u);
    // Only the whole old record can tell what was emptied.
    const bool record = c.before && c.before->size() >= 17468;
    EXPECT_EQ(run.err, std::string(record ? "MVSTR: MORVSTR1.CTL left 296 prompts empty that "
                                            "STRING1.DAT held; the old table is kept in "
                                            "C:\\BBS\\MVHIST\\H0000001\n"
                                          : "") +
                           UndoLine(1));
    // The undo gives back what was there, or takes away the table the run made.
    const auto undo = Undo({});
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    if (c.before) {
      EXPECT_EQ(Get("STRING1.DAT"), *c.before);
    } else {
      EXPECT_FALSE(fs::exists(Data("STRING1.DAT")));
    }
    EXPECT_FALSE(fs::exists(Data("STRING1.BAK")));
  });
}

TEST_F(MvstrProgram, UsageNeedsTheConfigurationFirst) {
  for (const std::string arg : {"?", "/?"}) {
    const auto run = Run({arg});
    EXPECT_EQ(run.exitCode, 0) << arg;
    EXPECT_EQ(run.out, kBanner + kUsage) << arg;
  }
  fs::remove(drive_ / "BBS" / "MORVANE.DAT");
  Put("MORVSTR.CTL", "*pause*\r\nP\r\n");
  const auto before = testsupport::SnapshotTree(drive_.Path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"?"}, std::vector<std::string>{}}) {
    const auto run = Run(args);
    EXPECT_EQ(run.exitCode, 2);  // nothing was done: the file is not there
    EXPECT_EQ(run.out, kBanner + kNoConfig);
  }
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(MvstrProgram, AShortConfigurationIsARunTimeError) {
  testsupport::WriteFileBytes(drive_ / "BBS" / "MORVANE.DAT", std::string(100, '\0'));
  const auto run = Run({});
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.err, "Runtime error 100 at read morvane.dat\n") << run.err;
}

TEST_F(MvstrProgram, ExportPicksTheStringSetByNumber) {
  // Each case: the two arguments; the control file written (empty: none, everything
  // compiled).
  const testsupport::TestCase<std::vector<std::string>, std::string> cases[] = {
      {{"/EXPORT", "10"}, "MORVSTR.CTL"},
      {{"/export", "0"}, "MORVSTR0.CTL"},
      {{"/EXPORT", "X"}, "MORVSTR0.CTL"},
      {{"/EXPORT", "3abc"}, "MORVSTR3.CTL"},
      {{"/EXPORT", "65546"}, "MORVSTR.CTL"},
      {{"/EXPORT", " 9"}, "MORVSTR9.CTL"},
      {{"/Export", "3"}, ""},
  };
  testsupport::ForEachCase(cases, [&](const std::vector<std::string>& args,
                                      const std::string& control) {
    for (const auto& entry : fs::directory_iterator(drive_ / "DATA")) fs::remove(entry.path());
    // Each table holds its own set number in xtra1, and a second record.
    for (std::int16_t index = 0; index <= 10; ++index) {
      StringTableRecord record{};
      StoreField(record, *FindKeyword("xtra1"), "set " + std::to_string(index));
      Put(StringTableName(index), RecordBytes(record) + std::string(17468, 'z'));
    }
    const auto run = Run(args);
    ASSERT_EQ(run.exitCode, control.empty() ? 2 : 0) << run.err;
    if (control.empty()) {  // no export: compiles all, and there is nothing to compile
      EXPECT_EQ(run.out, kBanner + kClosing);
      for (const auto& entry : fs::directory_iterator(drive_ / "DATA")) {
        EXPECT_NE(entry.path().extension(), ".CTL") << entry.path();
      }
      return;
    }
    EXPECT_EQ(run.out, kBanner + "Extracting : " + control + kClosing);
    std::vector<std::string> controls;
    for (const auto& entry : fs::directory_iterator(drive_ / "DATA")) {
      if (entry.path().extension() == ".CTL") controls.push_back(entry.path().filename());
    }
    EXPECT_EQ(controls, std::vector<std::string>{control});
    const std::string text = Get(control);
    const std::string set = control == "MORVSTR.CTL" ? "10" : control.substr(7, 1);
    EXPECT_TRUE(text.ends_with("*xtra1*\r\nset " + set + "\r\n")) << text.substr(text.size() - 20);
    // The string table itself is only read.
    const std::string table = Get(StringTableName(static_cast<std::int16_t>(std::stoi(set))));
    EXPECT_EQ(table.size(), 2u * 17468u);
  });
}

TEST_F(MvstrProgram, ExportThenCompileGivesBackEveryField) {
  Put("MORVSTR.CTL", testsupport::ReadFileBytes(fs::path(MVSTR_SAMPLE_DIR) / "MORVSTR.CTL"));
  ASSERT_EQ(Run({}).exitCode, 0);
  const std::string compiled = Get("STRING.DAT");
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(compiled), "pause"), "[Press a key to go on]");
  EXPECT_EQ(Field(RecordAt<StringTableRecord>(compiled), "echoc"), "*");

  const auto exported = Run({"/EXPORT", "10"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::string control = Get("MORVSTR.CTL");
  EXPECT_EQ(control, ExportText(RecordAt<StringTableRecord>(compiled)));
  EXPECT_TRUE(control.starts_with("*dlchgpoints*\r\n\r\n*dltime*\r\nTime to get\r\n"));

  fs::remove(Data("STRING.DAT"));
  ASSERT_EQ(Run({}).exitCode, 0);
  EXPECT_EQ(Get("STRING.DAT"), compiled);
}

// A control file edited on Linux: UTF-8 in, CP437 in the table, and back out in UTF-8
// when --utf8 asks; what could not be stored as written is told on standard error.
TEST_F(MvstrProgram, ControlFilesInUtf8AreStoredInCp437AndExportedBack) {
  Put("MORVSTR.CTL",
      "*pause*\r\nWeiter, zur\xC3\xBC"
      "ck \xE2\x82\xAC\r\n*abbsnme*\r\nX\r\n*echoc*\r\n\xC3\xA9\r\n");
  const auto compiled = Run({});
  ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
  const auto table = RecordAt<StringTableRecord>(Get("STRING.DAT"));
  EXPECT_EQ(Field(table, "pause"),
            "Weiter, zur\x81"
            "ck ?");
  EXPECT_EQ(Field(table, "echoc"), "\x82");
  EXPECT_NE(compiled.err.find("MVSTR: MORVSTR.CTL line 2: \"\xE2\x82\xAC\" in the value of pause "
                              "has no CP437 character: stored as \"?\"\n"),
            std::string::npos)
      << compiled.err;
  EXPECT_NE(compiled.err.find("MVSTR: MORVSTR.CTL line 3: \"*abbsnme*\" names no keyword (the "
                              "nearest is \"abbsname\")"),
            std::string::npos)
      << compiled.err;

  // Exported as CP437 by default, as UTF-8 with --utf8; each compiles back to the table.
  ASSERT_EQ(Run({"/EXPORT", "10"}).exitCode, 0);
  EXPECT_NE(Get("MORVSTR.CTL")
                .find("*pause*\r\nWeiter, zur\x81"
                      "ck ?\r\n"),
            std::string::npos);
  const auto utf8 = Run({"/EXPORT", "10", "--utf8"});
  ASSERT_EQ(utf8.exitCode, 0) << utf8.err;
  const std::string control = Get("MORVSTR.CTL");
  EXPECT_NE(control.find("*pause*\r\nWeiter, zur\xC3\xBC"
                         "ck ?\r\n"),
            std::string::npos);
  EXPECT_NE(control.find("*echoc*\r\n\xC3\xA9\r\n"), std::string::npos);
  fs::remove(Data("STRING.DAT"));
  const auto again = Run({});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(RecordBytes(RecordAt<StringTableRecord>(Get("STRING.DAT"))) == RecordBytes(table));

  // --utf8 asks for an export; a compile needs no switch.
  const auto wrong = Run({"--utf8"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("--utf8 is for /EXPORT"), std::string::npos) << wrong.err;
}

TEST_F(MvstrProgram, ExportReadsATableButNeverMakesOne) {
  StringTableRecord record{};
  StoreField(record, *FindKeyword("pause"), "from the table");
  const std::string handMade = "*pause*\r\nhand made\r\n";
  struct Case {
    std::string what;
    std::string number;
    std::optional<std::string> table;  // STRING4.DAT or STRING0.DAT before; none: missing
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {"missing", "4", std::nullopt, 2, "Runtime error 2 at open C:\\DATA\\STRING4.DAT\n"},
      {"missing, set 0 by a letter", "abc", std::nullopt, 2,
       "Runtime error 2 at open C:\\DATA\\STRING0.DAT\n"},
      {"empty", "4", "", 100, "Runtime error 100 at read C:\\DATA\\STRING4.DAT\n"},
      {"one byte short", "4", RecordBytes(record).substr(0, 17467), 100,
       "Runtime error 100 at read C:\\DATA\\STRING4.DAT\n"},
      {"whole", "4", RecordBytes(record), 0, UndoLine(1)},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    for (const auto& entry : fs::directory_iterator(drive_ / "DATA")) fs::remove(entry.path());
    const std::string table = c.number == "4" ? "STRING4.DAT" : "STRING0.DAT";
    const std::string control = c.number == "4" ? "MORVSTR4.CTL" : "MORVSTR0.CTL";
    Put(control, handMade);
    if (c.table) Put(table, *c.table);
    const auto before = testsupport::SnapshotTree(drive_.Path());

    const auto run = Run({"/EXPORT", c.number});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(testsupport::FirstLine(run.err), c.err);
    if (c.exitCode != 0) {
      EXPECT_EQ(run.out, kBanner);
      // Neither the table nor the control file is created or changed.
      EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
    } else {
      EXPECT_EQ(run.out, kBanner + "Extracting : " + control + kClosing);
      EXPECT_EQ(Get(control), ExportText(record));
      EXPECT_EQ(Get(table), *c.table);
    }
  });
}

// The control file is written beside its name and renamed into place whole: a write
// that fails leaves the sysop's old file as it was and no temporary file behind.
TEST_F(MvstrProgram, AFailedExportLeavesTheOldControlFileWhole) {
  StringTableRecord record{};
  StoreField(record, *FindKeyword("pause"), "from the table");
  Put("STRING4.DAT", RecordBytes(record));
  const std::string mine = "*pause*\r\nthe sysop's own edit\r\n";
  Put("MORVSTR4.CTL", mine);
  const auto before = testsupport::SnapshotTree(drive_.Path());
  testsupport::RunOptions options;
  options.args = {"/EXPORT", "4"};
  options.cwd = drive_ / "BBS";
  options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
  options.fileSizeLimit = 1024;  // less than the exported text
  ASSERT_GT(ExportText(record).size(), options.fileSizeLimit);
  const auto run = testsupport::RunBuiltProgram(MVSTR_EXE, options);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(testsupport::FirstLine(run.err), "Runtime error 101 at write C:\\DATA\\MORVSTR4.CTL\n");
  EXPECT_EQ(run.out.find("All Strings have been updated"), std::string::npos);
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(MvstrProgram, ExportOutOfRangeTouchesNoFile) {
  Put("STRING.DAT", std::string(17468, '\0'));
  const auto before = testsupport::SnapshotTree(drive_.Path());
  for (const std::string number : {"11", "-1", "65535"}) {
    const auto run = Run({"/EXPORT", number});
    EXPECT_NE(run.exitCode, 0) << number;
    EXPECT_TRUE(run.err.starts_with("Runtime error ")) << run.err;
    EXPECT_EQ(run.out, kBanner) << number;
  }
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(MvstrProgram, ExportWithoutANumberEndsAfterTheBanner) {
  Put("MORVSTR.CTL", "*pause*\r\nP\r\n");
  const auto before = testsupport::SnapshotTree(drive_.Path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/EXPORT"}, std::vector<std::string>{"/export", ""}}) {
    const auto run = Run(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(MvstrProgram, AnEmptyDataPathNamesTheHomeDirectory) {
  WriteConfig("");
  testsupport::WriteFileBytes(drive_ / "BBS" / "MORVSTR2.CTL", "*pause*\r\nhere\r\n");
  const auto run = Run({});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(
      Field(RecordAt<StringTableRecord>(testsupport::ReadFileBytes(drive_ / "BBS" / "STRING2.DAT")),
            "pause"),
      "here");
}

TEST_F(MvstrProgram, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
  // Each case: the file made odd, below the drive's root, and the arguments; the exit
  // code and the first line of standard error.
  const testsupport::TestCase<std::pair<std::string, std::vector<std::string>>,
                              std::pair<int, std::string>>
      cases[] = {
          // Its own check, where to run, answers only a missing configuration.
          {{"BBS/MORVANE.DAT", {}}, {5, "Runtime error 5 at open morvane.dat\n"}},
          // A control file that is there but cannot be read ends the run: passing over it
          // would report every string as updated.
          {{"DATA/MORVSTR.CTL", {}}, {5, "Runtime error 5 at open C:\\DATA\\MORVSTR.CTL\n"}},
          {{"DATA/STRING1.DAT", {}}, {5, "Runtime error 5 at open C:\\DATA\\STRING1.DAT\n"}},
          {{"DATA/STRING3.DAT", {"/EXPORT", "3"}},
           {5, "Runtime error 5 at open C:\\DATA\\STRING3.DAT\n"}},
          {{"DATA/MORVSTR3.CTL", {"/EXPORT", "3"}},
           {5, "Runtime error 5 at create C:\\DATA\\MORVSTR3.CTL\n"}},
      };
  testsupport::ForEachCase(cases, [&](const auto& in, const auto& expected) {
    const auto& [file, args] = in;
    const auto& [exitCode, err] = expected;
    for (const auto kind : testsupport::kOddFiles) {
      SCOPED_TRACE(testsupport::OddFileName(kind));
      Put("MORVSTR1.CTL", "*dltime*\r\nFrom the file\r\n");
      Put("STRING3.DAT", std::string(sizeof(StringTableRecord), '\0'));
      fs::remove(Data("STRING.DAT"));
      testsupport::MakeOddFile(drive_ / file, kind);
      auto options = testsupport::RunOptions{};
      options.args = args;
      options.cwd = drive_ / "BBS";
      options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
      options.timeoutSeconds = 20;  // killed then: exit code 137
      const auto run = testsupport::RunBuiltProgram(MVSTR_EXE, options);
      EXPECT_EQ(run.exitCode, exitCode) << run.err;
      EXPECT_EQ(testsupport::FirstLine(run.err), err);
      EXPECT_FALSE(fs::exists(Data("STRING.DAT"))) << "nothing compiled from it";
      fs::remove(drive_ / file);
      EXPECT_EQ(run.out.find(kNoConfig), std::string::npos) << run.out;
      if (file == "BBS/MORVANE.DAT") WriteConfig("C:\\DATA\\");
    }
  });
}

}  // namespace
}  // namespace morvane::strcomp
