// The rules a path stored in a board file must meet. The board runs under DOS and opens
// such a path as it is stored: it must fit its field whole and name only what DOS can
// open. SETUP applies them to its answers, `morvane check` to the files it checks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::host {

// The characters a name may hold: printable ASCII (what SETUP lets a sysop type), or
// every byte DOS takes in a file name, the PC's letters (CP437 128 to 255) among them
// (what `morvane check` accepts of a board's files).
enum class NameCharacters { kPrintableAscii, kDos };

// Why DOS cannot take one name of a path ("DA*TA" holds "*", "NUL" is a device), or
// nothing. "." and ".." are names of their own.
std::optional<std::string> DosNameFault(
    std::string_view name, NameCharacters characters = NameCharacters::kPrintableAscii);

// Why the board cannot use `path` stored in a field that holds `capacity` characters: a
// drive that is no letter, two separators in a row inside it, a name that is no DOS name
// (a DOS device name among them), or a path that the field would cut. Nothing when it
// can. The text is a phrase ("\"AUX\" is a DOS device name") to fit in a sentence.
std::optional<std::string> StoredPathFault(
    std::string_view path, std::size_t capacity,
    NameCharacters characters = NameCharacters::kPrintableAscii);

// True when a name, with or without its extension, is one of the devices DOS opens in
// place of a file in every folder (AUX, CON, NUL, PRN, CLOCK$, COM1 to COM9, LPT1 to
// LPT9), in any case.
bool IsDosDeviceName(std::string_view name);

}  // namespace morvane::host
