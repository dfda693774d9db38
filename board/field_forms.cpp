/*
 * Turns the bytes of a record's fields into JSON, show's text and command-line values, and back,
 * with one set of functions (a FieldForm) for each field type. The record and array forms look up
 * the forms of their fields and entries through FormOf, so a walk that starts at a record reaches
 * each value in it. JSON is written two ways, toJson as a tree and writeJson straight into text,
 * and read two ways, fromJson with messages and readFast with a bare false. Each pair has to
 * agree, so a change to one form of a value needs its counterpart changed as well.
 */
#include "board/field_forms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "board/display_text.h"
#include "board/fast_reader.h"
#include "board/value_rules.h"
#include "host/console/cp437.h"
#include "host/dos_text.h"

namespace morvane::board {

using records::FieldType;
using records::Kind;
using records::Layout;

namespace {

using MutableBytes = std::span<std::uint8_t>;

// ---------------------------------------------------------------------------------------
// What the forms share.

[[noreturn]] void Refuse(const std::string& where, const std::string& what) {
  // Since this does not return, callers may end a branch or a whole function with it and need no
  // value to give back, as WholeNumber does.
  throw UnfitInput(where + ": " + what);
}

// Asked through the form, so that one message serves each kind: 40000 for a 16-bit integer is
// refused as "40000 is out of range: a 16-bit integer (-32768 to 32767)".
std::string Describe(const Kind& kind) { return FormOf(kind.type).describe(kind); }

// An integer of the JSON value within low to high, or a refusal that describes the kind. The
// unsigned branch compares with the upper bound alone, so low has to be 0 or less and high must
// not be negative; the cast of a negative high would let nearly anything through.
std::int64_t WholeNumber(const Json& value, std::int64_t low, std::int64_t high,
                         const std::string& where, const Kind& kind) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(high)) return static_cast<std::int64_t>(v);
  } else if (value.is_number_integer()) {
    // Negative numbers come here, and so do the numbers WholeNumberOfText makes, which are signed
    // even when they are positive.
    const auto v = value.get<std::int64_t>();
    if (v >= low && v <= high) return v;
  } else if (value.is_number_float()) {
    Refuse(where, value.dump() + " is no integer: " + Describe(kind));
  } else {
    Refuse(where, "expected " + Describe(kind));
  }
  // Reached from both integer branches when the number lies outside the bounds: 300 for a byte, or
  // -5.
  Refuse(where, value.dump() + " is out of range: " + Describe(kind));
}

// Stands in where a byte is read that has no field kind of its own, a text's "length" or the
// second number of an "other" pair, so that a refusal can still describe it.
constexpr Kind kByteKind{FieldType::kByte, 1};
constexpr std::int64_t kByteMax = std::numeric_limits<std::uint8_t>::max();

// A field's bytes as the record type that its kind stands for, and back: the integers,
// flag letters and options are read and written by the record types' own rules.
template <class T>
T As(FieldBytes bytes) {
  // Copied rather than cast, because a field may start at any offset and the bytes need not be
  // aligned for T. The caller's span has to hold at least sizeof(T) bytes; nothing here checks it.
  static_assert(records::kIsRecord<T>);
  T value{};
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

template <class T>
void Put(MutableBytes bytes, const T& value) {
  static_assert(records::kIsRecord<T>);
  std::memcpy(bytes.data(), &value, sizeof(T));
}

std::string TextOf(const Json& value, const std::string& where) {
  if (!value.is_string()) Refuse(where, "expected a string");
  // From here on one byte is one character, which is what the sizes compared by the callers rest
  // on: an é takes two bytes in UTF-8 and one in CP437.
  auto text = host::Utf8TextToCp437(value.get<std::string>());
  if (!text) Refuse(where, "the text holds a character that the PC character set lacks");
  return *text;
}

// The direct writer's pieces: the same text as AppendPrettyJson of the value.

MORVANE_HOT void Pad(std::string& out, int columns) {
  out.append(static_cast<std::size_t>(columns), ' ');
}

MORVANE_HOT void AppendNumber(std::string& out, std::int64_t n) {
  // Room for the longest 64-bit number, 20 characters with its minus sign, so the conversion
  // cannot run out of space and its error code is not looked at.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// A JSON string of UTF-8 text, escaped as the JSON library escapes it.
void AppendQuoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the test for control
    // characters below; as unsigned it goes to the plain copy, and UTF-8 sequences stay whole.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// CP437 bytes as a JSON string of their glyphs.
void AppendCp437Quoted(std::string& out, FieldBytes cp437) {
  // Bytes from 0x20 to 0x7F read the same in CP437 and UTF-8, so text of these alone, without a
  // quote or backslash, is copied with no conversion. An empty text counts as plain too and gives
  // "". One other byte sends the whole text through the conversion and the escapes.
  bool plain = true;
  for (const std::uint8_t b : cp437)
    plain = plain && b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
  if (plain) {
    out += '"';
    out.append(reinterpret_cast<const char*>(cp437.data()), cp437.size());
    out += '"';
    return;
  }
  AppendQuoted(out, host::Cp437TextToUtf8(std::string_view(
                        reinterpret_cast<const char*>(cp437.data()), cp437.size())));
}

void AppendHexQuoted(std::string& out, FieldBytes bytes) {
  out += '"';
  AppendHex(out, bytes);
  out += '"';
}

// Writes an object of count members, a line each. indent is the depth of the line on which the
// object opens: members stand two columns further in, and the closing brace returns to it.
// member(i) writes its key and value only; commas and line ends come from here. An empty object is
// {} on the same line.
void AppendMembers(std::string& out, int indent, std::size_t count,
                   const std::function<void(std::size_t)>& member) {
  if (count == 0) {
    out += "{}";
    return;
  }
  out += "{\n";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ",\n";
    Pad(out, indent + 2);
    member(i);
  }
  out += '\n';
  Pad(out, indent);
  out += '}';
}

MORVANE_HOT void AppendKey(std::string& out, std::string_view key) {
  AppendQuoted(out, key);
  out += ": ";
}

// show's text of a value.

constexpr std::size_t kLineWidth = 100;
// Each byte takes three columns, a space and two digits, so a full line of HexBlock is 72 columns
// of bytes behind its margin.
constexpr std::size_t kHexBytesPerLine = 24;

// Joins the items with spaces and starts a new line where the next one would pass kLineWidth. The
// first line is taken to start at column indent already, so only later lines are padded. With
// indent 4 and items of 10 characters, eight end at column 91; a ninth would reach 102 and goes to
// the next line. An item too long for a line is kept whole.
std::string Wrap(const std::vector<std::string>& items, std::size_t indent) {
  std::string out;
  std::size_t column = indent;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      if (column + 1 + items[i].size() > kLineWidth) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
      } else {
        out += ' ';
        ++column;
      }
    }
    out += items[i];
    column += items[i].size();
  }
  return out;
}

// A text in quotes as the board shows it: backslashes as they are, control characters
// as \xNN; any other value as its JSON.
std::string Shown(const Json& value) {
  return value.is_string() ? "\"" + EscapedDisplay(value.get<std::string>()) + "\"" : value.dump();
}

// A command line's pieces.

Json WholeNumberOfText(std::string_view text, const std::string& where) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over. For "12x" it
  // reads 12 and stops at the x, short of end, which the second test refuses.
  const auto [ptr, ec] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, v);
  if (text.empty() || ec == std::errc::result_out_of_range) {
    Refuse(where, "\"" + std::string(text) + "\" is out of range or no number");
  }
  if (ec != std::errc() || ptr != end) Refuse(where, "\"" + std::string(text) + "\" is no number");
  // Only the 64-bit range has been checked: 300 typed for a byte field leaves here as 300, and the
  // field's bounds are applied in its FromJson.
  return v;
}

