// The 80 by 25 screen model: what the PC's colour text memory and the text window
// driver hold. Both displays show this model; nothing here knows about the host.
#include <algorithm>

#include "host/console.h"

namespace morvane::host {
namespace {

constexpr std::uint8_t kControlBell = 7;
constexpr std::uint8_t kControlBackspace = 8;
constexpr std::uint8_t kControlLineFeed = 10;
constexpr std::uint8_t kControlReturn = 13;

bool IsWindowValid(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && x1 <= x2 && x2 <= kScreenColumns && y1 >= 1 && y1 <= y2 && y2 <= kScreenRows;
}

}  // namespace

Screen::Screen() { cells_.fill(Cell{}); }

// Screen rows are kept as a ring: topRow_ is the stored row shown as row 1. With topRow_ at 3, row
// 24 gives 23 + 3 = 26, less 25 is stored row 1. Both terms stay below 25, so one subtraction is
// enough.
std::size_t Screen::Index(int column, int row) const {
  int stored = row - 1 + topRow_;
  if (stored >= kScreenRows) stored -= kScreenRows;
  return static_cast<std::size_t>(stored * kScreenColumns + (column - 1));
}

Cell& Screen::CellAt(int column, int row) { return cells_[Index(column, row)]; }

const Cell& Screen::At(int column, int row) const {
  // Static, so that the reference handed back for a position off the screen stays valid.
  static const Cell kOutside{};
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return kOutside;
  return cells_[Index(column, row)];
}

void Screen::ClrScr() {
  const Cell blank{' ', attr_};
  for (int row = winY1_; row <= winY2_; ++row)
    for (int column = winX1_; column <= winX2_; ++column) CellAt(column, row) = blank;
  cursorX_ = 1;
  cursorY_ = 1;
}

void Screen::ClrEol() {
  const Cell blank{' ', attr_};
  const int row = ScreenCursorY();
  for (int column = ScreenCursorX(); column <= winX2_; ++column) CellAt(column, row) = blank;
}

// Positions count from the window's corner: in a window of columns 10 to 20, x may be 1 to 11. One
// outside it leaves the cursor where it was.
void Screen::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > winX2_ - winX1_ + 1 || y > winY2_ - winY1_ + 1) return;
  cursorX_ = x;
  cursorY_ = y;
}

// A window that does not fit the screen is ignored, and the old one stays with its cursor. A valid
// one homes the cursor but clears nothing.
void Screen::Window(int x1, int y1, int x2, int y2) {
  if (!IsWindowValid(x1, y1, x2, y2)) return;
  winX1_ = x1;
  winY1_ = y1;
  winX2_ = x2;
  winY2_ = y2;
  cursorX_ = 1;
  cursorY_ = 1;
}

void Screen::TextColor(int colour) {
  // As the PC console library does: a value above 15 is the colour mod 16 blinking.
  int fg = colour & 0x0F;
  if (colour > 15) fg |= colour::kBlink;
  // The mask keeps the background alone, so a colour of 15 or less also ends blinking.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | fg);
}

void Screen::TextBackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Screen::Put(std::uint8_t ch) {
  switch (ch) {
    case kControlBell:
      return;  // the PC speaker beeps; the host stays silent
    case kControlBackspace:
      // Moves without erasing, and stops at the window's left edge.
      if (cursorX_ > 1) --cursorX_;
      return;
    case kControlLineFeed:
      if (cursorY_ < winY2_ - winY1_ + 1)
        ++cursorY_;
      else
        Scroll();
      return;
    case kControlReturn:
      cursorX_ = 1;
      return;
    default:
      break;
  }
  CellAt(ScreenCursorX(), ScreenCursorY()) = Cell{ch, attr_};
  // The wrap comes at once, not with the next character: filling the window's bottom right cell
  // scrolls it.
  if (++cursorX_ > winX2_ - winX1_ + 1) {
    cursorX_ = 1;
    Put(kControlLineFeed);
  }
}

void Screen::LineEnd() {
  Put(kControlReturn);
  Put(kControlLineFeed);
}

void Screen::Scroll() {
  if (winX1_ == 1 && winY1_ == 1 && winX2_ == kScreenColumns && winY2_ == kScreenRows) {
    // No cell is copied here, but the new bottom row still holds the old top row's text until the
    // blanking below.
    topRow_ = (topRow_ + 1) % kScreenRows;  // the old top row becomes the new bottom one
  } else {
    // From the top down, so that each row is read before it is overwritten. Index wraps by whole
    // rows, so a row's cells lie side by side.
    for (int row = winY1_; row < winY2_; ++row) {
      std::copy(&CellAt(winX1_, row + 1), &CellAt(winX2_, row + 1) + 1, &CellAt(winX1_, row));
    }
  }
  const Cell blank{' ', attr_};
  for (int column = winX1_; column <= winX2_; ++column) CellAt(column, winY2_) = blank;
}

void Screen::PutImage(const ScreenImage& image) {
  std::size_t i = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    // Two bytes a cell, the character first. Going through CellAt puts the image right wherever
    // topRow_ stands.
    for (int column = 1; column <= kScreenColumns; ++column, i += 2) {
      CellAt(column, row) = Cell{image[i], image[i + 1]};
    }
  }
}

ScreenImage Screen::Image() const {
  ScreenImage image{};
  std::size_t i = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column, i += 2) {
      const Cell& cell = At(column, row);
      image[i] = cell.ch;
      image[i + 1] = cell.attr;
    }
  }
  return image;
}

std::string Screen::RowText(int row, int from, int to) const {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  from = std::max(from, 1);
  to = std::min(to, kScreenColumns);
  for (int column = from; column <= to; ++column)
    text.push_back(static_cast<char>(At(column, row).ch));
  return text;
}

}  // namespace morvane::host
