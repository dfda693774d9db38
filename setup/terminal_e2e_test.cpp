// SETUP on a real terminal: the program runs in a tmux pane, is driven with keys as a
// sysop would type them, and the pane is read back with its colours.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command; its standard output, and whether it exited with 0.
std::string Shell(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    if (ok) *ok = false;
    return out;
  }
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

bool HaveTmux() {
  bool ok = false;
  Shell("tmux -V", &ok);
  return ok;
}

// One cell of the pane: its glyph (UTF-8) and its colours as PC colour numbers, -1 for
// the terminal's default.
struct PaneCell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  bool blink = false;
};

// The pane as rows of cells, from capture-pane -e (SGR colour sequences in the text).
class Pane {
 public:
  explicit Pane(const std::string& captured) {
    // ANSI colour order back to the PC's (the mapping is its own inverse).
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    PaneCell pen;
    rows_.emplace_back();
    for (std::size_t i = 0; i < captured.size();) {
      const unsigned char c = static_cast<unsigned char>(captured[i]);
      if (c == '\n') {
        rows_.emplace_back();
        ++i;
      } else if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7e)) ++end;
        if (end < captured.size() && captured[end] == 'm') {
          std::vector<int> params;
          int value = 0;
          bool any = false;
          for (std::size_t k = i + 2; k < end; ++k) {
            if (captured[k] == ';') {
              params.push_back(any ? value : 0);
              value = 0;
              any = false;
            } else if (captured[k] >= '0' && captured[k] <= '9') {
              value = value * 10 + (captured[k] - '0');
              any = true;
            }
          }
          params.push_back(any ? value : 0);
          for (std::size_t k = 0; k < params.size(); ++k) {
            const int p = params[k];
            if (p == 0) {
              pen = PaneCell{};
            } else if (p == 5) {
              pen.blink = true;
            } else if (p == 25) {
              pen.blink = false;
            } else if (p >= 30 && p <= 37) {
              pen.fg = kPc[p - 30];
            } else if (p >= 90 && p <= 97) {
              pen.fg = kPc[p - 90] + 8;
            } else if (p == 39) {
              pen.fg = -1;
            } else if (p >= 40 && p <= 47) {
              pen.bg = kPc[p - 40];
            } else if (p == 49) {
              pen.bg = -1;
            } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
              const int n = params[k + 2];
              const int pc = n < 8 ? kPc[n] : n < 16 ? kPc[n - 8] + 8 : n;
              (p == 38 ? pen.fg : pen.bg) = pc;
              k += 2;
            }
          }
        }
        i = end + 1;
      } else {
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        PaneCell cell = pen;
        cell.glyph = captured.substr(i, len);
        rows_.back().push_back(cell);
        i += len;
      }
    }
  }

  // 1-based, as the PC screen counts.
  PaneCell At(int column, int row) const {
    if (row < 1 || static_cast<std::size_t>(row) > rows_.size()) return {};
    const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
    if (column < 1 || static_cast<std::size_t>(column) > cells.size()) return {};
    return cells[static_cast<std::size_t>(column - 1)];
  }
  std::string Text(int row, int from = 1, int to = 80) const {
    std::string text;
    for (int c = from; c <= to; ++c) text += At(c, row).glyph;
    return text;
  }
  bool Contains(const std::string& text) const {
    for (int row = 1; row <= static_cast<int>(rows_.size()); ++row) {
      if (Text(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string Dump() const {
    std::string out;
    for (int row = 1; row <= static_cast<int>(rows_.size()); ++row) out += Text(row) + "\n";
    return out;
  }

 private:
  std::vector<std::vector<PaneCell>> rows_;
};

// A tmux server of its own with one 80 by 25 pane; its socket lies in `socketDir`.
class Tmux {
 public:
  Tmux(const fs::path& socketDir, const fs::path& cwd, const std::string& script, int columns = 80,
       int rows = 25)
      : socket_((socketDir / "tmux.sock").string()) {
    Shell(Base() + "new-session -d -s main -x " + std::to_string(columns) + " -y " +
          std::to_string(rows) + " -c " + ShellQuote(cwd.string()) + " " +
          ShellQuote("/bin/sh -c " + ShellQuote(script)));
  }
  void Resize(int columns, int rows) {
    Shell(Base() + "resize-window -t main -x " + std::to_string(columns) + " -y " +
          std::to_string(rows));
  }
  ~Tmux() {
    Shell(Base() + "kill-server");
    std::error_code ignored;
    fs::remove(socket_, ignored);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  void Type(const std::string& text) { Shell(Base() + "send-keys -t main -l " + ShellQuote(text)); }
  void Key(const std::string& name) { Shell(Base() + "send-keys -t main " + name); }
  // Raw bytes, for the terminal sequences of the editing keys.
  void Bytes(const std::string& bytes) {
    std::string hex;
    char buf[4];
    for (char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      std::snprintf(buf, sizeof buf, "%02x ", c);
      hex += buf;
    }
    Shell(Base() + "send-keys -t main -H " + hex);
  }
  Pane Capture() { return Pane(Shell(Base() + "capture-pane -p -e -N -t main")); }
  // The cursor, 1-based.
  std::pair<int, int> Cursor() {
    const std::string xy = Shell(Base() + "display-message -p -t main '#{cursor_x} #{cursor_y}'");
    int x = 0, y = 0;
    std::sscanf(xy.c_str(), "%d %d", &x, &y);
    return {x + 1, y + 1};
  }

  // Waits until the pane satisfies `ready`; the pane as it was last seen.
  Pane WaitFor(const std::function<bool(const Pane&)>& ready, int seconds = 15) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Pane pane = Capture();
    while (!ready(pane) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pane = Capture();
    }
    return pane;
  }
  // Waits until the cursor is at column, row (any row for 0); false if it never gets there.
  bool WaitForCursor(int column, int row, int seconds = 5) {
    auto there = [&] {
      const auto [x, y] = Cursor();
      return x == column && (row == 0 || y == row);
    };
    WaitFor([&](const Pane&) { return there(); }, seconds);
    return there();
  }
  Pane WaitForText(const std::string& text, int seconds = 15) {
    return WaitFor([&](const Pane& p) { return p.Contains(text); }, seconds);
  }

 private:
  std::string Base() const {
    return "env -u TMUX tmux -f /dev/null -S " + ShellQuote(socket_) + " ";
  }
  std::string socket_;
};

constexpr int kWhite = 15, kBlue = 1, kBlack = 0, kLightCyan = 11, kCyan = 3, kLightRed = 12,
              kRed = 4, kLightGray = 7;

#define EXPECT_COLOURS(pane, column, row, fgColour, bgColour)                                 \
  do {                                                                                        \
    const PaneCell cell_ = (pane).At(column, row);                                            \
    EXPECT_EQ(cell_.fg, fgColour) << "foreground at column " << (column) << " row " << (row); \
    EXPECT_EQ(cell_.bg, bgColour) << "background at column " << (column) << " row " << (row); \
  } while (0)

class SetupOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    fs::create_directories(Home());
  }
  fs::path Home() const { return drive_ / "BBS"; }
  std::string SetupCommand(bool noDelay) const {
    return "env MORVANE_DRIVE_C=" + ShellQuote(drive_.Path().string()) +
           (noDelay ? " MORVANE_NO_DELAY=1 " : " ") + ShellQuote(SETUP_EXE);
  }
  testsupport::ScratchDir drive_;
  testsupport::ScratchDir sockets_;  // the tmux server's, away from the board's files
};

TEST_F(SetupOnTerminal, ASysopInstallsTheBoard) {
  // After SETUP: its exit code and the terminal modes it left, then a shell to type into.
  Tmux tmux(sockets_.Path(), Home(),
            SetupCommand(true) +
                "; echo \"SETUP-EXIT=$?\"; echo MODES $(stty -a | tr ' ;' '\\n\\n' |"
                " grep -E '^-?(icanon|echo)$'); PS1='$ ' exec /bin/sh -i");

  // The introduction in its frame, under the title.
  Pane pane = tmux.WaitForText("Thank you for choosing Morvane BBS");
  ASSERT_TRUE(pane.Contains("Thank you for choosing Morvane BBS")) << pane.Dump();
  EXPECT_EQ(pane.Text(1), std::string(12, ' ') +
                              "Morvane Bulletin Board Installation for v7.01 ALPHA II" +
                              std::string(14, ' '));
  EXPECT_COLOURS(pane, 13, 1, kWhite, kBlue);
  EXPECT_COLOURS(pane, 1, 5, kWhite, kBlack);
  EXPECT_EQ(
      pane.Text(7, 3, 78), "\u250c" + [] {
        std::string line;
        for (int i = 0; i < 74; ++i) line += "\u2500";
        return line;
      }() + "\u2510");
  EXPECT_EQ(pane.At(3, 25).glyph, "\u2514");
  EXPECT_EQ(pane.At(78, 25).glyph, "\u2518");
  for (int row = 8; row <= 24; ++row) {
    EXPECT_EQ(pane.At(3, row).glyph, "\u2502") << "row " << row;
    EXPECT_EQ(pane.At(78, row).glyph, "\u2502") << "row " << row;
  }
  EXPECT_COLOURS(pane, 3, 7, kWhite, kBlue);
  EXPECT_COLOURS(pane, 1, 12, kWhite, kBlue);
  EXPECT_EQ(pane.Text(9, 4, 38), " Thank you for choosing Morvane BBS");
  EXPECT_COLOURS(pane, 6, 9, kLightCyan, kBlue);

  tmux.Key("Enter");
  pane = tmux.WaitForText("About test releases");
  ASSERT_TRUE(pane.Contains("About test releases")) << pane.Dump();
  tmux.Key("Enter");
  pane = tmux.WaitForText("Do you wish to start the installation? [Y/N] : ");
  EXPECT_EQ(pane.Text(8, 4, 59), " SETUP will now install Morvane Bulletin Board to C:\\BBS");
  tmux.Type("y");

  // The first question block, its field in the editing colours.
  // The field is drawn last, just before the first key is read.
  pane = tmux.WaitForText(" \u25a0 C:\\BBS\\DATA\\");
  ASSERT_TRUE(pane.Contains(" Data directory pathname:")) << pane.Dump();
  int heading = 0;
  for (int row = 8; row <= 24; ++row) {
    if (pane.Text(row, 4, 21) == " Data Directory - ") heading = row;
  }
  ASSERT_NE(heading, 0) << pane.Dump();
  EXPECT_COLOURS(pane, 6, heading, kLightRed, kBlue);
  EXPECT_EQ(pane.Text(heading + 2, 4, 66),
            " The Data directory will contain all of the data files (*.DAT),");
  EXPECT_COLOURS(pane, 6, heading + 2, kLightCyan, kBlue);
  const int fieldRow = heading + 7;
  EXPECT_EQ(pane.Text(fieldRow - 1, 4, 29), " Data directory pathname: ");
  EXPECT_EQ(pane.Text(fieldRow, 4, 6), " \u25a0 ");
  EXPECT_COLOURS(pane, 5, fieldRow, kRed, kBlue);
  EXPECT_EQ(pane.Text(fieldRow, 7, 52), "C:\\BBS\\DATA\\" + std::string(34, ' '));
  for (int column = 7; column <= 51; ++column)
    EXPECT_COLOURS(pane, column, fieldRow, kWhite, kBlue);
  EXPECT_TRUE(tmux.WaitForCursor(7, fieldRow));

  // A new answer replaces the default as soon as the sysop types.
  tmux.Type("c:\\bbs\\files");
  pane = tmux.WaitForText("C:\\BBS\\FILES ");
  EXPECT_EQ(pane.Text(fieldRow, 7, 52), "C:\\BBS\\FILES" + std::string(34, ' '));
  EXPECT_COLOURS(pane, 7, fieldRow, kWhite, kBlue);
  EXPECT_TRUE(tmux.WaitForCursor(19, fieldRow));
  tmux.Key("Enter");
  pane = tmux.WaitForText(" Attach file directory pathname:");
  // Accepted: the field is redrawn in the inactive colours (it may have scrolled up).
  int answered = 0;
  for (int row = 8; row <= 24; ++row) {
    if (pane.Text(row, 7, 18) == "C:\\BBS\\FILES") answered = row;
  }
  ASSERT_NE(answered, 0) << pane.Dump();
  for (int column = 7; column <= 51; ++column) EXPECT_COLOURS(pane, column, answered, kCyan, kBlue);

  // The attach directory: End, then Ctrl+Left twice walks back over FMAIL to BBS.
  tmux.Bytes("\x1b[F\x1b[1;5D\x1b[1;5D");
  const int bbsColumn = 7 + 3;
  EXPECT_TRUE(tmux.WaitForCursor(bbsColumn, 0)) << "on the B of BBS";
  tmux.Key("Enter");
  pane = tmux.WaitForText("Enter path to archiving utilities:");
  tmux.Key("Enter");
  pane = tmux.WaitForText("Enter path to protocol utilities:");
  tmux.Key("Enter");

  pane = tmux.WaitForText(" Morvane BBS Installation complete.", 30);
  ASSERT_TRUE(pane.Contains(" Morvane BBS Installation complete.")) << pane.Dump();
  EXPECT_EQ(pane.Text(2, 1, 35), " Morvane BBS Installation complete.");
  EXPECT_COLOURS(pane, 3, 2, kLightGray, kBlack);
  EXPECT_TRUE(fs::is_directory(Home() / "FILES"));

  tmux.Key("Enter");
  pane = tmux.WaitForText("Congratulations, your installation is complete!");
  ASSERT_TRUE(pane.Contains("Congratulations, your installation is complete!")) << pane.Dump();
  EXPECT_EQ(pane.Text(9, 16, 62), "Congratulations, your installation is complete!");
  EXPECT_EQ(pane.At(10, 8).glyph, "\u250c");
  EXPECT_EQ(pane.At(68, 8).glyph, "\u2510");
  EXPECT_EQ(pane.At(10, 16).glyph, "\u2514");
  EXPECT_EQ(pane.At(68, 16).glyph, "\u2518");
  EXPECT_EQ(pane.At(10, 12).glyph, "\u2502");
  EXPECT_EQ(pane.Text(13, 16, 61), "spacebar and type \"F\".  Enter \"1\" as your user");
  EXPECT_COLOURS(pane, 20, 12, kWhite, kBlue);
  EXPECT_COLOURS(pane, 12, 15, kWhite, kBlue);
  EXPECT_COLOURS(pane, 5, 12, kWhite, kBlack);
  EXPECT_COLOURS(pane, 70, 12, kWhite, kBlack);

  // The end: exit code 0, the terminal back in line mode with echo, a shell that works.
  tmux.Key("Enter");
  pane = tmux.WaitForText("SETUP-EXIT=");
  EXPECT_TRUE(pane.Contains("SETUP-EXIT=0")) << pane.Dump();
  pane = tmux.WaitForText("MODES ");
  EXPECT_TRUE(pane.Contains("MODES icanon echo")) << pane.Dump();
  pane = tmux.WaitForText("$ ");
  tmux.Type("echo ok$((40+2))");
  tmux.Key("Enter");
  pane = tmux.WaitForText("ok42");
  EXPECT_TRUE(pane.Contains("echo ok$((40+2))")) << "typing is echoed\n" << pane.Dump();
  EXPECT_TRUE(pane.Contains("ok42")) << pane.Dump();
}

TEST_F(SetupOnTerminal, CtrlCAtAQuestionLeavesTheTerminalUsable) {
  testsupport::WriteFileBytes(Home() / "GENERIC.MNU", "menu");
  const auto before = testsupport::SnapshotTree(drive_.Path());
  // The shell catches the interrupt so that it goes on after SETUP (SETUP does not
  // inherit a caught signal).
  Tmux tmux(sockets_.Path(), Home(),
            "trap true INT; " + SetupCommand(true) +
                "; echo \"SETUP-EXIT=$?\"; echo MODES $(stty -a | tr ' ;' '\\n\\n' |"
                " grep -E '^-?(icanon|echo)$'); sleep 30");
  tmux.WaitForText("Thank you for choosing Morvane BBS");
  tmux.Key("Enter");
  tmux.Key("Enter");
  tmux.Type("y");
  tmux.WaitForText(" \u25a0 C:\\BBS\\DATA\\");
  tmux.Type("c:\\half");
  tmux.WaitForText("C:\\HALF");
  tmux.Key("C-c");
  const Pane pane = tmux.WaitForText("MODES ");
  EXPECT_FALSE(pane.Contains("SETUP-EXIT=0")) << pane.Dump();
  EXPECT_TRUE(pane.Contains("SETUP-EXIT=")) << pane.Dump();
  EXPECT_TRUE(pane.Contains("MODES icanon echo")) << pane.Dump();
  EXPECT_EQ(testsupport::SnapshotTree(drive_.Path()), before);
}

TEST_F(SetupOnTerminal, TitleSlidesInFromTheRight) {
  // With real timing the marquee takes about four seconds; catch it part of the way.
  Tmux tmux(sockets_.Path(), Home(), SetupCommand(false) + "; echo \"SETUP-EXIT=$?\"; sleep 30");
  const std::string title = "Morvane Bulletin Board Installation for v7.01 ALPHA II";
  // A frame caught while it is being drawn can mix two ticks: wait for a whole one.
  bool sawPartial = false;
  const Pane partial = tmux.WaitFor(
      [&](const Pane& p) {
        const std::string row = p.Text(1);
        const std::size_t start = row.find("Mor");
        if (start == std::string::npos) return false;
        if (start <= 12) return true;  // already in place: too late
        // What is shown is the start of the title, ending in column 79.
        const std::string shown = row.substr(start, 79 - start);
        sawPartial = shown == (title + std::string(13, ' ')).substr(0, shown.size()) &&
                     row.substr(0, start) == std::string(start, ' ');
        return sawPartial;
      },
      10);
  EXPECT_TRUE(sawPartial) << partial.Dump();
  const Pane done = tmux.WaitForText("Thank you for choosing Morvane BBS", 15);
  EXPECT_EQ(done.Text(1, 13, 66), title);
  tmux.Key("Enter");
  tmux.Key("Enter");
  tmux.Type("n");  // decline: the board directory is empty, nothing to erase
  tmux.WaitForText("Press any Key...");
  tmux.Key("Enter");
  const Pane end = tmux.WaitForText("SETUP-EXIT=");
  EXPECT_TRUE(end.Contains("SETUP-EXIT=10")) << end.Dump();
}

TEST_F(SetupOnTerminal, AMoveIsShownWhileTheFileIsCopied) {
  // A large distributed file (sparse: it costs no disk to make), so that SETUP can be
  // stopped in the middle of its copy and the screen looked at as it then stands. It
  // is reached through a link, which is copied through (a file itself would move by a
  // rename, at once).
  const fs::path file = drive_ / "BIG.ANS";
  std::ofstream(file).close();
  fs::resize_file(file, std::uintmax_t{384} << 20);
  const fs::path big = Home() / "BIG.ANS";
  fs::create_symlink(file, big);
  const fs::path pidFile = sockets_.Path() / "setup.pid";
  Tmux tmux(
      sockets_.Path(), Home(),
      "sh -c " +
          ShellQuote("echo $$ > " + ShellQuote(pidFile.string()) + "; exec " + SetupCommand(true)) +
          "; echo \"SETUP-EXIT=$?\"; sleep 30");
  tmux.WaitForText("Thank you for choosing Morvane BBS");
  tmux.Key("Enter");
  tmux.Key("Enter");
  tmux.Type("y");
  tmux.WaitForText(" \u25a0 C:\\BBS\\DATA\\");
  std::ifstream pidIn(pidFile);
  pid_t pid = 0;
  pidIn >> pid;
  ASSERT_GT(pid, 0);
  for (int answer = 0; answer < 4; ++answer) tmux.Key("Enter");

  // The copy has begun once a file appears in the miscellaneous directory.
  auto copyStarted = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Home() / "MISC", error))
      if (entry.is_regular_file()) return true;
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!copyStarted() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(copyStarted()) << tmux.Capture().Dump();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // The source is erased only once its copy is whole.
  const bool stillCopying = fs::exists(big);
  const Pane pane = tmux.WaitForText("Moving BIG.ANS to C:\\BBS\\MISC\\BIG.ANS", 10);
  kill(pid, SIGCONT);
  ASSERT_TRUE(stillCopying) << "stopped only after the copy";
  EXPECT_TRUE(pane.Contains("            Moving BIG.ANS to C:\\BBS\\MISC\\BIG.ANS")) << pane.Dump();

  const Pane done = tmux.WaitForText(" Morvane BBS Installation complete.", 60);
  ASSERT_TRUE(done.Contains(" Morvane BBS Installation complete.")) << done.Dump();
  EXPECT_EQ(fs::file_size(Home() / "MISC" / "BIG.ANS"), std::uintmax_t{384} << 20);
  tmux.Key("Enter");
  tmux.WaitForText("Congratulations, your installation is complete!");
  tmux.Key("Enter");
  const Pane end = tmux.WaitForText("SETUP-EXIT=");
  EXPECT_TRUE(end.Contains("SETUP-EXIT=0")) << end.Dump();
}

