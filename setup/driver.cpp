#include "setup/driver.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "host/board_lock.h"
#include "host/console/console.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/interrupt.h"
#include "host/program.h"
#include "host/tool_io.h"
#include "setup/creation_steps.h"
#include "setup/default_main_config.h"
#include "setup/dry_run.h"
#include "setup/field_editor.h"
#include "setup/file_moves.h"
#include "setup/file_names.h"
#include "setup/install_paths.h"
#include "setup/kept_copy.h"
#include "setup/pattern_search.h"
#include "setup/screens.h"

namespace morvane::setup {

namespace {

using host::Console;
namespace colour = host::colour;

constexpr int kFieldWidth = 45;
// The marquee scrolls the banner with blanks after it, 67 characters in all.
constexpr std::size_t kTitleTrailingBlanks = 13;
static_assert(kBanner.size() + kTitleTrailingBlanks == 67);

// The introduction's window: the inside of the frame's box.
constexpr int kBoxLeft = 4, kBoxTop = 8, kBoxRight = 77, kBoxBottom = 24;

// CP437 characters.
constexpr std::string_view kMarkerWide = " \xFE ";  // blank, small square, blank
constexpr std::string_view kMarker = "\xFE ";
constexpr std::string_view kRule = "\xC4\xC4";  // two horizontal lines
constexpr std::uint8_t kDot = 250;
constexpr int kLastDotColumn = 72;

void Lines(Console& con, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) con.WriteLn(line);
}

// MORVANE.DAT is a file the run can open or not there at all: anything else in its place
// (a folder, a FIFO, a device, a file that gives an I/O error) may be a board and is
// refused before a question is asked, never taken for no installation.
void RefuseUnopenableMainConfig() {
  constexpr std::string_view kName = file_names::kMainConfig;
  const auto existing = host::DosFile::TryOpen(kName, host::OpenMode::kRead);
  if (!existing && !host::IsNotThere(existing.error())) {
    throw host::RunTimeError(existing.error(), "open " + std::string(kName), std::string(kName));
  }
}

// The first line of the warning: the main configuration, or the first file of the
// board that would be replaced when there is none.
std::string WarningHeadline(const std::vector<std::string>& replaced) {
  for (const std::string& file : replaced) {
    if (file.ends_with("\\MORVANE.DAT")) return "  \"MORVANE.DAT\" file already exists..";
  }
  const std::string& first = replaced.front();
  const std::string name = first.substr(first.find_last_of('\\') + 1);
  if (replaced.size() == 1) return "  \"" + name + "\" file already exists..";
  return "  \"" + name + "\" and " + std::to_string(replaced.size() - 1) +
         " other files already exist..";
}

constexpr std::string_view kWarningLines[] = {
    "Morvane has already been initialized!",
    "If you proceed, ALL DATA FILES WILL BE ERASED AND INITIALIZED!!!",
    "This process is \"NOT\" recommended.",
};

// The warning over an existing board, and the folder that will keep its files.
void ShowWarning(Console& con, const std::vector<std::string>& replaced,
                 const std::string& copyFolder) {
  con.TextColor(colour::kLightRed + 16);  // blinking
  con.Write("WARNING!!");
  con.TextColor(colour::kYellow);
  con.WriteLn(WarningHeadline(replaced));
  for (std::string_view line : kWarningLines) con.WriteLn(line);
  con.WriteLn("Every file it replaces is kept in the board's history, " + copyFolder);
  con.WriteLn();
}

// A board that is there already: the sysop must agree before its files are replaced.
bool ConfirmOverwrite(Console& con, const std::vector<std::string>& replaced,
                      const std::string& copyFolder) {
  ShowWarning(con, replaced, copyFolder);
  // Keys typed to get past the screens before must not answer this one.
  con.DropTypedAhead();
  return AskYesNo(con, "Proceed? ");
}

// Without --reinstall a scripted run leaves an existing board alone, in the warning's
// words.
[[noreturn]] void RefuseScriptedOverwrite(const std::vector<std::string>& replaced) {
  std::string text = "WARNING!!" + WarningHeadline(replaced);
  for (std::string_view line : kWarningLines) text += "\n" + std::string(line);
  text +=
      "\nNothing was changed. SETUP --reinstall installs over it, keeping every file it "
      "replaces in the board's history (morvane undo takes it back).";
  throw host::HostSetupError(text, kDeclinedOverwrite);
}

void Introduction(Console& con) {
  con.ClrScr();
  con.PutScreenImage(FrameImage());
  con.TextBackground(colour::kBlack);
  con.TextColor(colour::kLightCyan);
  con.Window(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  con.ClrScr();

  con.Window(1, 1, host::kScreenColumns, 3);
  con.TextColor(colour::kWhite);
  con.TextBackground(colour::kBlue);
  ScrollTitle(con, 79, 1, std::string(kBanner) + std::string(kTitleTrailingBlanks, ' '));

  con.Window(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  con.TextColor(colour::kLightCyan);
  con.TextBackground(colour::kBlue);
  con.ClrScr();
  Lines(con, {
                 "",
                 " Thank you for choosing Morvane BBS",
                 "",
                 "",
                 " Morvane is a bulletin board system for MS-DOS, made for sysops who want",
                 " a board that is quick to set up and easy to keep running.  It offers",
                 " message and file boards grouped in conferences, echomail, QWK packets,",
                 " menus and prompts of your own design, and access control through",
                 " security levels and flags.",
                 " This program creates the board's directories and its default data files",
                 " and moves the distribution files into place.",
                 " ",
                 " At every question, [ENTER] accepts the suggested answer.",
                 " Press [ENTER] now to continue.",
                 "",
             });
  Pause(con);

  con.ClrScr();
  Lines(con, {
                 "",
                 " About test releases -",
                 "",
                 " This is an ALPHA test release.  Test releases go to sites that agree",
                 " to try them out and report what they find; they may change from one",
                 " release to the next.  Keep a backup of your data files.",
                 " ",
                 " Getting the next release -",
                 "",
                 " New test releases are announced on the Morvane support boards, and the",
                 " sites that send in reports are the first to receive them.",
                 " ",
             });
  Pause(con);
}

// Without a drive setting the stored paths name the host's own folders: the sysop
// sees so before any is stored.
void ShowDriveMapping(Console& con) {
  if (!host::DosNames::Current().Drives().IsDefault()) return;
  con.WriteLn(" Drive C: is the host's root folder /; MORVANE_DRIVE_C=/folder maps another.");
}

void ShowInstallLine(Console& con, const std::string& installDir) {
  con.WriteLn(" SETUP will now install Morvane Bulletin Board to " + installDir);
}

bool ConfirmStart(Console& con, const std::string& installDir) {
  con.ClrScr();
  ShowDriveMapping(con);
  ShowInstallLine(con, installDir);
  con.Write(" Do you wish to start the installation? [Y/N] ");
  return AskYesNo(con, ": ");
}

// The names as they are listed: in columns across the window, each row indented; when
// they do not all fit in `rows` rows, the last row counts the rest.
void ListNames(Console& con, const std::vector<std::string>& names, int rows) {
  const host::Screen& screen = con.Model();
  constexpr std::string_view kIndent = "   ";
  const std::size_t width =
      static_cast<std::size_t>(screen.WindowRight() - screen.WindowLeft()) - kIndent.size();
  // The host may spell a name with bytes the screen cannot show as such.
  std::vector<std::string> shown;
  std::size_t longest = 0;
  for (const std::string& name : names) {
    std::string text;
    for (const char c : name) text += (c >= ' ' && c <= '~') ? c : '?';
    if (text.size() > width) text = text.substr(0, width - 3) + "...";
    longest = std::max(longest, text.size());
    shown.push_back(std::move(text));
  }
  // Columns as wide as a DOS name and the gap after it; a longer host name spans as
  // many columns as it needs.
  const std::size_t cell = std::min<std::size_t>(longest, 12) + 2;
  auto span = [cell](const std::string& name) { return (name.size() + 2 + cell - 1) / cell; };
  const std::size_t cells = std::max<std::size_t>(1, (width + 2) / cell);
  std::size_t next = 0;
  for (int row = 1; row <= rows && next < shown.size(); ++row) {
    std::vector<std::size_t> line;  // indexes of the row's names
    std::size_t used = 0;
    while (next < shown.size() && (line.empty() || used + span(shown[next]) <= cells)) {
      used += span(shown[next]);
      line.push_back(next++);
    }
    std::string more;
    if (row == rows && next < shown.size()) {
      // The last row counts the names left over, giving up names of its own for that.
      for (;;) {
        more = "... and " + std::to_string(shown.size() - next) + " more";
        if (line.empty() || used * cell + more.size() <= width) break;
        used -= span(shown[line.back()]);
        line.pop_back();
        --next;
      }
      next = shown.size();
    }
    std::string text(kIndent);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::string& name = shown[line[i]];
      text += name;
      if (i + 1 < line.size() || !more.empty()) {
        text += std::string(span(name) * cell - name.size(), ' ');
      }
    }
    con.WriteLn(text + more);
  }
}

// Every file of the current directory that a distribution file pattern matches, in
// the order the patterns are searched.
std::vector<std::string> DistributionFiles() {
  static constexpr std::array<std::string_view, 11> kPatterns = {"*.EXT", "*.ANS", "*.1NS", "*.ASC",
                                                                 "*.CTL", "*.MNU", "*.DIR", "*.TXT",
                                                                 "*.BUL", "*.MSG", "*.DAT"};
  std::vector<std::string> names;
  for (std::string_view pattern : kPatterns) {
    const std::size_t first = names.size();
    PatternSearch search;
    for (search.Start(pattern); search.Found(); search.Continue()) {
      // A directory is no distribution file.
      if (!search.IsDirectory()) names.push_back(search.Name());
    }
    // In name order within a pattern, so that the sysop can look a name up.
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
  }
  return names;
}

// Lines a pause and the decline path's last lines take below the list: the question,
// its outcome, the empty line, " Press any Key..." and the line the pause echoes.
constexpr int kRowsBelowTheList = 5;

// The clean-up of the decline path: SETUP may run in any folder, so what the patterns
// match is shown first and erased only when the sysop says so.
void OfferToErase(Console& con, const std::string& installDir) {
  const std::vector<std::string> names = DistributionFiles();
  if (names.empty()) return;
  const std::string count = std::to_string(names.size());
  con.WriteLn(" " + (names.size() == 1 ? "One file" : count + " files") + " in " + installDir +
              " match the names of the distribution files:");
  const host::Screen& screen = con.Model();
  const int rowsLeft = screen.WindowBottom() - screen.WindowTop() + 1 - con.WhereY() + 1;
  ListNames(con, names, std::max(1, rowsLeft - kRowsBelowTheList));
  con.Write(names.size() == 1 ? " Erase it? [y/N] " : " Erase all " + count + "? [y/N] ");
  con.DropTypedAhead();
  if (!AskYesNoDefaultNo(con, ": ")) {
    con.WriteLn();
    con.WriteLn(" Nothing was erased.");
    return;
  }
  con.WriteLn();
  // Erased files are kept in the history of the folder: morvane undo brings them back.
  host::BeginHistory({.homeDos = installDir, .program = "SETUP", .args = {}, .neededBytes = 0});
  EraseFiles(names);
  con.WriteLn(" " + (names.size() == 1 ? "One file" : count + " files") + " erased.");
}

int Decline(Console& con, const std::string& installDir) {
  con.WriteLn();
  Lines(con, {
                 " Please create the directory you wish to install Morvane into, copy",
                 " all distribution files into that directory and run SETUP again.",
                 "",
                 " Repacking files ...",
             });
  OfferToErase(con, installDir);
  Lines(con, {
                 "",
                 " Press any Key...",
             });
  Pause(con);
  con.TextColor(colour::kLightGray);
  con.TextBackground(colour::kBlack);
  con.Window(1, 1, host::kScreenColumns, host::kScreenRows);
  con.ClrScr();
  SetCursorVisible(con, true);
  return kDeclinedStart;
}

struct Question {
  std::string_view heading;
  std::array<std::string_view, 3> description;
  std::string_view prompt;
  std::string_view marker;
  int tableEntry;           // the directory table entry, 0 for the attach directory
  std::string_view option;  // the option that answers it in a scripted run
};

constexpr Question kQuestions[] = {
    {" Data Directory - ",
     {" The Data directory will contain all of the data files (*.DAT),",
      " filebase directory files (*.DIR), filebase description files ",
      " (*.IFD/*.EXT), and multinode temporary files"},
     " Data directory pathname: ",
     kMarkerWide,
     kDataDir,
     "--data"},
    {" Attached File Directory - ",
     {" The Attached File directory will contain all the files transferred",
      " between users that are attached to messages.  This directory also",
      " contains the pre-created QWK packets that users may request."},
     " Attach file directory pathname: ",
     kMarkerWide,
     0,
     "--attach"},
    {" Archive Directory - ",
     {" The Archive directory will contain all utility files for compression/",
      " decompression, virus scanning, and GIF scanning.  PKZIP/PKUNZIP.EXE,",
      " ARJ.EXE, SCAN.EXE, GIFFER.EXE to name a few should be in here."},
     "Enter path to archiving utilities: ",
     kMarker,
     kArcsDir,
     "--archive"},
    {" Protocol Directory - ",
     {" The Protocol directory will contain all of the utility files for",
      " file transfers.  DSZ.EXE offers X,Y,Z,Y-G protocols.  If you are",
      " setting Morvane up for the first time, DSZ should be all you need."},
     "Enter path to protocol utilities: ",
     kMarker,
     kProtDir,
     "--protocol"},
};

std::string& EntryOf(InstallState& state, int tableEntry) {
  return tableEntry == 0 ? state.attachDir : state.systemDirs[static_cast<std::size_t>(tableEntry)];
}

// Why an answer is refused at its field: a path the board could not use, or one that
// SETUP could not make on this host.
std::optional<std::string> WhyAnswerRefused(const InstallState& state, int tableEntry,
                                            std::string_view answer) {
  if (auto fault = AnswerFault(tableEntry, answer)) return fault;
  return AnswerHostFault(state, tableEntry, answer);
}

// The question block of one directory, asked until the answer can be stored: a refused
// answer is named on the line under the field, and the field is asked again with the
// answer in it to mend.
void Ask(Console& con, const FieldSettings& fields, const Question& q, InstallState& state) {
  std::string& entry = EntryOf(state, q.tableEntry);
  con.TextColor(colour::kLightRed);
  con.WriteLn(q.heading);
  con.TextColor(colour::kLightCyan);
  con.WriteLn();
  for (std::string_view line : q.description) con.WriteLn(line);
  con.WriteLn();
  con.WriteLn(q.prompt);
  con.TextColor(colour::kRed);
  con.Write(q.marker);
  const int fieldX = con.WhereX();
  int fieldY = con.WhereY();
  EditFieldHere(con, fields, entry, kFieldWidth);
  bool refused = false;
  while (const auto fault = WhyAnswerRefused(state, q.tableEntry, entry)) {
    // The line under the field, ended so that a transcript shows it as a line of its
    // own; the window scrolls when the field is near its last row.
    con.GotoXY(fieldX, fieldY);
    con.WriteLn();
    const host::Screen& screen = con.Model();
    const auto width = static_cast<std::size_t>(screen.WindowRight() - screen.WindowLeft());
    std::string line = " Refused: " + *fault + ".";
    if (line.size() > width) line = line.substr(0, width);
    con.ClrEol();
    con.TextColor(colour::kYellow);
    con.WriteLn(line);
    fieldY = con.WhereY() - 2;
    con.TextColor(colour::kLightCyan);
    refused = true;
    EditField(con, fields, fieldX, fieldY, entry, kFieldWidth);
  }
  if (refused) {
    // The block ends as any other: the line under the field is empty again.
    con.GotoXY(1, fieldY + 1);
    con.ClrEol();
    con.GotoXY(fieldX, fieldY);
  }
  con.WriteLn();
  con.WriteLn();
}

void DirectoryQuestions(Console& con, const FieldSettings& fields, InstallState& state) {
  con.WriteLn();
  con.TextColor(colour::kLightCyan);
  con.ClrScr();
  con.TextColor(colour::kCyan);
  Lines(con, {
                 "   You will now be asked  to accept or change  Morvane's system    ",
                 "   directories.  You may [ENTER] to accept the default, or type",
                 "   in the  directory you want.  It is advised that  you use the",
                 "   defaults if setting up a board for the first time.",
             });
  con.TextColor(colour::kLightCyan);
  con.WriteLn();

  for (const Question& q : kQuestions) Ask(con, fields, q, state);
}

// What a run stopped by a signal left, for the last line it writes.
std::string HalfMadeNote(const InstallState& state, std::string_view stage, std::size_t nextStep,
                         const std::string& copyFolder) {
  const std::string again =
      " A new run of SETUP in " + state.installDir + " finishes it, or morvane undo takes it back" +
      (copyFolder.empty() ? "." : " (the files it replaced are in " + copyFolder + ").");
  if (stage.empty()) return "SETUP was stopped before it changed the board.";
  std::string left;
  const auto steps = CreationSteps();
  for (std::size_t i = nextStep; i < steps.size() && left.empty(); ++i) {
    if (!steps[i].files[0].empty()) left = host::DosUpper(std::string(steps[i].files[0]));
  }
  const std::string what =
      left.empty() ? "the files written are not all moved into their folders"
                   : left + " and the files after it are not written, and nothing is moved";
  return "SETUP was stopped at \"" + std::string(stage) + "\": the board is half made (" + what +
         ")." + again;
}

void CreationSequence(Console& con, InstallState& state, DotColours& dotColours,
                      const std::string& copyFolder) {
  // The folders may have changed while the sysop answered: names are looked up anew.
  host::DosNames::Current().ForgetAll();
  con.ClrScr();
  con.WriteLn();
  con.TextColor(colour::kLightCyan);
  SetCursorVisible(con, false);
  std::string_view stage;
  std::size_t nextStep = 0;
  try {
    state.messageX = con.WhereX();
    state.messageY = con.WhereY();
    for (const CreationStep& step : CreationSteps()) {
      stage = step.banner;
      StepBanner(con, step.banner, dotColours);
      if (step.work != nullptr) step.work(state);
      ++nextStep;  // its files are written
    }
    stage = "Moving files";
    con.TextColor(colour::kBlue);
    con.ClrScr();
    RelocateFiles(con, state);
  } catch (const host::Interrupted&) {
    host::Warn(HalfMadeNote(state, stage, nextStep, copyFolder));
    throw;
  }
}

int Completion(Console& con, const std::string& historyFolder, bool scripted) {
  // The entry that holds what the run replaced, once the history is whole.
  host::SealHistory();
  const std::string copyFolder = historyFolder.empty() ? "" : host::HistoryEntryFolder();
  SetCursorVisible(con, true);
  con.TextColor(colour::kLightCyan);
  con.Window(1, 1, host::kScreenColumns, host::kScreenRows);
  con.TextBackground(colour::kBlack);
  con.ClrScr();
  con.TextColor(colour::kLightGray);
  Lines(con, {
                 "",
                 " Morvane BBS Installation complete.",
                 "",
                 " IMPORTANT : Morvane has installed to default all users to",
                 "             Generic Menus.  ",
                 "",
             });
  // The second empty line names the copy of what was replaced, when there is one.
  con.WriteLn(copyFolder.empty() ? "" : " The files it replaced are kept in " + copyFolder);
  Lines(con, {
                 // Trademarks.
                 " Morvane is a trademark of its authors.  MS-DOS, PKZIP, ARJ, DSZ and the",
                 " other product names mentioned by this program are trademarks or",
                 " registered trademarks of their owners, named here only to identify",
                 " the utilities that work with the board.",
                 "",
                 // Dedication.
                 " This release is dedicated to the sysops who keep their lines open late",
                 " into the night, and to every caller whose first message said hello to",
                 " a board that had only just gone up.",
                 "",
                 // Thanks.
                 " Thanks to the alpha testers for their patience, their careful reports",
                 " and their good humour.",
                 "",
             });
  if (!scripted) {
    con.Write(" Press any key ");
    Pause(con);
  }

  con.Window(1, 1, host::kScreenColumns, host::kScreenRows);
  con.PutScreenImage(CongratulationsImage());
  con.GotoXY(79, 24);
  if (scripted) {
    // No pause showed the page that names the copy: standard error names it once more.
    if (!copyFolder.empty()) host::Warn("SETUP: the files it replaced are kept in " + copyFolder);
    return kInstalled;  // the last screen stays
  }
  Pause(con);
  con.ClrScr();
  SetCursorVisible(con, true);
  return kInstalled;
}

// The answers of a scripted run: each option given replaces its default, and every
// answer, given or default, is refused as its field would refuse it (a file where a
// folder is to be made), before anything is written.
void TakeOptionAnswers(const host::CommandLine& line, InstallState& state) {
  for (const Question& q : kQuestions) {
    const std::string* given = line.Value(q.option);
    std::string answer = given != nullptr ? host::DosUpper(*given)  // as the field takes it
                                          : EntryOf(state, q.tableEntry);
    while (!answer.empty() && answer.back() == ' ') answer.pop_back();
    std::optional<std::string> why;
    if (answer.size() > static_cast<std::size_t>(kFieldWidth)) {
      why = "the field takes " + std::to_string(kFieldWidth) + " characters";
    } else {
      why = WhyAnswerRefused(state, q.tableEntry, answer);
    }
    if (why) {
      throw host::HostSetupError("SETUP: " + std::string(q.option) + " " + answer +
                                     (given != nullptr ? "" : " (the default)") +
                                     " is refused: " + *why + ". Nothing was written.",
                                 host::kUsageExitCode);
    }
    if (given != nullptr) EntryOf(state, q.tableEntry) = answer;
  }
}

bool IsScripted(const host::CommandLine& line) {
  if (line.Has("--defaults") || line.Has("--dry-run")) return true;
  for (const Question& q : kQuestions) {
    if (line.Has(q.option)) return true;
  }
  return false;
}

}  // namespace

bool AskYesNo(Console& con, std::string_view prompt) {
  con.TextColor(colour::kRed);
  con.Write(prompt);
  con.TextColor(colour::kLightCyan);
  for (;;) {
    std::uint8_t key = con.ReadKeyPress().code;
    if (key == 0) continue;  // an extended key is no answer
    key = host::DosUpper(key);
    if (key == 'Y' || key == host::key::kEnter) {
      con.Write("Yes");
      return true;
    }
    if (key == 'N') {
      con.Write("No ");
      return false;
    }
  }
}

void Pause(Console& con) { (void)con.ReadLine(); }

void ScrollTitle(Console& con, int column, int row, std::string_view text) {
  con.ClrScr();
  const Console::FinalText titleOnce(con);  // a transcript has the last frame only
  std::size_t k = 0;
  for (std::size_t j = 1; j <= text.size(); ++j) {
    con.GotoXY(column, row);
    if (k == 0) {
      if (column > 1) {
        --column;
      } else {
        k = 1;
      }
      con.Write(text.substr(0, j));
    } else {
      // At the left edge: the window onto the text moves on by one character.
      column = 1;
      con.Write(text.substr(k - 1, j - k));
      ++k;
    }
    con.Sound(200);
    con.Delay(20);
    con.NoSound();
    con.Delay(40);
  }
}

void StepBanner(Console& con, std::string_view text, DotColours& dotColours) {
  std::uniform_int_distribution<int> anyColour(0, 14);
  con.TextColor(colour::kLightBlue);
  con.Write(" ");
  con.Write(kRule);
  con.Write("[");
  con.TextColor(colour::kWhite);
  con.TextBackground(colour::kBlue);
  con.Write(" ");
  con.Write(text);
  con.Write(" ");
  con.TextColor(colour::kLightBlue);
  con.Write("] ");
  do {
    con.TextColor(anyColour(dotColours));
    con.WriteChar(kDot);
    con.Delay(10);
  } while (con.WhereX() <= kLastDotColumn);
  con.TextColor(colour::kLightBlue);
  con.WriteLn();
  con.Update();  // the step's work follows: the banner shows while it runs
}

void FillDefaultDirs(InstallState& state) {
  const std::string& home = state.installDir;
  state.systemDirs[kDataDir] = UnderInstallDir(home, "\\DATA\\");
  state.systemDirs[kMsgsDir] = UnderInstallDir(home, "\\MSGS\\");
  state.systemDirs[kMenusDir] = UnderInstallDir(home, "\\MENUS\\");
  state.systemDirs[kTextDir] = UnderInstallDir(home, "\\TEXT\\");
  state.systemDirs[kMiscDir] = UnderInstallDir(home, "\\MISC\\");
  state.systemDirs[kLogsDir] = UnderInstallDir(home, "\\LOGS\\");
  state.systemDirs[kTempDir] = UnderInstallDir(home, "\\TEMP\\");
  state.systemDirs[kDownloadsDir] = UnderInstallDir(home, "\\DLS\\");
  state.systemDirs[kArcsDir] = UnderInstallDir(home, "\\ARCS\\");
  state.systemDirs[kProtDir] = UnderInstallDir(home, "\\PROT\\");
  state.systemDirs[kSwapDir].clear();  // no swap directory unless the sysop sets one
  state.attachDir = UnderInstallDir(home, "\\FMAIL\\");
}

bool AskYesNoDefaultNo(Console& con, std::string_view prompt) {
  con.TextColor(colour::kRed);
  con.Write(prompt);
  con.TextColor(colour::kLightCyan);
  std::uint8_t key = con.ReadKeyPress().code;
  if (key == 'y' || key == 'Y') {
    con.Write("Yes");
    return true;
  }
  con.Write("No ");
  return false;
}

namespace {

// What the files of a new board take at most, for the room its history entry asks.
constexpr std::uint64_t kNewBoardBytes = 4 * 1024 * 1024;

// The history folder of the board SETUP installs ("C:\BBS\MVHIST").
std::string HistoryFolderOf(const InstallState& state) {
  const std::string& home = state.installDir;
  return (home.ends_with('\\') ? home : home + "\\") + std::string(host::kHistoryFolder);
}

// What the files a run replaces hold: the most their copies in the history take.
std::uint64_t ReplacedBytes(const std::vector<std::string>& replaced) {
  std::uint64_t total = 0;
  for (const std::string& name : replaced) {
    host::DosFind find;
    if (find.First(name, host::attr::kAnyFile & ~host::attr::kDirectory))
      total += find.Found().size;
  }
  return total;
}

}  // namespace

void EraseFiles(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (const host::Status erased = host::EraseFile(name); !erased) {
      throw host::RunTimeError(erased.error(), "erase " + name, name);
    }
  }
}