// The parts between commas with the spaces around them cut off, as views into text, which has to
// outlive them. Empty text has no parts, but a comma makes one on each side: "1," gives "1" and an
// empty part, which WholeNumberOfText refuses.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  for (;;) {
    const std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    parts.push_back(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

// A set's new value from +MEMBERS, -MEMBERS or MEMBERS over its current members.
template <class Member>
std::vector<Member> ChangedSet(std::vector<Member> current, std::string_view text,
                               const std::vector<Member>& given) {
  // text is looked at for its sign alone; given holds the members already parsed from the rest.
  // With A and B in the set, "+BC" gives A, B, C, "-B" gives A, and "C" gives just C. An added
  // member is compared with the growing set, so one given twice goes in once.
  if (text.starts_with('+')) {
    for (const Member& m : given) {
      if (std::find(current.begin(), current.end(), m) == current.end()) current.push_back(m);
    }
    return current;
  }
  if (text.starts_with('-')) {
    std::erase_if(current, [&](const Member& m) {
      return std::find(given.begin(), given.end(), m) != given.end();
    });
    return current;
  }
  return given;
}

// Takes off the one sign that ChangedSet reads. An option set's "-3,5" is thus 3 and 5 to be
// removed, not the number minus 3.
std::string_view SetMembers(std::string_view text) {
  return text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
}

// The members of most forms.
std::size_t NoDepth(const Kind&, bool) { return 0; }
// These two answer for a kind whatever its bytes hold. As plainJson the answer tells the array
// writer whether the entries may share one line; as fits, Always means that no byte pattern of the
// kind is out of bounds for it.
bool Always(const Kind&, FieldBytes) { return true; }
bool Never(const Kind&, FieldBytes) { return false; }
std::string TextAsJson(const Kind& kind, FieldBytes bytes, std::size_t) {
  return Shown(FormOf(kind.type).toJson(kind, bytes, {}, Tables::kBySet));
}
// Nothing is checked here: a text over its capacity, two characters for a single one or hex of the
// wrong length passes, and is refused where the kind's FromJson reads the value.
Json AsTyped(const Kind&, std::string_view text, FieldBytes, const std::string&) {
  return std::string(text);
}
Json NumberOfText(const Kind&, std::string_view text, FieldBytes, const std::string& where) {
  return WholeNumberOfText(text, where);
}

// ---------------------------------------------------------------------------------------
// Numbers: a byte and the little-endian integers, each read and written by its record
// type's rules.

template <class L>
struct Integer {
  using Value = decltype(L{}.Get());
  // The bounds follow from the type that Get returns, so they cannot drift from the record type;
  // the numbers in the Describe texts below are written by hand and must be kept in step with
  // them.
  static constexpr std::int64_t kLow = std::numeric_limits<Value>::min();
  static constexpr std::int64_t kHigh = std::numeric_limits<Value>::max();

  static Json ToJson(const Kind&, FieldBytes bytes, FieldNames, Tables) {
    return As<L>(bytes).Get();
  }
  static void WriteJson(std::string& out, const Kind&, FieldBytes bytes, FieldNames, int) {
    AppendNumber(out, As<L>(bytes).Get());
  }
  // v has to lie within kLow to kHigh already, as both callers make sure: the cast would otherwise
  // cut a larger number down to another value without a word.
  static void Store(MutableBytes bytes, std::int64_t v) {
    L field{};
    field.Set(static_cast<Value>(v));
    Put(bytes, field);
  }
  static void FromJson(const Kind& kind, const Json& value, MutableBytes bytes,
                       const std::string& where, FieldNames, Problems&) {
    Store(bytes, WholeNumber(value, kLow, kHigh, where, kind));
  }
  static bool ReadFast(FastReader& reader, const Kind&, MutableBytes bytes, FieldNames) {
    std::int64_t v = 0;
    if (!reader.Integer(kLow, kHigh, v)) return false;
    Store(bytes, v);
    return true;
  }
};

std::string DescribeInt16(const Kind&) { return "a 16-bit integer (-32768 to 32767)"; }
std::string DescribeWord16(const Kind&) { return "a 16-bit word (0 to 65535)"; }
std::string DescribeInt32(const Kind&) { return "a 32-bit integer (-2147483648 to 2147483647)"; }

// The integer forms differ in the record type and the description alone; everything else comes
// from the Integer template, so a new width needs only these two.
template <class L>
constexpr FieldForm IntegerForm(std::string (*describe)(const Kind&)) {
  return FieldForm{
      .describe = describe,
      .single = true,
      .depth = NoDepth,
      .toJson = Integer<L>::ToJson,
      .writeJson = Integer<L>::WriteJson,
      .plainJson = Always,
      .fromJson = Integer<L>::FromJson,
      .readFast = Integer<L>::ReadFast,
      .toText = TextAsJson,
      .fromText = NumberOfText,
      .fits = Always,
  };
}

// ---------------------------------------------------------------------------------------
// A byte: 0 to 255.

namespace byte_form {

std::string Describe(const Kind&) { return "a byte (0 to 255)"; }
Json ToJson(const Kind&, FieldBytes bytes, FieldNames, Tables) { return bytes[0]; }
void WriteJson(std::string& out, const Kind&, FieldBytes bytes, FieldNames, int) {
  AppendNumber(out, bytes[0]);
}
void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems&) {
  // The cast loses nothing, as WholeNumber has refused whatever lies outside 0 to 255.
  bytes[0] = static_cast<std::uint8_t>(WholeNumber(value, 0, kByteMax, where, kind));
}
bool ReadFast(FastReader& reader, const Kind&, MutableBytes bytes, FieldNames) {
  std::int64_t v = 0;
  if (!reader.Integer(0, kByteMax, v)) return false;
  bytes[0] = static_cast<std::uint8_t>(v);
  return true;
}

}  // namespace byte_form

// ---------------------------------------------------------------------------------------
// A boolean byte: true or false for 1 and 0, any other byte as its number.

namespace bool_form {

std::string Describe(const Kind&) { return "a boolean (true, false or 0 to 255)"; }
Json ToJson(const Kind&, FieldBytes bytes, FieldNames, Tables) {
  // Keeps each byte apart in JSON, so that load gives back what show read: 0 is false, 1 is true,
  // and 7 stays the number 7 instead of turning into true.
  if (bytes[0] <= 1) return bytes[0] == 1;
  return bytes[0];
}
void WriteJson(std::string& out, const Kind&, FieldBytes bytes, FieldNames, int) {
  if (bytes[0] <= 1) {
    out += bytes[0] == 1 ? "true" : "false";
  } else {
    AppendNumber(out, bytes[0]);
  }
}
void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems&) {
  if (value.is_boolean()) {
    bytes[0] = value.get<bool>() ? 1 : 0;
  } else {
    bytes[0] = static_cast<std::uint8_t>(WholeNumber(value, 0, kByteMax, where, kind));
  }
}
bool ReadFast(FastReader& reader, const Kind& kind, MutableBytes bytes, FieldNames names) {
  if (reader.Word("true")) {
    bytes[0] = 1;
    return true;
  }
  if (reader.Word("false")) {
    bytes[0] = 0;
    return true;
  }
  // A Word that does not match moves the reader past white space only, so the number is tried from
  // the same place. As in FromJson, 0 and 1 are taken as numbers too.
  return byte_form::ReadFast(reader, kind, bytes, names);
}
// Only the two values the board means, in the four words the manual page gives; load
// keeps other bytes it finds, a change does not make them.
Json FromText(const Kind&, std::string_view text, FieldBytes, const std::string& where) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  Refuse(where, "\"" + std::string(text) + "\" is no boolean (true, false, 1 or 0)");
}

}  // namespace bool_form

// ---------------------------------------------------------------------------------------
// One character, a one-character string of its glyph.

