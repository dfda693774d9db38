// The PC's key and control codes by name. ReadKey gives a key's code, or 0 and then the
// scan code of an extended key (the arrows, the editing keys, the function keys); text
// and control files hold the same control characters.
#pragma once

#include <cstdint>

namespace morvane::host {

// Control characters, as written to the screen and found in text files.
namespace control {
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kCtrlZ = 26;  // the end of a DOS text file
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kDelete = 127;  // what most terminals send for Backspace
}  // namespace control

// The codes of plain keys that are no characters.
namespace key {
inline constexpr std::uint8_t kExtended = 0;  // the scan code follows
inline constexpr std::uint8_t kBackspace = control::kBackspace;
inline constexpr std::uint8_t kTab = control::kTab;
inline constexpr std::uint8_t kEnter = control::kCarriageReturn;
inline constexpr std::uint8_t kEsc = control::kEscape;
}  // namespace key

// Scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t kCtrlAt = 3;  // Ctrl+@, the NUL byte
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                              kEnd = 79, kDown = 80, kPageDown = 81, kIns = 82, kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
                              kCtrlPageDown = 118, kCtrlHome = 119, kCtrlPageUp = 132,
                              kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;
}  // namespace scan

}  // namespace morvane::host
