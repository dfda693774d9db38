// The terminal display and raw key input, driven through a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "host/console/console.h"
#include "host/console/display.h"
#include "host/console/key_input.h"
#include "host/failure.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

// A pseudo-terminal pair in which the test plays the user and the screen on the master end, while
// the code under test gets the slave end as its terminal. The object owns both descriptors and
// closes them at its end, so helpers take it by reference.
class Pty {
 public:
  Pty() {
    // On failure both descriptors become -1, so Ok() is false and the destructor closes nothing.
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      master_ = slave_ = -1;
      return;
    }
    // A known cooked mode to compare with after the program.
    termios mode{};
    tcgetattr(slave_, &mode);
    mode.c_lflag |= ICANON | ECHO | ISIG;
    tcsetattr(slave_, TCSANOW, &mode);
    // Read back rather than copied from `mode`, so that later comparisons use what the terminal
    // really took.
    tcgetattr(slave_, &original_);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool Ok() const { return master_ >= 0; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const termios& Original() const { return original_; }

  // Asks the terminal anew at each call. The mode belongs to the terminal and not to a process, so
  // this also shows what a forked child has set or restored.
  termios Mode() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode;
  }
  // What the program wrote so far.
  std::string Output(int quietMs = 50) const {
    // Reading consumes the bytes: each call returns what came since the call before, and a call
    // whose result is dropped clears the way for the next check. The end is taken to be reached
    // once nothing arrives for quietMs milliseconds.
    std::string out;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return out;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void Type(const std::string& keys) const {
    // A failed assertion here leaves Type and not the calling test, which goes on with its next
    // line.
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

 private:
  int master_ = -1, slave_ = -1;
  termios original_{};
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Makes escape sequences readable in failure messages: the escape byte is shown as \e instead of
// acting on the terminal that displays the test's output.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return out;
}

// Compares the fields that EnterRaw changes: the local and input flags, VMIN and VTIME. A further
// field changed there has to be added here, or the tests would not notice that it was left
// unrestored.
bool SameCookedMode(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(TerminalDisplay, DrawsColoursGlyphsAndCursor) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  console.TextBackground(1);
  console.TextColor(28);  // blinking light red on blue
  // In CP437 0xC4 is the horizontal line and 0xFE the small square. Colour 28 is 16 for blinking
  // plus 12 for light red, hence 5;91 in the attribute expected below, and background 1 gives 44.
  console.Write("\xC4\xFE");
  console.SetCursorShape(9, 0);
  console.Flush();
  const std::string first = pty.Output();
  SCOPED_TRACE(Visible(first));
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("\x1b[0;5;91;44m─■"), std::string::npos);
  EXPECT_NE(first.find("\x1b[0;37;40m"), std::string::npos) << "the rest in light grey";
  EXPECT_NE(first.find("\x1b[1;3H"), std::string::npos) << "cursor placed";
  // The search for the part common to show and hide finds the last of either; when that is also
  // the last hide, no show came after it.
  EXPECT_EQ(first.rfind("\x1b[?25"), first.rfind("\x1b[?25l")) << "and hidden at last";

  // Only what changed is sent, and the attribute only when it changes.
  console.GotoXY(10, 5);
  console.Write("ZY");
  console.Flush();
  const std::string second = pty.Output();
  SCOPED_TRACE(Visible(second));
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  // GotoXY takes the column first and the escape sequence the row first, so (10, 5) becomes 5;10H.
  EXPECT_NE(second.find("\x1b[5;10H\x1b[0;5;91;44mZY"), std::string::npos);
  EXPECT_EQ(Count(second, "\x1b[0;"), 1u);
  // A bound on the length shows that the unchanged cells were not sent again: a whole screen has
  // 80 times 25, or 2000, cells.
  EXPECT_LT(second.size(), 60u);

  console.Write("W");
  console.Flush();
  const std::string third = pty.Output();
  SCOPED_TRACE(Visible(third));
  EXPECT_NE(third.find("W"), std::string::npos);
  // W has the attribute that is still in force from ZY, so no attribute sequence is due even
  // though this is a separate drawing.
  EXPECT_EQ(Count(third, "\x1b[0;"), 0u);

  console.Flush();
  EXPECT_EQ(pty.Output(), "") << "nothing changed, nothing sent";

  console.SetCursorShape(7, 8);
  console.Flush();
  EXPECT_NE(pty.Output().find("\x1b[?25h"), std::string::npos);
}

TEST(TerminalDisplay, UpdateAndCursorChangesDrawWithoutWaitingForAKey) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  console.Write("first");  // drawn at once: nothing was drawn before
  console.Write(" step");  // may wait for the next drawing
  // There is no Flush in this test: the text and the cursor change have to reach the terminal
  // through Update and SetCursorShape alone.
  console.Update();
  console.SetCursorShape(9, 0);  // just after a drawing: drawn all the same
  const std::string hidden = pty.Output();
  SCOPED_TRACE(Visible(hidden));
  EXPECT_NE(hidden.find("step"), std::string::npos);
  EXPECT_EQ(hidden.rfind("\x1b[?25"), hidden.rfind("\x1b[?25l")) << "hidden at last";
  console.SetCursorShape(7, 8);
  EXPECT_NE(pty.Output().find("\x1b[?25h"), std::string::npos);
}