namespace char_form {

std::string Describe(const Kind&) { return "one character"; }
Json ToJson(const Kind&, FieldBytes bytes, FieldNames, Tables) {
  return host::Cp437TextToUtf8(std::string(1, static_cast<char>(bytes[0])));
}
void WriteJson(std::string& out, const Kind&, FieldBytes bytes, FieldNames, int) {
  AppendCp437Quoted(out, bytes.first(1));
}
void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems&) {
  const std::string c = TextOf(value, where);
  // Counted in CP437 bytes, so a glyph that takes several bytes in UTF-8 is still one character;
  // an empty string is refused as well as a longer one.
  if (c.size() != 1) Refuse(where, "expected " + Describe(kind));
  bytes[0] = static_cast<std::uint8_t>(c[0]);
}
bool ReadFast(FastReader& reader, const Kind&, MutableBytes bytes, FieldNames) {
  std::string& c = reader.Scratch();
  // The reader's own string is borrowed to save an allocation for each field. Its content lasts
  // only until the next string is read.
  if (!reader.String(c) || c.size() != 1) return false;
  bytes[0] = static_cast<std::uint8_t>(c[0]);
  return true;
}

}  // namespace char_form

// ---------------------------------------------------------------------------------------
// A short text: a string, or, when the field holds more than the text (characters
// behind its length, or a length byte above its capacity), {"text", "stored", "length"}.

namespace text_form {

std::string Describe(const Kind& kind) {
  return "a text of up to " + std::to_string(kind.count) + " characters";
}

bool IsString(const Kind& kind, FieldBytes bytes) {
  // The length is tested first because the subspan below would start beyond the field otherwise.
  // With a capacity of 5 and a length of 3, the tail is the last two bytes, and both must be 0 for
  // the plain string form.
  if (bytes[0] > kind.count) return false;
  const auto tail = bytes.subspan(1 + bytes[0]);
  return std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; });
}

// The first byte is the length, the kind.count bytes behind it the characters. With a capacity of
// 5, length 3 and the characters ABCD and a zero, the text is ABC and the D is left over, so the
// result is an object with "text" ABC and "stored" 4142434400. "length" is added only when the
// byte is over the capacity, since otherwise the text itself tells it.
Json ToJson(const Kind& kind, FieldBytes bytes, FieldNames, Tables) {
  const std::uint8_t length = bytes[0];
  const std::size_t shown = records::ShortTextLength(bytes);
  const auto chars = bytes.subspan(1);
  const std::string text(reinterpret_cast<const char*>(chars.data()), shown);
  const bool tail = std::any_of(chars.begin() + static_cast<std::ptrdiff_t>(shown), chars.end(),
                                [](std::uint8_t b) { return b != 0; });
  if (length <= kind.count && !tail) return host::Cp437TextToUtf8(text);
  Json object = Json::object();
  object["text"] = host::Cp437TextToUtf8(text);
  object["stored"] = ToHex(chars);
  if (length > kind.count) object["length"] = length;
  return object;
}

void WriteJson(std::string& out, const Kind& kind, FieldBytes bytes, FieldNames, int indent) {
  const std::size_t shown = records::ShortTextLength(bytes);
  if (IsString(kind, bytes)) {
    AppendCp437Quoted(out, bytes.subspan(1, shown));
    return;
  }
  const bool over = bytes[0] > kind.count;
  // Has to give the members of ToJson in the same order, text, stored and, for a length over the
  // capacity, length. ReadFast takes them in this order only.
  AppendMembers(out, indent, over ? 3 : 2, [&](std::size_t i) {
    if (i == 0) {
      AppendKey(out, "text");
      AppendCp437Quoted(out, bytes.subspan(1, shown));
    } else if (i == 1) {
      AppendKey(out, "stored");
      AppendHexQuoted(out, bytes.subspan(1));
    } else {
      AppendKey(out, "length");
      AppendNumber(out, bytes[0]);
    }
  });
}

void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems&) {
  auto chars = bytes.subspan(1);
  // Cleared so that a text given alone leaves zeros behind it, not the characters of an earlier
  // and longer one.
  std::fill(chars.begin(), chars.end(), std::uint8_t{0});
  const Json* textValue = &value;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key != "text" && key != "stored" && key != "length") {
        Refuse(where,
               "a text object has only \"text\", \"stored\" and \"length\", not \"" + key + "\"");
      }
    }
    if (!value.contains("text")) Refuse(where, "a text object needs its \"text\"");
    textValue = &value["text"];
    // The stored characters are laid down first and the text is copied over their start further
    // down. "stored" therefore decides only what lies behind the text: text ABC over stored
    // 58595A4400 leaves ABC, then the D (44) and a zero.
    if (value.contains("stored")) {
      const Json& stored = value["stored"];
      auto raw = stored.is_string() ? FromHex(stored.get<std::string>()) : std::nullopt;
      if (!raw || raw->size() != kind.count) {
        Refuse(where + " stored", "expected hex of " + std::to_string(kind.count) + " bytes");
      }
      std::memcpy(chars.data(), raw->data(), raw->size());
    }
  }
  const std::string text = TextOf(*textValue, where);
  if (text.size() > kind.count) {
    Refuse(where, "a text of " + std::to_string(text.size()) +
                      " characters is over the capacity of " + std::to_string(kind.count));
  }
  std::memcpy(chars.data(), text.data(), text.size());
  bytes[0] = static_cast<std::uint8_t>(text.size());
  // Without this member the length is the text's own size. With a capacity of 5, a length of 9
  // goes only with a text of 5 characters, and a length of 3 only with a text of 3.
  if (value.is_object() && value.contains("length")) {
    const auto length = static_cast<std::uint8_t>(
        WholeNumber(value["length"], 0, 255, where + " length", kByteKind));
    // The board shows the text up to its length or its capacity, whichever is less: a
    // length that shows more or less than the text given cannot be both.
    if (std::min<std::size_t>(length, kind.count) != text.size()) {
      Refuse(where, "a length of " + std::to_string(length) + " contradicts the text of " +
                        std::to_string(text.size()) + " characters (the board shows " +
                        std::to_string(std::min<std::size_t>(length, kind.count)) +
                        "); give the text alone, or a length that fits it");
    }
    bytes[0] = length;
  }
}

bool ReadFast(FastReader& reader, const Kind& kind, MutableBytes bytes, FieldNames) {
  // Cleared for the plain string form, which gives no byte behind the text. The object form writes
  // over all the characters with "stored" anyway.
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  std::string& text = reader.Scratch();
  if (!reader.Peek('{')) {
    if (!reader.String(text) || text.size() > kind.count) return false;
    records::SetShortText(bytes, text);
    return true;
  }
  reader.Take('{');
  if (!reader.Key("text") || !reader.String(text) || text.size() > kind.count) return false;
  // The same order as in FromJson: the stored bytes first, then the text over their start. Hex
  // wants two digits for each byte of the capacity and nothing more.
  if (!reader.Take(',') || !reader.Key("stored") || !reader.Hex(bytes.subspan(1))) return false;
  records::SetShortText(bytes, text);
  if (reader.Take(',')) {
    std::int64_t length = 0;
    if (!reader.Key("length") || !reader.Integer(0, 255, length)) return false;
    // A length that shows more or less than the text: the full reader refuses it.
    if (std::min<std::size_t>(static_cast<std::size_t>(length), kind.count) != text.size()) {
      return false;
    }
    bytes[0] = static_cast<std::uint8_t>(length);
  }
  return reader.Take('}');
}

