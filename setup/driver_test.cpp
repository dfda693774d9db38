/*
 * Tests the installer at two levels. The driver's small functions, and RunSetup itself, run in
 * this process against a StringConsole that feeds scripted keys and records text, colours and
 * cursor; the built program runs as a child process with keys piped in, and is judged by its exit
 * code, its output and the files it leaves on a scratch drive C:. The key strings follow the exact
 * order of the questions, so one key too many or too few shifts every later answer. Cutting them
 * short is deliberate: the run then stops in a chosen screen, which can be inspected. Snapshots of
 * the tree before and after show that a path wrote nothing.
 */
#include "setup/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_path.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/program.h"
#include "host/system_calls.h"
#include "records/main_config.h"
#include "records/record_file.h"
#include "setup/expected_default_files.h"
#include "setup/screens.h"
#include "testsupport/fixed_clock.h"
#include "testsupport/string_console.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;

// --- The driver's pieces on the test console ---------------------------------------

struct YesNoCase {
  // What is typed up to and including the answer key; the test adds one more key behind it.
  std::string keys;
  bool answer;
  // Both echoes are three characters wide, which is why "No " carries a blank.
  std::string echo;
};
// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const YesNoCase& c) {
  return os << "keys \"" << c.keys << "\"";
}

class AskYesNoKeys : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(AskYesNoKeys, AnswerAndEcho) {
  const YesNoCase& c = GetParam();
  // The extra z is a sentinel. It must still be unread afterwards, which shows that AskYesNo takes
  // nothing beyond the key that decides, since the next question would miss it.
  testsupport::StringConsole tc(c.keys + "z");
  EXPECT_EQ(AskYesNo(tc.Console(), "Proceed? "), c.answer);
  EXPECT_EQ(tc.Transcript(), "Proceed? " + c.echo);
  EXPECT_EQ(tc.Console().ReadKey(), 'z') << "the answer key ends the reading";
}

// The long case mixes letters, a blank, the up arrow, a lone Esc and Tab before the n. The Esc in
// front of the letter a is written in octal because a hexadecimal escape would swallow the a as a
// further digit. The last case starts with the Delete key's sequence, which must count as one
// ignored key and not leave its tail behind as input.
INSTANTIATE_TEST_SUITE_P(
    Keys, AskYesNoKeys,
    ::testing::Values(YesNoCase{"Y", true, "Yes"}, YesNoCase{"y", true, "Yes"},
                      YesNoCase{"\n", true, "Yes"}, YesNoCase{"N", false, "No "},
                      YesNoCase{"n", false, "No "},
                      // Other keys, an arrow and Esc are ignored and not echoed.
                      YesNoCase{"xq1 \x1b[A\033a\tn", false, "No "},
                      YesNoCase{"\x1b[3~?Y", true, "Yes"}));

TEST(AskYesNo, PromptInRedAnswerInLightCyan) {
  testsupport::StringConsole tc("n");
  tc.Console().TextBackground(host::colour::kBlue);
  AskYesNo(tc.Console(), ": ");
  EXPECT_EQ(tc.Screen().RowText(1, 1, 5), ": No ");
  // An attribute is the background in the high digit and the foreground in the low one: 0x14 is
  // red on blue. The answer starts in column 3, after the two characters of the prompt, and 0x1B
  // there is light cyan on the same blue, so only the foreground changes.
  EXPECT_EQ(tc.Screen().At(1, 1).attr, 0x14);
  EXPECT_EQ(tc.Screen().At(3, 1).attr, 0x1B);
}

TEST(StepBanner, BracketThenDotsUpToColumn72) {
  testsupport::StringConsole tc;
  // The window is 74 columns wide, and a window column plus 3 is the screen column. The head takes
  // window columns 1 to 22, the dots 23 to 72, which are 50, and two columns stay blank: 22 + 50 +
  // 2 = 74.
  tc.Console().Window(4, 8, 77, 24);
  tc.Console().TextColor(host::colour::kLightCyan);
  tc.Console().TextBackground(host::colour::kBlue);
  tc.Console().ClrScr();
  DotColours dots;
  StepBanner(tc.Console(), "Creating Paths", dots);
  const host::Screen& s = tc.Screen();
  const std::string head = " \xC4\xC4[ Creating Paths ] ";  // window columns 1 to 22
  EXPECT_EQ(s.RowText(8, 4, 77), head + std::string(50, '\xFA') + "  ");
  // Light blue covers the line and the opening bracket; the 14 letters of the name with a blank on
  // either side are white, 16 columns from 8 to 23; the closing bracket and the blank after it are
  // light blue again.
  for (int c = 4; c <= 7; ++c) EXPECT_EQ(s.At(c, 8).attr, 0x19) << "column " << c;
  for (int c = 8; c <= 23; ++c) EXPECT_EQ(s.At(c, 8).attr, 0x1F) << "column " << c;
  EXPECT_EQ(s.At(24, 8).attr, 0x19);
  EXPECT_EQ(s.At(25, 8).attr, 0x19);
  // The colours are random, so only their bounds can be tested: blue background without the blink
  // bit, and a foreground of at most 14, which leaves out bright white.
  for (int c = 26; c <= 75; ++c) {
    EXPECT_EQ(s.At(c, 8).attr >> 4, 1) << "column " << c;
    EXPECT_LE(s.At(c, 8).attr & 0x0F, 14) << "column " << c;
  }
  // The banner leaves the cursor at the start of the next line and the colour at light blue on
  // blue, whatever the last dot was; text written after it starts from this state.
  EXPECT_EQ(tc.Console().WhereX(), 1);
  EXPECT_EQ(tc.Console().WhereY(), 2);
  EXPECT_EQ(tc.Console().TextAttr(), 0x19);
}

TEST(StepBanner, AlwaysAtLeastOneDot) {
  testsupport::StringConsole tc;
  tc.Console().Window(4, 8, 77, 24);
  // The frame around the name takes 8 characters: 5 before it and 3 after. With 64 letters that
  // makes 72, so the head alone already reaches the column where the dots normally stop.
  const std::string text(64, 'X');  // the bracket ends in window column 72
  DotColours dots;
  StepBanner(tc.Console(), text, dots);
  // The one dot lands in window column 73, screen column 76. Column 74 stays blank, so the line
  // does not wrap, and the cursor is on row 2 as after a short name.
  EXPECT_EQ(tc.Screen().RowText(8, 4 + 72, 77), "\xFA ");
  EXPECT_EQ(tc.Console().WhereY(), 2);
}

TEST(ScrollTitle, EndsRightAlignedAtTheStartColumn) {
  testsupport::StringConsole tc;
  tc.Console().Window(1, 1, 80, 3);
  tc.Console().TextColor(host::colour::kWhite);
  tc.Console().TextBackground(host::colour::kBlue);
  // The title is 54 characters and 13 blanks, 67 in all. Sliding in from column 79 one character
  // per tick, its start gets to column 79 - 66 = 13, which is why the row below is expected to
  // have 12 blanks in front and one behind.
  const std::string title = "Morvane Bulletin Board Installation for v7.01 ALPHA II             ";
  ScrollTitle(tc.Console(), 79, 1, title);
  EXPECT_EQ(tc.Screen().RowText(1), std::string(12, ' ') + title + " ");
  EXPECT_EQ(tc.Screen().At(1, 3).attr, 0x1F) << "the title's window is cleared first";
  // One more character each tick slides in from the right on the screen; a transcript
  // has the title once.
  EXPECT_EQ(tc.Transcript(), title);
}

