// The building blocks of the board's records: little-endian integers, booleans, short
// texts and bit sets, each a plain byte array of alignment 1, so a record declared from
// them has no padding and reads the same on any host.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace morvane::records {

// A little-endian integer of sizeof(T) bytes.
template <class T>
struct LittleEndian {
  static_assert(std::is_integral_v<T>);
  std::array<std::uint8_t, sizeof(T)> bytes{};

  T Get() const {
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
      v = static_cast<std::make_unsigned_t<T>>((v << 8) | bytes[i]);
    }
    return static_cast<T>(v);
  }
  void Set(T value) {
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes[i] = static_cast<std::uint8_t>(v & 0xFFu);
      v = static_cast<std::make_unsigned_t<T>>(v >> 8);
    }
  }
};
using Le16 = LittleEndian<std::int16_t>;    // 16-bit signed integer
using LeU16 = LittleEndian<std::uint16_t>;  // 16-bit unsigned word
using Le32 = LittleEndian<std::int32_t>;    // 32-bit signed long

// A boolean byte, 0 or 1.
struct Bool8 {
  std::uint8_t value = 0;
  bool Get() const { return value != 0; }
  void Set(bool b) { value = b ? 1 : 0; }
};

// A short text as it lies in a record: a length byte and then `bytes.size() - 1`
// characters. Setting a text writes the length and the characters only; the bytes
// behind the length keep what they held (zero, or the tail of a longer earlier text).
// A length above the capacity reads as the capacity. ShortText<N> below is this rule
// with the capacity in its type; code that walks a field table calls it directly.
inline std::size_t ShortTextLength(std::span<const std::uint8_t> bytes) {
  return bytes.empty() ? 0 : std::min<std::size_t>(bytes[0], bytes.size() - 1);
}
inline std::string GetShortText(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data()) + 1, ShortTextLength(bytes));
}
inline void SetShortText(std::span<std::uint8_t> bytes, std::string_view text) {
  if (bytes.empty()) return;
  const std::size_t n = std::min(text.size(), bytes.size() - 1);
  // A plain loop: GCC 12 misreads a memcpy from a long std::string's buffer as
  // reading the string object itself (-Warray-bounds).
  for (std::size_t i = 0; i < n; ++i) bytes[i + 1] = static_cast<std::uint8_t>(text[i]);
  bytes[0] = static_cast<std::uint8_t>(n);
}

// A short text of capacity N: a length byte and N characters, as above.
template <std::size_t N>
struct ShortText {
  static_assert(N >= 1 && N <= 255);
  static constexpr std::size_t kCapacity = N;
  std::uint8_t length = 0;
  std::array<char, N> chars{};

  std::size_t Length() const { return ShortTextLength(Bytes()); }
  std::string Get() const { return GetShortText(Bytes()); }
  void Set(std::string_view text) { SetShortText(Bytes(), text); }

 private:
  std::span<const std::uint8_t> Bytes() const {
    static_assert(sizeof(ShortText) == N + 1);
    return {reinterpret_cast<const std::uint8_t*>(this), N + 1};
  }
  std::span<std::uint8_t> Bytes() { return {reinterpret_cast<std::uint8_t*>(this), N + 1}; }
};

// The flag letter set: 4 bytes covering the characters "@" (64) to "_" (95); the
// character c is bit (c mod 8) of byte ((c - 64) div 8). Characters outside that range
// are never members and inserting or removing them changes nothing.
struct FlagLetterSet {
  static constexpr char kFirst = '@';
  static constexpr char kLast = '_';
  std::array<std::uint8_t, 4> bits{};

  static constexpr bool InRange(char c) { return c >= kFirst && c <= kLast; }
  bool Has(char c) const { return InRange(c) && (bits[Byte(c)] & Mask(c)) != 0; }
  void Insert(char c) {
    if (InRange(c)) bits[Byte(c)] = static_cast<std::uint8_t>(bits[Byte(c)] | Mask(c));
  }
  void Remove(char c) {
    if (InRange(c)) bits[Byte(c)] = static_cast<std::uint8_t>(bits[Byte(c)] & ~Mask(c));
  }
  // All of `other`'s members added, or all taken away, at once.
  void InsertAll(const FlagLetterSet& other) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
      bits[i] = static_cast<std::uint8_t>(bits[i] | other.bits[i]);
    }
  }
  void RemoveAll(const FlagLetterSet& other) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
      bits[i] = static_cast<std::uint8_t>(bits[i] & ~other.bits[i]);
    }
  }
  // The members in order, from kFirst to kLast.
  std::string Letters() const {
    std::string letters;
    for (char c = kFirst; c <= kLast; ++c) {
      if (Has(c)) letters += c;
    }
    return letters;
  }

 private:
  static constexpr std::size_t Byte(char c) { return (static_cast<unsigned char>(c) - 64u) / 8u; }
  static constexpr std::uint8_t Mask(char c) {
    return static_cast<std::uint8_t>(1u << (static_cast<unsigned char>(c) % 8u));
  }
};

// A set of numbered options: option n is bit (n mod 8) of byte (n div 8). The rule on
// a set's bytes of any length, for code that walks a field table:
inline bool HasOption(std::span<const std::uint8_t> bits, std::size_t n) {
  return n / 8 < bits.size() && ((bits[n / 8] >> (n % 8)) & 1u) != 0;
}
inline void InsertOption(std::span<std::uint8_t> bits, std::size_t n) {
  if (n / 8 < bits.size()) bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] | (1u << (n % 8)));
}
inline void RemoveOption(std::span<std::uint8_t> bits, std::size_t n) {
  if (n / 8 < bits.size()) bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] & ~(1u << (n % 8)));
}
template <std::size_t Bytes>
struct OptionSet {
  static_assert(Bytes >= 1 && Bytes <= 4);
  static constexpr unsigned kOptions = Bytes * 8;
  std::array<std::uint8_t, Bytes> bits{};

  bool Has(unsigned n) const { return HasOption(bits, n); }
  void Insert(unsigned n) { InsertOption(bits, n); }
  void Remove(unsigned n) { RemoveOption(bits, n); }

  // The whole set as a number whose bit n is option n (the bytes read little-endian),
  // for sets that are given as a mask such as 0130h.
  std::uint32_t Value() const {
    std::uint32_t v = 0;
    for (std::size_t i = Bytes; i-- > 0;) v = (v << 8) | bits[i];
    return v;
  }
  // Sets the set from such a mask; bits beyond the set's options are dropped.
  void SetValue(std::uint32_t mask) {
    for (std::size_t i = 0; i < Bytes; ++i) {
      bits[i] = static_cast<std::uint8_t>(mask & 0xFFu);
      mask >>= 8;
    }
  }
};

// What every record type must be to be copied to and from a file as it stands.
template <class R>
inline constexpr bool kIsRecord = std::is_trivially_copyable_v<R>&& std::is_standard_layout_v<R> &&
                                  alignof(R) == 1;

// A record's bytes as they lie in its file, for code that walks its field table.
template <class R>
std::span<std::uint8_t> BytesOf(R& record) {
  static_assert(kIsRecord<R>);
  return {reinterpret_cast<std::uint8_t*>(&record), sizeof(R)};
}
template <class R>
std::span<const std::uint8_t> BytesOf(const R& record) {
  static_assert(kIsRecord<R>);
  return {reinterpret_cast<const std::uint8_t*>(&record), sizeof(R)};
}

}  // namespace morvane::records
