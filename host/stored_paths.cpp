/*
 * Checks a path name by name and gives the first fault found as a phrase, or nothing.
 * StoredPathFault takes off the drive, cuts the rest at its separators and hands each piece to
 * DosNameFault, which tests characters, then the 8 and 3 length limits, then the device names. The
 * path's own length is looked at last, so a bad name is reported ahead of a path too long. No
 * state is kept between calls.
 */
#include "host/stored_paths.h"

#include <array>

#include "host/dos_text.h"

namespace morvane::host {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr std::string_view kNotInNames = "*?:<>|\"+=;,[]";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The cast matters where char is signed: bytes from 128 up would be negative there and pass for
// control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < ' '; }

// A name as it can be shown: bytes the screen cannot show become "?" (the PC's letters
// stay where they are taken).
std::string Shown(std::string_view name, NameCharacters characters) {
  std::string text;
  for (const char c : name) {
    const bool shown =
        characters == NameCharacters::kDos ? !IsControl(c) && c != 0x7F : IsPrintableAscii(c);
    text += shown ? c : '?';
  }
  return text;
}

}  // namespace

bool IsDosDeviceName(std::string_view name) {
  // Only what stands before the first dot counts, so "nul.txt" is compared as "NUL".
  const std::string base = DosUpper(std::string(name.substr(0, name.find('.'))));
  static constexpr std::array<std::string_view, 5> kDevices = {"AUX", "CON", "NUL", "PRN",
                                                               "CLOCK$"};
  for (std::string_view device : kDevices) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

std::optional<std::string> DosNameFault(std::string_view name, NameCharacters characters) {
  // Must come before the dot checks, which would refuse both.
  if (name == "." || name == "..") return std::nullopt;
  const std::string quoted = "\"" + Shown(name, characters) + "\" ";
  if (name.empty()) return "an empty name";
  for (const char c : name) {
    if (characters == NameCharacters::kDos) {
      if (IsControl(c)) return quoted + "holds a control character";
    } else if (!IsPrintableAscii(c)) {
      return quoted + "holds a character outside printable ASCII";
    }
    // A blank passes both character sets above, so it needs a test of its own.
    if (c == ' ') return quoted + "holds a blank";
    if (kNotInNames.find(c) != std::string_view::npos) {
      return quoted + "holds \"" + std::string(1, c) + "\"";
    }
  }
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos) {
    return quoted + "has more than one dot";
  }
  // Without a dot, npos makes this the whole name.
  const std::string_view base = name.substr(0, dot);
  if (base.empty()) return quoted + "has no name before the dot";
  if (base.size() > kNameLength) {
    return quoted + "has more than " + std::to_string(kNameLength) + " characters before the dot";
  }
  // For "A.ABCD" this is 6 - 1 - 1 = 4, one too many; "X." gives 0 and passes.
  if (dot != std::string_view::npos && name.size() - dot - 1 > kExtensionLength) {
    return quoted + "has more than " + std::to_string(kExtensionLength) +
           " characters after the dot";
  }
  if (IsDosDeviceName(name)) return quoted + "is a DOS device name";
  return std::nullopt;
}

std::optional<std::string> StoredPathFault(std::string_view path, std::size_t capacity,
                                           NameCharacters characters) {
  std::string_view rest = path;
  // In "1:\BBS" nothing is taken off, and the colon is then refused as part of the name "1:".
  if (rest.size() >= 2 && rest[1] == ':' && IsLetter(rest[0])) rest.remove_prefix(2);
  // Names between separators. A separator may open the path (the root) and close it (a
  // directory); two in a row leave an empty name that DOS cannot open.
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    if (j > i) {
      if (auto fault = DosNameFault(rest.substr(i, j - i), characters)) return fault;
    } else if (i > 0) {
      // An empty piece at 0 is the root's separator; a later one means two in a row, as at i = 1
      // in "\\SERVER".
      return std::string("the path has two separators in a row");
    }
    i = j + 1;
  }
  if (path.size() > capacity) {
    return "the path has " + std::to_string(path.size()) + " characters; the board keeps " +
           std::to_string(capacity);
  }
  return std::nullopt;
}

}  // namespace morvane::host