std::string ToText(const Kind& kind, FieldBytes bytes, std::size_t indent) {
  const Json value = ToJson(kind, bytes, {}, Tables::kBySet);
  if (value.is_string()) return Shown(value);
  std::string out = Shown(value["text"]);
  if (value.contains("length")) {
    out += "  (length byte " + std::to_string(bytes[0]) + ", over the capacity of " +
           std::to_string(kind.count) + ")";
  }
  // What is left over starts behind the characters shown. A length over the capacity shows them
  // all, so behind is empty then and no hex follows; zeros behind the text are not worth a line
  // either.
  const std::size_t shown = std::min<std::size_t>(bytes[0], kind.count);
  const auto behind = bytes.subspan(1 + shown);
  if (!behind.empty() &&
      std::any_of(behind.begin(), behind.end(), [](std::uint8_t b) { return b != 0; })) {
    out += "\n" + std::string(indent, ' ') + "behind the text: " + HexBlock(behind, indent);
  }
  return out;
}

std::size_t Depth(const Kind&, bool) { return 1; }  // {"text", ...}
// Only a length byte over the capacity fails. Characters left behind the text still fit, although
// they keep the field from being a plain string.
bool Fits(const Kind& kind, FieldBytes bytes) { return bytes[0] <= kind.count; }

}  // namespace text_form

// ---------------------------------------------------------------------------------------
// A flag letter set: its member letters as a string ("ABZ").

namespace letters_form {

std::string Describe(const Kind&) { return "a string of flag letters from @ to _"; }
Json ToJson(const Kind&, FieldBytes bytes, FieldNames, Tables) {
  return As<records::FlagLetterSet>(bytes).Letters();
}
void WriteJson(std::string& out, const Kind&, FieldBytes bytes, FieldNames, int) {
  out += '"';
  for (const char c : As<records::FlagLetterSet>(bytes).Letters()) {
    // The letters run from @ to _, a range that holds the backslash but no quote and no control
    // character, so this is the one escape needed.
    if (c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}
void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems&) {
  if (!value.is_string()) Refuse(where, "expected " + Describe(kind));
  records::FlagLetterSet set{};
  for (char c : value.get<std::string>()) {
    // Small letters lie outside the range and are refused here; only a value from the command line
    // is put into capitals first. The order of the letters and repeats make no difference to the
    // set.
    if (!records::FlagLetterSet::InRange(c)) {
      Refuse(where, "flag \"" + std::string(1, c) + "\" is outside @ to _");
    }
    set.Insert(c);
  }
  Put(bytes, set);
}
bool ReadFast(FastReader& reader, const Kind&, MutableBytes bytes, FieldNames) {
  std::string& letters = reader.Scratch();
  if (!reader.String(letters)) return false;
  // Gathered in a set of its own and stored at the end, so a letter out of range leaves the
  // field's bytes as they were.
  records::FlagLetterSet set{};
  for (char c : letters) {
    if (!records::FlagLetterSet::InRange(c)) return false;
    set.Insert(c);
  }
  Put(bytes, set);
  return true;
}
std::string ToText(const Kind&, FieldBytes bytes, std::size_t) {
  const std::string letters = As<records::FlagLetterSet>(bytes).Letters();
  return letters.empty() ? "(none)" : letters;
}
// Letters in either case, as MVFLAGS takes them; a character outside @ to _ is refused
// by the field's own check.
Json FromText(const Kind&, std::string_view text, FieldBytes now, const std::string&) {
  // With AB in the field, "+bz" has its sign taken off and becomes BZ; ChangedSet finds B there
  // already and adds Z, and the value is "ABZ".
  const std::string current = As<records::FlagLetterSet>(now).Letters();
  const std::string upper = host::DosUpper(SetMembers(text));
  const auto letters = ChangedSet(std::vector<char>(current.begin(), current.end()), text,
                                  std::vector<char>(upper.begin(), upper.end()));
  return std::string(letters.begin(), letters.end());
}

}  // namespace letters_form

// ---------------------------------------------------------------------------------------
// An option set: the numbers of its members as an array.

namespace options_form {

std::string Describe(const Kind& kind) {
  return "an array of option numbers 0 to " + std::to_string(kind.count - 1);
}
std::vector<std::int64_t> Members(const Kind& kind, FieldBytes bytes) {
  std::vector<std::int64_t> members;
  for (std::size_t n = 0; n < kind.count; ++n) {
    if (records::HasOption(bytes, n)) members.push_back(static_cast<std::int64_t>(n));
  }
  return members;
}
Json ToJson(const Kind& kind, FieldBytes bytes, FieldNames, Tables) {
  Json options = Json::array();
  for (std::size_t n = 0; n < kind.count; ++n) {
    if (records::HasOption(bytes, n)) options.push_back(n);
  }
  return options;
}
void WriteJson(std::string& out, const Kind& kind, FieldBytes bytes, FieldNames, int) {
  out += '[';
  bool first = true;
  for (std::size_t n = 0; n < kind.count; ++n) {
    if (!records::HasOption(bytes, n)) continue;
    // This spacing is also the one that FastReader::Members steps over without a search for white
    // space.
    if (!first) out += ", ";
    first = false;
    AppendNumber(out, static_cast<std::int64_t>(n));
  }
  out += ']';
}
void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems&) {
  // The array gives the whole set, so members that it does not name have to go first. A number
  // given twice sets the same bit again and does no harm.
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  if (!value.is_array()) Refuse(where, "expected " + Describe(kind));
  for (const Json& n : value) {
    const auto option = static_cast<std::size_t>(
        WholeNumber(n, 0, static_cast<std::int64_t>(kind.count) - 1, where, kind));
    records::InsertOption(bytes, option);
  }
}
bool ReadFast(FastReader& reader, const Kind& kind, MutableBytes bytes, FieldNames) {
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  // Members only turns bits on, hence the clearing above. The false asks for one bit an option;
  // true, as for boolean tables, would write a whole byte for each number.
  return reader.Members(bytes, kind.count, false);
}
std::string ToText(const Kind& kind, FieldBytes bytes, std::size_t indent) {
  const auto members = Members(kind, bytes);
  if (members.empty()) return "(none)";
  std::vector<std::string> items;
  for (const std::int64_t n : members) items.push_back(std::to_string(n));
  return Wrap(items, indent);
}
Json FromText(const Kind& kind, std::string_view text, FieldBytes now, const std::string& where) {
  // An empty value has no parts and so gives the empty set, while "+" or "-" alone gives back the
  // current members unchanged.
  std::vector<std::int64_t> given;
  for (std::string_view part : SplitCommas(SetMembers(text))) {
    given.push_back(WholeNumberOfText(part, where).get<std::int64_t>());
  }
  Json options = Json::array();
  // Added options stand at the end rather than in order of number; FromJson stores them as bits,
  // so the order is lost there.
  for (std::int64_t n : ChangedSet(Members(kind, now), text, given)) options.push_back(n);
  return options;
}
std::size_t Depth(const Kind&, bool) { return 1; }  // [n, ...]

}  // namespace options_form

// ---------------------------------------------------------------------------------------
// Bytes that no program interprets: hex.

namespace spare_form {

std::string Describe(const Kind& kind) { return "hex of " + std::to_string(kind.size) + " bytes"; }
Json ToJson(const Kind&, FieldBytes bytes, FieldNames, Tables) { return ToHex(bytes); }
void WriteJson(std::string& out, const Kind&, FieldBytes bytes, FieldNames, int) {
  AppendHexQuoted(out, bytes);
}
void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems&) {
  // Both a value that is no string and a text that is no hex end as an empty optional, so a single
  // test covers them and the wrong size. Short hex is refused, not filled up with zeros.
  auto raw = value.is_string() ? FromHex(value.get<std::string>()) : std::nullopt;
  if (!raw || raw->size() != kind.size) Refuse(where, "expected " + Describe(kind));
  std::memcpy(bytes.data(), raw->data(), raw->size());
}
bool ReadFast(FastReader& reader, const Kind&, MutableBytes bytes, FieldNames) {
  return reader.Hex(bytes);
}
std::string ToText(const Kind&, FieldBytes bytes, std::size_t indent) {
  return HexBlock(bytes, indent);
}

}  // namespace spare_form

