// The 80 by 25 screen model: what the PC's colour text memory and the text window
// driver hold. Both displays show this model; nothing here knows about the host.
#include "host/console/screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/console/keys.h"

namespace morvane::host {
namespace {

// Journal entries: an operation letter, the state it starts from, and for a text its
// length and bytes.
constexpr char kOpText = 'T', kOpClrScr = 'C', kOpClrEol = 'E';
// Beyond this the journal is cut at a point that every row has scrolled past since, or
// played.
constexpr std::size_t kJournalLimit = 32 * 1024;

bool IsWindowValid(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && x1 <= x2 && x2 <= kScreenColumns && y1 >= 1 && y1 <= y2 && y2 <= kScreenRows;
}

constexpr std::array<bool, 256> kControls = [] {
  std::array<bool, 256> controls{};
  for (std::uint8_t ch :
       {control::kBell, control::kBackspace, control::kLineFeed, control::kCarriageReturn})
    controls[ch] = true;
  return controls;
}();

bool IsControl(std::uint8_t ch) { return kControls[ch]; }

// Every control lies below 14: false when none of the 8 bytes at `p` does.
bool MayHoldControl(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  // A byte below 14 borrows into its top bit (a byte of 128 or more never can).
  return ((word - 14 * kOnes) & ~word & kHighs) != 0;
}

}  // namespace

Screen::Screen() { cells_.fill(Cell{}); }

void Screen::DeferCells(bool defer) {
  Play();
  deferred_ = defer;
}

std::size_t Screen::Index(const State& s, int column, int row) {
  int stored = row - 1 + s.topRow;
  if (stored >= kScreenRows) stored -= kScreenRows;
  return static_cast<std::size_t>(stored * kScreenColumns + (column - 1));
}

Cell& Screen::CellAt(const State& s, int column, int row) const {
  return cells_[Index(s, column, row)];
}

const Cell& Screen::At(int column, int row) const {
  static const Cell kOutside{};
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return kOutside;
  Play();
  return cells_[Index(state_, column, row)];
}

void Screen::DoClrScr(const State& s) const {
  const Cell blank{' ', s.attr};
  for (int row = s.winY1; row <= s.winY2; ++row)
    std::fill_n(&CellAt(s, s.winX1, row), s.winX2 - s.winX1 + 1, blank);
}

void Screen::DoClrEol(const State& s) const {
  const int column = s.winX1 + s.cursorX - 1;
  std::fill_n(&CellAt(s, column, s.winY1 + s.cursorY - 1), s.winX2 - column + 1, Cell{' ', s.attr});
}

void Screen::ClrScr() {
  if (deferred_ && state_.FullWindow()) {
    // Every cell is known again: the journal has nothing left to say.
    journal_.clear();
    markCount_ = markNext_ = 0;
    DoClrScr(state_);
  } else if (deferred_) {
    Journal(kOpClrScr, state_);
  } else {
    DoClrScr(state_);
  }
  state_.cursorX = 1;
  state_.cursorY = 1;
}

void Screen::ClrEol() {
  if (deferred_) {
    Journal(kOpClrEol, state_);
  } else {
    DoClrEol(state_);
  }
}

void Screen::GotoXY(int x, int y) {
  const State& s = state_;
  if (x < 1 || y < 1 || x > s.winX2 - s.winX1 + 1 || y > s.winY2 - s.winY1 + 1) return;
  state_.cursorX = x;
  state_.cursorY = y;
}

void Screen::Window(int x1, int y1, int x2, int y2) {
  if (!IsWindowValid(x1, y1, x2, y2)) return;
  state_.winX1 = x1;
  state_.winY1 = y1;
  state_.winX2 = x2;
  state_.winY2 = y2;
  state_.cursorX = 1;
  state_.cursorY = 1;
}

void Screen::TextColor(int colour) {
  // As the PC console library does: a value above 15 is the colour mod 16 blinking.
  int fg = colour & 0x0F;
  if (colour > 15) fg |= colour::kBlink;
  state_.attr = static_cast<std::uint8_t>((state_.attr & 0x70) | fg);
}

void Screen::TextBackground(int colour) {
  state_.attr = static_cast<std::uint8_t>((state_.attr & 0x8F) | ((colour & 0x07) << 4));
}

int Screen::DoLineFeed(State& s, bool cells) const {
  if (s.cursorY < s.winY2 - s.winY1 + 1) {
    ++s.cursorY;
    return 0;
  }
  const Cell blank{' ', s.attr};
  const int width = s.winX2 - s.winX1 + 1;
  if (s.FullWindow()) {
    s.topRow = (s.topRow + 1) % kScreenRows;  // the old top row becomes the new bottom one
    if (cells) std::fill_n(&CellAt(s, 1, kScreenRows), kScreenColumns, blank);
    return 1;
  }
  if (cells) {
    for (int row = s.winY1; row < s.winY2; ++row)
      std::copy_n(&CellAt(s, s.winX1, row + 1), width, &CellAt(s, s.winX1, row));
    std::fill_n(&CellAt(s, s.winX1, s.winY2), width, blank);
  }
  return 0;
}

int Screen::DoPutText(State& s, std::string_view cp437, bool cells) const {
  int scrolls = 0;
  const int width = s.winX2 - s.winX1 + 1;
  for (std::size_t i = 0; i < cp437.size();) {
    const auto ch = static_cast<std::uint8_t>(cp437[i]);
    if (IsControl(ch)) {
      ++i;
      switch (ch) {
        case control::kBell:
          break;  // the PC speaker beeps; the host stays silent
        case control::kBackspace:
          if (s.cursorX > 1) --s.cursorX;
          break;
        case control::kLineFeed:
          scrolls += DoLineFeed(s, cells);
          break;
        default:  // carriage return
          s.cursorX = 1;
          break;
      }
      continue;
    }
    // A run of glyphs up to the window's right edge goes into its row at once.
    const std::size_t room = static_cast<std::size_t>(width - s.cursorX + 1);
    const std::size_t limit = std::min(cp437.size(), i + room);
    std::size_t end = i + 1;
    while (end + 8 <= limit && !MayHoldControl(cp437.data() + end)) end += 8;
    while (end < limit && !IsControl(static_cast<std::uint8_t>(cp437[end]))) ++end;
    if (cells) {
      Cell* cell = &CellAt(s, s.winX1 + s.cursorX - 1, s.winY1 + s.cursorY - 1);
      for (std::size_t k = i; k < end; ++k)
        *cell++ = Cell{static_cast<std::uint8_t>(cp437[k]), s.attr};
    }
    s.cursorX += static_cast<int>(end - i);
    i = end;
    if (s.cursorX > width) {
      s.cursorX = 1;
      scrolls += DoLineFeed(s, cells);
    }
  }
  return scrolls;
}

void Screen::PutText(std::string_view cp437) {
  if (!deferred_) {
    DoPutText(state_, cp437, true);
    return;
  }
  const std::size_t offset = journal_.size();
  Journal(kOpText, state_, cp437);
  const int scrolls = DoPutText(state_, cp437, false);
  for (int k = 0; k < std::min(scrolls, kScreenRows); ++k) {
    marks_[markNext_] = offset;
    markNext_ = (markNext_ + 1) % marks_.size();
    markCount_ = std::min(markCount_ + 1, marks_.size());
  }
  KeepJournalShort();
}

void Screen::Put(std::uint8_t ch) {
  const char c = static_cast<char>(ch);
  PutText(std::string_view(&c, 1));
}

void Screen::LineEnd() { PutText("\r\n"); }

void Screen::Journal(char op, const State& s, std::string_view text) {
  journal_.push_back(op);
  journal_.append(reinterpret_cast<const char*>(&s), sizeof s);
  if (op != kOpText) return;
  const std::size_t length = text.size();
  journal_.append(reinterpret_cast<const char*>(&length), sizeof length);
  journal_.append(text);
}

void Screen::KeepJournalShort() {
  if (journal_.size() <= kJournalLimit) return;
  if (markCount_ == marks_.size()) {
    // No write moves a cell down, and each whole-screen scroll moves every cell up by
    // one: since the oldest of the last 25 of them, nothing written before shows.
    const std::size_t cut = marks_[markNext_];
    journal_.erase(0, cut);
    for (std::size_t& mark : marks_) mark -= cut;
    if (journal_.size() <= kJournalLimit / 2) return;
  }
  Play();
}

void Screen::Play() const {
  if (journal_.empty()) return;
  for (std::size_t at = 0; at < journal_.size();) {
    const char op = journal_[at++];
    State s;
    std::memcpy(&s, journal_.data() + at, sizeof s);
    at += sizeof s;
    switch (op) {
      case kOpText: {
        std::size_t length = 0;
        std::memcpy(&length, journal_.data() + at, sizeof length);
        at += sizeof length;
        DoPutText(s, std::string_view(journal_).substr(at, length), true);
        at += length;
        break;
      }
      case kOpClrScr:
        DoClrScr(s);
        break;
      default:
        DoClrEol(s);
        break;
    }
  }
  journal_.clear();
  markCount_ = markNext_ = 0;
}

void Screen::PutImage(const ScreenImage& image) {
  if (deferred_) {
    // Every cell is known again.
    journal_.clear();
    markCount_ = markNext_ = 0;
  }
  std::size_t i = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column, i += 2) {
      CellAt(state_, column, row) = Cell{image[i], image[i + 1]};
    }
  }
}

ScreenImage Screen::Image() const {
  Play();
  ScreenImage image{};
  std::size_t i = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column, i += 2) {
      const Cell& cell = cells_[Index(state_, column, row)];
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
