// The screen model drawn on a real terminal with ANSI/xterm sequences. Only the cells
// that changed since the last drawing are sent, and an attribute only when it changes.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "host/console/cp437.h"
#include "host/console/display.h"
#include "host/console/internal/terminal_modes.h"
#include "host/failure.h"
#include "host/interrupt.h"

namespace morvane::host {
namespace {

using Clock = std::chrono::steady_clock;
// Bursts of small writes (a marquee, progress dots) are drawn at most this often.
constexpr auto kDrawInterval = std::chrono::milliseconds(30);

// PC colour order (blue, green, cyan, red, ...) to ANSI order (red, green, yellow, ...).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendMoveTo(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

void AppendAttribute(std::string& out, std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  if (attr & colour::kBlink) out += "5;";
  AppendNumber(out, fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
  out += ';';
  AppendNumber(out, 40 + kAnsiColour[bg]);
  out += 'm';
}

// A row counts as used when it shows something: a glyph or a background colour.
int LastUsedRow(const Screen& screen) {
  for (int row = kScreenRows; row >= 1; --row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      const bool blank = cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
      if (!blank || (cell.attr & 0x70) != 0) return row;
    }
  return 0;
}

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(int fd) : fd_(fd) {
    console_terminal::SetOutput(fd_);
    console_terminal::SetResumeHook([this] {
      full_ = true;
      if (screen_ && !finished_) Draw(*screen_);
    });
    Send("\x1b[0m\x1b[2J\x1b[H");
  }
  ~TerminalDisplay() override {
    if (!finished_ && screen_) {
      try {
        Finish(*screen_);
      } catch (...) {  // a gone terminal: nothing more to restore on it
      }
    }
    console_terminal::SetResumeHook(nullptr);
    console_terminal::SetOutput(-1);
  }

  void Written(std::uint8_t) override {}

  void Changed(const Screen& screen) override {
    screen_ = &screen;
    if (finished_) return;
    if (Clock::now() - lastDraw_ >= kDrawInterval) Draw(screen);
  }

  void Flush(const Screen& screen) override {
    screen_ = &screen;
    if (!finished_) Draw(screen);
  }

  void Show(const Screen& screen) override { Flush(screen); }

  void Finish(const Screen& screen) override {
    if (finished_) return;
    finished_ = true;
    // A terminal still too small is shown its top left part at the end: the program's
    // last words stay readable.
    if (tooSmall_) full_ = true;
    finishing_ = true;
    std::string out;
    try {
      Draw(screen);
    } catch (...) {
    }
    // Leave the shell's prompt below what the program drew, in the terminal's colours:
    // on the cursor's line when nothing was drawn there or below, else on a new line.
    const int lastUsed = LastUsedRow(screen);
    out += "\x1b[0m\x1b[?25h";
    if (screen.ScreenCursorY() > lastUsed) {
      AppendMoveTo(out, 1, std::min(screen.ScreenCursorY(), rows_));
    } else {
      AppendMoveTo(out, 1, std::clamp(lastUsed, 1, rows_));
      out += "\r\n";
    }
    console_terminal::SetOutput(-1);
    console_terminal::RestoreInput();
    Send(out, false);
  }

  bool Timed() const override { return true; }
  bool KeysAreSeen() const override { return !tooSmall_; }
  bool TakeShownAgain() override { return std::exchange(shownAgain_, false); }

 private:
  void Draw(const Screen& screen) {
    if (console_terminal::TakeResumed()) full_ = true;
    if (full_) {
      const bool wasTooSmall = tooSmall_;
      MeasureTerminal();
      if (wasTooSmall && !tooSmall_) {
        // Whatever was typed while only the notice showed answers nothing.
        console_terminal::DropTypedInput();
        shownAgain_ = true;
      }
    }
    if (tooSmall_ && !finishing_) {
      // Nothing of the screen until the terminal is large enough (a resize draws it
      // whole again); keys typed meanwhile are dropped.
      if (full_) ShowSizeNotice();
      full_ = false;
      lastDraw_ = Clock::now();
      return;
    }
    std::string out;
    if (full_) {
      out += "\x1b[0m\x1b[2J";
      attrKnown_ = false;
      cursorShown_.reset();
    }
    int atColumn = 0, atRow = 0;  // where the terminal's cursor is; 0 unknown
    bool drewCells = false;
    // A terminal smaller than the PC screen (at the end) shows its top left part: a
    // wrapped or scrolled line would garble every row below it.
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const Cell& cell = screen.At(column, row);
        Cell& shown = drawn_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
        if (!full_ && cell == shown) continue;
        if (!drewCells) {
          out += "\x1b[?25l";  // no cursor flicker across the screen while drawing
          cursorShown_ = false;
          drewCells = true;
        }
        if (atRow != row || atColumn != column) AppendMoveTo(out, column, row);
        if (!attrKnown_ || attr_ != cell.attr) {
          AppendAttribute(out, cell.attr);
          attr_ = cell.attr;
          attrKnown_ = true;
        }
        out += Cp437ToUtf8(cell.ch);
        shown = cell;
        atRow = row;
        atColumn = column + 1;
        if (atColumn > columns_) atRow = atColumn = 0;  // the wrap is the terminal's
      }
    }
    const int cursorX = std::min(screen.ScreenCursorX(), columns_);
    const int cursorY = std::min(screen.ScreenCursorY(), rows_);
    if (drewCells || full_ || cursorX != cursorX_ || cursorY != cursorY_) {
      AppendMoveTo(out, cursorX, cursorY);
      cursorX_ = cursorX;
      cursorY_ = cursorY;
    }
    if (!cursorShown_ || *cursorShown_ != screen.CursorVisible()) {
      out += screen.CursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
      cursorShown_ = screen.CursorVisible();
    }
    full_ = false;
    lastDraw_ = Clock::now();
    console_terminal::SetLastRow(std::min(std::max(LastUsedRow(screen), cursorY), rows_));
    Send(out);
  }