// ---------------------------------------------------------------------------------------
// An array: its entries as an array, or as an object when they carry names; a table of
// booleans long enough (IsBooleanTable) by its members, {"set": [...], "other": [...]}.

namespace array_form {

std::string Describe(const Kind& kind) {
  return "an array of " + std::to_string(kind.count) + " entries";
}

// Entries lie one after another with nothing between them: entry 3 of an array of 16-bit integers
// is bytes 6 and 7. i has to be below kind.count, as subspan does not check it.
FieldBytes Entry(const Kind& kind, FieldBytes bytes, std::size_t i) {
  return bytes.subspan(i * kind.element->size, kind.element->size);
}
MutableBytes Entry(const Kind& kind, MutableBytes bytes, std::size_t i) {
  return bytes.subspan(i * kind.element->size, kind.element->size);
}

// The levels of nesting the value can reach in the deepest form ToJson may give it, not what the
// present bytes need. An array of bytes has 1 and an array of texts 2, because a text may turn
// into an object.
std::size_t Depth(const Kind& kind, bool named) {
  // {"set": [...], "other": [[entry, byte], ...]} nests three deep.
  return std::max<std::size_t>(IsBooleanTable(kind) && !named ? 3 : 0,
                               1 + FormOf(kind.element->type).depth(*kind.element, false));
}

Json ToJson(const Kind& kind, FieldBytes bytes, FieldNames names, Tables tables) {
  const Kind& element = *kind.element;
  const FieldForm& form = FormOf(element.type);
  // Names are looked at before the boolean table form, here as in WriteJson, FromJson and
  // ReadFast. A named array of booleans is thus an object with an entry for each name, however
  // long it is, and the four must keep the same order of tests.
  if (!names.empty()) {
    Json object = Json::object();
    for (std::size_t i = 0; i < kind.count; ++i) {
      object[std::string(names[i])] =
          form.toJson(element, Entry(kind, bytes, i), {}, Tables::kBySet);
    }
    return object;
  }
  // With 1 in entries 1 and 2, 7 in entry 3 and 0 elsewhere, the table is "set" [1, 2] and "other"
  // [[3, 7]]. An entry that holds 0 is in neither list, and "other" is left out when it would be
  // empty.
  if (IsBooleanTable(kind) && tables == Tables::kBySet) {
    Json set = Json::array();
    Json other = Json::array();
    for (std::size_t i = 0; i < kind.count; ++i) {
      if (bytes[i] == 1) set.push_back(i);
      if (bytes[i] > 1) other.push_back(Json::array({i, bytes[i]}));
    }
    Json table = Json::object();
    table["set"] = std::move(set);
    if (!other.empty()) table["other"] = std::move(other);
    return table;
  }
  Json array = Json::array();
  for (std::size_t i = 0; i < kind.count; ++i) {
    array.push_back(form.toJson(element, Entry(kind, bytes, i), {}, tables));
  }
  return array;
}

// "0, 1, 2, ..." up to the longest table, and where each number starts in it: a run of
// entries that hold 1 (an account as SETUP makes it holds them all) is one piece.
struct MemberList {
  // Any run that ends at or below this entry is copied in one piece; a longer table still comes
  // out right, as AppendSetMembers then writes the run number by number.
  static constexpr std::size_t kEntries = 1024;
  std::string text;
  std::array<std::size_t, kEntries + 1> at{};
  MemberList() {
    for (std::size_t i = 0; i < kEntries; ++i) {
      // The start of each number in the text: entries 0 to 9 take three characters each, so number
      // 10 starts at 30, and 11 at 34 because "10, " takes four.
      at[i] = text.size();
      AppendNumber(text, static_cast<std::int64_t>(i));
      text += ", ";
    }
    // One position past the last number, so that a run up to the final entry has an end to measure
    // from as well.
    at[kEntries] = text.size();
  }
};

// The numbers of the entries that hold 1, ", " between them.
void AppendSetMembers(std::string& out, FieldBytes table) {
  static const MemberList list;
  bool first = true;
  for (std::size_t i = 0; i < table.size();) {
    if (table[i] != 1) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < table.size() && table[end] == 1) ++end;
    if (!first) out += ", ";
    first = false;
    if (end <= MemberList::kEntries) {
      // The piece reaches to the start of the number after the run, less the two characters of the
      // last ", ". For entries 2 to 4, i is 2 and end is 5: the starts are 6 and 15, and 15 - 6 -
      // 2 = 7 characters are "2, 3, 4".
      out.append(list.text, list.at[i], list.at[end] - list.at[i] - 2);
    } else {
      for (std::size_t k = i; k < end; ++k) {
        if (k > i) out += ", ";
        AppendNumber(out, static_cast<std::int64_t>(k));
      }
    }
    i = end;
  }
}

void WriteBooleanTable(std::string& out, const Kind& kind, FieldBytes bytes, int indent) {
  // Settled before anything is written, since AppendMembers has to know the number of members to
  // place its commas.
  const bool other = std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b > 1; });
  AppendMembers(out, indent, other ? 2 : 1, [&](std::size_t m) {
    if (m == 0) {
      AppendKey(out, "set");
      out += '[';
      AppendSetMembers(out, bytes.first(kind.count));
      out += ']';
      return;
    }
    AppendKey(out, "other");
    out += "[\n";
    bool first = true;
    for (std::size_t i = 0; i < kind.count; ++i) {
      if (bytes[i] <= 1) continue;
      if (!first) out += ",\n";
      first = false;
      // "other" gets a line for each pair, two columns further in than its key, while "set" stays
      // on one line whatever its length.
      Pad(out, indent + 4);
      out += '[';
      AppendNumber(out, static_cast<std::int64_t>(i));
      out += ", ";
      AppendNumber(out, bytes[i]);
      out += ']';
    }
    out += '\n';
    Pad(out, indent + 2);
    out += ']';
  });
}

void WriteJson(std::string& out, const Kind& kind, FieldBytes bytes, FieldNames names, int indent) {
  const Kind& element = *kind.element;
  const FieldForm& form = FormOf(element.type);
  if (!names.empty()) {
    AppendMembers(out, indent, kind.count, [&](std::size_t i) {
      AppendKey(out, names[i]);
      form.writeJson(out, element, Entry(kind, bytes, i), {}, indent + 2);
    });
    return;
  }
  if (IsBooleanTable(kind)) {
    WriteBooleanTable(out, kind, bytes, indent);
    return;
  }
  // One entry that is not plain puts the whole array on separate lines: in an array of texts, a
  // single text with characters left behind its length is enough. An array without entries stays
  // plain and gives [].
  bool plain = true;
  for (std::size_t i = 0; i < kind.count && plain; ++i) {
    plain = form.plainJson(element, Entry(kind, bytes, i));
  }
  if (plain) {
    out += '[';
    for (std::size_t i = 0; i < kind.count; ++i) {
      if (i > 0) out += ", ";
      form.writeJson(out, element, Entry(kind, bytes, i), {}, indent);
    }
    out += ']';
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < kind.count; ++i) {
    if (i > 0) out += ",\n";
    Pad(out, indent + 2);
    form.writeJson(out, element, Entry(kind, bytes, i), {}, indent + 2);
  }
  out += '\n';
  Pad(out, indent);
  out += ']';
}

