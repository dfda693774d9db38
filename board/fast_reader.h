// The primitives of load's fast reader: show --json's own text (its spacing, ", "
// between members, no escapes in names) read straight into bytes, one JSON value at a
// time. Each returns false where the text is not in that form or the value does not
// fit, leaving it to the full reader to say what is wrong. The forms of the field kinds
// (board/field_forms.h) put a field together from these; the walk of a record is the
// record kind's form.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/console/cp437.h"
#include "records/types.h"

// The reader's small steps are made in place in every form that takes them.
#define MORVANE_HOT [[gnu::always_inline]] inline

namespace morvane::board {

// The byte of each PC glyph above ASCII, by its code point.
inline const std::unordered_map<std::uint32_t, std::uint8_t>& ByteOfCodePoint() {
  static const auto map = [] {
    std::unordered_map<std::uint32_t, std::uint8_t> m;
    for (unsigned b = 128; b < 256; ++b) {
      const std::string utf8 = host::Cp437TextToUtf8(std::string(1, static_cast<char>(b)));
      std::uint32_t cp = 0;
      const auto lead = static_cast<unsigned char>(utf8[0]);
      if (utf8.size() == 2)
        cp = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[1]) & 0x3Fu);
      if (utf8.size() == 3) {
        cp = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[1]) & 0x3Fu) << 6 |
             (static_cast<unsigned char>(utf8[2]) & 0x3Fu);
      }
      m.emplace(cp, static_cast<std::uint8_t>(b));
    }
    return m;
  }();
  return map;
}

class FastReader {
 public:
  explicit FastReader(std::string_view text) : s_(text) {}

  MORVANE_HOT bool AtEnd() {
    Space();
    return i_ == s_.size();
  }
  std::size_t Used() const { return i_; }