// The PC counts blue as 1 and red as 4, ANSI the other way round, so these two bits change places:
// PC 3 (cyan) is ANSI 6, PC 6 is ANSI 3. Colours 8 to 15 use the 90s and 16 adds blinking: 11 on 3
// gives 96;46.
TEST(TerminalDisplay, PcColoursInAnsiOrder) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  // Each case: the text colour and the background; the attributes written before a text.
  const testsupport::TestCase<std::pair<int, int>, std::string> cases[] = {
      {{0, 7}, "\x1b[0;30;47m"},  {{1, 0}, "\x1b[0;34;40m"},       {{2, 0}, "\x1b[0;32;40m"},
      {{3, 1}, "\x1b[0;36;44m"},  {{4, 0}, "\x1b[0;31;40m"},       {{5, 0}, "\x1b[0;35;40m"},
      {{6, 4}, "\x1b[0;33;41m"},  {{7, 6}, "\x1b[0;37;43m"},       {{8, 0}, "\x1b[0;90;40m"},
      {{9, 0}, "\x1b[0;94;40m"},  {{10, 2}, "\x1b[0;92;42m"},      {{11, 3}, "\x1b[0;96;46m"},
      {{12, 5}, "\x1b[0;91;45m"}, {{13, 0}, "\x1b[0;95;40m"},      {{14, 0}, "\x1b[0;93;40m"},
      {{15, 1}, "\x1b[0;97;44m"}, {{16 + 1, 0}, "\x1b[0;5;34;40m"}};
  // An attribute is sent when it changes, so neighbouring cases must differ; two equal ones in a
  // row would leave the second x without a sequence before it.
  for (const auto& c : cases) {
    console.TextColor(c.input.first);
    console.TextBackground(c.input.second);
    console.Write("x");
  }
  console.Flush();
  const std::string out = pty.Output();
  testsupport::ForEachCase(cases, [&](const std::pair<int, int>&, const std::string& sgr) {
    EXPECT_NE(out.find(sgr + "x"), std::string::npos);
  });
}

TEST(TerminalDisplay, Cp437ControlGlyphsAndBlanks) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  // The first drawing is made and thrown away, so that the output checked below comes from the
  // image alone.
  console.Flush();
  pty.Output();
  ScreenImage image = console.Model().Image();
  const std::uint8_t glyphs[] = {1, 16, 27, 127, 0, 218, 'q'};
  // An image holds two bytes for each cell with the character first, so 2 * i changes the
  // character of cell i and keeps its attribute.
  for (std::size_t i = 0; i < sizeof glyphs; ++i) image[2 * i] = glyphs[i];
  console.PutScreenImage(image);
  console.Flush();
  const std::string out = pty.Output();
  EXPECT_NE(out.find("☺►←⌂ ┌q"), std::string::npos) << Visible(out);
  for (char c : out) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes of multi-byte UTF-8 characters are 128 or more, so a byte below 32 would be a control
    // code sent raw. 27 is let through because it starts the escape sequences; glyph 27 itself
    // must come out as the arrow.
    EXPECT_TRUE(b >= 32 || b == 27) << "raw control byte " << int{b} << " in " << Visible(out);
  }
}

