// What R2M's mappings must give, written from the stored layouts: which byte of a
// converted account comes from which Renegade byte and which bytes are fixed values,
// and the option mappings. The in-process tests and the end-to-end tests both check
// against these tables, so the two can never expect different things.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/renegade_records.h"
#include "testsupport/table_cases.h"

namespace morvane::convert::expected {

inline constexpr std::size_t kUserSize = 1886;
inline constexpr std::size_t kIndexEntrySize = 226;
inline constexpr std::size_t kRenegadeUserSize = 1567;

// Record `k` of a file's bytes, `size` bytes long (empty, and a failure, when the file
// does not hold it whole).
inline std::string RecordOf(const std::string& file, std::size_t k, std::size_t size) {
  EXPECT_GE(file.size(), (k + 1) * size) << "no record " << k;
  return file.size() < (k + 1) * size ? std::string() : file.substr(k * size, size);
}

// `value` as `size` bytes, the low byte first.
inline std::string LowFirst(std::uint64_t value, std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Expects the stored text at `to` of `out` to be the text at `from` of `in`: the same
// length byte and the characters it covers (the bytes behind are another matter).
inline void ExpectTextCopied(const std::string& out, std::size_t to, const std::string& in,
                             std::size_t from) {
  ASSERT_LT(from, in.size());
  const std::size_t length = static_cast<unsigned char>(in[from]);
  EXPECT_EQ(out.substr(to, 1 + length), in.substr(from, 1 + length))
      << "text at " << to << " from " << from;
}

// A Renegade account whose bytes differ from offset to offset (and, by `seed`, from
// account to account), with every text the converter reads at its full capacity, so
// that each copied byte can be traced and no text leaves a tail behind it.
inline RenegadeUserRecord PatternedAccount(int seed = 0) {
  RenegadeUserRecord renegade{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(&renegade);
  for (std::size_t i = 0; i < sizeof renegade; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + 3 + static_cast<std::size_t>(seed) * 13) % 251);
  }
  const auto full = [seed](auto& text, char first) {
    std::string chars;
    for (std::size_t i = 0; i < text.kCapacity; ++i)
      chars +=
          static_cast<char>(first + static_cast<int>((i + static_cast<std::size_t>(seed)) % 26));
    text.Set(chars);
  };
  full(renegade.UserName, 'A');
  full(renegade.RealName, 'B');
  full(renegade.Password, 'C');
  full(renegade.PhoneNumber, 'D');
  full(renegade.BirthDate, 'E');
  full(renegade.Date117, 'F');
  full(renegade.Date126, 'G');
  full(renegade.StreetAddress, 'H');
  full(renegade.CityState, 'I');
  full(renegade.ZipCode, 'J');
  full(renegade.ComputerType, 'K');
  full(renegade.Occupation, 'L');
  full(renegade.Reference, 'M');
  full(renegade.Text352, 'N');
  full(renegade.Text361, 'O');
  return renegade;
}

// Bytes of a converted account copied from the Renegade account: `size` bytes at `to`
// from `from`. Texts go whole with their length byte, then the values.
struct CopiedBytes {
  std::size_t to, size, from;
};
inline constexpr CopiedBytes kCopiedUserBytes[] = {
    {0, 37, 0},     {37, 37, 37},   {74, 21, 74},   {95, 13, 95},   {108, 9, 108},   {117, 9, 117},
    {128, 9, 126},  {139, 31, 135}, {170, 31, 166}, {201, 11, 197}, {244, 35, 245},  {285, 35, 281},
    {367, 9, 361},  {467, 9, 352},  {390, 1, 404},  {391, 4, 405},  {397, 4, 409},   {403, 4, 413},
    {409, 2, 423},  {411, 2, 425},  {413, 2, 427},  {415, 2, 417},  {417, 2, 429},   {419, 2, 431},
    {421, 2, 433},  {423, 2, 419},  {425, 2, 421},  {427, 1, 443},  {428, 1, 444},   {429, 1, 445},
    {430, 1, 446},  {431, 1, 447},  {432, 1, 451},  {433, 1, 452},  {434, 20, 1517}, {454, 1, 449},
    {455, 1, 450},  {456, 4, 1551}, {460, 4, 1555}, {478, 2, 435},  {493, 2, 437},   {524, 1, 1542},
    {529, 4, 1544}, {533, 1, 1548}, {534, 1, 1550}, {535, 1, 1564},
};

// Bytes every converted account holds whatever its Renegade account.
struct FixedBytes {
  std::size_t at;
  std::string_view bytes;
};
inline constexpr FixedBytes kFixedUserBytes[] = {
    {325, std::string_view("\x06"
                           "090196")},
    {384, std::string_view("\x80\0\0\0", 4)},
    {388, "GG"},
    {395, std::string_view("\0\0", 2)},
    {401, std::string_view("\0\0", 2)},
    {464, std::string_view("\xff\0\0", 3)},
    {480, std::string_view("\0\0\0\0\0\0", 6)},
    {495, std::string_view("\0\0\xff\xff\xff\xff", 6)},
    {503, "\x04MAIN"},
    {514, std::string_view("\x01\0\0\0\0\0\0\x02\x01\x01", 10)},
    {525, std::string_view("\0\0\xc8\0", 4)},
};
// The three flag tables at 536 to 1885: every entry 1.
inline constexpr std::size_t kFlagTables = 536;

// The stored bytes that Renegade's status bits 1 to 7 set: 0 or 1, and at 513 1 when
// bit 7 is set and 2 when it is not. The index entry repeats the first at its 225.
inline constexpr std::size_t kStatusBytes[] = {366, 491, 492, 501, 502, 512, 513};
inline constexpr std::size_t kIndexStatusByte = 225;

// Bytes a converted account leaves as the account before left them (from and to).
inline constexpr std::pair<std::size_t, std::size_t> kKeptUserBytes[] = {
    {126, 127}, {137, 138},              // between the dates
    {279, 283}, {320, 324},              // behind the 35 characters of occupation and reference
    {332, 364},                          // behind the six date digits
    {407, 408}, {476, 477}, {486, 490},  // not set
    {508, 511},                          // behind "MAIN"
};
inline constexpr std::pair<std::size_t, std::size_t> kKeptIndexBytes[] = {{144, 223}};

// Expects of a converted account `out` every copied and fixed byte, from the Renegade
// account `in` (both as they lie in their files).
inline void ExpectMappedUser(const std::string& in, const std::string& out) {
  ASSERT_EQ(in.size(), kRenegadeUserSize);
  ASSERT_EQ(out.size(), kUserSize);
  for (const CopiedBytes& c : kCopiedUserBytes) {
    EXPECT_EQ(out.substr(c.to, c.size), in.substr(c.from, c.size))
        << "offset " << c.to << " from Renegade " << c.from;
  }
  // Texts longer than their field: cut, with the length byte saying so.
  EXPECT_EQ(out.substr(212, 31), "\x1e" + in.substr(209, 30)) << "computer type";
  EXPECT_EQ(out[243], '\x23') << "occupation's length";
  EXPECT_EQ(out[284], '\x23') << "reference's length";
  for (const FixedBytes& f : kFixedUserBytes) {
    EXPECT_EQ(out.substr(f.at, f.bytes.size()), f.bytes) << "offset " << f.at;
  }
  EXPECT_EQ(out.substr(kFlagTables), std::string(kUserSize - kFlagTables, '\x01'))
      << "the flag tables";
}

// Expects of index entry `index` of Renegade account `in` (number `number`) its name,
// number and zeros; the status byte and the kept bytes are not looked at.
inline void ExpectMappedIndexEntry(const std::string& in, const std::string& index,
                                   std::uint16_t number) {
  ASSERT_EQ(index.size(), kIndexEntrySize);
  EXPECT_EQ(index.substr(0, 37), in.substr(0, 37)) << "index user name";
  const std::string numberBytes = {static_cast<char>(number & 0xFF),
                                   static_cast<char>(number >> 8)};
  EXPECT_EQ(index.substr(37, 2), numberBytes) << "index user number";
  EXPECT_EQ(index.substr(39, 105), std::string(105, '\0'));
  EXPECT_EQ(index[224], '\0');
}

// The status bytes a Renegade status byte gives, in the order of kStatusBytes.
using StatusBytes = std::array<std::uint8_t, 7>;
inline const testsupport::TestCase<std::uint8_t, StatusBytes> kStatusCases[] = {
    {0x00, {0, 0, 0, 0, 0, 0, 2}}, {0x01, {0, 0, 0, 0, 0, 0, 2}}, {0x02, {1, 0, 0, 0, 0, 0, 2}},
    {0x04, {0, 1, 0, 0, 0, 0, 2}}, {0x08, {0, 0, 1, 0, 0, 0, 2}}, {0x10, {0, 0, 0, 1, 0, 0, 2}},
    {0x20, {0, 0, 0, 0, 1, 0, 2}}, {0x40, {0, 0, 0, 0, 0, 1, 2}}, {0x80, {0, 0, 0, 0, 0, 0, 1}},
    {0x2A, {1, 0, 1, 0, 1, 0, 2}}, {0xD5, {0, 1, 0, 1, 0, 1, 1}}, {0xFF, {1, 1, 1, 1, 1, 1, 1}},
};

// The account option each Renegade user flag 0 to 23 gives; flag 10 gives none.
inline constexpr int kNoOption = -1;
inline constexpr int kOptionOfUserFlag[24] = {
    0, 1, 2, 10, 4, 5, 6, 7, 8, 9, kNoOption, 18, 19, 20, 21, 22, 23, 24, 25, 26, 12, 13, 15, 16};
// Every flag at once: options 3, 11, 14, 17 and 27 to 31 are never set.
inline constexpr std::uint32_t kOptionsOfAllUserFlags = 0x07FDB7F7u;

// The flags a board gets from the options of its Renegade base: a file board's byte
// (from options 0 to 7, the file base's only ones) and a message board's word.
struct BoardFlags {
  std::uint8_t file;
  std::uint16_t message;
  bool operator==(const BoardFlags&) const = default;
};
inline void PrintTo(const BoardFlags& f, std::ostream* os) {
  *os << "file " << static_cast<unsigned>(f.file) << ", message " << f.message;
}
inline const testsupport::TestCase<std::vector<unsigned>, BoardFlags> kBaseOptionCases[] = {
    {{}, {0x00, 0x0130}},
    {{0}, {0x01, 0x0131}},
    {{1}, {0x02, 0x0132}},
    {{2}, {0x04, 0x0130}},
    {{3}, {0x00, 0x0130}},
    {{4}, {0x50, 0x0138}},
    {{5}, {0x20, 0x0130}},
    {{6}, {0x00, 0x0130}},
    {{7}, {0x00, 0x0170}},
    {{8}, {0x00, 0x0130}},
    {{9}, {0x00, 0x0130}},
    {{10}, {0x00, 0x0130}},
    {{11}, {0x00, 0x0130}},
    {{12}, {0x00, 0x0130}},
    {{0, 4}, {0x51, 0x0139}},
    {{3, 6}, {0x00, 0x0130}},
    {{0, 4, 7}, {0x51, 0x0179}},
    {{8, 9, 10}, {0x00, 0x0130}},
    {{11, 12}, {0x00, 0x0130}},
    {{13, 14, 15}, {0x00, 0x0130}},
    {{0, 1, 2, 3, 4, 5, 6, 7}, {0x77, 0x017B}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0x77, 0x017B}},
};

}  // namespace morvane::convert::expected