TEST(ScrollTitle, LongerTextKeepsScrollingLeft) {
  testsupport::StringConsole tc;
  std::string text;
  // The cycling alphabet makes neighbouring characters differ, so a text that stops one column off
  // cannot pass.
  for (int i = 0; i < 85; ++i) text.push_back(static_cast<char>('A' + i % 26));
  ScrollTitle(tc.Console(), 79, 1, text);
  // Tick 79 reaches column 1; each later tick moves the text on by one character.
  EXPECT_EQ(tc.Screen().RowText(1, 1, 79), text.substr(5, 79));
}

TEST(FillDefaultDirs, UnderTheInstallationDirectory) {
  // Each case: the installation directory; the start of each default directory.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"C:\\BBS", "C:\\BBS\\"},
      {"D:\\BOARDS\\MV", "D:\\BOARDS\\MV\\"},
      // At a drive's root the separator is not doubled.
      {"C:\\", "C:\\"},
  };
  testsupport::ForEachCase(cases, [](const std::string& home, const std::string& prefix) {
    InstallState state;
    state.installDir = home;
    FillDefaultDirs(state);
    // The list is laid out so that its index is the entry number. The loop starts at 1, so the
    // first empty string is only a filler, but the last one is compared: entry 11 has no default
    // and must be left empty.
    const std::vector<std::string> expected = {"",
                                               prefix + "DATA\\",
                                               prefix + "MSGS\\",
                                               prefix + "MENUS\\",
                                               prefix + "TEXT\\",
                                               prefix + "MISC\\",
                                               prefix + "LOGS\\",
                                               prefix + "TEMP\\",
                                               prefix + "DLS\\",
                                               prefix + "ARCS\\",
                                               prefix + "PROT\\",
                                               ""};
    for (std::size_t i = 1; i <= 11; ++i) {
      EXPECT_EQ(state.systemDirs[i], expected[i]) << "entry " << i;
    }
    // The attach directory is kept beside the table, in a field of its own, yet gets the same
    // prefix.
    EXPECT_EQ(state.attachDir, prefix + "FMAIL\\");
  });
}

// --- The real program with piped keys ------------------------------------------------

// A scratch drive C: with the board directory C:\BBS.
class SetupRun : public ::testing::Test {
 protected:
  // The child process is started in this directory, so it has to exist before any run.
  void SetUp() override { fs::create_directories(Home()); }
  fs::path Home() const { return drive_ / "BBS"; }

