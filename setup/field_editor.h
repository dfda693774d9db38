// The installer's one-line field editor and cursor switch. The editing itself is a pure
// state machine (FieldEdit: the field's characters, the cursor, the insert switch and
// the first-key flag; a key in, the new state out); EditField draws that state on the
// console, reads the keys and writes the result back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/console/console.h"
#include "host/console/keys.h"

namespace morvane::setup {

// Blank, "." and backslash separate the words that Ctrl+Left and Ctrl+Right jump over.
inline constexpr std::string_view kWordDelimiters = " .\\";

// How the fields of a run look and where their word-jump keys stop: the driver sets
// them once and hands them to every field it asks.
struct FieldSettings {
  int ActiveFg;                                 // foreground while editing
  int ActiveBg;                                 // background while editing
  int InactiveFg;                               // foreground of the field after editing
  int InactiveBg;                               // background of the field after editing
  std::string WordDelimiters{kWordDelimiters};  // the word-jump keys stop after these
};

// One key as the editor reads it: a code, or code 0 with the scan code of an extended key.
using FieldKey = host::Console::KeyPress;

class FieldEdit {
 public:
  enum class State { kEditing, kAccepted, kCancelled };

  // Starts an edit of `text` in a field of `width` (1 to 255) characters: the field
  // holds the text's first `width` characters, the rest of the field blank.
  FieldEdit(std::string_view text, int width, std::string_view wordDelimiters = kWordDelimiters);

  // Handles one key (letters are upper-cased here); keys after the end are ignored.
  void Press(FieldKey key);

  State Status() const { return state_; }
  int Width() const { return width_; }
  // The field's characters, positions 1 to width (index 0 is position 1).
  const std::string& Cells() const { return cells_; }
  int Cursor() const { return p_; }  // 1 to width + 1
  bool Insert() const { return insert_; }
  bool FirstKey() const { return firstKey_; }

  // The text the edit gives back: after Enter the field without its trailing blanks,
  // after Esc the text as it was at the start, while editing the start text.
  std::string Result() const;

 private:
  bool IsDelimiter(int position) const;
  char& At(int position) { return cells_[static_cast<std::size_t>(position - 1)]; }
  char At(int position) const { return cells_[static_cast<std::size_t>(position - 1)]; }
  void Extended(std::uint8_t scanCode);

  std::string original_;
  std::string delimiters_;
  std::string cells_;
  int width_;
  int p_ = 1;
  bool insert_ = false;
  bool firstKey_ = true;
  State state_ = State::kEditing;
};

// Edits `text` in a field at column, row of the current window, in the colours of
// `settings`, reading keys from the console until Enter or Esc; the result is left in
// `text`. The cursor and the text attribute are restored afterwards.
void EditField(host::Console& con, const FieldSettings& settings, int column, int row,
               std::string& text, int width);
// EditField at the cursor.
void EditFieldHere(host::Console& con, const FieldSettings& settings, std::string& text, int width);
// Shows a text in a field at column, row as EditField leaves it, in the inactive colours
// (a text longer than the field shown whole); the cursor and attribute stay.
void ShowField(host::Console& con, const FieldSettings& settings, int column, int row,
               std::string_view text, int width);

// Shows or hides the hardware text cursor (the video BIOS cursor shape 7-8, or 9-0).
void SetCursorVisible(host::Console& con, bool visible);

}  // namespace morvane::setup