TEST(TerminalDisplay, SmallTerminalShowsTheSizeNeededUntilItIsLarger) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  // A winsize gives rows before columns: 20 rows of 60. It is set before the Console is made, so
  // that the very first drawing already meets the small size.
  const winsize small{20, 60, 0, 0};
  ASSERT_EQ(ioctl(pty.Master(), TIOCSWINSZ, &small), 0);
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  console.GotoXY(1, 25);
  console.Write("bottom row");
  console.Flush();
  const std::string notice = pty.Output();
  SCOPED_TRACE(Visible(notice));
  // One line in the middle of the 60 by 20 terminal: row 10, the text centred.
  EXPECT_NE(notice.find("\x1b[10;1HPlease make the terminal at least 80 by 25 (it is 60 by 20)"),
            std::string::npos);
  // The line under it says what becomes of keys.
  EXPECT_NE(notice.find("\x1b[11;1HKeys wait for the full screen: what is typed now is dropped."),
            std::string::npos);
  EXPECT_EQ(notice.find("bottom"), std::string::npos) << "no part of the screen";

  // Keys typed and output written meanwhile: nothing more is drawn.
  pty.Type("k");
  console.Write(" and more");
  console.Flush();
  EXPECT_EQ(pty.Output(), "");

  // Large enough (the resize signal): the whole screen; the key typed before it answers
  // nothing, the next one does.
  const winsize large{30, 100, 0, 0};
  ASSERT_EQ(ioctl(pty.Master(), TIOCSWINSZ, &large), 0);
  raise(SIGWINCH);  // the test is not the terminal's foreground job: no signal of its own
  // raise returns after the handler has run, but OnResize merely sets a flag; the redraw is done
  // by this Flush. The n is typed after it, so that it belongs to the full screen and is not
  // dropped with the k.
  console.Flush();
  pty.Type("n");
  EXPECT_EQ(console.ReadKey(), 'n');
  const std::string redraw = pty.Output();
  SCOPED_TRACE(Visible(redraw));
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  // Text written while the notice was up is kept in the screen's contents, so both parts appear
  // together on row 25.
  EXPECT_NE(redraw.find("\x1b[25;1Hbottom row and more"), std::string::npos);

  // Too small again: a wide but short terminal, then a narrow one (the short form).
  // Each case: the terminal's rows and columns; the line shown.
  const testsupport::TestCase<std::pair<unsigned short, unsigned short>, std::string> sizes[] = {
      {{24, 132}, "\x1b[12;11HPlease make the terminal at least 80 by 25 (it is 132 by 24)"},
      {{9, 30}, "\x1b[5;3H80x25 needed, now 30 by 9"},
  };
  // The first line has 60 characters and is centred within the screen's 80 columns, not the
  // terminal's 132: (80 - 60) / 2 + 1 is column 11. The short form has 25 characters in 30
  // columns: (30 - 25) / 2 + 1 is column 3.
  testsupport::ForEachCase(sizes, [&](const auto& size, const std::string& line) {
    const winsize ws{size.first, size.second, 0, 0};
    ASSERT_EQ(ioctl(pty.Master(), TIOCSWINSZ, &ws), 0);
    raise(SIGWINCH);
    console.Flush();
    const std::string again = pty.Output();
    EXPECT_NE(again.find(line), std::string::npos) << Visible(again);
  });
}