// {"set": [entries that hold 1], "other": [[entry, byte], ...]}; every other entry 0.
void BooleanTableFromJson(const Kind& kind, const Json& value, MutableBytes bytes,
                          const std::string& where) {
  for (const auto& [key, member] : value.items()) {
    if (key != "set" && key != "other") {
      Refuse(where, "a boolean table has only \"set\" and \"other\", not \"" + key + "\"");
    }
  }
  // Entries that neither list names have to be 0 afterwards, whatever the bytes held before.
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  // Made only so that a refusal can name the range: for a table of 450 entries it reads "an array
  // of option numbers 0 to 449". Its size of 0 is not used.
  const Kind entryKind{FieldType::kOptions, 0, kind.count};
  const auto set = value.find("set");
  if (set == value.end() || !set->is_array()) {
    Refuse(where, "a boolean table needs \"set\", the array of its entries that are true");
  }
  // One record of the entries for both lists, so an entry in "set" cannot come again in "other".
  // The bytes themselves could not tell: "other" may give an entry the value 0, which looks like
  // one not given.
  std::vector<bool> given(kind.count, false);
  const auto take = [&](const Json& n) {
    const auto i = static_cast<std::size_t>(
        WholeNumber(n, 0, static_cast<std::int64_t>(kind.count) - 1, where, entryKind));
    if (given[i]) Refuse(where, "entry " + std::to_string(i) + " is given twice");
    given[i] = true;
    return i;
  };
  for (const Json& n : *set) bytes[take(n)] = 1;
  if (const auto other = value.find("other"); other != value.end()) {
    if (!other->is_array()) Refuse(where, "\"other\" is an array of [entry, byte] pairs");
    for (const Json& pair : *other) {
      if (!pair.is_array() || pair.size() != 2) {
        Refuse(where, "\"other\" is an array of [entry, byte] pairs");
      }
      const std::size_t i = take(pair[0]);
      // Any byte is taken here, 0 and 1 as well, although the writers leave those two out of
      // "other".
      bytes[i] = static_cast<std::uint8_t>(WholeNumber(pair[1], 0, 255, where, kByteKind));
    }
  }
}

void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames names, Problems& problems) {
  const Kind& element = *kind.element;
  const FieldForm& form = FormOf(element.type);
  if (!names.empty()) {
    if (!value.is_object()) Refuse(where, "expected an object of the named entries");
    // A name that does not belong refuses the array before any entry is read. A missing one is
    // only noted and the loop goes on, so several can be named in one pass.
    for (const auto& [key, member] : value.items()) {
      if (std::find(names.begin(), names.end(), key) == names.end()) {
        Refuse(where, "no entry named \"" + key + "\"");
      }
    }
    for (std::size_t i = 0; i < kind.count; ++i) {
      const std::string name(names[i]);
      const std::string entryWhere = where + "." + name;
      const auto found = value.find(name);
      if (found == value.end()) {
        problems.Add(entryWhere + ": missing");
        continue;
      }
      Noting(problems, [&] {
        form.fromJson(element, *found, Entry(kind, bytes, i), entryWhere, {}, problems);
      });
    }
    return;
  }
  // Only the object form goes this way. A boolean table written out as an array, the form ToJson
  // gives when the tables are not asked for by their set, is read entry by entry below.
  if (IsBooleanTable(kind) && value.is_object()) {
    BooleanTableFromJson(kind, value, bytes, where);
    return;
  }
  // The count has to match exactly: a short array is not filled up, and a long one is not cut.
  if (!value.is_array() || value.size() != kind.count) {
    Refuse(where, "expected " + Describe(kind));
  }
  for (std::size_t i = 0; i < kind.count; ++i) {
    Noting(problems, [&] {
      form.fromJson(element, value[i], Entry(kind, bytes, i), where + "[" + std::to_string(i) + "]",
                    {}, problems);
    });
  }
}

bool ReadFast(FastReader& reader, const Kind& kind, MutableBytes bytes, FieldNames names) {
  const Kind& element = *kind.element;
  const FieldForm& form = FormOf(element.type);
  if (!names.empty()) {
    if (!reader.Take('{')) return false;
    // The names are taken in their own order with none left out; an object in another order goes
    // to the full reader, which looks entries up by name.
    for (std::size_t k = 0; k < kind.count; ++k) {
      if (k > 0 && !reader.Take(',')) return false;
      if (!reader.Key(names[k]) || !form.readFast(reader, element, Entry(kind, bytes, k), {})) {
        return false;
      }
    }
    return reader.Take('}');
  }
  if (IsBooleanTable(kind) && reader.Peek('{')) {
    reader.Take('{');
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    // The true has Members write a 1 into the byte of each number, and refuse a number whose byte
    // is no longer 0; both need the table cleared beforehand.
    if (!reader.Key("set") || !reader.Members(bytes, kind.count, true)) return false;
    if (reader.Take(',')) {
      if (!reader.Key("other") || !reader.Take('[')) return false;
      // At least one pair is read, so an empty "other", which the writers do not produce, ends in
      // false and goes to the full reader.
      do {
        std::int64_t at = 0;
        std::int64_t v = 0;
        if (!reader.Take('[') ||
            !reader.Integer(0, static_cast<std::int64_t>(kind.count) - 1, at) ||
            !reader.Take(',') || !reader.Integer(0, 255, v) || !reader.Take(']')) {
          return false;
        }
        // An entry given twice, or a 0 or 1 (which "set" gives): the full reader.
        if (bytes[static_cast<std::size_t>(at)] != 0 || v <= 1) return false;
        bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
      } while (reader.Take(','));
      if (!reader.Take(']')) return false;
    }
    return reader.Take('}');
  }
  // Here and in the named form each entry is read in turn, so unlike the table above the bytes
  // need no clearing first.
  if (!reader.Take('[')) return false;
  for (std::size_t k = 0; k < kind.count; ++k) {
    if (k > 0 && !reader.Take(',')) return false;
    if (!form.readFast(reader, element, Entry(kind, bytes, k), {})) return false;
  }
  return reader.Take(']');
}

// On a line of its own (show splits an array of anything but single values into a
// line an entry): long tables of booleans as digits, ten to a group.
std::string ToText(const Kind& kind, FieldBytes bytes, std::size_t indent) {
  std::vector<std::string> items;
  // Starts a new group at every tenth entry, so 25 entries make groups of 10, 10 and 5, and Wrap
  // then breaks lines between groups only. The bytes can be counted as entries because a boolean
  // is one byte.
  const auto digits = [&](auto isSet) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 10 == 0) items.emplace_back();
      items.back() += isSet(i) ? '1' : '0';
    }
    return Wrap(items, indent);
  };
  if (IsBooleanTable(kind) &&
      std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b <= 1; })) {
    return digits([&](std::size_t i) { return bytes[i] == 1; });
  }
  // A single byte above 1 changes the whole table from digits to numbers with spaces between,
  // since one digit an entry could not show it.
  if (IsBooleanTable(kind)) {
    for (std::uint8_t b : bytes) items.push_back(std::to_string(b));
    return Wrap(items, indent);
  }
  // Shorter arrays of booleans give digits too, as long as each entry came out as true or false; a
  // byte above 1 is a number in the JSON and sends the array to the plain list below.
  const Json value = ToJson(kind, bytes, {}, Tables::kBySet);
  if (std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_boolean(); })) {
    return digits([&](std::size_t i) { return value[i].get<bool>(); });
  }
  for (const Json& v : value) items.push_back(Shown(v));
  return Wrap(items, indent);
}

// The entries separated by commas, each as its kind takes it, or a JSON array.
Json FromText(const Kind& kind, std::string_view text, FieldBytes now, const std::string& where) {
  if (text.starts_with('[') || text.starts_with('{')) {
    try {
      return Json::parse(text);
    } catch (const Json::exception&) {
      Refuse(where, "the value is no JSON");
    }
  }
  const Kind& element = *kind.element;
  const FieldForm& form = FormOf(element.type);
  // Each part becomes one entry through the entry kind's own FromText. The number of parts is not
  // compared with kind.count here; FromJson refuses an array of any other length. A text entry
  // that holds a comma itself can be given only in the JSON form above.
  Json entries = Json::array();
  std::size_t i = 0;
  for (std::string_view part : SplitCommas(text)) {
    const FieldBytes entryNow = i < kind.count ? Entry(kind, now, i) : FieldBytes{};
    entries.push_back(form.fromText(element, part, entryNow, where));
    ++i;
  }
  return entries;
}