TEST_F(SetupOnTerminal, ASmallTerminalShowsTheSizeNeededAndDropsTheKeysTypedMeanwhile) {
  Tmux tmux(sockets_.Path(), Home(), SetupCommand(true) + "; echo \"SETUP-EXIT=$?\"; sleep 30", 60,
            20);
  const std::string notice = "Please make the terminal at least 80 by 25 (it is 60 by 20)";
  Pane pane = tmux.WaitForText(notice);
  ASSERT_TRUE(pane.Contains(notice)) << pane.Dump();
  EXPECT_EQ(pane.Text(10, 1, 60), notice + " ") << "one line in the middle";
  EXPECT_FALSE(pane.Contains("Thank you")) << pane.Dump();

  EXPECT_TRUE(pane.Contains("Keys wait for the full screen")) << pane.Dump();

  // Enter, typed while the terminal is too small, answers nothing: the first page stays
  // until a key typed while it shows.
  tmux.Key("Enter");
  tmux.Resize(80, 25);
  pane = tmux.WaitForText("Thank you for choosing Morvane BBS");
  ASSERT_TRUE(pane.Contains("Press [ENTER] now to continue.")) << pane.Dump();
  EXPECT_FALSE(pane.Contains(notice)) << pane.Dump();
  tmux.Key("Enter");
  pane = tmux.WaitForText("About test releases");
  ASSERT_TRUE(pane.Contains("About test releases")) << pane.Dump();
  // Had the early Enter counted, this one would answer the start question.
  tmux.Key("Enter");
  pane = tmux.WaitForText("Do you wish to start the installation? [Y/N] : ");
  ASSERT_TRUE(pane.Contains("Do you wish to start the installation? [Y/N] : ")) << pane.Dump();
  EXPECT_FALSE(pane.Contains(": Yes")) << pane.Dump();
  EXPECT_FALSE(pane.Contains("Data Directory")) << pane.Dump();
  EXPECT_EQ(pane.At(3, 7).glyph, "\u250c") << "the whole screen drawn again\n" << pane.Dump();
  EXPECT_EQ(pane.At(78, 25).glyph, "\u2518") << pane.Dump();
  EXPECT_EQ(pane.Text(1, 13, 66), "Morvane Bulletin Board Installation for v7.01 ALPHA II");
}

