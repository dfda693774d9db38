// Accounts of the user file as bytes, for MVFLAGS's tests: the record's size and the
// offsets of the fields MVFLAGS reads or changes, with the values written out, so that
// what a test expects never comes from the record declaration the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::flagutil::userbytes {

inline constexpr std::size_t kAccountSize = 1886;
inline constexpr std::size_t kUserName = 0;  // length byte and 36 characters
inline constexpr std::size_t kARFlags = 380;
inline constexpr std::size_t kAFFlags = 384;
inline constexpr std::size_t kStartMenu = 503;  // length byte and 8 characters
inline constexpr std::size_t kSchemeConference = 522;

// Puts `value` over the bytes at `at`.
inline void Put(std::string& bytes, std::size_t at, std::string_view value) {
  bytes.replace(at, value.size(), value);
}

// A stored text's length byte and characters (the bytes behind them are not given).
inline std::string Text(std::string_view text) {
  return static_cast<char>(text.size()) + std::string(text);
}

// Four bytes of flags, byte 0 first.
inline std::string Flags(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return {static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2),
          static_cast<char>(b3)};
}
inline const std::string kNoFlags(4, '\0');

// An account whose bytes differ from offset to offset and from account to account, so
// that a byte an update should keep but loses shows up in a comparison.
inline std::string AccountBytes(int seed) {
  std::string bytes(kAccountSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 31) % 251);
  }
  return bytes;
}

// Such an account named `name`, with no AF or AR flag, the start menu MAINMENU and
// scheme conference 5.
inline std::string Account(int seed, std::string_view name) {
  std::string bytes = AccountBytes(seed);
  Put(bytes, kUserName, Text(name));
  Put(bytes, kARFlags, kNoFlags);
  Put(bytes, kAFFlags, kNoFlags);
  Put(bytes, kStartMenu, Text("MAINMENU"));
  Put(bytes, kSchemeConference, "\x05");
  return bytes;
}

// Accounts one after another, as the user file holds them.
inline std::string Joined(const std::vector<std::string>& accounts) {
  std::string bytes;
  for (const std::string& account : accounts) bytes += account;
  return bytes;
}

// Account `k` of a user file's bytes (empty when the file does not hold it whole).
inline std::string AccountAt(const std::string& file, std::size_t k) {
  if (file.size() < (k + 1) * kAccountSize) return {};
  return file.substr(k * kAccountSize, kAccountSize);
}

}  // namespace morvane::flagutil::userbytes