bool Fits(const Kind& kind, FieldBytes bytes) {
  const FieldForm& form = FormOf(kind.element->type);
  for (std::size_t i = 0; i < kind.count; ++i) {
    if (!form.fits(*kind.element, Entry(kind, bytes, i))) return false;
  }
  return true;
}

}  // namespace array_form

// ---------------------------------------------------------------------------------------
// A record: an object of its fields in record order.

namespace record_form {

std::string Describe(const Kind& kind) {
  return "an object of the fields of " + std::string(kind.layout->name);
}

// A field's bytes are found by the offset in the layout, not by adding up sizes, so the bytes span
// has to start where the record starts.
FieldBytes Of(const records::Field& f, FieldBytes bytes) {
  return bytes.subspan(f.offset, f.kind->size);
}
MutableBytes Of(const records::Field& f, MutableBytes bytes) {
  return bytes.subspan(f.offset, f.kind->size);
}

// One level for the record itself and the depth of its deepest field: with nothing but numbers and
// an unnamed boolean table, 1 + 3 = 4. Whether a field's entries have names is passed on, as names
// replace the table form.
std::size_t Depth(const Kind& kind, bool) {
  std::size_t depth = 0;
  for (const records::Field& f : kind.layout->fields) {
    depth = std::max(depth, FormOf(f.kind->type).depth(*f.kind, !f.entryNames.empty()));
  }
  return 1 + depth;
}

Json ToJson(const Kind& kind, FieldBytes bytes, FieldNames, Tables tables) {
  Json object = Json::object();
  for (const records::Field& f : kind.layout->fields) {
    // Added in the order of the layout, the order in which RecordFieldsFromJson can match members
    // without a search.
    object[std::string(f.name)] =
        FormOf(f.kind->type).toJson(*f.kind, Of(f, bytes), f.entryNames, tables);
  }
  return object;
}

void WriteJson(std::string& out, const Kind& kind, FieldBytes bytes, FieldNames, int indent) {
  const Layout& layout = *kind.layout;
  AppendMembers(out, indent, layout.fields.size(), [&](std::size_t i) {
    const records::Field& f = layout.fields[i];
    AppendKey(out, f.name);
    FormOf(f.kind->type).writeJson(out, *f.kind, Of(f, bytes), f.entryNames, indent + 2);
  });
}

void FromJson(const Kind& kind, const Json& value, MutableBytes bytes, const std::string& where,
              FieldNames, Problems& problems) {
  // The false marks a record inside another one: its fields are named as where.name, with no line
  // number, and value rules get no held bytes for it.
  RecordFieldsFromJson(*kind.layout, value, bytes, where, false, problems);
}

bool ReadFast(FastReader& reader, const Kind& kind, MutableBytes bytes, FieldNames) {
  if (!reader.Take('{')) return false;
  const Layout& layout = *kind.layout;
  // Each field has to be there, in the order of the layout. A field left out, added or moved makes
  // Key fail, and the bytes written so far are then of no use to the caller.
  for (std::size_t k = 0; k < layout.fields.size(); ++k) {
    const records::Field& f = layout.fields[k];
    if (k > 0 && !reader.Take(',')) return false;
    if (!reader.Key(f.name)) return false;
    if (!FormOf(f.kind->type).readFast(reader, *f.kind, Of(f, bytes), f.entryNames)) return false;
  }
  return reader.Take('}');
}

Json FromText(const Kind&, std::string_view text, FieldBytes, const std::string& where) {
  // An array parses here as well and is refused only when the value is read, where
  // RecordFieldsFromJson asks for an object.
  if (text.starts_with('[') || text.starts_with('{')) {
    try {
      return Json::parse(text);
    } catch (const Json::exception&) {
      Refuse(where, "the value is no JSON");
    }
  }
  Refuse(where, "expected a JSON object");
}

bool Fits(const Kind& kind, FieldBytes bytes) {
  for (const records::Field& f : kind.layout->fields) {
    if (!FormOf(f.kind->type).fits(*f.kind, Of(f, bytes))) return false;
  }
  return true;
}

}  // namespace record_form

// ---------------------------------------------------------------------------------------
// The table.

constexpr FieldForm kByteForm{
    .describe = byte_form::Describe,
    .single = true,
    .depth = NoDepth,
    .toJson = byte_form::ToJson,
    .writeJson = byte_form::WriteJson,
    .plainJson = Always,
    .fromJson = byte_form::FromJson,
    .readFast = byte_form::ReadFast,
    .toText = TextAsJson,
    .fromText = NumberOfText,
    .fits = Always,
};

constexpr FieldForm kCharForm{
    .describe = char_form::Describe,
    .single = true,
    .depth = NoDepth,
    .toJson = char_form::ToJson,
    .writeJson = char_form::WriteJson,
    .plainJson = Always,
    .fromJson = char_form::FromJson,
    .readFast = char_form::ReadFast,
    .toText = TextAsJson,
    .fromText = AsTyped,
    .fits = Always,
};

constexpr FieldForm kBoolForm{
    .describe = bool_form::Describe,
    .single = true,
    .depth = NoDepth,
    .toJson = bool_form::ToJson,
    .writeJson = bool_form::WriteJson,
    .plainJson = Always,
    .fromJson = bool_form::FromJson,
    .readFast = bool_form::ReadFast,
    .toText = TextAsJson,
    .fromText = bool_form::FromText,
    .fits = Always,
};

constexpr FieldForm kInt16Form = IntegerForm<records::Le16>(DescribeInt16);
constexpr FieldForm kWord16Form = IntegerForm<records::LeU16>(DescribeWord16);
constexpr FieldForm kInt32Form = IntegerForm<records::Le32>(DescribeInt32);

// The one form whose plainJson looks at the bytes: a text is a short string or an object that
// needs lines of its own, depending on what lies behind its length.
constexpr FieldForm kTextForm{
    .describe = text_form::Describe,
    .single = false,
    .depth = text_form::Depth,
    .toJson = text_form::ToJson,
    .writeJson = text_form::WriteJson,
    .plainJson = text_form::IsString,
    .fromJson = text_form::FromJson,
    .readFast = text_form::ReadFast,
    .toText = text_form::ToText,
    .fromText = AsTyped,
    .fits = text_form::Fits,
};

constexpr FieldForm kLettersForm{
    .describe = letters_form::Describe,
    .single = false,
    .depth = NoDepth,
    .toJson = letters_form::ToJson,
    .writeJson = letters_form::WriteJson,
    .plainJson = Always,
    .fromJson = letters_form::FromJson,
    .readFast = letters_form::ReadFast,
    .toText = letters_form::ToText,
    .fromText = letters_form::FromText,
    .fits = Always,
};

// plainJson is Never although a set is written on one line: an array of sets gets a line for each,
// so that their brackets do not run together.
constexpr FieldForm kOptionsForm{
    .describe = options_form::Describe,
    .single = false,
    .depth = options_form::Depth,
    .toJson = options_form::ToJson,
    .writeJson = options_form::WriteJson,
    .plainJson = Never,
    .fromJson = options_form::FromJson,
    .readFast = options_form::ReadFast,
    .toText = options_form::ToText,
    .fromText = options_form::FromText,
    .fits = Always,
};

