// The PC character set (code page 437) and Unicode, from one fixed table (no locale):
// the program writes CP437 bytes, a terminal or a transcript shows UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::host {

// The glyph of a CP437 byte as UTF-8.
std::string_view Cp437ToUtf8(std::uint8_t ch);

// The CP437 byte (128-255) whose glyph is the UTF-8 character `utf8`: what a UTF-8
// terminal sends for a typed "é" becomes the PC's byte for it.
std::optional<std::uint8_t> Utf8ToCp437(std::string_view utf8);

// A CP437 text (a DOS name, a record's text) as UTF-8, byte by byte; ASCII stays.
std::string Cp437TextToUtf8(std::string_view cp437);

// A host name written in UTF-8 as the CP437 text DOS would give it ("DÄTEN" as the
// bytes 44 8E 54 45 4E): nothing when it is no valid UTF-8 or holds a character the
// PC has no byte for. ASCII stays.
std::optional<std::string> Utf8TextToCp437(std::string_view utf8);

// The length of the valid UTF-8 character at the start of `s` (not empty), or 0.
std::size_t Utf8Length(std::string_view s);

// A line for standard error, as UTF-8: valid UTF-8 (a host name) stays, every other
// byte is taken for CP437 (a DOS name) and shown by its glyph.
std::string ShownAsUtf8(std::string_view text);

}  // namespace morvane::host
