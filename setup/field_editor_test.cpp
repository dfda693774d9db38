/*
 * Checks the field editor on two levels. Key texts such as "{End}X{Enter}" are turned either into
 * key values that go straight into the state machine, or into terminal bytes that a string console
 * feeds to the complete screen editor; one table of names serves both. The state tests compare the
 * resulting text and cursor, and a seeded random run checks the limits that hold after any key.
 * The screen tests read characters, colours and cursor from the emulated screen. When their keys
 * run out before Enter or Esc, the console throws `InputEnded`, which leaves the screen as it
 * stood in the middle of the edit.
 */
#include "setup/field_editor.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/failure.h"
#include "testsupport/string_console.h"
#include "testsupport/table_cases.h"

namespace morvane::setup {
namespace {

// Keys written as text: "{Left}" and the like for the named keys, any other character
// as itself. Each named key has its terminal form too, for the tests through the console.
struct NamedKey {
  // Must be the key that the console makes of the `terminal` bytes; otherwise the same key text
  // would mean different things on the two levels.
  FieldKey key;
  std::string terminal;
};
// Built once and shared by both converters. They look names up with `at`, so a misspelt name
// throws instead of being passed over.
const std::map<std::string, NamedKey>& Names() {
  static const std::map<std::string, NamedKey> names = {
      {"Left", {{0, host::scan::kLeft}, "\x1b[D"}},
      {"Right", {{0, host::scan::kRight}, "\x1b[C"}},
      {"Up", {{0, host::scan::kUp}, "\x1b[A"}},
      {"Down", {{0, host::scan::kDown}, "\x1b[B"}},
      {"Home", {{0, host::scan::kHome}, "\x1b[H"}},
      {"End", {{0, host::scan::kEnd}, "\x1b[F"}},
      {"Ins", {{0, host::scan::kIns}, "\x1b[2~"}},
      {"Del", {{0, host::scan::kDel}, "\x1b[3~"}},
      {"CtrlLeft", {{0, host::scan::kCtrlLeft}, "\x1b[1;5D"}},
      {"CtrlRight", {{0, host::scan::kCtrlRight}, "\x1b[1;5C"}},
      {"CtrlEnd", {{0, host::scan::kCtrlEnd}, "\x1b[1;5F"}},
      {"BS", {{host::key::kBackspace, 0}, "\x7f"}},
      {"Esc", {{host::key::kEsc, 0}, "\x1b"}},
      {"Enter", {{host::key::kEnter, 0}, "\r"}},
  };
  return names;
}

// Every opening brace needs its closing one, and a brace itself cannot be entered as a character.
// For "{End}X" the name is the three characters from index 1, and the result is the End key
// followed by X with scan code 0.
std::vector<FieldKey> ParseKeys(const std::string& keys) {
  std::vector<FieldKey> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '{') {
      const std::size_t close = keys.find('}', i);
      out.push_back(Names().at(keys.substr(i + 1, close - i - 1)).key);
      // Stands on the closing brace; the loop's own increment then moves to the character after
      // it.
      i = close;
    } else {
      out.push_back({static_cast<std::uint8_t>(keys[i]), 0});
    }
  }
  return out;
}

// Reads the same notation as `ParseKeys` but gives the bytes a terminal sends. Esc is a single
// byte that also opens the longer sequences, so the screen tests put {Esc} last in their key
// texts.
std::string TerminalKeys(const std::string& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '{') {
      const std::size_t close = keys.find('}', i);
      out += Names().at(keys.substr(i + 1, close - i - 1)).terminal;
      i = close;
    } else {
      out += keys[i];
    }
  }
  return out;
}

// One edit from start to finish. If `keys` contains neither Enter nor Esc, the edit is still open
// at the end and `result` has to be the start text, whatever the field shows by then.
struct EditCase {
  std::string what;
  std::string start;
  int width;
  std::string keys;
  std::string result;
  std::optional<int> cursor = std::nullopt;  // checked when given
};
// Lets the test framework name the case in its failure messages instead of dumping the object's
// bytes.
std::ostream& operator<<(std::ostream& os, const EditCase& c) {
  return os << c.what << ": \"" << c.start << "\" width " << c.width << " keys " << c.keys;
}