constexpr FieldForm kSpareForm{
    .describe = spare_form::Describe,
    .single = false,
    .depth = NoDepth,
    .toJson = spare_form::ToJson,
    .writeJson = spare_form::WriteJson,
    .plainJson = Always,
    .fromJson = spare_form::FromJson,
    .readFast = spare_form::ReadFast,
    .toText = spare_form::ToText,
    .fromText = AsTyped,
    .fits = Always,
};

constexpr FieldForm kArrayForm{
    .describe = array_form::Describe,
    .single = false,
    .depth = array_form::Depth,
    .toJson = array_form::ToJson,
    .writeJson = array_form::WriteJson,
    .plainJson = Never,
    .fromJson = array_form::FromJson,
    .readFast = array_form::ReadFast,
    .toText = array_form::ToText,
    .fromText = array_form::FromText,
    .fits = array_form::Fits,
};

// toText gives the record's JSON without line breaks, and the command line takes a record back
// only as JSON.
constexpr FieldForm kRecordForm{
    .describe = record_form::Describe,
    .single = false,
    .depth = record_form::Depth,
    .toJson = record_form::ToJson,
    .writeJson = record_form::WriteJson,
    .plainJson = Never,
    .fromJson = record_form::FromJson,
    .readFast = record_form::ReadFast,
    .toText = TextAsJson,
    .fromText = record_form::FromText,
    .fits = record_form::Fits,
};

// A form with a member left out would be called through a null pointer.
constexpr bool Complete(const FieldForm& f) {
  // Each function pointer has to be listed here, a new one too, or the check at compile time
  // passes over it. single is left out, being a plain bool with no null to find.
  return f.describe && f.depth && f.toJson && f.writeJson && f.plainJson && f.fromJson &&
         f.readFast && f.toText && f.fromText && f.fits;
}

// The one switch over the field type: each FieldType's form.
constexpr const FieldForm* EntryOf(FieldType type) {
  // Without a default label a compiler can warn of a FieldType that has no case. Such a type would
  // otherwise fall through to the null below, which the check on the table lets pass.
  switch (type) {
    case FieldType::kByte:
      return &kByteForm;
    case FieldType::kChar:
      return &kCharForm;
    case FieldType::kBool:
      return &kBoolForm;
    case FieldType::kInt16:
      return &kInt16Form;
    case FieldType::kWord16:
      return &kWord16Form;
    case FieldType::kInt32:
      return &kInt32Form;
    case FieldType::kText:
      return &kTextForm;
    case FieldType::kLetters:
      return &kLettersForm;
    case FieldType::kOptions:
      return &kOptionsForm;
    case FieldType::kSpare:
      return &kSpareForm;
    case FieldType::kArray:
      return &kArrayForm;
    case FieldType::kRecord:
      return &kRecordForm;
  }
  return nullptr;  // a byte that is no FieldType
}

}  // namespace

// FormOf reads a table rather than the switch: a field's form is one load away in the
// readers' and writers' walk over every field of every record.
constexpr std::array<const FieldForm*, 256> kFormsByType = [] {
  std::array<const FieldForm*, 256> table{};
  // Filled at compile time for all 256 values of a byte, so the lookup needs no range check; a
  // value that is no FieldType finds a null pointer there.
  for (std::size_t b = 0; b < table.size(); ++b) table[b] = EntryOf(static_cast<FieldType>(b));
  return table;
}();
static_assert(std::all_of(kFormsByType.begin(), kFormsByType.end(),
                          [](const FieldForm* f) { return f == nullptr || Complete(*f); }),
              "every field kind's form fills in every member");

// Reads the fields of one record, at the top or nested, from a JSON object. An unknown member or a
// missing field is added to problems and the walk goes on; only a value that is no object refuses
// the record as a whole. top is for the outermost record: it alone has line numbers for its
// members and held bytes for the value rules.
void RecordFieldsFromJson(const Layout& layout, const Json& value, std::span<std::uint8_t> bytes,
                          const std::string& where, bool top, Problems& problems) {
  if (!value.is_object())
    Refuse(where, "expected an object of the fields of " + std::string(layout.name));
  // The members in the order of the record, as show --json writes them, are matched one
  // by one; any other order is looked up by name.
  const auto& members = value.get_ref<const Json::object_t&>();
  // Equal counts and equal names at each position mean that no member is unknown and no field is
  // missing, so the search for strays is skipped and each value is found by its position. The
  // first name that differs ends the loop.
  bool inOrder = members.size() == layout.fields.size();
  for (std::size_t i = 0; inOrder && i < members.size(); ++i) {
    inOrder = (members.begin() + static_cast<std::ptrdiff_t>(i))->first == layout.fields[i].name;
  }
  if (!inOrder) {
    for (const auto& item : value.items()) {
      const std::string& key = item.key();
      const bool known = std::any_of(layout.fields.begin(), layout.fields.end(),
                                     [&](const records::Field& f) { return f.name == key; });
      if (!known) {
        // The lines are kept by name for the top record's members only. A nested record may have a
        // member of the same name, and must not be given that line.
        const auto line = top ? problems.memberLines.find(key) : problems.memberLines.end();
        problems.Add(where +
                     (line == problems.memberLines.end()
                          ? std::string()
                          : ", line " + std::to_string(line->second)) +
                     ": no field named \"" + key + "\" in " + std::string(layout.name));
      }
    }
  }
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const records::Field& f = layout.fields[i];
    const std::string name(f.name);
    std::string fieldWhere = where + "." + name;
    if (top) {
      const auto line = problems.memberLines.find(name);
      fieldWhere = where +
                   (line == problems.memberLines.end() ? std::string()
                                                       : ", line " + std::to_string(line->second)) +
                   ", field " + name;
    }
    const Json* found = nullptr;
    if (inOrder) {
      found = &(members.begin() + static_cast<std::ptrdiff_t>(i))->second;
    } else if (const auto it = value.find(name); it != value.end()) {
      found = &*it;
    }
    if (found == nullptr) {
      problems.Add(fieldWhere + ": missing");
      continue;
    }
    const auto fieldBytes = bytes.subspan(f.offset, f.kind->size);
    // Compared again after the read to learn whether this field brought a problem, whichever of
    // its entries or inner fields it came from.
    const std::size_t before = problems.total;
    Noting(problems, [&] {
      FormOf(f.kind->type)
          .fromJson(*f.kind, *found, fieldBytes, fieldWhere, f.entryNames, problems);
    });
    // The value rules look at the bytes, so they are asked only when the field was read without a
    // problem; otherwise the bytes may be written in part, and a second message would rest on
    // them.
    if (problems.valueRules && problems.total == before) {
      // The same field's bytes in the held record, cut at the same offset and size. The span is
      // empty for a nested record or when no record is held, so the rule then has nothing to
      // compare with.
      const auto held = top && !problems.heldRecord.empty()
                            ? problems.heldRecord.subspan(f.offset, f.kind->size)
                            : std::span<const std::uint8_t>{};
      if (auto problem = ValueRuleProblem(layout, f, fieldBytes, held)) {
        problems.Add(fieldWhere + ": " + *problem);
      }
    }
  }
}

std::string HexBlock(FieldBytes bytes, std::size_t indent) {
  // Many zeros are told in a few words rather than in lines of 00. An empty span counts as all
  // zero as well and gives "hex, all 0 bytes zero".
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
    return "hex, all " + std::to_string(bytes.size()) + " bytes zero";
  }
  std::string out = "hex";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A new line before bytes 24, 48 and so on, but not before the first. The three extra columns
    // are the width of "hex", so later lines stand under the first when the block itself starts at
    // column indent.
    if (i % kHexBytesPerLine == 0 && i > 0) out += "\n" + std::string(indent + 3, ' ');
    // Exactly a space, two digits and the closing null: a byte needs no third hex digit.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    out += hex;
  }
  return out;
}

}  // namespace morvane::board