// The board lock from the first file written to the end: named first, its data folder
// made where it is new. Every file SETUP writes over is replaced, so none may be held
// open by the board online.
host::BoardLock LockBoard(const InstallState& state, const std::vector<std::string>& replaced,
                          const host::CommandLine& line) {
  host::BoardChange change;
  change.program = "SETUP";
  // The data directory as the sysop gave it, with or without its last backslash.
  std::string data = state.systemDirs[kDataDir];
  if (!data.empty() && data.back() != '\\' && data.back() != '/' && data.back() != ':')
    data += '\\';
  change.dataFolder = data;
  change.home = state.installDir;
  change.replaced = replaced;
  change.makeDataFolder = true;
  change.dosScreen = true;
  return host::BeginBoardChange(change, host::BoardAccessFrom(line, "SETUP"));
}

int RunSetup() { return RunSetup(host::CommandLine{}, host::SystemClock()); }

int RunSetup(const host::CommandLine& line, const host::Clock& clock) {
  // A setting the board cannot use is refused before the screen or any file changes.
  CheckPasswordSettings();
  const bool scripted = IsScripted(line);
  const bool reinstall = line.Has("--reinstall");
  if (reinstall && !scripted) {
    throw host::HostSetupError(
        "SETUP: --reinstall goes with --defaults or the directory options (--data, --attach, "
        "--archive, --protocol); without them SETUP asks before it replaces a board.",
        host::kUsageExitCode);
  }
  InstallState state;
  state.today = clock.Today();  // once: every date of the run is this one
  state.installDir = host::DosNames::Current().CurrentDirectory();
  FillDefaultDirs(state);
  if (scripted) {
    CheckDefaultPaths(state);
    TakeOptionAnswers(line, state);
    CheckMadeFolders(state);
  }

  RefuseUnopenableMainConfig();
  if (line.Has("--dry-run")) {
    // It only looks: no screen, no lock, no history entry, no file or folder made.
    std::string plan = DryRunPlan(state);
    if (!FilesToReplace(state).empty() && !reinstall) {
      plan +=
          "This is an existing board: SETUP installs over it only with --reinstall; without it "
          "SETUP refuses and changes nothing.\n";
    }
    host::WriteStandardOutput(plan);
    return kInstalled;
  }
  Console& con = Console::Get();
  const FieldSettings fields{.ActiveFg = colour::kWhite,
                             .ActiveBg = colour::kBlue,
                             .InactiveFg = colour::kCyan,
                             .InactiveBg = colour::kBlue};
  DotColours dotColours{std::random_device{}()};
  con.ClrScr();

  // Every file of a board that the run would replace; any at all make it an existing
  // board, with or without MORVANE.DAT.
  std::vector<std::string> replaced = FilesToReplace(state);
  std::string copyFolder;
  if (!replaced.empty()) {
    copyFolder = HistoryFolderOf(state);
    if (!scripted) {
      if (!ConfirmOverwrite(con, replaced, copyFolder)) return kDeclinedOverwrite;
    } else if (!reinstall) {
      RefuseScriptedOverwrite(replaced);
    } else {
      ShowWarning(con, replaced, copyFolder);
    }
  }

  if (scripted) {
    ShowDriveMapping(con);
    ShowInstallLine(con, state.installDir);
    for (const Question& q : kQuestions)
      con.WriteLn(std::string(q.prompt) + EntryOf(state, q.tableEntry));
  } else {
    Introduction(con);
    if (!ConfirmStart(con, state.installDir)) return Decline(con, state.installDir);
    // Paths the sysop cannot change by an answer: refused before anything is written.
    CheckDefaultPaths(state);
    DirectoryQuestions(con, fields, state);
    // The answers may lead to the files of a board elsewhere.
    std::vector<std::string> answered = FilesToReplace(state);
    if (replaced.empty() && !answered.empty()) {
      copyFolder = HistoryFolderOf(state);
      if (!ConfirmOverwrite(con, answered, copyFolder)) return kDeclinedOverwrite;
    }
    replaced = std::move(answered);
    CheckMadeFolders(state);
  }
  if (replaced.empty()) copyFolder.clear();
  // The run is one entry of the board's history: every file it replaces, moves or
  // erases is kept there, every file and folder it makes named (the data folder the
  // lock makes first, too), each before it is changed.
  host::BeginHistory({.homeDos = state.installDir,
                      .program = "SETUP",
                      .args = line.args,
                      .neededBytes = ReplacedBytes(replaced) + kNewBoardBytes});
  const host::BoardLock lock = LockBoard(state, replaced, line);
  CreationSequence(con, state, dotColours, copyFolder);
  return Completion(con, copyFolder, scripted);
}

}  // namespace morvane::setup