TEST(TerminalDisplay, SmallTerminalShowsTheTopLeftPartAtTheEnd) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  const winsize small{10, 40, 0, 0};
  ASSERT_EQ(ioctl(pty.Master(), TIOCSWINSZ, &small), 0);
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  console.GotoXY(38, 2);
  console.Write("abcdef");  // columns 38 to 43
  console.GotoXY(1, 20);
  console.Write("far below");
  console.Flush();
  EXPECT_EQ(pty.Output().find("abc"), std::string::npos) << "the notice while it runs";
  console.Finish();
  const std::string out = pty.Output();
  SCOPED_TRACE(Visible(out));
  EXPECT_NE(out.find("abc"), std::string::npos);
  // Columns 38, 39 and 40 fit in a terminal of 40 columns, so abc is shown and d, in column 41, is
  // cut off.
  EXPECT_EQ(out.find("abcd"), std::string::npos);
  EXPECT_EQ(out.find("far"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[11;"), std::string::npos) << "no row below the terminal";
  EXPECT_EQ(out.find(";41H"), std::string::npos) << "no column right of it";
  // The last written row is 20, but the terminal ends at row 10, so the cursor is left there.
  EXPECT_NE(out.find("\x1b[10;1H\r"), std::string::npos);
}

TEST(TerminalInput, RawModeKeysAndRestore) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  {
    Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
    const termios raw = pty.Mode();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl+C still ends the program";

    // The keys are the up arrow, a, Ctrl with the left arrow, and Enter. An extended key is read
    // as two values, 0 and then its code: 72 for up, 115 for Ctrl+Left.
    pty.Type("\x1b[Aa\x1b[1;5D\r");
    EXPECT_EQ(console.ReadKey(), 0);
    EXPECT_EQ(console.ReadKey(), 72);
    EXPECT_EQ(console.ReadKey(), 'a');
    EXPECT_EQ(console.ReadKey(), 0);
    EXPECT_EQ(console.ReadKey(), 115);
    EXPECT_EQ(console.ReadKey(), 13);
    // A lone Esc key is not held back waiting for a sequence.
    pty.Type("\x1b");
    EXPECT_EQ(console.ReadKey(), 27);
    pty.Type("\x1b[");
    // The sequence is incomplete, so its bytes come back as separate keys instead of being lost or
    // waited on.
    EXPECT_EQ(console.ReadKey(), 27);
    EXPECT_EQ(console.ReadKey(), '[');
    pty.Type("dir\x7f\x7fos\r");
    pty.Output();
    // Each 0x7F erases one character: dir becomes d, and os makes it dos.
    EXPECT_EQ(console.ReadLine(), "dos");
    // Typed characters arrive from the terminal as UTF-8 and are CP437 keys.
    pty.Type(
        "é\xC3"
        "a─€x");
    // é is 130 and the line character 196 in CP437, while the euro sign has no place there. The
    // typed literal is split after \xC3 because a hex escape would take the following a as another
    // digit.
    EXPECT_EQ(console.ReadKey(), 130);
    EXPECT_EQ(console.ReadKey(), 'a') << "a broken character is dropped";
    EXPECT_EQ(console.ReadKey(), 196);
    EXPECT_EQ(console.ReadKey(), 'x') << "a character the PC lacks is no key";

    pty.Type("left over");
    console.Finish();
    const std::string out = pty.Output();
    EXPECT_NE(out.find("\x1b[0m\x1b[?25h"), std::string::npos) << Visible(out);
    // Checked here after Finish and again after the block, where the destructors have run as well:
    // the second restore must not disturb the first.
    EXPECT_TRUE(SameCookedMode(pty.Mode(), pty.Original()));
  }
  pollfd p{pty.Slave(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "typed-ahead keys were drained at the end";
  EXPECT_TRUE(SameCookedMode(pty.Mode(), pty.Original()));
}

TEST(TerminalInput, DestructorRestoresWithoutFinish) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  {
    // No display and no Finish here: the byte source enters raw mode when it is made and has to
    // leave it when the block ends.
    auto keys = MakeFdByteSource(pty.Slave());
    EXPECT_EQ(pty.Mode().c_lflag & ICANON, 0u);
  }
  EXPECT_TRUE(SameCookedMode(pty.Mode(), pty.Original()));
}

TEST(TerminalDisplay, FinishLeavesTheCursorBelowTheScreen) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  console.GotoXY(1, 12);
  console.Write("last");
  console.GotoXY(1, 3);
  console.Finish();
  const std::string out = pty.Output();
  // Row 12 is the last one written, so the cursor goes there and not to row 3, where the program
  // had left it; otherwise a shell prompt would overwrite the text.
  EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[12;1H\r"), std::string::npos) << Visible(out);
  console.Write("after the end");
  console.Flush();
  EXPECT_EQ(pty.Output(), "") << "a finished terminal is not drawn on";
}

TEST(TerminalDisplay, FinishLeavesTheCursorOnAnEmptyCursorLine) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
  console.WriteLn("All Strings have been updated");
  console.Finish();
  const std::string out = pty.Output();
  EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[2;1H"), std::string::npos) << Visible(out);
  // WriteLn has left the cursor on row 2, which is still empty, so no further line end is due; one
  // would leave a blank line before the prompt.
  EXPECT_EQ(out.find("\x1b[2;1H\r\n"), std::string::npos) << Visible(out);
}

// A child process in raw mode on the pseudo-terminal; `act` then ends or stops it.
pid_t RawChild(const Pty& pty, void (*act)(const Pty&, Console&)) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Has to come before the Console: entering raw mode installs the handlers, and InstallHandlers
    // passes over ending signals that are ignored or already have a handler.
    morvane::testsupport::DefaultEndingSignals();
    setpgid(0, 0);  // its own job, so that a stop signal stops it
    // Some of the signals raised in the child, such as SIGSEGV and SIGABRT, dump core by default;
    // the zero limit keeps core files from being left behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    Console console(MakeTerminalDisplay(pty.Slave()), MakeFdByteSource(pty.Slave()));
    console.Write("child");
    console.Flush();
    act(pty, console);
    // Ends the child without running destructors or the rest of the test program, which belongs to
    // the parent.
    _exit(0);
  }
  return pid;
}