// The groups below all run the one test body; the group's name becomes part of the test's name.
class FieldEditKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(FieldEditKeys, GiveTheExpectedTextAndCursor) {
  const EditCase& c = GetParam();
  FieldEdit edit(c.start, c.width);
  for (const FieldKey& key : ParseKeys(c.keys)) edit.Press(key);
  EXPECT_EQ(edit.Result(), c.result);
  // Enter and Esc do not move the cursor, so the position can also be checked after the edit has
  // ended.
  if (c.cursor) {
    EXPECT_EQ(edit.Cursor(), *c.cursor);
  }
}

// A first key with a code of 32 or more blanks the field before it is entered; any other key only
// uses up that chance. So X after {Up}{Down} overwrites just the C and gives X:\BBS. The blank
// case ends empty because Enter drops trailing blanks, and code 1 changes nothing but still counts
// as the first key.
INSTANTIATE_TEST_SUITE_P(
    FirstKey, FieldEditKeys,
    ::testing::Values(
        EditCase{"Enter keeps the default", "C:\\BBS\\DATA\\", 45, "{Enter}", "C:\\BBS\\DATA\\"},
        EditCase{"a printable key replaces the default", "C:\\BBS\\DATA\\", 45, "D:\\X{Enter}",
                 "D:\\X"},
        EditCase{"a blank replaces it too", "C:\\BBS", 45, " {Enter}", ""},
        EditCase{"Right keeps it for editing", "C:\\BBS", 45, "{Right}X{Enter}", "CX\\BBS"},
        EditCase{"End keeps it", "C:\\BBS", 45, "{End}\\X{Enter}", "C:\\BBS\\X"},
        EditCase{"Home keeps it", "C:\\BBS", 45, "{Home}D{Enter}", "D:\\BBS"},
        EditCase{"Ins keeps it and inserts", "C:\\BBS", 45, "{Ins}D{Enter}", "DC:\\BBS"},
        EditCase{"Del as first key", "C:\\BBS", 45, "{Del}{Enter}", ":\\BBS"},
        EditCase{"Up keeps it, typing then overwrites", "C:\\BBS", 45, "{Up}{Down}X{Enter}",
                 "X:\\BBS"},
        EditCase{"a control code keeps it", "C:\\BBS", 45, "\x01{Enter}", "C:\\BBS"},
        EditCase{"Backspace first keeps it", "C:\\BBS", 45, "{BS}{Enter}", "C:\\BBS", 1}));

// Two traces: in C:\BBS, End goes to 7 and two Lefts to 5, so Backspace steps to 4 and blanks the
// first B without moving the rest. In ABCDE, Ins and Right put X at position 2; B, C and D move
// right and E falls out, giving AXBCD with the cursor at 3. Once the cursor stands at width + 1,
// typed characters are dropped.
INSTANTIATE_TEST_SUITE_P(
    Editing, FieldEditKeys,
    ::testing::Values(
        EditCase{"lower case is entered as upper case", "", 45, "c:\\bbs\\data{Enter}",
                 "C:\\BBS\\DATA"},
        EditCase{"Backspace leaves a blank in place", "C:\\BBS", 45, "{End}{Left}{Left}{BS}{Enter}",
                 "C:\\ BS", 4},
        EditCase{"Backspace at the end", "ABCDE", 5, "{End}{BS}{Enter}", "ABCD", 5},
        EditCase{"Backspace at position 1 does nothing", "ABC", 5, "{Home}{BS}{BS}{Enter}", "ABC",
                 1},
        EditCase{"insert at the last position overwrites", "ABCDE", 5, "{End}{Left}{Ins}X{Enter}",
                 "ABCDX", 6},
        EditCase{"insert earlier pushes the last character out", "ABCDE", 5, "{Ins}{Right}X{Enter}",
                 "AXBCD", 3},
        EditCase{"Ins twice is overwrite again", "ABCDE", 5, "{Ins}{Ins}X{Enter}", "XBCDE"},
        EditCase{"keys past the end are ignored", "ABCDE", 5, "{End}XY{Enter}", "ABCDE", 6},
        EditCase{"typing stops at the width", "", 5, "1234567{Enter}", "12345", 6},
        EditCase{"Del closes the gap", "ABCDE", 5, "{Right}{Del}{Enter}", "ACDE", 2},
        EditCase{"Del past the end does nothing", "ABCDE", 5, "{End}{Del}{Enter}", "ABCDE"},
        EditCase{"Ctrl+End blanks the field", "C:\\BBS\\DATA\\", 45, "{CtrlEnd}{Enter}", ""},
        EditCase{"Ctrl+End cuts at the cursor", "C:\\BBS\\DATA\\", 45,
                 "{Right}{Right}{CtrlEnd}{Enter}", "C:"},
        EditCase{"Enter drops trailing blanks, keeps inner ones", "AB  CD   ", 12, "{Enter}",
                 "AB  CD"},
        EditCase{"Enter on a blanked field gives nothing", "   ", 5, "{Enter}", ""},
        EditCase{"Esc restores the text after edits", "C:\\BBS", 45, "{End}XYZ{Home}Q{Esc}",
                 "C:\\BBS"},
        EditCase{"Esc after a replacing first key", "C:\\BBS", 45, "Q{Esc}", "C:\\BBS"},
        EditCase{"keys after Enter change nothing", "AB", 5, "{Enter}XY{Esc}", "AB"}));