  static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  MORVANE_HOT void Space() {
    const char* p = s_.data() + i_;
    const char* const end = s_.data() + s_.size();
    while (p < end && IsSpace(*p)) ++p;
    i_ = static_cast<std::size_t>(p - s_.data());
  }
  MORVANE_HOT bool Take(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  MORVANE_HOT bool Peek(char c) {
    Space();
    return i_ < s_.size() && s_[i_] == c;
  }
  // "name": with no escapes in the name (field names have none).
  MORVANE_HOT bool Key(std::string_view name) {
    Space();
    if (s_.size() - i_ < name.size() + 2 || s_[i_] != '"') return false;
    // Names are short: compared in place, eight bytes at a time, without a call.
    const char* at = s_.data() + i_ + 1;
    const char* want = name.data();
    std::size_t left = name.size();
    for (; left >= 8; left -= 8, at += 8, want += 8) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, at, 8);
      std::memcpy(&b, want, 8);
      if (a != b) return false;
    }
    for (; left > 0; --left) {
      if (*at++ != *want++) return false;
    }
    if (*at != '"') return false;
    i_ += name.size() + 2;
    return Take(':');
  }

  MORVANE_HOT bool Integer(std::int64_t low, std::int64_t high, std::int64_t& v) {
    Space();
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || s_[i_] < '0' || s_[i_] > '9') return false;
    // JSON has no leading zeros.
    if (s_[i_] == '0' && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9') return false;
    const bool negative = s_[start] == '-';
    std::int64_t magnitude = 0;
    const std::size_t digits = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      // Beyond 12 digits no field can hold it: the full reader says so.
      if (i_ - digits >= 12) return false;
      magnitude = magnitude * 10 + (s_[i_] - '0');
      ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) return false;
    v = negative ? -magnitude : magnitude;
    return v >= low && v <= high;
  }

  MORVANE_HOT bool Word(std::string_view w) {
    Space();
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }

  // A JSON string as CP437 bytes (a character the PC lacks, a raw control character or
  // a bad escape: false).
  bool String(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (i_ < s_.size()) {
      // A run of plain characters at once.
      std::size_t plain = i_;
      while (plain < s_.size() && IsPlainAscii(static_cast<unsigned char>(s_[plain]))) ++plain;
      out.append(s_.data() + i_, plain - i_);
      i_ = plain;
      if (i_ >= s_.size()) break;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++i_ >= s_.size()) return false;
        const char e = s_[i_++];
        switch (e) {
          case '"':
          case '\\':
          case '/':
            out += e;
            continue;
          case 'b':
            out += '\b';
            continue;
          case 'f':
            out += '\f';
            continue;
          case 'n':
            out += '\n';
            continue;
          case 'r':
            out += '\r';
            continue;
          case 't':
            out += '\t';
            continue;
          case 'u': {
            if (s_.size() - i_ < 4) return false;
            std::uint32_t cp = 0;
            const auto r = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, cp, 16);
            if (r.ec != std::errc() || r.ptr != s_.data() + i_ + 4) return false;
            i_ += 4;
            if (!Put(cp, out)) return false;
            continue;
          }
          default:
            return false;
        }
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      std::uint32_t cp = 0;
      std::size_t n = 0;
      if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1Fu;
        n = 2;
      } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0Fu;
        n = 3;
      } else {
        return false;
      }
      if (s_.size() - i_ < n) return false;
      for (std::size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(s_[i_ + k]);
        if ((cc & 0xC0) != 0x80) return false;
        cp = cp << 6 | (cc & 0x3Fu);
      }
      // Overlong forms and surrogate halves are no UTF-8: the full reader refuses them.
      if ((n == 2 && cp < 0x80) || (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))) {
        return false;
      }
      i_ += n;
      if (!Put(cp, out)) return false;
    }
    return false;
  }

  static bool IsPlainAscii(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  }

  static bool Put(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      return true;
    }
    const auto& map = ByteOfCodePoint();
    const auto found = map.find(cp);
    if (found == map.end()) return false;
    out += static_cast<char>(found->second);
    return true;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  // "0A1B...", two digits a byte and nothing else (escapes or spaces: the full reader).
  bool Hex(std::span<std::uint8_t> bytes) {
    if (!Take('"') || s_.size() - i_ < 2 * bytes.size() + 1) return false;
    const char* p = s_.data() + i_;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      const int high = HexDigit(p[2 * k]);
      const int low = HexDigit(p[2 * k + 1]);
      if (high < 0 || low < 0) return false;
      bytes[k] = static_cast<std::uint8_t>(high << 4 | low);
    }
    i_ += 2 * bytes.size();
    return s_[i_++] == '"';
  }

  template <class L>
  bool Little(std::span<std::uint8_t> bytes, std::int64_t low, std::int64_t high) {
    std::int64_t v = 0;
    if (!Integer(low, high, v)) return false;
    L field{};
    field.Set(static_cast<decltype(field.Get())>(v));
    std::memcpy(bytes.data(), &field, sizeof field);
    return true;
  }

  // [n, n, ...], each below `count`, as bits of `bytes`; with `values`, entries set to 1.
  // The tables of 450 booleans make most of a user record's numbers: read in one loop.
  bool Members(std::span<std::uint8_t> bytes, std::size_t count, bool values) {
    if (!Take('[')) return false;
    if (Take(']')) return true;
    const char* p = s_.data() + i_;
    const char* const end = s_.data() + s_.size();
    const auto space = [&] {
      while (p < end && IsSpace(*p)) ++p;
    };
    for (;;) {
      space();
      if (p >= end || *p < '0' || *p > '9') return false;
      // JSON has no leading zeros.
      if (*p == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9') return false;
      const char* const digits = p;
      std::size_t at = 0;
      while (p < end && *p >= '0' && *p <= '9') {
        at = at * 10 + static_cast<std::size_t>(*p - '0');
        ++p;
        // No set has 10,000 members: longer is the full reader's to refuse.
        if (p - digits > 4) return false;
      }
      if (at >= count) return false;
      if (values) {
        if (bytes[at] != 0) return false;  // given twice: the full reader says so
        bytes[at] = 1;
      } else {
        records::InsertOption(bytes, at);
      }
      // show writes ", " between members.
      if (end - p >= 2 && p[0] == ',' && p[1] == ' ') {
        p += 2;
        continue;
      }
      space();
      if (p >= end) return false;
      if (*p == ']') break;
      if (*p++ != ',') return false;
    }
    i_ = static_cast<std::size_t>(p + 1 - s_.data());
    return true;
  }

  // The text of the string read last, kept for its room.
  std::string& Scratch() { return text_; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::string text_;
};

}  // namespace morvane::board
