/*
 * Checks the record building blocks down to their exact stored bytes, so a change that still
 * round-trips but alters the layout fails here. Table tests pair an input with its expected bytes
 * and hand both to a lambda through ForEachCase, while the other tests step through a sequence of
 * changes on one object. Layout is checked through the public byte arrays or through RawBytes, and
 * reading is checked through the accessors. Edge inputs get the same attention as ordinary ones:
 * out-of-range members, overlong texts, and length bytes that Set would not store.
 */
#include "records/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "testsupport/table_cases.h"

namespace morvane::records {
namespace {

using testsupport::ForEachCase;
using testsupport::TestCase;
using Bytes4 = std::array<std::uint8_t, 4>;

// Copies the object representation, so bytes that the accessors hide, such as the tail behind a
// short text's length, can be compared too. T must be trivially copyable for the memcpy to be
// valid.
template <class T>
std::vector<std::uint8_t> RawBytes(const T& value) {
  std::vector<std::uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

// Starts from the empty set and goes through Insert, so duplicates collapse and characters outside
// the range drop out.
FlagLetterSet SetOf(std::string_view members) {
  FlagLetterSet set;
  for (char c : members) set.Insert(c);
  return set;
}

// --- Flag letter set -------------------------------------------------------------

TEST(FlagLetterSet, MembersLandInTheirBits) {
  // The expected bytes follow from the character codes: "G" is 71, so byte (71 - 64) / 8 = 0 and
  // bit 71 mod 8 = 7, which is 0x80. "H" is 72 and starts byte 1 at bit 0. "Z" is 90, in byte 3 at
  // bit 2, which is 0x04.
  const TestCase<std::string, Bytes4> cases[] = {
      {"", {0x00, 0x00, 0x00, 0x00}},
      {"G", {0x80, 0x00, 0x00, 0x00}},
      {"A", {0x02, 0x00, 0x00, 0x00}},
      {"H", {0x00, 0x01, 0x00, 0x00}},
      {"Z", {0x00, 0x00, 0x00, 0x04}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {0xFE, 0xFF, 0xFF, 0x07}},
      // The six positions that are no letters: "@" and "[" to "_".
      {"@", {0x01, 0x00, 0x00, 0x00}},
      {"[\\]^_", {0x00, 0x00, 0x00, 0xF8}},
      {"@[\\]^_", {0x01, 0x00, 0x00, 0xF8}},
      {"GG", {0x80, 0x00, 0x00, 0x00}},
  };
  ForEachCase(cases, [](const std::string& members, const Bytes4& bytes) {
    const FlagLetterSet set = SetOf(members);
    EXPECT_EQ(set.bits, bytes);
    // Walks the whole range, not just the members, so a bit that leaks into a neighbouring
    // character shows up as well.
    for (int code = 64; code <= 95; ++code) {
      const char ch = static_cast<char>(code);
      EXPECT_EQ(set.Has(ch), members.find(ch) != std::string::npos) << "char " << ch;
    }
  });
}

TEST(FlagLetterSet, RemoveClearsOnlyThatMember) {
  const std::string all = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
  for (char gone : all) {
    SCOPED_TRACE(std::string("removing ") + gone);
    FlagLetterSet set = SetOf(all);
    set.Remove(gone);
    for (char c : all) EXPECT_EQ(set.Has(c), c != gone) << "char " << c;
    set.Remove(gone);  // removing an absent member changes nothing
    EXPECT_FALSE(set.Has(gone));
  }
}

TEST(FlagLetterSet, CharactersOutside64To95AreIgnored) {
  // Lower case letters, "?" (63), "`" (96), control and high characters: none is ever a
  // member, even with every bit set, and inserting or removing one changes nothing.
  const char outside[] = {'a', 'g', 'z',    '?',    '`',    '\0',   '\x1F',
                          ' ', '0', '\x7F', '\x80', '\xC7', '\xE0', '\xFF'};
  // The range check also guards the array index: without it "`" (96) would select byte 4 of a
  // four-byte array, and "?" (63) would wrap to a huge unsigned index. Codes from 0x80 up are
  // negative where char is signed and above 95 where it is not, so they fall outside either way.
  for (char c : outside) {
    SCOPED_TRACE("code " + std::to_string(static_cast<unsigned char>(c)));
    FlagLetterSet empty;
    empty.Insert(c);
    EXPECT_EQ(empty.bits, (Bytes4{0, 0, 0, 0}));

    FlagLetterSet full;
    // With all bits set, Has can only answer false because of the range check.
    full.bits = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(full.Has(c));
    full.Remove(c);
    EXPECT_EQ(full.bits, (Bytes4{0xFF, 0xFF, 0xFF, 0xFF}));
  }
}

TEST(FlagLetterSet, InsertAllAndRemoveAllWorkOnEveryByte) {
  FlagLetterSet set;
  set.bits = {0x0F, 0x00, 0xF0, 0x81};
  FlagLetterSet other;
  other.bits = {0xF1, 0x10, 0x30, 0x80};
  // The two sets overlap on purpose, to show that RemoveAll does not undo InsertAll. Byte 0 goes
  // from 0x0F to 0xFF and then to 0x0E: bit 0 was a member before the insertion and is still taken
  // away, because it is in the other set.
  set.InsertAll(other);
  EXPECT_EQ(set.bits, (Bytes4{0xFF, 0x10, 0xF0, 0x81}));
  set.RemoveAll(other);
  EXPECT_EQ(set.bits, (Bytes4{0x0E, 0x00, 0xC0, 0x01}));
  set.RemoveAll(other);  // taking away what is gone changes nothing
  EXPECT_EQ(set.bits, (Bytes4{0x0E, 0x00, 0xC0, 0x01}));
}

// --- Option set -------------------------------------------------------------------

TEST(OptionSet, OptionNIsBitNMod8OfByteNDiv8) {
  // In the last case options 10 and 12 to 15 give byte 1 the value 0x04 + 0xF0 = 0xF4, options 16,
  // 18 and 20 to 23 give byte 2 the value 0x05 + 0xF0 = 0xF5, and option 25 is bit 1 of byte 3.
  const TestCase<std::vector<unsigned>, Bytes4> cases[] = {
      {{0}, {0x01, 0x00, 0x00, 0x00}},
      {{7}, {0x80, 0x00, 0x00, 0x00}},
      {{8}, {0x00, 0x01, 0x00, 0x00}},
      {{31}, {0x00, 0x00, 0x00, 0x80}},
      // The sysop account's options.
      {{10, 12, 13, 14, 15, 16, 18, 20, 21, 22, 23, 25}, {0x00, 0xF4, 0xF5, 0x02}},
  };
  ForEachCase(cases, [](const std::vector<unsigned>& options, const Bytes4& bytes) {
    OptionSet<4> set;
    for (unsigned n : options) set.Insert(n);
    EXPECT_EQ(set.bits, bytes);
    for (unsigned n = 0; n < 32; ++n) {
      const bool member = std::find(options.begin(), options.end(), n) != options.end();
      EXPECT_EQ(set.Has(n), member) << "option " << n;
    }
  });
}

TEST(OptionSet, RemoveAndOutOfRangeOptions) {
  OptionSet<4> set;
  set.bits = {0xFF, 0xFF, 0xFF, 0xFF};
  // Option 9 is bit 1 of byte 1, so 0xFF becomes 0xFD.
  set.Remove(9);
  EXPECT_EQ(set.bits, (Bytes4{0xFF, 0xFD, 0xFF, 0xFF}));
  EXPECT_FALSE(set.Has(9));

  // Options beyond the set's bytes are never members and change nothing.
  EXPECT_FALSE(set.Has(32));
  // 32 is the first option past the end: 32 / 8 = 4 is no longer below the size of 4 bytes.
  set.Remove(32);
  set.Remove(1000);
  EXPECT_EQ(set.bits, (Bytes4{0xFF, 0xFD, 0xFF, 0xFF}));
  // The limit follows the set's own size, so option 8 is already out of range for one byte.
  OptionSet<1> small;
  small.Insert(8);
  EXPECT_EQ(small.bits[0], 0);
  EXPECT_FALSE(small.Has(8));
}

TEST(OptionSet, ValueIsTheLittleEndianMask) {
  OptionSet<2> board;
  // The low byte 0x30 is stored first and holds options 4 and 5; the high byte 0x01 holds option
  // 8.
  board.SetValue(0x0130);
  EXPECT_EQ(board.bits, (std::array<std::uint8_t, 2>{0x30, 0x01}));
  EXPECT_TRUE(board.Has(4));
  EXPECT_TRUE(board.Has(5));
  EXPECT_TRUE(board.Has(8));
  board.Insert(0);
  EXPECT_EQ(board.Value(), 0x0131u);

  OptionSet<1> narrow;
  narrow.SetValue(0x1FF);  // bits beyond the one byte are dropped
  EXPECT_EQ(narrow.bits[0], 0xFF);
  EXPECT_EQ(narrow.Value(), 0xFFu);

  OptionSet<4> wide;
  wide.SetValue(0x80000001u);
  EXPECT_EQ(wide.bits, (Bytes4{0x01, 0x00, 0x00, 0x80}));
  EXPECT_EQ(wide.Value(), 0x80000001u);
}

// --- Short text -------------------------------------------------------------------

TEST(ShortText, StoresLengthAndCutsToCapacity) {
  // The cut has to come before the length is narrowed to a byte: 300 narrowed first would be 44,
  // not the capacity of 8.
  const TestCase<std::string, std::string> cases[] = {
      {"", ""},
      {"LOGON", "LOGON"},
      {"ABCDEFGH", "ABCDEFGH"},             // exactly the capacity
      {"ABCDEFGHI", "ABCDEFGH"},            // one over
      {"MAINMENUEXTRA", "MAINMENU"},        // a start menu of 13 characters
      {std::string(300, 'x'), "xxxxxxxx"},  // longer than any length byte
  };
  ForEachCase(cases, [](const std::string& text, const std::string& stored) {
    ShortText<8> field;
    field.Set(text);
    EXPECT_EQ(field.Get(), stored);
    EXPECT_EQ(field.length, stored.size());
    EXPECT_EQ(field.Length(), stored.size());
  });
}

TEST(ShortText, TheRuleOverBytesTakesItsCapacityFromTheirSize) {
  // A text of capacity 3 as a record's bytes, before: length 2, "XYZ".
  const TestCase<std::string, std::vector<std::uint8_t>> cases[] = {
      {"", {0, 'X', 'Y', 'Z'}},
      {"A", {1, 'A', 'Y', 'Z'}},
      {"ABC", {3, 'A', 'B', 'C'}},
      {"ABCD", {3, 'A', 'B', 'C'}},
  };
  ForEachCase(cases, [](const std::string& text, const std::vector<std::uint8_t>& stored) {
    // Fresh bytes for each case, so the Y and Z left behind a shorter text come from this line and
    // not from an earlier case.
    std::vector<std::uint8_t> bytes = {2, 'X', 'Y', 'Z'};
    SetShortText(bytes, text);
    EXPECT_EQ(bytes, stored);
    EXPECT_EQ(GetShortText(bytes), text.substr(0, 3));
  });
  std::vector<std::uint8_t> tooLong = {7, 'A', 'B'};  // a length above the capacity
  EXPECT_EQ(ShortTextLength(tooLong), 2u);
  EXPECT_EQ(GetShortText(tooLong), "AB");
  // A span of one byte has capacity 0, so the stored length 5 is replaced by 0 and nothing is
  // written behind it.
  std::vector<std::uint8_t> lengthOnly = {5};  // no room for a character
  SetShortText(lengthOnly, "A");
  EXPECT_EQ(lengthOnly, std::vector<std::uint8_t>{0});
  EXPECT_EQ(GetShortText(std::span<const std::uint8_t>{}), "");
}

TEST(ShortText, ShorterTextLeavesTheEarlierTailBehindItsLength) {
  ShortText<8> field;
  field.Set("ABCDEFG");
  field.Set("XY");
  EXPECT_EQ(field.Get(), "XY");
  // "XY" overwrites only the A and B of the earlier text. The last byte is still the initial zero,
  // since seven characters never reached the eighth place.
  const std::vector<std::uint8_t> expected = {2, 'X', 'Y', 'C', 'D', 'E', 'F', 'G', 0};
  EXPECT_EQ(RawBytes(field), expected);

  field.Set("");
  const std::vector<std::uint8_t> emptied = {0, 'X', 'Y', 'C', 'D', 'E', 'F', 'G', 0};
  EXPECT_EQ(RawBytes(field), emptied);
  EXPECT_EQ(field.Get(), "");
}

TEST(ShortText, LengthByteAboveCapacityReadsAsCapacity) {
  for (int length : {9, 10, 100, 255}) {
    SCOPED_TRACE("length byte " + std::to_string(length));
    ShortText<8> field;
    // The bytes are copied in raw because Set cuts to the capacity and so cannot produce such a
    // length. The loop begins at 9, the first value above it.
    std::uint8_t raw[sizeof(field)] = {
        static_cast<std::uint8_t>(length), 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    std::memcpy(&field, raw, sizeof(field));
    EXPECT_EQ(field.Length(), 8u);
    EXPECT_EQ(field.Get(), "ABCDEFGH");
  }
}

TEST(ShortText, KeepsEveryByteValue) {
  // Texts are CP437 bytes: zero bytes and high characters are stored as they are.
  const std::string text("\x00\xC9\xCD\xBB\xFF", 5);
  ShortText<20> field;
  field.Set(text);
  EXPECT_EQ(field.Get(), text);
  EXPECT_EQ(field.length, 5);
}

// --- Little-endian integers and booleans -------------------------------------------

TEST(LittleEndian, BytesAreLowFirstWhateverTheHost) {
  const TestCase<std::int16_t, std::vector<std::uint8_t>> cases16[] = {
      {0, {0x00, 0x00}},  {1, {0x01, 0x00}},     {0x1234, {0x34, 0x12}}, {-1, {0xFF, 0xFF}},
      {-2, {0xFE, 0xFF}}, {32767, {0xFF, 0x7F}}, {-32768, {0x00, 0x80}},
  };
  ForEachCase(cases16, [](std::int16_t value, const std::vector<std::uint8_t>& bytes) {
    Le16 v;
    v.Set(value);
    EXPECT_EQ(RawBytes(v), bytes);
    // Reads from the expected bytes rather than from v, so matching mistakes in Set and Get cannot
    // cancel out.
    Le16 back;
    std::memcpy(&back, bytes.data(), 2);
    EXPECT_EQ(back.Get(), value);
  });

  // 2400 is 0x0960, stored as 0x60, 0x09 and two zero bytes. The extreme values check that the
  // sign bit survives the trip through the unsigned type.
  const TestCase<std::int32_t, std::vector<std::uint8_t>> cases32[] = {
      {2400, {0x60, 0x09, 0x00, 0x00}},      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {-1, {0xFF, 0xFF, 0xFF, 0xFF}},        {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
      {INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  ForEachCase(cases32, [](std::int32_t value, const std::vector<std::uint8_t>& bytes) {
    Le32 v;
    v.Set(value);
    EXPECT_EQ(RawBytes(v), bytes);
    Le32 back;
    std::memcpy(&back, bytes.data(), 4);
    EXPECT_EQ(back.Get(), value);
  });

  LeU16 word;
  // The same bytes read as Le16 would give -1; the unsigned word must give 65535.
  word.Set(65535);
  EXPECT_EQ(RawBytes(word), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(word.Get(), 65535);
  word.Set(0x8001);
  EXPECT_EQ(RawBytes(word), (std::vector<std::uint8_t>{0x01, 0x80}));
}

TEST(Bool8, IsOneByteZeroOrOne) {
  Bool8 b;
  b.Set(true);
  EXPECT_EQ(b.value, 1);
  b.Set(false);
  EXPECT_EQ(b.value, 0);
  b.value = 0x80;  // a board may have stored any non-zero byte
  EXPECT_TRUE(b.Get());
}

}  // namespace
}  // namespace morvane::records