  // An empty cwd stands for the board's home; only tests that install elsewhere pass one.
  testsupport::ProgramRun Run(const std::string& keys, const fs::path& cwd = {}, int timeout = 60) {
    testsupport::RunOptions options;
    options.input = keys;
    options.cwd = cwd.empty() ? Home() : cwd;
    // Maps drive C: to the scratch directory for the child process, so that Home() is C:\BBS to
    // the program and its DOS paths stay inside the scratch directory.
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    options.timeoutSeconds = timeout;
    return testsupport::RunBuiltProgram(SETUP_EXE, options);
  }
  // morvane undo in the home, over the same drive.
  testsupport::ProgramRun Undo(std::vector<std::string> args = {}) {
    testsupport::RunOptions options;
    options.args = {"undo"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    // Undo has to start in the same folder as the run it takes back, because the history lies
    // there, in MVHIST.
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return testsupport::RunBuiltProgram(MORVANE_EXE, options);
  }

  // The main configuration the run left in `dir` (a DOS directory of drive C:).
  records::MainConfigRecord StoredConfig(const std::string& dosDir = "C:\\BBS") {
    // The record file is opened by its DOS path, so this process needs the drive mapping that the
    // child got through its environment. SetCurrent is static: the mapping stays in force after
    // the function returns.
    host::DriveMap drives;
    drives.Map('C', drive_.Path());
    host::DosNames::SetCurrent(host::DosNames(drives, drive_.Path()));
    // The separator is added here, so the caller gives the directory without one. For a board at
    // the drive's root that means "C:", which becomes C:\MORVANE.DAT.
    auto file = records::RecordFile<records::MainConfigRecord>::Open(dosDir + "\\MORVANE.DAT",
                                                                     host::OpenMode::kRead);
    records::MainConfigRecord config{};
    file.Read(0, config);
    return config;
  }

  testsupport::ScratchDir drive_;
};

// Keys for a whole installation: the two introduction pages, yes to start, the four
// answers (each with its own Enter or Esc), and the two closing pauses.
std::string InstallKeys(const std::string& data, const std::string& attach, const std::string& arcs,
                        const std::string& prot) {
  // The answers go in as data, attach, archive, protocol, the order in which they are asked. Over
  // an existing board the overwrite warning comes first and needs one more key in front of this
  // string.
  return "\n\nY" + data + attach + arcs + prot + "\n\n";
}

// Each line appears as a whole line, in this order.
void ExpectLinesInOrder(const std::string& out, std::initializer_list<std::string> lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    // The line is searched for with a newline on both sides, so part of a longer line does not
    // count. The very first line of the output has no newline before it and would not be found.
    const std::size_t found = out.find("\n" + line + "\n", at);
    // A fatal assertion leaves only this helper; the calling test goes on with its remaining
    // checks.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\"";
    // Stops on the newline that ended the line just found, not after it. That newline can then
    // serve as the opening one of the next line, without which two adjacent lines would not match.
    at = found + line.size() + 1;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  // Text after the last newline counts as a line, while a closing newline adds no empty one. The
  // tests rely on this when they count the lines of the error output: one report is one line,
  // ended or not.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST_F(SetupRun, DefaultAnswersInstallAndEndWithCode0) {
  const testsupport::ProgramRun run = Run(InstallKeys("\n", "\n", "\n", "\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The new board is the first entry of its history.
  EXPECT_EQ(run.err, "Undo: morvane undo 1 (C:\\BBS\\MVHIST\\H0000001)\n");
  ExpectLinesInOrder(run.out, {" Thank you for choosing Morvane BBS",
                               " SETUP will now install Morvane Bulletin Board to C:\\BBS"});
  EXPECT_NE(run.out.find(" Do you wish to start the installation? [Y/N] : Yes\n"),
            std::string::npos);
  ExpectLinesInOrder(
      run.out, {" Data Directory - ", " Data directory pathname: ", " Attached File Directory - ",
                " Attach file directory pathname: ", " Archive Directory - ",
                "Enter path to archiving utilities: ", " Protocol Directory - ",
                "Enter path to protocol utilities: "});
  // The banners of the creation steps, in order, each on its own line with its dots.
  std::vector<std::string> banners;
  for (const std::string& line : Lines(run.out)) {
    // The program's output is UTF-8, so the bytes 0xC4 and 0xFA that the banner test sees on the
    // console appear here as U+2500 and U+00B7.
    const std::string open = " \u2500\u2500[ ";
    // Finding the text at position 0 means that the line starts with it; lines that are no banner
    // are skipped.
    if (line.rfind(open, 0) != 0) continue;
    const std::size_t close = line.find(" ] ");
    ASSERT_NE(close, std::string::npos) << line;
    banners.push_back(line.substr(open.size(), close - open.size()));
    EXPECT_NE(line.find("\u00b7", close), std::string::npos) << line;
  }
  const std::vector<std::string> expected = {"Creating Paths",
                                             "Creating Sysop Data File",
                                             "Creating Communication Data File",
                                             "Indexing String Data File",
                                             "Creating Echomail Database",
                                             "Creating User Data File",
                                             "Indexing User Data File",
                                             "Creating User Macro Database",
                                             "Creating Message Database",
                                             "Creating File Database",
                                             "Creating System Activity Database",
                                             "Creating Scheduled Event Data File",
                                             "Creating Caller History Database",
                                             "Indexing Filebase Descriptors",
                                             "Creating Memo Data File",
                                             "Creating File Bases",
                                             "Sysop File Base",
                                             "Morvane File Base",
                                             "Miscellaneous File Base"};
  // Comparing the whole list finds a step that is missing, repeated or out of order, which
  // searching for each name alone would not.
  EXPECT_EQ(banners, expected);
  ExpectLinesInOrder(run.out, {" Morvane BBS Installation complete.", "",
                               " IMPORTANT : Morvane has installed to default all users to",
                               "             Generic Menus.  "});
  EXPECT_NE(run.out.find(" Press any key "), std::string::npos);

  const records::MainConfigRecord config = StoredConfig();
  EXPECT_EQ(config.DataPath.Get(), "C:\\BBS\\DATA\\");
  EXPECT_EQ(config.AttachPath.Get(), "C:\\BBS\\FMAIL\\");
  EXPECT_EQ(config.ArcsPath.Get(), "C:\\BBS\\ARCS\\");
  EXPECT_EQ(config.ProtPath.Get(), "C:\\BBS\\PROT\\");
  // MSGS and TEMP are never asked about; they have to come from the default table.
  EXPECT_EQ(config.MsgsPath.Get(), "C:\\BBS\\MSGS\\");
  EXPECT_EQ(config.TempPath.Get(), "C:\\BBS\\TEMP\\");
  EXPECT_TRUE(fs::is_directory(Home() / "DATA"));
  EXPECT_TRUE(fs::is_directory(Home() / "FMAIL"));
}

// One set of four answers and what the main configuration must hold afterwards. Each answer's keys
// include the Enter or Esc that ends it, since nothing is added between them.
struct AnswerCase {
  std::string what;
  std::string data, attach, arcs, prot;  // keys of each answer
  std::string dataPath, attachPath, arcsPath, protPath;
};
std::ostream& operator<<(std::ostream& os, const AnswerCase& c) { return os << c.what; }

// SetupRun already derives from the test base class, so the parameter comes in through the plain
// interface; TestWithParam would bring in that base a second time.
class DirectoryAnswers : public SetupRun, public ::testing::WithParamInterface<AnswerCase> {};

// The whole program in this process, on the test console, to look at its screens.
class SetupScreens : public SetupRun {
 protected:
  void SetUp() override {
    // The base makes the board's directory. RunSetup then runs in this process, whose working
    // directory is somewhere else, so the current directory is given through DosNames.
    SetupRun::SetUp();
    host::DriveMap drives;
    drives.Map('C', drive_.Path());
    host::DosNames::SetCurrent(host::DosNames(drives, Home()));
  }
  // A history entry the run began ends as RunProgram would end it.
  void TearDown() override { (void)host::FinishHistory("done"); }
  // The row of the window (columns 4-77) that starts with `text`, or 0.
  static int RowStarting(const host::Screen& s, const std::string& text) {
    // Rows 8 to 24 are the 17 rows of the window. The topmost match wins, and 0 can mean "not
    // found" because rows count from 1.
    for (int row = 8; row <= 24; ++row) {
      if (s.RowText(row, 4, 77).rfind(text, 0) == 0) return row;
    }
    return 0;
  }
};

TEST_F(SetupScreens, WarningColours) {
  // The file has the length of a main configuration but only zero bytes in it: its presence is
  // enough to bring up the warning.
  testsupport::WriteFileBytes(Home() / "MORVANE.DAT", std::string(8316, '\0'));
  testsupport::StringConsole tc("n");
  EXPECT_EQ(RunSetup(), kDeclinedOverwrite);
  const host::Screen& s = tc.Screen();
  EXPECT_EQ(s.RowText(1, 1, 46), "WARNING!!  \"MORVANE.DAT\" file already exists..");
  EXPECT_EQ(s.At(1, 1).attr, 0x8C) << "blinking light red";
  // Column 12 is the quotation mark after "WARNING!!" and two blanks, the first character of the
  // part that no longer blinks.
  EXPECT_EQ(s.At(12, 1).attr, 0x0E) << "yellow";
  EXPECT_EQ(s.RowText(3, 1, 64),
            "If you proceed, ALL DATA FILES WILL BE ERASED AND INITIALIZED!!!");
  EXPECT_EQ(s.At(1, 3).attr, 0x0E);
  EXPECT_EQ(s.RowText(5, 1, 68),
            "Every file it replaces is kept in the board's history, C:\\BBS\\MVHIST");
  EXPECT_EQ(s.RowText(7, 1, 12), "Proceed? No ");
  EXPECT_EQ(s.At(1, 7).attr, 0x04) << "the prompt in red";
  EXPECT_EQ(s.At(10, 7).attr, 0x0B) << "the answer in light cyan";
}

// Only "no such file" is no installation: a main configuration that gives a disk error
// when opened may be a whole board, and the run ends before a question or a write.
TEST_F(SetupScreens, ADiskErrorAtTheCheckForAnInstallationEndsTheRun) {
  testsupport::WriteFileBytes(Home() / "MORVANE.DAT", std::string(8316, '\x01'));
  testsupport::WriteFileBytes(Home() / "USERS.DAT", "users");
  const auto before = testsupport::SnapshotTree(drive_.Path());
  // These keys would carry a fresh installation to its end. If the error were taken for "no such
  // file", the run would go through and fail the test, instead of stopping early for want of keys.
  testsupport::StringConsole tc("\n\nY\n\n\n\n\n\n");
  host::SystemCallOverride seam;
  // Only the main configuration fails, under any spelling of its case, and it fails the way openat
  // reports a disk error: -1 with EIO in errno. Other names go to the real call, so nothing else
  // can be what ends the run.
  seam.Calls().openat = [](int dir, const char* name, int flags, mode_t mode) {
    if (strcasecmp(name, "morvane.dat") == 0) {
      errno = EIO;
      return -1;
    }
    return ::openat(dir, name, flags, mode);
  };
  // Caught by hand, not with EXPECT_THROW, because the error's code and place are compared as
  // well.
  try {
    RunSetup();
    ADD_FAILURE() << "no error";
  } catch (const host::RunTimeError& e) {
    EXPECT_EQ(e.Code(), host::dos_error::kDiskRead);
    EXPECT_EQ(e.Place(), "open morvane.dat");
  }
  // The real calls are back in place before the tree is read again for the comparison.
  seam.Calls() = host::SystemCalls::Host();
  EXPECT_EQ(tc.Screen().RowText(1).find("Thank you"), std::string::npos);
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(SetupScreens, QuestionBlockColours) {
  testsupport::StringConsole tc("\n\nY");  // the keys end in the first answer
  // The end of the keys is thrown out of RunSetup while the first field is being edited, which
  // leaves the screen just as the sysop would see it at that moment.
  EXPECT_THROW(RunSetup(), host::InputEnded);
  const host::Screen& s = tc.Screen();
  // Character 218 is the upper left corner of a single-line frame in code page 437.
  EXPECT_EQ(s.At(3, 7).ch, 218) << "inside the frame";
  EXPECT_EQ(s.RowText(8, 4, 70),
            "   You will now be asked  to accept or change  Morvane's system    ");
  EXPECT_EQ(s.At(7, 8).attr, 0x13) << "cyan on blue";
  const int heading = RowStarting(s, " Data Directory - ");
  ASSERT_EQ(heading, 13);
  EXPECT_EQ(s.At(5, heading).attr, 0x1C) << "light red heading";
  EXPECT_EQ(s.At(5, heading + 2).attr, 0x1B) << "light cyan description";
  EXPECT_EQ(s.RowText(heading + 6, 4, 29), " Data directory pathname: ");
  EXPECT_EQ(s.RowText(heading + 7, 4, 6), " \xFE ");
  EXPECT_EQ(s.At(5, heading + 7).attr, 0x14) << "red marker";
  // The field covers columns 7 to 51, 45 characters: the default's 12 and 33 blanks. All 45 are
  // drawn in the field's own colour, 31 or bright white on blue, and column 52 is the first that
  // is not.
  EXPECT_EQ(s.RowText(heading + 7, 7, 51), "C:\\BBS\\DATA\\" + std::string(33, ' '));
  for (int c = 7; c <= 51; ++c) EXPECT_EQ(s.At(c, heading + 7).attr, 31) << "column " << c;
  EXPECT_EQ(s.At(52, heading + 7).attr, 0x1B);
  EXPECT_EQ(s.ScreenCursorX(), 7);
  EXPECT_EQ(s.ScreenCursorY(), heading + 7);
  EXPECT_TRUE(s.CursorVisible());
}

TEST_F(SetupScreens, ARefusedAnswerIsNamedUnderItsFieldAndAskedAgainThere) {
  testsupport::StringConsole tc("\n\nYda*ta\n");  // the keys end in the field asked again
  EXPECT_THROW(RunSetup(), host::InputEnded);
  const host::Screen& s = tc.Screen();
  const int prompt = RowStarting(s, " Data directory pathname: ");
  ASSERT_NE(prompt, 0);
  EXPECT_EQ(s.RowText(prompt + 1, 4, 12), " \xFE DA*TA ");
  EXPECT_EQ(s.RowText(prompt + 2, 4, 31), " Refused: \"DA*TA\" holds \"*\".");
  EXPECT_EQ(s.At(5, prompt + 2).attr, 0x1E) << "yellow";
  EXPECT_EQ(s.At(7, prompt + 1).attr, 31) << "the field is being edited again";
  // The cursor is back at the start of the field. The second half of the test depends on this:
  // typing "data" there replaces DA*TA instead of adding to it.
  EXPECT_EQ(s.ScreenCursorX(), 7);
  EXPECT_EQ(s.ScreenCursorY(), prompt + 1);

  // Mended, the block ends as any other: the line under the field is empty again and
  // the next question follows one line further down.
  testsupport::StringConsole mended("\n\nYda*ta\ndata\n");
  EXPECT_THROW(RunSetup(), host::InputEnded);
  const host::Screen& m = mended.Screen();
  const int data = RowStarting(m, " Data directory pathname: ");
  ASSERT_NE(data, 0);
  EXPECT_EQ(m.RowText(data + 1, 4, 11), " \xFE DATA ");
  // The line under the field is blank across all 74 columns of the window, so no end of the longer
  // refusal text remains.
  EXPECT_EQ(m.RowText(data + 2, 4, 77), std::string(74, ' '));
  EXPECT_EQ(RowStarting(m, " Attached File Directory - "), data + 3);
}

TEST_F(SetupScreens, CongratulationsWithTheCursorBelowTheBox) {
  std::string keys = InstallKeys("\n", "\n", "\n", "\n");
  // Without its last Enter the run throws in the final pause, with the closing picture still on
  // the screen.
  keys.pop_back();  // the keys end at the last pause
  testsupport::StringConsole tc(keys);
  EXPECT_THROW(RunSetup(), host::InputEnded);
  const host::Screen& s = tc.Screen();
  EXPECT_TRUE(s.Image() == CongratulationsImage());
  EXPECT_EQ(s.ScreenCursorX(), 79);
  EXPECT_EQ(s.ScreenCursorY(), 24);
  EXPECT_TRUE(s.CursorVisible());
  // The board is already on the disk at this point: the closing pauses come after the creation
  // sequence, so losing the input here does not lose the installation.
  EXPECT_TRUE(fs::exists(Home() / "MORVANE.DAT"));
}

// The date is read once, when the run starts: a run across midnight stores that date in
// every date field and names the copy of what it replaced with it.
TEST_F(SetupScreens, ARunAcrossMidnightKeepsTheDateItStartedWith) {
  testsupport::WriteFileBytes(Home() / "MORVANE.DAT", std::string(8316, '\0'));
  // The second date is there to be noticed. A date field filled from a second reading would not
  // match the expected 12/31/26, and the call count would not be 1.
  const testsupport::FixedClock clock{{2026, 12, 31}, {2027, 1, 1}};
  // The leading Enter answers the overwrite warning, where Enter means yes; the keys of a fresh
  // installation follow.
  testsupport::StringConsole tc("\n" + InstallKeys("\n", "\n", "\n", "\n"));
  EXPECT_EQ(RunSetup(host::CommandLine{}, clock), kInstalled);
  EXPECT_EQ(clock.Calls(), 1);
  const fixtures::ExpectedInstall e = fixtures::ExpectedInstall::Defaults("C:\\BBS", "12/31/26");
  EXPECT_EQ(fixtures::FirstDifference(testsupport::ReadFileBytes(Home() / "MORVANE.DAT"),
                                      fixtures::ExpectedMainConfig(e), 8316),
            "");
  // The old configuration is kept whole in the run's history entry, its first kept file.
  EXPECT_EQ(testsupport::ReadFileBytes(Home() / "MVHIST" / "H0000001" / "K0000001.DAT"),
            std::string(8316, '\0'));
}

TEST_F(SetupScreens, CompletionPage) {
  std::string keys = InstallKeys("\n", "\n", "\n", "\n");
  // Takes off both closing Enters, so the run stops one screen earlier than in the test of the
  // congratulations.
  keys.resize(keys.size() - 2);  // the keys end at " Press any key "
  testsupport::StringConsole tc(keys);
  EXPECT_THROW(RunSetup(), host::InputEnded);
  const host::Screen& s = tc.Screen();
  EXPECT_EQ(s.RowText(2, 1, 35), " Morvane BBS Installation complete.");
  EXPECT_EQ(s.At(2, 2).attr, 0x07);
  // Trademarks, dedication and thanks in their four, three and two lines.
  const std::vector<int> blank = {1, 3, 6, 7, 12, 16, 19};
  for (int row = 1; row <= 19; ++row) {
    const bool empty = s.RowText(row) == std::string(80, ' ');
    const bool expectEmpty = std::find(blank.begin(), blank.end(), row) != blank.end();
    EXPECT_EQ(empty, expectEmpty) << "row " << row << ": " << s.RowText(row);
  }
  EXPECT_EQ(s.RowText(20, 1, 15), " Press any key ");
  // The prompt is 15 characters long, so the cursor waits in column 16.
  EXPECT_EQ(s.ScreenCursorX(), 16);
  EXPECT_EQ(s.ScreenCursorY(), 20);
  // Column 60 is looked at on all 25 rows to show that no blue of the question window is left
  // behind the page.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.At(60, row).attr >> 4, 0) << "black, row " << row;
  }
  EXPECT_EQ(s.At(20, 8).attr, 0x07) << "the text in light grey";
}

TEST_P(DirectoryAnswers, AreStoredInTheMainConfiguration) {
  const AnswerCase& c = GetParam();
  const testsupport::ProgramRun run = Run(InstallKeys(c.data, c.attach, c.arcs, c.prot));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const records::MainConfigRecord config = StoredConfig();
  // Compared with the record on the disk, not with the screen, so the upper case and the single
  // closing backslash are checked as they are stored.
  EXPECT_EQ(config.DataPath.Get(), c.dataPath);
  EXPECT_EQ(config.AttachPath.Get(), c.attachPath);
  EXPECT_EQ(config.ArcsPath.Get(), c.arcsPath);
  EXPECT_EQ(config.ProtPath.Get(), c.protPath);
}

// Terminal forms of the editing keys, as a pipe may carry them.
const std::string kEnd = "\x1b[F", kCtrlEnd = "\x1b[1;5F", kEsc = "\x1b", kLeft = "\x1b[D";

// Character 0x7F is Backspace. After End, five of them take "DATA\" off C:\BBS\DATA\, and typing
// FILES gives C:\BBS\FILES\. Ctrl+End empties the field, and an empty answer is stored as a lone
// backslash. Esc brings the default back and also ends the field: no Enter follows it in the keys,
// and the next answer still goes to the next question. The 2 of PROT2 stands in a literal of its
// own because it would otherwise be read as part of the hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    Answers, DirectoryAnswers,
    ::testing::Values(
        AnswerCase{"lower case, no trailing backslash", "c:\\bbs\\files\n", "c:\\bbs\\att\n",
                   "c:\\bbs\\tools\n", "c:\\bbs\\xfer\n", "C:\\BBS\\FILES\\", "C:\\BBS\\ATT\\",
                   "C:\\BBS\\TOOLS\\", "C:\\BBS\\XFER\\"},
        AnswerCase{"several trailing backslashes", "C:\\BBS\\D2\\\\\\\n", "C:\\BBS\\AT\\\\\\\n",
                   "C:\\BBS\\AR\\\\\n", "C:\\BBS\\PR\\\n", "C:\\BBS\\D2\\", "C:\\BBS\\AT\\",
                   "C:\\BBS\\AR\\", "C:\\BBS\\PR\\"},
        AnswerCase{"empty answers: Ctrl+End, or a blank as first key", kCtrlEnd + "\n",
                   kCtrlEnd + "\n", " \n", "\n", "\\", "\\", "\\", "C:\\BBS\\PROT\\"},
        AnswerCase{"Esc restores the default after edits", kEnd + "XYZ" + kEsc, "\n",
                   kLeft + kLeft + "Q" + kEsc, "\n", "C:\\BBS\\DATA\\", "C:\\BBS\\FMAIL\\",
                   "C:\\BBS\\ARCS\\", "C:\\BBS\\PROT\\"},
        AnswerCase{"editing the default in place", kEnd + std::string(5, '\x7f') + "FILES\n",
                   kEnd + "\x7fX\n", "\n", kEnd + "\x7f" + "2\n", "C:\\BBS\\FILES\\",
                   "C:\\BBS\\FMAILX\\", "C:\\BBS\\ARCS\\", "C:\\BBS\\PROT2\\"},
        AnswerCase{"a relative answer stays relative", "work\n", "mail\n", "\n", "\n", "WORK\\",
                   "MAIL\\", "C:\\BBS\\ARCS\\", "C:\\BBS\\PROT\\"}));

TEST_F(SetupRun, RelativeAnswersAreMadeInTheBoardDirectory) {
  const testsupport::ProgramRun run = Run(InstallKeys("work\n", "\n", "\n", "\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_directory(Home() / "WORK"));
}

TEST_F(SetupRun, AtADrivesRootTheDefaultsHaveOneSeparator) {
  const testsupport::ProgramRun run = Run(InstallKeys("\n", "\n", "\n", "\n"), drive_.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLinesInOrder(run.out, {" SETUP will now install Morvane Bulletin Board to C:\\"});
  const records::MainConfigRecord config = StoredConfig("C:");
  EXPECT_EQ(config.DataPath.Get(), "C:\\DATA\\");
  EXPECT_EQ(config.AttachPath.Get(), "C:\\FMAIL\\");
  EXPECT_EQ(config.ArcsPath.Get(), "C:\\ARCS\\");
  EXPECT_TRUE(fs::is_directory(drive_.Path() / "DATA"));
}

// A typed answer that the board could not use is refused with one line that says why,
// and the same field is asked again; nothing of it reaches the disk.
TEST_F(SetupRun, RefusedAnswersAreAskedAgain) {
  // Forty characters are one too many for the attach directory: with the closing backslash added
  // the path has 41.
  const std::string forty = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\A";  // 40
  ASSERT_EQ(forty.size(), 40u);
  struct Case {
    std::string what;
    // Also the index into the four arrays of answers, mended names, stored paths and read-back
    // paths below, which therefore share one order.
    int question;        // 0 data, 1 attach, 2 archive, 3 protocol
    std::string typed;   // refused
    std::string reason;  // the line under the field, after " Refused: "
  };
  // A reason quotes the part that fails, in upper case, not the path as typed: c:\bbs\longnames is
  // refused for "LONGNAMES", nine characters where eight are allowed. A byte outside ASCII is
  // shown as a question mark. Device names are refused at any place in the path and with an
  // extension too. Run maps only drive C:, so D: is the unmapped one, and README is written as a
  // file before each case.
  std::vector<Case> cases = {
      {"wildcard", 0, "da*ta", "\"DA*TA\" holds \"*\""},
      {"question mark", 1, "fm?x", "\"FM?X\" holds \"?\""},
      {"colon inside", 2, "ar:cs", "\"AR:CS\" holds \":\""},
      {"angle bracket", 3, "pr<ot", "\"PR<OT\" holds \"<\""},
      {"blank before the separator", 0, "data \\", "\"DATA \" holds a blank"},
      {"nine before the dot", 0, "c:\\bbs\\longnames",
       "\"LONGNAMES\" has more than 8 characters before the dot"},
      {"four after the dot", 2, "bbs.arcs",
       "\"BBS.ARCS\" has more than 3 characters after the dot"},
      {"two dots", 3, "a.b.c", "\"A.B.C\" has more than one dot"},
      {"nothing before the dot", 3, ".prot", "\".PROT\" has no name before the dot"},
      {"outside ASCII", 0, "caf\xE9", "\"CAF?\" holds a character outside printable ASCII"},
      {"attach longer than the file board keeps, with its backslash", 1, forty,
       "the path has 41 characters; the board keeps 40"},
      {"a device as the folder", 0, "c:\\bbs\\aux", "\"AUX\" is a DOS device name"},
      {"a device inside the path", 1, "nul\\fmail", "\"NUL\" is a DOS device name"},
      {"a device with an extension", 2, "com1.arc", "\"COM1.ARC\" is a DOS device name"},
      {"the clock device", 3, "clock$", "\"CLOCK$\" is a DOS device name"},
      {"a printer", 3, "c:\\lpt9\\", "\"LPT9\" is a DOS device name"},
      {"two separators in a row", 0, "c:\\bbs\\\\data", "the path has two separators in a row"},
      // What the host cannot carry out.
      {"a drive no setting maps", 0, "d:\\data", "drive D: is not mapped (set MORVANE_DRIVE_D)"},
      {"a folder whose parent does not exist", 1, "c:\\nowhere\\fmail",
       "its folder C:\\NOWHERE does not exist"},
      {"a parent the tree makes only later", 0, "c:\\bbs\\prot\\data",
       "its folder C:\\BBS\\PROT does not exist"},
      {"a file", 2, "readme", "C:\\BBS\\README is a file"},
  };
  // The remaining forbidden characters, each set between two letters so that nothing but the
  // character itself can be the cause: for the plus sign the answer is "A+B" and the reason must
  // quote both the name and the sign.
  for (const char c : std::string(">|\"+=;,[]")) {
    cases.push_back({std::string("character ") + c, 0, std::string("A") + c + "B",
                     "\"A" + std::string(1, c) + "B\" holds \"" + std::string(1, c) + "\""});
  }
  // None of these is the name of a default directory. A field that fell back to its default after
  // the refusal could not pass for the mended answer.
  const std::string mended[4] = {"files", "att", "tools", "xfer"};
  const std::string stored[4] = {"FILES\\", "ATT\\", "TOOLS\\", "XFER\\"};
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    // A configuration left by the case before would bring up the overwrite warning, which would
    // take the first key and shift all the others.
    fs::remove_all(Home());
    fs::create_directories(Home());
    testsupport::WriteFileBytes(Home() / "README", "not a folder");
    std::string answers[4] = {"\n", "\n", "\n", "\n"};
    // The refused answer and the mended one are typed in the same field. If the first were
    // accepted, the second would go to the next question and the stored paths would not match.
    answers[c.question] = c.typed + "\n" + mended[c.question] + "\n";
    const testsupport::ProgramRun run =
        Run(InstallKeys(answers[0], answers[1], answers[2], answers[3]));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\n Refused: " + c.reason + ".\n"), std::string::npos) << run.out;
    const records::MainConfigRecord config = StoredConfig();
    const std::string got[4] = {config.DataPath.Get(), config.AttachPath.Get(),
                                config.ArcsPath.Get(), config.ProtPath.Get()};
    EXPECT_EQ(got[c.question], stored[c.question]);
    // Nothing of the refused answer was made on the host.
    for (const auto& [name, bytes] : testsupport::SnapshotTree(drive_.Path())) {
      // Looks at every name on the drive, wherever a refused answer might have been made, and not
      // only at the directory it asked for.
      EXPECT_EQ(name.find_first_of("*?:<>|\"+=;,[] \xE9"), std::string::npos) << name;
      EXPECT_EQ(name.find("LONGNAMES"), std::string::npos) << name;
      EXPECT_EQ(name.find("NOWHERE"), std::string::npos) << name;
      EXPECT_EQ(name.find("PROT/DATA"), std::string::npos) << name;
    }
  });
}

// Names and lengths right at the limits are taken as typed.
TEST_F(SetupRun, AnswersAtTheLimitsAreStored) {
  // 39 characters typed; stored with its backslash, 40 fill the file board's path.
  const std::string forty = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFG\\A";
  ASSERT_EQ(forty.size(), 39u);
  const std::string full = "C:\\ABCDEFGH.ABC\\ABCDEFGH.ABC\\ABCDEFGH.ABC\\ABC";  // 45, the field
  ASSERT_EQ(full.size(), 45u);
  // Their parents exist: a folder whose parent SETUP cannot make is refused.
  fs::create_directories(drive_ / "ABCDEFGH.ABC/ABCDEFGH.ABC/ABCDEFGH.ABC");
  fs::create_directories(drive_ / "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFG");
  // The first answer has the longest name the DOS form allows, eight characters and three. The
  // last one shows that ".." passes as the parent directory, although a name with two dots is
  // refused elsewhere.
  const testsupport::ProgramRun run =
      Run(InstallKeys("abcdefgh.abc\n", forty + "\n", full + "\n", "..\\prot.d\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("Refused"), std::string::npos);
  const records::MainConfigRecord config = StoredConfig();
  EXPECT_EQ(config.DataPath.Get(), "ABCDEFGH.ABC\\");
  EXPECT_EQ(config.AttachPath.Get(), forty + "\\");
  // The 45 characters that fill the field become 46 with the backslash. The archive directory is
  // not bound by the 40 characters that limit the attach directory.
  EXPECT_EQ(config.ArcsPath.Get(), full + "\\");
  EXPECT_EQ(config.ProtPath.Get(), "..\\PROT.D\\");
  const std::string boards = testsupport::ReadFileBytes(Home() / "ABCDEFGH.ABC" / "FBOARDS.DAT");
  // The stored text has its length in a byte in front: 0x28 is 40, the 39 characters typed and the
  // backslash. Searching for both together shows that the path was neither cut nor padded into its
  // length.
  EXPECT_NE(boards.find(std::string(1, '\x28') + forty + "\\"), std::string::npos)
      << "the private file board keeps the attach directory whole";
}

// An installation directory that the board's paths cannot be built from ends SETUP
// before anything is written, whatever the answers would be.
TEST_F(SetupRun, RefusedInstallationDirectoryEndsBeforeAnythingIsWritten) {
  // Each case: the directory below the drive's root, as the host spells it; the name
  // SETUP gives it and what the message says besides.
  const testsupport::TestCase<std::string, std::pair<std::string, std::string>> cases[] = {
      {"home/annabelle", {"C:\\HOME\\ANNABELLE", "\"ANNABELLE\" has more than 8 characters"}},
      {"My BBS", {"C:\\MY BBS", "holds a blank"}},
      {"MY+BBS", {"C:\\MY+BBS", "holds \"+\""}},
      {"caf\xC3\xA9", {"C:\\CAF??", "outside printable ASCII"}},
      {"BBS.FILE", {"C:\\BBS.FILE", "more than 3 characters after the dot"}},
      // 28 characters: the file board path ...\DLS\MORVANE\ gets 41.
      {"AAAAAAAA/BBBBBBBB/CCCCCCC",
       {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC",
        "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC\\DLS\\MORVANE\\ has 41 characters, and the board keeps "
        "only 40"}},
      {"a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/a/b/c/d",
       {"C:"
        "\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\\V\\W\\X\\Y\\Z\\A\\B\\C\\"
        "D",
        "keeps only 40"}},
  };
  testsupport::ForEachCase(cases, [&](const std::string& hostDir, const auto& expected) {
    const auto& [dosDir, mentioned] = expected;
    const fs::path dir = drive_ / hostDir;
    fs::create_directories(dir);
    testsupport::WriteFileBytes(dir / "MAIN.MNU", "menu");
    const auto before = testsupport::SnapshotTree(drive_.Path());
    // The keys are enough for a whole installation, so the early end comes from the directory and
    // not from missing input.
    const testsupport::ProgramRun run = Run(InstallKeys("\n", "\n", "\n", "\n"), dir);
    EXPECT_EQ(run.exitCode, kInstallDirRefused) << run.err;
    EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
    EXPECT_EQ(run.out.find("Data Directory"), std::string::npos) << "asked nothing more";
    EXPECT_NE(run.err.find("SETUP cannot install the board in " + dosDir + ": "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(mentioned), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("at most 27 characters"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("MORVANE_DRIVE_C=/srv/dos"), std::string::npos) << run.err;
    // Removes the topmost folder of the case, "home" for home/annabelle, so that the next snapshot
    // starts from a drive without it.
    fs::remove_all(drive_ / fs::path(hostDir).begin()->string());
  });
}

// Right at the limit, every path is stored whole: the file board path of 40 characters.
TEST_F(SetupRun, InstallationDirectoryAtTheLimitIsTaken) {
  const fs::path dir = drive_ / "AAAAAAAA" / "BBBBBBBB" / "CCCCCC";  // C:\...\CCCCCC, 27
  fs::create_directories(dir);
  const std::string home = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCC";
  ASSERT_EQ(home.size(), 27u);
  const testsupport::ProgramRun run = Run(InstallKeys("\n", "\n", "\n", "\n"), dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string boards = testsupport::ReadFileBytes(dir / "DATA" / "FBOARDS.DAT");
  const std::string longest = home + "\\DLS\\MORVANE\\";
  ASSERT_EQ(longest.size(), 40u);
  EXPECT_NE(boards.find(std::string(1, '\x28') + longest), std::string::npos);
  EXPECT_EQ(StoredConfig(home).DataPath.Get(), home + "\\DATA\\");
  EXPECT_TRUE(fs::is_directory(dir / "DLS" / "MORVANE"));
}

TEST_F(SetupRun, ExistingInstallationDeclinedChangesNothing) {
  // The name is in lower case here, and the installation has to be recognised all the same.
  testsupport::WriteFileBytes(Home() / "morvane.dat", std::string(8316, '\x01'));
  testsupport::WriteFileBytes(Home() / "USERS.DAT", "users");
  // A file that the other decline path, at the start question, would offer to erase. Keeping the
  // old board must leave it alone.
  testsupport::WriteFileBytes(Home() / "GENERIC.MNU", "menu");
  fs::create_directories(Home() / "DATA");
  testsupport::WriteFileBytes(Home() / "DATA" / "FBOARDS.DAT", "boards");
  const auto before = testsupport::SnapshotTree(drive_.Path());

  // The x is ignored and the n ends the run; the Enters behind it would only matter if the program
  // went on asking.
  const testsupport::ProgramRun run = Run("xn\n\n\n");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Nothing was replaced, so there is no history entry and no line about undoing one.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
  // The history that would keep what the run replaces is named.
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("WARNING!!  \"MORVANE\\.DAT\" file already exists\\.\\.\n"
                          "Morvane has already been initialized!\n"
                          "If you proceed, ALL DATA FILES WILL BE ERASED AND INITIALIZED!!!\n"
                          "This process is \"NOT\" recommended\\.\n"
                          "Every file it replaces is kept in the board's history, "
                          "C:\\\\BBS\\\\MVHIST\n"
                          "\n"
                          "Proceed\\? No ")))
      << run.out;
}

TEST_F(SetupRun, ExistingInstallationConfirmedGoesOn) {
  testsupport::WriteFileBytes(Home() / "MORVANE.DAT", std::string(8316, '\0'));
  const auto before = testsupport::SnapshotTree(drive_.Path());
  // Enter at "Proceed? " is yes; the input then ends at the first page.
  const testsupport::ProgramRun run = Run("\n");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.out.find("Proceed? Yes"), std::string::npos);
  EXPECT_NE(run.out.find(" Thank you for choosing Morvane BBS"), std::string::npos);
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  // A yes to the warning writes nothing by itself; the old configuration is still whole while the
  // introduction is on the screen.
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(SetupRun, SecondRunOverAnInstallationWhenConfirmed) {
  ASSERT_EQ(Run(InstallKeys("\n", "\n", "\n", "\n")).exitCode, 0);
  // The y is for the warning that the first run's configuration brings up. The different data
  // directory tells the second run's record from the first one's.
  const testsupport::ProgramRun run = Run("y" + InstallKeys("d2\n", "\n", "\n", "\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Proceed? Yes"), std::string::npos);
  EXPECT_EQ(StoredConfig().DataPath.Get(), "D2\\");
  EXPECT_TRUE(fs::is_directory(Home() / "D2"));
}

// A directory is no configuration file, but neither is it the absence of one: the run
// ends before anything is asked or written.
TEST_F(SetupRun, ADirectoryInPlaceOfTheMainConfigurationIsRefused) {
  fs::create_directories(Home() / "MORVANE.DAT");
  const auto before = testsupport::SnapshotTree(drive_.Path());
  // These keys decline the start. Had the directory been taken for a missing file, the run would
  // end with code 10 and not with the run-time error's own number, 5.
  const testsupport::ProgramRun run = Run("\n\nN\n");
  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_EQ(testsupport::FirstLine(run.err), "Runtime error 5 at open morvane.dat\n");
  EXPECT_EQ(run.out.find("WARNING"), std::string::npos);
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(SetupRun, DeclinedStartErasesTheDistributionFiles) {
  // None of them a file SETUP writes: that would make the folder an existing board.
  const std::vector<std::string> erased = {"A.EXT",    "b.ans", "C.1Ns",     "d.asc",
                                           "E.CTL",    "f.Mnu", "FILES.DIR", "h.txt",
                                           "NEWS.BUL", "j.msg", "notes.DAT", "MORVSTR.CTL"};
  // Near misses: an extension one character off, a pattern's letters as the whole name or before
  // the dot, and a file that would match but lies in a subdirectory.
  const std::vector<std::string> kept = {"SETUP.EXE", "README", "keep.zip", "x.2ns",
                                         "MENU.MN2",  "DAT",    "txt.doc",  "SUB/INNER.DAT"};
  // Each file holds its own name, so the comparison after the undo would also notice contents that
  // were swapped between files.
  for (const std::string& name : erased) testsupport::WriteFileBytes(Home() / name, name);
  fs::create_directories(Home() / "SUB");
  for (const std::string& name : kept) testsupport::WriteFileBytes(Home() / name, name);
  // A directory whose name matches a pattern is not a file to erase: it stays.
  fs::create_directories(Home() / "OLD.DAT");
  // On the host, removing a file needs the right to write to its directory, not to the file, so a
  // read-only one must not stop the erasing.
  fs::permissions(Home() / "h.txt", fs::perms::owner_read);  // read-only goes too

  const auto before = testsupport::SnapshotTree(drive_.Path());
  // Two introduction pages, n to the start question, y to the erase question, Enter for the
  // closing pause.
  const testsupport::ProgramRun run = Run("\n\nny\n");
  EXPECT_EQ(run.exitCode, 10) << run.err;
  // The erased files are kept in the folder's history, not deleted.
  EXPECT_EQ(run.err, "Undo: morvane undo 1 (C:\\BBS\\MVHIST\\H0000001)\n");
  for (const std::string& name : erased) EXPECT_FALSE(fs::exists(Home() / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(Home() / name)) << name;
  EXPECT_TRUE(fs::is_directory(Home() / "OLD.DAT"));
  EXPECT_NE(run.out.find(" Do you wish to start the installation? [Y/N] : No \n"),
            std::string::npos);
  ExpectLinesInOrder(
      run.out,
      {" Please create the directory you wish to install Morvane into, copy",
       " all distribution files into that directory and run SETUP again.", "",
       " Repacking files ...", " 12 files in C:\\BBS match the names of the distribution files:",
       " Erase all 12? [y/N] : Yes", " 12 files erased.", "", " Press any Key...", ""});
  // One y too many: morvane undo brings every file back as it was.
  const testsupport::ProgramRun undo = Undo();
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  auto after = testsupport::SnapshotTree(drive_.Path());
  // The history folder is still there after the undo and was not there before the run, so it is
  // left out of the comparison.
  std::erase_if(after, [](const auto& e) { return e.first.find("MVHIST") != std::string::npos; });
  EXPECT_EQ(after, before);
  EXPECT_EQ(run.out.find("Data Directory"), std::string::npos);
}

// The decline path in a folder that holds the sysop's own files: they are listed and
// erased only after Y.
TEST_F(SetupRun, DeclineListsTheMatchingFilesAndErasesOnlyAfterYes) {
  // Neither in alphabetical order nor in the order the program lists them: the text and message
  // files come before the data file there.
  const std::vector<std::string> matching = {"notes.txt", "Budget.dat", "thesis.msg"};
  const std::string kept = "photo.jpg";
  const std::string question = " Erase all 3? [y/N] : ";
  struct Case {
    std::string what;
    std::string answer;  // the keys after the start question's N
    bool erased;
    // Declining the start ends with 10 whether or not the files were erased; 99 is the end of the
    // input at the question.
    int exitCode;
  };
  // Enter means no here, the opposite of the start question before it. In that case the first
  // Enter answers and the second ends the pause. The arrow key has to count as a single key: the
  // answer is no, and its remaining bytes must not leak into the pause.
  const Case cases[] = {
      {"Y", "Y\n", true, 10},
      {"y", "y\n", true, 10},
      {"N", "N\n", false, 10},
      {"Enter", "\n\n", false, 10},
      {"any other key", "x\n", false, 10},
      {"an extended key", "\x1b[A\n", false, 10},
      {"the input ends at the question", "", false, 99},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    // Files erased by the case before, and the history it wrote, must not be there for the next
    // one.
    fs::remove_all(Home());
    fs::create_directories(Home());
    for (const std::string& name : matching) testsupport::WriteFileBytes(Home() / name, name);
    testsupport::WriteFileBytes(Home() / kept, "mine");
    const testsupport::ProgramRun run = Run("\n\nN" + c.answer);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& name : matching) {
      EXPECT_EQ(fs::exists(Home() / name), !c.erased) << name;
    }
    EXPECT_TRUE(fs::exists(Home() / kept));
    // The names as the host spells them, in the order of the patterns.
    const std::string heading = " 3 files in C:\\BBS match the names of the distribution files:\n";
    // The heading is passed without its newline because the helper adds one on each side.
    ExpectLinesInOrder(run.out, {" Repacking files ...", heading.substr(0, heading.size() - 1)});
    const std::size_t list = run.out.find(heading) + heading.size();
    // Takes the single row after the heading and splits it at blanks. This works because the three
    // names are short enough for one row and contain no blanks themselves.
    std::istringstream row(run.out.substr(list, run.out.find('\n', list) - list));
    const std::vector<std::string> listed{std::istream_iterator<std::string>(row), {}};
    EXPECT_EQ(listed, (std::vector<std::string>{"notes.txt", "thesis.msg", "Budget.dat"}));
    if (c.exitCode == 99) {
      // The report of the end of input follows on a line of its own.
      EXPECT_TRUE(run.out.ends_with(question + "\n")) << run.out;
      EXPECT_EQ(run.out.find("Press any Key"), std::string::npos);
      // Leaves this case only: there is no outcome and no pause to look for after the input has
      // ended.
      return;
    }
    ExpectLinesInOrder(
        run.out, {question + (c.erased ? "Yes" : "No "),
                  c.erased ? " 3 files erased." : " Nothing was erased.", "", " Press any Key..."});
  });
}

TEST_F(SetupRun, DeclineWithNothingToEraseAsksNothing) {
  testsupport::WriteFileBytes(Home() / "photo.jpg", "mine");
  fs::create_directories(Home() / "OLD.DAT");  // a directory is no file to erase
  const testsupport::ProgramRun run = Run("\n\nN\n");
  EXPECT_EQ(run.exitCode, 10) << run.err;
  // The end of the output is compared as one piece, so a heading with a count of zero or an erase
  // question would not go unnoticed.
  EXPECT_TRUE(
      run.out.ends_with(" Do you wish to start the installation? [Y/N] : No \n"
                        " Please create the directory you wish to install Morvane into, "
                        "copy\n"
                        " all distribution files into that directory and run SETUP "
                        "again.\n"
                        "\n"
                        " Repacking files ...\n"
                        "\n"
                        " Press any Key...\n"
                        "\n"))
      << run.out;
  EXPECT_TRUE(fs::exists(Home() / "photo.jpg"));
}

TEST_F(SetupRun, DeclineListsWhatFitsTheWindowAndCountsTheRest) {
  for (int i = 0; i < 300; ++i) {
    // Numbering from 1000 gives all 300 names the same length, F1000.TXT to F1299.TXT.
    testsupport::WriteFileBytes(Home() / ("F" + std::to_string(1000 + i) + ".TXT"), "x");
  }
  const testsupport::ProgramRun run = Run("\n\nNn\n");
  EXPECT_EQ(run.exitCode, 10) << run.err;
  // Counts what is in the folder after the no: the 300 files, and no history folder beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(Home()), fs::directory_iterator()), 300);
  std::vector<std::string> listed;
  bool listing = false;
  std::string last;
  for (const std::string& line : Lines(run.out)) {
    if (line.find("300 files in C:\\BBS match") != std::string::npos) {
      listing = true;
      continue;
    }
    // Rows of the list are indented by three blanks; the first line that is not ends it.
    if (listing && line.rfind("   ", 0) != 0) break;
    if (listing) {
      EXPECT_LE(line.size(), 73u) << "within the window: " << line;
      listed.push_back(line);
    }
  }
  // The window's 17 rows: the two lines of the start question, the four texts before
  // the list and its heading above; the question, its outcome, the empty line, the last
  // text and the row the pause waits on below. Nothing scrolls out of sight.
  ASSERT_EQ(listed.size(), 5u) << run.out;
  const std::string& count = listed.back();
  const std::size_t at = count.find("... and ");
  ASSERT_NE(at, std::string::npos) << count;
  int shown = 0;
  // The last row is searched too, because names may stand in front of the "... and" on it.
  for (const std::string& line : listed) {
    for (std::size_t p = line.find(".TXT"); p != std::string::npos; p = line.find(".TXT", p + 1)) {
      ++shown;
    }
  }
  // The number of names shown is counted, not fixed: whatever fits, the names and the stated rest
  // must add up to 300.
  EXPECT_EQ(count.substr(at), "... and " + std::to_string(300 - shown) + " more");
  ExpectLinesInOrder(run.out, {" Erase all 300? [y/N] : No ", " Nothing was erased."});
}

TEST_F(SetupRun, DeclineErasesBeforeThePause) {
  testsupport::WriteFileBytes(Home() / "GENERIC.MNU", "menu");
  const testsupport::ProgramRun run = Run("\n\nNy");  // the input ends at the pause
  // Without the key for the pause the run does not end with 10, yet the erasing is already done.
  // The exit code alone therefore does not tell whether files are gone.
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.exitCode, 10);
  EXPECT_NE(run.out.find(" Press any Key..."), std::string::npos);
  EXPECT_FALSE(fs::exists(Home() / "GENERIC.MNU"));
}

TEST_F(SetupRun, InputEndingMidQuestionStopsWithoutWriting) {
  testsupport::WriteFileBytes(Home() / "GENERIC.MNU", "menu");
  const auto before = testsupport::SnapshotTree(drive_.Path());
  // The input ends, in turn, in the middle of a typed path, at the first field, on the second
  // introduction page, on the first one, and at the fourth question after three accepted answers.
  // The last case shows that nothing is written until all four answers are in.
  for (const std::string keys : {"\n\nY\nC:\\BB", "\n\nY", "\n", "", "\n\nY\n\n\n"}) {
    const testsupport::ProgramRun run = Run(keys, {}, 20);
    EXPECT_NE(run.exitCode, 0) << "keys " << ::testing::PrintToString(keys);
    // By the usual convention, codes from 128 up stand for a process ended by a signal.
    EXPECT_LT(run.exitCode, 128) << "ended by itself, not killed";
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
  }
}

}  // namespace
}  // namespace morvane::setup