// The field holds only the first five characters, and Enter returns those. Esc returns the
// separately kept start text, so the part that never fitted comes back too.
INSTANTIATE_TEST_SUITE_P(
    LongDefault, FieldEditKeys,
    ::testing::Values(
        EditCase{"Enter cuts it to the width", "ABCDEFGHIJ", 5, "{Enter}", "ABCDE"},
        EditCase{"the cut loses its trailing blanks", "ABC  FGHIJ", 5, "{Enter}", "ABC"},
        EditCase{"Esc gives it back whole", "ABCDEFGHIJ", 5, "{End}Q{Esc}", "ABCDEFGHIJ"},
        EditCase{"Esc after replacing it", "ABCDEFGHIJ", 5, "Q{Esc}", "ABCDEFGHIJ"}));

// No case here ends the edit, so the result column repeats the start text and the cursor is the
// real check. In C:\BBS\DATA the words start at 1, 4 and 8, because the colon is not a delimiter.
// With no further word to the right, Ctrl+Right runs over the blanks to 46, one past the width of
// 45.
INSTANTIATE_TEST_SUITE_P(
    CursorKeys, FieldEditKeys,
    ::testing::Values(
        EditCase{"Ctrl+Left inside DATA stops on its D", "C:\\BBS\\DATA", 45,
                 "{End}{Left}{CtrlLeft}", "C:\\BBS\\DATA", 8},
        EditCase{"a second Ctrl+Left stops on the B of BBS", "C:\\BBS\\DATA", 45,
                 "{End}{Left}{CtrlLeft}{CtrlLeft}", "C:\\BBS\\DATA", 4},
        EditCase{"a third goes to the start", "C:\\BBS\\DATA", 45,
                 "{End}{Left}{CtrlLeft}{CtrlLeft}{CtrlLeft}", "C:\\BBS\\DATA", 1},
        EditCase{"Ctrl+Left from the end of the text", "C:\\BBS\\DATA", 45, "{End}{CtrlLeft}",
                 "C:\\BBS\\DATA", 8},
        EditCase{"Ctrl+Left at position 1 stays", "C:\\BBS", 45, "{CtrlLeft}", "C:\\BBS", 1},
        EditCase{"Ctrl+Right goes to the next word", "C:\\BBS\\DATA", 45, "{CtrlRight}",
                 "C:\\BBS\\DATA", 4},
        EditCase{"Ctrl+Right twice", "C:\\BBS\\DATA", 45, "{CtrlRight}{CtrlRight}", "C:\\BBS\\DATA",
                 8},
        EditCase{"Ctrl+Right after the last word leaves the field", "C:\\BBS\\DATA", 45,
                 "{CtrlRight}{CtrlRight}{CtrlRight}", "C:\\BBS\\DATA", 46},
        EditCase{"dots separate words", "A.B C", 10, "{CtrlRight}{CtrlRight}", "A.B C", 5},
        EditCase{"End goes behind the last character", "AB", 5, "{End}", "AB", 3},
        EditCase{"End on a full field goes past it", "ABCDE", 5, "{End}", "ABCDE", 6},
        EditCase{"End on a blank field stays at 1", "", 5, "{End}", "", 1},
        EditCase{"End looks past inner blanks", "A  B", 8, "{End}", "A  B", 5},
        EditCase{"Left stops at 1", "AB", 5, "{Left}{Left}", "AB", 1},
        EditCase{"Right stops just past the field", "AB", 3, "{Right}{Right}{Right}{Right}", "AB",
                 4},
        EditCase{"Home returns to 1", "ABC", 5, "{End}{Home}", "ABC", 1}));

