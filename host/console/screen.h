// The PC's text screen: 80 by 25 cells of a CP437 character and a colour attribute, a
// text window, a cursor and the current attribute, and whole-screen images. Nothing here
// knows about the host; a display shows the model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::host {

// The PC's text colours; an attribute is foreground + 16 * background (+ kBlink).
namespace colour {
inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5,
                     kBrown = 6, kLightGray = 7, kDarkGray = 8, kLightBlue = 9, kLightGreen = 10,
                     kLightCyan = 11, kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;
inline constexpr int kBlink = 128;
}  // namespace colour

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kScreenImageBytes = 2 * kScreenColumns * kScreenRows;  // 4000
using ScreenImage = std::array<std::uint8_t, kScreenImageBytes>;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The screen model: cells, window, cursor and attribute. Coordinates are 1-based;
// the cursor is relative to the window.
//
// Where nothing shows the cells as they change (a transcript), they can be deferred:
// cursor, window and attribute stay exact at every step, and what changes cells is kept
// as a short journal that is played when a cell is read. Output that scrolls the whole
// screen forgets its old journal once every row has scrolled away, so a program that
// writes a line per record keeps no more than about a screenful of it.
class Screen {
 public:
  Screen();

  // Cells deferred (true) or kept up to date with every write (false, the start).
  void DeferCells(bool defer);

  void ClrScr();              // clears the window in the current attribute, cursor home
  void ClrEol();              // clears from the cursor to the window's right edge
  void GotoXY(int x, int y);  // ignored when outside the window
  int WhereX() const { return state_.cursorX; }
  int WhereY() const { return state_.cursorY; }
  // Columns x1..x2, rows y1..y2 of the screen; ignored when invalid. Cursor home.
  void Window(int x1, int y1, int x2, int y2);
  int WindowLeft() const { return state_.winX1; }
  int WindowTop() const { return state_.winY1; }
  int WindowRight() const { return state_.winX2; }
  int WindowBottom() const { return state_.winY2; }

  // Foreground 0-15; a value above 15 is (value mod 16) blinking.
  void TextColor(int colour);
  void TextBackground(int colour);  // 0-7
  std::uint8_t TextAttr() const { return state_.attr; }
  void SetTextAttr(std::uint8_t attr) { state_.attr = attr; }

  // Writes one CP437 byte as the console does: 7 bell, 8 back one column, 10 line
  // feed, 13 carriage return; every other byte is a glyph. Wraps at the window's
  // right edge and scrolls the window at its bottom.
  void Put(std::uint8_t ch);
  // Put for each byte of a text; runs of glyphs go into their row at once.
  void PutText(std::string_view cp437);
  void LineEnd();  // carriage return and line feed

  void PutImage(const ScreenImage& image);  // the whole screen, window untouched
  ScreenImage Image() const;

  const Cell& At(int column, int row) const;  // screen coordinates, 1-based
  // The text of screen row `row` from column `from` on (tests and diagnostics).
  std::string RowText(int row, int from = 1, int to = kScreenColumns) const;

  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  // Cursor position on the screen, 1-based.
  int ScreenCursorX() const { return state_.winX1 + state_.cursorX - 1; }
  int ScreenCursorY() const { return state_.winY1 + state_.cursorY - 1; }

 private:
  // Everything but the cells that writing depends on.
  struct State {
    int winX1 = 1, winY1 = 1, winX2 = kScreenColumns, winY2 = kScreenRows;
    int cursorX = 1, cursorY = 1;
    std::uint8_t attr = 0x07;
    // Rows are kept in rotation: screen row 1 is stored row topRow, so scrolling the
    // whole screen (a line per record in a long transcript) moves no cells.
    int topRow = 0;
    bool FullWindow() const {
      return winX1 == 1 && winY1 == 1 && winX2 == kScreenColumns && winY2 == kScreenRows;
    }
  };
  // The writing itself; with `cells` false only the state follows (deferred cells).
  // Both return the number of whole-screen scrolls.
  int DoPutText(State& s, std::string_view cp437, bool cells) const;
  int DoLineFeed(State& s, bool cells) const;
  void DoClrScr(const State& s) const;
  void DoClrEol(const State& s) const;

  void Journal(char op, const State& s, std::string_view text = {});
  void KeepJournalShort();
  void Play() const;  // plays the journal into the cells, which are then exact
  Cell& CellAt(const State& s, int column, int row) const;
  static std::size_t Index(const State& s, int column, int row);

  // Deferred cells: the cells are those of `cells_` with the journal's writes played
  // over them (each write carries the state it started from).
  mutable std::array<Cell, kScreenColumns * kScreenRows> cells_;
  mutable std::string journal_;
  State state_;
  bool cursorVisible_ = true;
  bool deferred_ = false;
  // Where in the journal the writes that scrolled the whole screen the last 25 times
  // start.
  mutable std::array<std::size_t, kScreenRows> marks_{};
  mutable std::size_t markCount_ = 0, markNext_ = 0;
};

}  // namespace morvane::host