  void MeasureTerminal() {
    winsize size{};
    const bool known = ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    columns_ = known ? std::min<int>(size.ws_col, kScreenColumns) : kScreenColumns;
    rows_ = known ? std::min<int>(size.ws_row, kScreenRows) : kScreenRows;
    tooSmall_ = columns_ < kScreenColumns || rows_ < kScreenRows;
    terminalColumns_ = known ? size.ws_col : kScreenColumns;
    terminalRows_ = known ? size.ws_row : kScreenRows;
  }

  // One line in the middle of the terminal: the size needed and the size it has.
  void ShowSizeNotice() {
    const std::string now =
        std::to_string(terminalColumns_) + " by " + std::to_string(terminalRows_);
    std::string text = "Please make the terminal at least 80 by 25 (it is " + now + ")";
    std::string keys = "Keys wait for the full screen: what is typed now is dropped.";
    if (static_cast<int>(text.size()) > columns_) {
      text = "80x25 needed, now " + now;
      keys = "Keys wait for it.";
    }
    const auto fit = [this](std::string& line) {
      if (static_cast<int>(line.size()) > columns_) line.resize(static_cast<std::size_t>(columns_));
    };
    fit(text);
    fit(keys);
    const int row = (rows_ + 1) / 2;
    std::string out = "\x1b[0m\x1b[?25l\x1b[2J";
    AppendMoveTo(out, (columns_ - static_cast<int>(text.size())) / 2 + 1, row);
    out += text;
    if (row < rows_) {
      AppendMoveTo(out, (columns_ - static_cast<int>(keys.size())) / 2 + 1, row + 1);
      out += keys;
    }
    attrKnown_ = false;
    cursorShown_ = false;
    cursorX_ = cursorY_ = 0;
    console_terminal::SetLastRow(row);
    Send(out);
  }

  void Send(const std::string& out, bool raise = true) {
    if (console_terminal::WriteFully(fd_, out.data(), out.size(), InterruptWaitFd()) || !raise)
      return;
    ActOnInterrupt();  // a signal while the terminal took nothing ends the program
    throw RunTimeError(dos_error::kDiskWrite, "write CON");
  }

  int fd_;
  bool finished_ = false;
  bool finishing_ = false;
  bool full_ = true;         // the first drawing paints every cell
  bool tooSmall_ = false;    // smaller than the PC screen: a notice instead of the screen
  bool shownAgain_ = false;  // the screen was drawn again after the notice
  int terminalColumns_ = kScreenColumns, terminalRows_ = kScreenRows;
  const Screen* screen_ = nullptr;
  std::array<Cell, kScreenColumns * kScreenRows> drawn_{};
  std::uint8_t attr_ = 0;
  bool attrKnown_ = false;
  std::optional<bool> cursorShown_;
  int cursorX_ = 0, cursorY_ = 0;
  int columns_ = kScreenColumns, rows_ = kScreenRows;  // the area of the screen shown
  Clock::time_point lastDraw_{};
};

}  // namespace

std::unique_ptr<Display> MakeTerminalDisplay(int fd) {
  return std::make_unique<TerminalDisplay>(fd);
}

}  // namespace morvane::host