TEST(TerminalSignals, FatalSignalsRestoreTheTerminalAndStillEndTheProcess) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGABRT}) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    // RawChild takes a plain function pointer, so the lambda cannot capture `sig`. A static
    // variable needs no capture, and the child gets its value with the fork, so it is set before
    // that.
    static int signalToRaise;
    signalToRaise = sig;
    const pid_t pid = RawChild(pty, [](const Pty&, Console&) { raise(signalToRaise); });
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The parent must see a death by the signal itself, not an exit code: OnFatalSignal puts the
    // default action back and raises the signal again. As no destructor runs in that case, the
    // restored mode is the handler's work.
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << sig;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_TRUE(SameCookedMode(pty.Mode(), pty.Original())) << "signal " << sig;
    const std::string out = pty.Output();
    EXPECT_NE(out.find("\x1b[0m\x1b[?25h"), std::string::npos) << "signal " << sig;
  }
}

TEST(TerminalSignals, StopRestoresAndContinueReentersRawMode) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  const pid_t pid = RawChild(pty, [](const Pty& p, Console& console) {
    // OnStop restores the terminal and stops the process inside this call, which returns once
    // SIGCONT has arrived.
    raise(SIGTSTP);
    // Continued: raw again (or the exit code says not), and the screen drawn anew.
    termios mode{};
    tcgetattr(p.Slave(), &mode);
    console.Flush();
    // The mode was read before the Flush, so it shows what OnContinue did by itself. Exit code 7
    // tells the parent that the terminal was still cooked.
    _exit((mode.c_lflag & (ICANON | ECHO)) == 0 ? 0 : 7);
  });
  ASSERT_GT(pid, 0);
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child too; without it the parent would wait for
  // an end that its own SIGCONT has yet to make possible.
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameCookedMode(pty.Mode(), pty.Original())) << "the shell gets a cooked terminal";
  // Drops what was drawn before the stop, so that the clearing and the word child found below can
  // come from the redraw alone.
  pty.Output();
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "raw mode after the continue";
  const std::string redraw = pty.Output();
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos) << Visible(redraw);
  EXPECT_NE(redraw.find("child"), std::string::npos) << Visible(redraw);
}

}  // namespace
}  // namespace morvane::host