// Over a board, the first thing SETUP asks is whether to replace it: Enter pressed twice
// as SETUP starts (to get past screens that are not there) must not answer it.
TEST_F(SetupOnTerminal, KeysTypedAheadDoNotAnswerProceed) {
  testsupport::RunOptions install;
  install.input = "\n\n\n\n\n\n\n\n\n";
  install.cwd = Home();
  install.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
  ASSERT_EQ(testsupport::RunBuiltProgram(SETUP_EXE, install).exitCode, 0);
  const std::string before = testsupport::ReadFileBytes(Home() / "MORVANE.DAT");

  // The keys reach the terminal before SETUP runs: it starts once "go" is there.
  const fs::path go = sockets_.Path() / "go";
  Tmux tmux(sockets_.Path(), Home(),
            "echo ready; while [ ! -e " + ShellQuote(go.string()) + " ]; do sleep 0.05; done; " +
                SetupCommand(true) + "; echo \"SETUP-EXIT=$?\"; sleep 30");
  ASSERT_TRUE(tmux.WaitForText("ready").Contains("ready"));
  tmux.Key("Enter");
  tmux.Key("Enter");
  testsupport::WriteFileBytes(go, "");
  Pane pane = tmux.WaitForText("Proceed? ");
  ASSERT_TRUE(pane.Contains("Proceed? ")) << pane.Dump();
  // Had an Enter counted, this key would land on the next screen.
  tmux.Type("n");
  pane = tmux.WaitForText("SETUP-EXIT=");
  EXPECT_TRUE(pane.Contains("Proceed? No")) << pane.Dump();
  EXPECT_TRUE(pane.Contains("SETUP-EXIT=1")) << pane.Dump();
  EXPECT_EQ(testsupport::ReadFileBytes(Home() / "MORVANE.DAT"), before);
}

}  // namespace
}  // namespace morvane::setup
