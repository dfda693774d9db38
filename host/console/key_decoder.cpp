// Turns the bytes a terminal or a pipe sends into PC keys: plain bytes stay as they are,
// the terminal's escape sequences become the DOS extended keys (0, then the scan code).
#include <cstddef>
#include <optional>
#include <vector>

#include "host/console/key_input.h"
#include "host/console/keys.h"

namespace morvane::host {
namespace {

// Longest parameter run accepted inside a sequence; beyond it the bytes are no
// sequence (so a stream of digits after ESC [ cannot hold input back forever).
constexpr std::size_t kMaxSequenceBody = 16;

DecodedKey Key(std::size_t consumed, std::uint8_t code) {
  return {DecodedKey::Status::kKey, consumed, code, 0};
}
DecodedKey Extended(std::size_t consumed, std::uint8_t scanCode) {
  return {DecodedKey::Status::kKey, consumed, 0, scanCode};
}
DecodedKey Skip(std::size_t consumed) { return {DecodedKey::Status::kSkip, consumed, 0, 0}; }
DecodedKey NeedMore() { return {DecodedKey::Status::kNeedMore, 0, 0, 0}; }

std::uint8_t Byte(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

// A complete escape sequence: its length, parameter text, intermediates and final byte.
struct Sequence {
  std::size_t length = 0;
  std::string_view params;
  bool intermediates = false;
  std::uint8_t final = 0;
};
enum class Parse { kComplete, kIncomplete, kInvalid };

// The body after ESC [ or ESC O: parameter bytes, intermediate bytes, one final byte.
Parse ParseBody(std::string_view bytes, Sequence& seq) {
  std::size_t i = 2;
  while (i < bytes.size() && Byte(bytes, i) >= 0x30 && Byte(bytes, i) <= 0x3F) ++i;
  seq.params = bytes.substr(2, i - 2);
  const std::size_t paramEnd = i;
  while (i < bytes.size() && Byte(bytes, i) >= 0x20 && Byte(bytes, i) <= 0x2F) ++i;
  seq.intermediates = i > paramEnd;
  if (i - 2 > kMaxSequenceBody) return Parse::kInvalid;
  if (i == bytes.size()) return Parse::kIncomplete;
  const std::uint8_t final = Byte(bytes, i);
  if (final < 0x40 || final > 0x7E) return Parse::kInvalid;
  seq.final = final;
  seq.length = i + 1;
  return Parse::kComplete;
}

// The numeric parameters "1;5" -> {1, 5}; nothing when they are not plain numbers
// (private forms such as "?1" or "<0;3;4" are no keys).
std::optional<std::vector<int>> Numbers(std::string_view params) {
  std::vector<int> numbers;
  if (params.empty()) return numbers;
  int value = 0;
  bool digits = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';') {
      numbers.push_back(digits ? value : 1);
      value = 0;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  numbers.push_back(digits ? value : 1);
  return numbers;
}

// xterm's modifier parameter is 1 + (1 shift, 2 alt, 4 ctrl).
bool HasCtrl(const std::vector<int>& numbers) {
  return numbers.size() >= 2 && numbers[1] >= 1 && ((numbers[1] - 1) & 4) != 0;
}

// The cursor keys, as ESC [ x or ESC O x with an optional "1;modifier".
std::optional<std::uint8_t> CursorKey(std::uint8_t final, bool ctrl) {
  switch (final) {
    case 'A':
      return ctrl ? scan::kCtrlUp : scan::kUp;
    case 'B':
      return ctrl ? scan::kCtrlDown : scan::kDown;
    case 'C':
      return ctrl ? scan::kCtrlRight : scan::kRight;
    case 'D':
      return ctrl ? scan::kCtrlLeft : scan::kLeft;
    case 'H':
      return ctrl ? scan::kCtrlHome : scan::kHome;
    case 'F':
      return ctrl ? scan::kCtrlEnd : scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + (final - 'P'));
    default:
      return std::nullopt;
  }
}

// ESC [ n ~ (with an optional ";modifier"): the editing keypad and the function keys.
std::optional<std::uint8_t> TildeKey(int n, bool ctrl) {
  switch (n) {
    case 1:
    case 7:
      return ctrl ? scan::kCtrlHome : scan::kHome;  // xterm, rxvt
    case 4:
    case 8:
      return ctrl ? scan::kCtrlEnd : scan::kEnd;
    case 2:
      return ctrl ? scan::kCtrlIns : scan::kIns;
    case 3:
      return ctrl ? scan::kCtrlDel : scan::kDel;
    case 5:
      return ctrl ? scan::kCtrlPageUp : scan::kPageUp;
    case 6:
      return ctrl ? scan::kCtrlPageDown : scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::kF6 + (n - 17));
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return std::nullopt;
  }
}

DecodedKey FromCsi(const Sequence& seq) {
  const auto numbers = Numbers(seq.params);
  if (!numbers || seq.intermediates) return Skip(seq.length);
  const bool ctrl = HasCtrl(*numbers);
  if (seq.final == '~') {
    if (numbers->empty()) return Skip(seq.length);
    if (auto key = TildeKey(numbers->front(), ctrl)) return Extended(seq.length, *key);
    return Skip(seq.length);
  }
  if (seq.final == 'Z' && numbers->empty()) return Extended(seq.length, scan::kShiftTab);
  // Cursor keys carry no parameter, or "1;modifier".
  if (numbers->empty() || (numbers->size() == 2 && (*numbers)[0] == 1)) {
    if (auto key = CursorKey(seq.final, ctrl)) return Extended(seq.length, *key);
  }
  return Skip(seq.length);
}

DecodedKey FromSs3(const Sequence& seq) {
  const auto numbers = Numbers(seq.params);
  if (!numbers || seq.intermediates) return Skip(seq.length);
  const bool ctrl = HasCtrl(*numbers) || (numbers->size() == 1 && (*numbers)[0] == 5);
  switch (seq.final) {  // rxvt's Ctrl+arrows
    case 'a':
      return Extended(seq.length, scan::kCtrlUp);
    case 'b':
      return Extended(seq.length, scan::kCtrlDown);
    case 'c':
      return Extended(seq.length, scan::kCtrlRight);
    case 'd':
      return Extended(seq.length, scan::kCtrlLeft);
    case 'M':
      return Key(seq.length, key::kEnter);  // keypad Enter
    default:
      break;
  }
  if (auto key = CursorKey(seq.final, ctrl)) return Extended(seq.length, *key);
  return Skip(seq.length);
}

DecodedKey DecodeEscape(std::string_view bytes, bool atEnd) {
  // A lone Esc, or Esc before a byte that starts no sequence, is the Esc key.
  const DecodedKey esc = Key(1, key::kEsc);
  const DecodedKey incomplete = atEnd ? esc : NeedMore();
  if (bytes.size() < 2) return incomplete;
  const std::uint8_t introducer = Byte(bytes, 1);
  if (introducer != '[' && introducer != 'O') return esc;
  if (introducer == '[' && bytes.size() >= 3 && bytes[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A..E.
    if (bytes.size() < 4) return incomplete;
    const std::uint8_t f = Byte(bytes, 3);
    if (f >= 'A' && f <= 'E') return Extended(4, static_cast<std::uint8_t>(scan::kF1 + (f - 'A')));
    if (f >= 0x40 && f <= 0x7E) return Skip(4);
    return esc;
  }
  Sequence seq;
  switch (ParseBody(bytes, seq)) {
    case Parse::kIncomplete:
      return incomplete;
    case Parse::kInvalid:
      return esc;
    case Parse::kComplete:
      break;
  }
  return introducer == '[' ? FromCsi(seq) : FromSs3(seq);
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool atEnd) {
  if (bytes.empty()) return NeedMore();
  const std::uint8_t first = Byte(bytes, 0);
  switch (first) {
    case '\n':
      return Key(1, key::kEnter);
    case '\r':
      if (bytes.size() >= 2) return Key(bytes[1] == '\n' ? 2 : 1, key::kEnter);
      return atEnd ? Key(1, key::kEnter) : NeedMore();
    case control::kDelete:
      return Key(1, key::kBackspace);
    case 0:
      // A NUL byte is the PC's Ctrl+@, itself an extended key (0, 3); taken as a plain
      // 0 it would swallow the next key as a scan code.
      return Extended(1, scan::kCtrlAt);
    case control::kEscape:
      return DecodeEscape(bytes, atEnd);
    default:
      return Key(1, first);
  }
}

}  // namespace morvane::host
