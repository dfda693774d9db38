#include "setup/field_editor.h"

#include <algorithm>

#include "host/console/console.h"
#include "host/dos_text.h"

namespace morvane::setup {

FieldEdit::FieldEdit(std::string_view text, int width, std::string_view wordDelimiters)
    : original_(text), delimiters_(wordDelimiters), width_(std::clamp(width, 1, 255)) {
  cells_.assign(static_cast<std::size_t>(width_), ' ');
  const std::size_t shown = std::min(text.size(), cells_.size());
  std::copy_n(text.begin(), shown, cells_.begin());
}

bool FieldEdit::IsDelimiter(int position) const {
  return delimiters_.find(At(position)) != std::string::npos;
}

std::string FieldEdit::Result() const {
  if (state_ != State::kAccepted) return original_;
  const std::size_t end = cells_.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : cells_.substr(0, end + 1);
}

void FieldEdit::Press(FieldKey key) {
  if (state_ != State::kEditing) return;
  const std::uint8_t code = host::DosUpper(key.code);

  if (firstKey_) {
    firstKey_ = false;
    // Typing straight away replaces the default; any other first key edits it.
    if (code >= 32) cells_.assign(static_cast<std::size_t>(width_), ' ');
  }

  switch (code) {
    case 0:
      Extended(key.scan);
      return;
    case host::key::kEsc:
      state_ = State::kCancelled;
      return;
    case host::key::kEnter:
      state_ = State::kAccepted;
      return;
    case host::key::kBackspace:
      // Leaves a blank in place: the characters to the right do not move.
      if (p_ != 1) {
        --p_;
        At(p_) = ' ';
      }
      return;
    default:
      break;
  }
  if (code < 32 || p_ > width_) return;
  if (insert_ && p_ != width_) {
    // The last position's character falls out of the field.
    for (int i = width_; i > p_; --i) At(i) = At(i - 1);
  }
  At(p_) = static_cast<char>(code);
  ++p_;
}

void FieldEdit::Extended(std::uint8_t scanCode) {
  switch (scanCode) {
    case host::scan::kLeft:
      if (p_ > 1) --p_;
      break;
    case host::scan::kRight:
      if (p_ < width_ + 1) ++p_;
      break;
    case host::scan::kHome:
      p_ = 1;
      break;
    case host::scan::kEnd: {
      // Just behind the last non-blank, or past the field when that is the last position.
      int q = 1;
      for (int i = width_; i >= 2; --i) {
        if (q == 1 && At(i - 1) != ' ') q = i;
      }
      p_ = At(q) == ' ' ? q : width_ + 1;
      break;
    }
    case host::scan::kIns:
      insert_ = !insert_;
      break;
    case host::scan::kDel:
      if (p_ <= width_) {
        for (int i = p_; i <= width_ - 1; ++i) At(i) = At(i + 1);
        At(width_) = ' ';
      }
      break;
    case host::scan::kCtrlLeft:
      if (p_ > 1) {
        int i = p_ - 1;
        while (i > 1 && !(!IsDelimiter(i) && IsDelimiter(i - 1))) --i;
        p_ = i;
      }
      break;
    case host::scan::kCtrlRight:
      if (p_ <= width_) {
        int i = p_ + 1;
        while (i <= width_ && !(!IsDelimiter(i) && IsDelimiter(i - 1))) ++i;
        p_ = i;
      }
      break;
    case host::scan::kCtrlEnd:
      for (int i = p_; i <= width_; ++i) At(i) = ' ';
      break;
    default:  // Up, Down and every other extended key do nothing here.
      break;
  }
}

namespace {

std::uint8_t Attribute(int fg, int bg) { return static_cast<std::uint8_t>(fg + 16 * bg); }

// Writes the field's cells that differ from what is shown, then places the cursor.
void Redraw(host::Console& con, int column, int row, const std::string& shown,
            const std::string& cells, int cursor) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == shown[i]) continue;
    con.GotoXY(column + static_cast<int>(i), row);
    con.WriteChar(static_cast<std::uint8_t>(cells[i]));
  }
  con.GotoXY(column + cursor - 1, row);
}

