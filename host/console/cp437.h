// The PC character set (code page 437) and Unicode, from one fixed table (no locale):
// the program writes CP437 bytes, a terminal or a transcript shows UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane::host {

// The glyph of a CP437 byte as UTF-8.
std::string_view Cp437ToUtf8(std::uint8_t ch);

// The CP437 byte (128-255) whose glyph is the UTF-8 character `utf8`: what a UTF-8
// terminal sends for a typed "é" becomes the PC's byte for it.
std::optional<std::uint8_t> Utf8ToCp437(std::string_view utf8);

}  // namespace morvane::host