// The six characters are padded to the width of 10. Ins as the first key does two things: it
// switches to insert and clears the first-key flag, while the text stays.
TEST(FieldEdit, StartsInOverwriteWithTheFirstKeyPending) {
  FieldEdit edit("C:\\BBS", 10);
  EXPECT_EQ(edit.Cells(), "C:\\BBS    ");
  EXPECT_EQ(edit.Cursor(), 1);
  EXPECT_FALSE(edit.Insert());
  EXPECT_TRUE(edit.FirstKey());
  edit.Press({0, host::scan::kIns});
  EXPECT_TRUE(edit.Insert());
  EXPECT_FALSE(edit.FirstKey());
  EXPECT_EQ(edit.Status(), FieldEdit::State::kEditing);
  edit.Press({host::key::kEsc, 0});
  EXPECT_EQ(edit.Status(), FieldEdit::State::kCancelled);
}

// Presses random keys on random fields and checks after each one that the cursor stays within 1 to
// width + 1 and the field keeps its size. `At` indexes the cells without a check, so it depends on
// both.
TEST(FieldEdit, AnyKeysKeepCursorAndTextInsideTheField) {
  // The fixed seed repeats the same rounds on every run. The engine's sequence is laid down by the
  // standard, and taking remainders avoids the library's distributions, whose results may differ
  // between implementations.
  std::minstd_rand random(12345);
  // Enter and Esc are left out on purpose of the loop below: none of these keys ends the edit, so
  // each round presses its full forty. Codes and scan codes without a function are included, since
  // they must leave the limits intact too.
  const std::vector<FieldKey> keys = {{0, host::scan::kLeft},
                                      {0, host::scan::kRight},
                                      {0, host::scan::kHome},
                                      {0, host::scan::kEnd},
                                      {0, host::scan::kIns},
                                      {0, host::scan::kDel},
                                      {0, host::scan::kCtrlLeft},
                                      {0, host::scan::kCtrlRight},
                                      {0, host::scan::kCtrlEnd},
                                      {0, host::scan::kUp},
                                      {0, 200},
                                      {host::key::kBackspace, 0},
                                      {'A', 0},
                                      {'z', 0},
                                      {'\\', 0},
                                      {'.', 0},
                                      {' ', 0},
                                      {1, 0},
                                      {250, 0}};
  for (int round = 0; round < 2000; ++round) {
    const int width = 1 + static_cast<int>(random() % 12);
    // Up to 15 characters against a width of 1 to 12, so some start texts are longer than their
    // field and some are empty.
    std::string start(random() % 16, 'Q');
    // Two letters and the three default delimiters, so the word jumps meet short words, runs of
    // delimiters and fields without any word.
    for (char& c : start) c = "AB\\. "[random() % 5];
    FieldEdit edit(start, width);
    std::string pressed;
    for (int k = 0; k < 40 && edit.Status() == FieldEdit::State::kEditing; ++k) {
      const FieldKey key = keys[random() % keys.size()];
      // Every message prints this record of code/scan pairs, from which a failing round can be
      // replayed by hand.
      pressed += std::to_string(key.code) + "/" + std::to_string(key.scan) + " ";
      edit.Press(key);
      ASSERT_GE(edit.Cursor(), 1) << "\"" << start << "\" width " << width << ": " << pressed;
      ASSERT_LE(edit.Cursor(), width + 1)
          << "\"" << start << "\" width " << width << ": " << pressed;
      ASSERT_EQ(edit.Cells().size(), static_cast<std::size_t>(width));
    }
    // Only an accepted edit returns the field itself; without Enter the checks below would look at
    // the start text.
    edit.Press({host::key::kEnter, 0});
    const std::string result = edit.Result();
    ASSERT_LE(result.size(), static_cast<std::size_t>(width)) << pressed;
    ASSERT_TRUE(result.empty() || result.back() != ' ') << pressed;
    // The start texts have capitals only, so a small letter here could only come from a typed z
    // that was not upper-cased.
    ASSERT_EQ(result.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << pressed;
  }
}

// Through the console: what the screen shows while and after editing.
class FieldOnScreen : public ::testing::Test {
 protected:
  // The installer's field: white on blue while edited, cyan on blue afterwards.
  FieldSettings settings_{.ActiveFg = 15, .ActiveBg = 1, .InactiveFg = 3, .InactiveBg = 1};

  // Runs EditField at column 5, row 3 of a blue window until Enter, Esc or the keys end.
  std::string Edit(testsupport::StringConsole& tc, std::string text, int width) {
    // A window away from the screen's corner shows whether coordinates are taken relative to it:
    // 74 columns wide, it puts window column 5 at 4 + 5 - 1 = 8 and row 3 at 8 + 3 - 1 = 10.
    tc.Console().Window(4, 8, 77, 24);
    // Red on blue is 4 + 16 * 1 = 0x14, different from both field colours, so a cell outside the
    // field and the restored attribute can be told apart from the field's own.
    tc.Console().TextColor(host::colour::kRed);
    tc.Console().TextBackground(host::colour::kBlue);
    tc.Console().ClrScr();
    // Somewhere other than the field, so that the tests can see the cursor return here.
    tc.Console().GotoXY(2, 2);
    // If the keys run out, the exception passes through and the edited copy of `text` is lost;
    // such a test can judge only the screen.
    EditField(tc.Console(), settings_, 5, 3, text, width);
    return text;
  }
  // Screen columns of the field: window column 5 is screen column 8; row 3 is row 10.
  static constexpr int kCol = 8, kRow = 10;
};

TEST_F(FieldOnScreen, EditsInTheActiveColourAndEndsInTheInactiveOne) {
  testsupport::StringConsole tc(TerminalKeys("c:\\x"));
  // The exception also skips the final repaint and the restoring of cursor and colour, so the
  // checks see the field while it is active.
  EXPECT_THROW(Edit(tc, "C:\\BBS\\DATA\\", 12), host::InputEnded);
  const host::Screen& s = tc.Screen();
  EXPECT_EQ(s.RowText(kRow, kCol, kCol + 11), "C:\\X        ");
  // 31 is white on blue, 15 + 16 * 1; after the edit the same cells must have 19, cyan on blue, 3
  // + 16 * 1. Blank cells count as well, since the whole width is painted.
  for (int c = kCol; c < kCol + 12; ++c) EXPECT_EQ(s.At(c, kRow).attr, 31) << "column " << c;
  EXPECT_EQ(s.At(kCol + 12, kRow).attr, 0x14) << "the cell after the field keeps the window's";
  EXPECT_EQ(s.ScreenCursorX(), kCol + 4);
  EXPECT_EQ(s.ScreenCursorY(), kRow);

  testsupport::StringConsole done(TerminalKeys("c:\\x{Enter}"));
  EXPECT_EQ(Edit(done, "C:\\BBS\\DATA\\", 12), "C:\\X");
  const host::Screen& t = done.Screen();
  EXPECT_EQ(t.RowText(kRow, kCol, kCol + 11), "C:\\X        ");
  for (int c = kCol; c < kCol + 12; ++c) EXPECT_EQ(t.At(c, kRow).attr, 19) << "column " << c;
  // The cursor and the colour are back where they were before the edit.
  EXPECT_EQ(done.Console().WhereX(), 2);
  EXPECT_EQ(done.Console().WhereY(), 2);
  EXPECT_EQ(done.Console().TextAttr(), 0x14);
}

TEST_F(FieldOnScreen, CursorFollowsTheEditingPosition) {
  testsupport::StringConsole tc(TerminalKeys("{End}{Left}{CtrlLeft}"));
  EXPECT_THROW(Edit(tc, "C:\\BBS\\DATA", 45), host::InputEnded);
  // Position 8 of the field is seven columns after its first.
  EXPECT_EQ(tc.Screen().ScreenCursorX(), kCol + 7);  // on the D of DATA
}

TEST_F(FieldOnScreen, EditsRedrawTheShiftedCharacters) {
  // During the edit only cells that differ from the previous state are written, so a missed shift
  // would leave an old character on the screen. The keys shift in both directions for that reason.
  testsupport::StringConsole tc(TerminalKeys("{Ins}{Right}X{Home}{Del}{Del}{Right}{BS}"));
  EXPECT_THROW(Edit(tc, "ABCDE", 5), host::InputEnded);
  // Insert: AXBCD; two Del: BCD; Right then Backspace blanks the B.
  EXPECT_EQ(tc.Screen().RowText(kRow, kCol, kCol + 5), " CD   ");
}

TEST_F(FieldOnScreen, LongTextIsShownWholePastTheField) {
  // While editing, in the active colours; after Esc, whole again in the inactive ones.
  testsupport::StringConsole tc(TerminalKeys("{Right}"));
  EXPECT_THROW(Edit(tc, "ABCDEFGHIJ", 5), host::InputEnded);
  // The eleventh column is read as well, to show that nothing is written behind the ten
  // characters.
  EXPECT_EQ(tc.Screen().RowText(kRow, kCol, kCol + 10), "ABCDEFGHIJ ");
  EXPECT_EQ(tc.Screen().At(kCol + 9, kRow).attr, 31);
  EXPECT_EQ(tc.Screen().At(kCol + 10, kRow).attr, 0x14);

  // End goes past the five-character field, so Q is dropped. The closing repaint blanks 5 + 5
  // cells and writes the whole text again.
  testsupport::StringConsole esc(TerminalKeys("{End}Q{Esc}"));
  EXPECT_EQ(Edit(esc, "ABCDEFGHIJ", 5), "ABCDEFGHIJ");
  EXPECT_EQ(esc.Screen().RowText(kRow, kCol, kCol + 10), "ABCDEFGHIJ ");
  for (int c = kCol; c < kCol + 10; ++c) EXPECT_EQ(esc.Screen().At(c, kRow).attr, 19) << c;
}

// The five characters past the field disappear at different moments: typing first blanks them at
// once, while in the other cases they remain until the closing repaint, which covers field and
// excess together.
TEST_F(FieldOnScreen, WhatIsShownPastTheFieldGoesWithTheText) {
  // Each case: the keys; the text the field gives and what the row shows.
  const testsupport::TestCase<std::string, std::pair<std::string, std::string>> cases[] = {
      {"X{Enter}", {"X", "X          "}},  // replaced by the first key
      {"XY", {"", "XY         "}},         // while editing
      {"{End}{BS}{Enter}", {"ABCD", "ABCD       "}},
      {"{Enter}", {"ABCDE", "ABCDE      "}},
  };
  testsupport::ForEachCase(cases, [&](const std::string& keys, const auto& expected) {
    testsupport::StringConsole tc(TerminalKeys(keys));
    std::string result;
    // The case without Enter ends by the exception, so `result` keeps its empty start value, as
    // the table expects; its screen is still compared.
    try {
      result = Edit(tc, "ABCDEFGHIJ", 5);
    } catch (const host::InputEnded&) {
    }
    EXPECT_EQ(result, expected.first);
    EXPECT_EQ(tc.Screen().RowText(kRow, kCol, kCol + 10), expected.second);
  });
}

TEST_F(FieldOnScreen, LongTextStopsBeforeTheWindowsLastColumn) {
  // The window has room for 74 - 5 = 69 characters from column 5, which is more than the width of
  // 45 and less than the 100 given. Esc still returns all 100.
  const std::string text(100, 'L');
  testsupport::StringConsole tc(TerminalKeys("{Esc}"));
  EXPECT_EQ(Edit(tc, text, 45), text);
  // Window columns 5 to 73 of the 74: nothing wraps onto the next row or scrolls.
  EXPECT_EQ(tc.Screen().RowText(kRow, kCol, 77), std::string(69, 'L') + " ");
  // A wrap would put characters into the row below, and a scroll would move the field's row up, so
  // both neighbours have to be blank.
  EXPECT_EQ(tc.Screen().RowText(kRow + 1, 4, 77), std::string(74, ' '));
  EXPECT_EQ(tc.Screen().RowText(kRow - 1, 4, 77), std::string(74, ' '));
  EXPECT_EQ(tc.Console().WhereY(), 2);
}

TEST_F(FieldOnScreen, ShowFieldDrawsAKeptTextInTheInactiveColours) {
  testsupport::StringConsole tc(TerminalKeys("{Enter}"));
  EXPECT_EQ(Edit(tc, "ABCDEFGHIJ", 5), "ABCDE");
  // Enter has cut the edited text to ABCDE; the longer text passed here is shown in full because
  // the drawing depends on its argument alone.
  ShowField(tc.Console(), settings_, 5, 3, "ABCDEFGHIJ", 5);
  EXPECT_EQ(tc.Screen().RowText(kRow, kCol, kCol + 10), "ABCDEFGHIJ ");
  for (int c = kCol; c < kCol + 10; ++c) EXPECT_EQ(tc.Screen().At(c, kRow).attr, 19) << c;
  EXPECT_EQ(tc.Console().WhereX(), 2);
  EXPECT_EQ(tc.Console().WhereY(), 2);
  EXPECT_EQ(tc.Console().TextAttr(), 0x14);
}

TEST_F(FieldOnScreen, ColoursComeFromTheSettingsGiven) {
  // Each test gets a new fixture object, so the changed colours do not reach the others.
  settings_ = {.ActiveFg = host::colour::kYellow,
               .ActiveBg = host::colour::kRed,
               .InactiveFg = host::colour::kLightGreen,
               .InactiveBg = host::colour::kBlack};
  testsupport::StringConsole tc(TerminalKeys("{Enter}"));
  Edit(tc, "AB", 3);
  // Light green on black: 10 + 16 * 0.
  EXPECT_EQ(tc.Screen().At(kCol, kRow).attr, 10);
  testsupport::StringConsole active(TerminalKeys("{Right}"));
  EXPECT_THROW(Edit(active, "AB", 3), host::InputEnded);
  // The third cell is blank but belongs to the field, so it must have the active colours too.
  EXPECT_EQ(active.Screen().At(kCol + 2, kRow).attr, 14 + 16 * 4);
}

TEST_F(FieldOnScreen, EditFieldHereStartsAtTheCursor) {
  testsupport::StringConsole tc(TerminalKeys("{Enter}"));
  // No window is set in this test, so the same numbers serve as screen coordinates below.
  tc.Console().GotoXY(7, 4);
  std::string text = "C:\\BBS";
  EditFieldHere(tc.Console(), settings_, text, 10);
  EXPECT_EQ(tc.Screen().RowText(4, 7, 16), "C:\\BBS    ");
  EXPECT_EQ(tc.Screen().At(7, 4).attr, 19);
}

TEST(CursorSwitch, HidesAndShowsTheCursor) {
  testsupport::StringConsole tc;
  // Hiding comes first, so that the second check sees a cursor brought back by the call and not
  // merely the initial state.
  SetCursorVisible(tc.Console(), false);
  EXPECT_FALSE(tc.Screen().CursorVisible());
  SetCursorVisible(tc.Console(), true);
  EXPECT_TRUE(tc.Screen().CursorVisible());
}

}  // namespace
}  // namespace morvane::setup