// How much of a text the field shows: all of it, also past the field's end when it is
// longer, but never into the window's last column, where writing would move the cursor
// to the next line or scroll the window.
std::size_t Shown(const host::Console& con, int column, int width, std::string_view text) {
  const int room =
      std::max(width, con.Model().WindowRight() - con.Model().WindowLeft() + 1 - column);
  return std::min(text.size(), static_cast<std::size_t>(room));
}

// Blanks `blanks` cells from the field position and writes the text there.
void Paint(host::Console& con, int column, int row, int blanks, std::string_view text, int width) {
  con.GotoXY(column, row);
  con.Write(std::string(static_cast<std::size_t>(blanks), ' '));
  con.GotoXY(column, row);
  con.Write(text.substr(0, Shown(con, column, width, text)));
}

// The cells past the field's end that a text shown there covers.
int Spill(const host::Console& con, int column, int width, std::string_view text) {
  return std::max(0, static_cast<int>(Shown(con, column, width, text)) - width);
}

}  // namespace

void EditField(host::Console& con, const FieldSettings& settings, int column, int row,
               std::string& text, int width) {
  const std::uint8_t savedAttr = con.TextAttr();
  const int savedX = con.WhereX();
  const int savedY = con.WhereY();

  // A transcript shows the field once, as it finally stands.
  const host::Console::FinalText once(con);
  FieldEdit edit(text, width, settings.WordDelimiters);
  con.SetTextAttr(Attribute(settings.ActiveFg, settings.ActiveBg));
  Paint(con, column, row, edit.Width(), text, edit.Width());
  // A text longer than the field is shown whole where the row has room for it; `spill`
  // counts the cells it covers past the field, blanked again with the text.
  int spill = Spill(con, column, edit.Width(), text);
  con.GotoXY(column, row);

  while (edit.Status() == FieldEdit::State::kEditing) {
    const FieldKey key = con.ReadKeyPress();
    const std::string shown = edit.Cells();
    if (edit.FirstKey() && key.code >= 32 && spill > 0) {
      // Typing first replaces the whole default, also what is shown of it past the field.
      con.GotoXY(column + edit.Width(), row);
      con.Write(std::string(static_cast<std::size_t>(spill), ' '));
      spill = 0;
    }
    edit.Press(key);
    if (edit.Status() == FieldEdit::State::kEditing) {
      Redraw(con, column, row, shown, edit.Cells(), edit.Cursor());
    }
  }

  text = edit.Result();
  con.SetTextAttr(Attribute(settings.InactiveFg, settings.InactiveBg));
  Paint(con, column, row, edit.Width() + spill, text, edit.Width());
  con.GotoXY(savedX, savedY);
  con.SetTextAttr(savedAttr);
}

void ShowField(host::Console& con, const FieldSettings& settings, int column, int row,
               std::string_view text, int width) {
  const std::uint8_t savedAttr = con.TextAttr();
  const int savedX = con.WhereX();
  const int savedY = con.WhereY();
  const int clamped = std::clamp(width, 1, 255);
  con.SetTextAttr(Attribute(settings.InactiveFg, settings.InactiveBg));
  Paint(con, column, row, clamped + Spill(con, column, clamped, text), text, clamped);
  con.GotoXY(savedX, savedY);
  con.SetTextAttr(savedAttr);
}

void EditFieldHere(host::Console& con, const FieldSettings& settings, std::string& text,
                   int width) {
  EditField(con, settings, con.WhereX(), con.WhereY(), text, width);
}

void SetCursorVisible(host::Console& con, bool visible) {
  if (visible) {
    con.SetCursorShape(7, 8);
  } else {
    con.SetCursorShape(9, 0);
  }
}

}  // namespace morvane::setup
