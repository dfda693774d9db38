#include "board/record_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "board/value_rules.h"
#include "host/console/cp437.h"

namespace morvane::board {

using records::FieldType;
using records::Kind;
using records::Layout;

namespace {

[[noreturn]] void Refuse(const std::string& where, const std::string& what) {
  throw UnfitInput(where + ": " + what);
}

std::string KindName(const Kind& kind) {
  switch (kind.type) {
    case FieldType::kByte:
      return "a byte (0 to 255)";
    case FieldType::kChar:
      return "one character";
    case FieldType::kBool:
      return "a boolean (true, false or 0 to 255)";
    case FieldType::kInt16:
      return "a 16-bit integer (-32768 to 32767)";
    case FieldType::kWord16:
      return "a 16-bit word (0 to 65535)";
    case FieldType::kInt32:
      return "a 32-bit integer (-2147483648 to 2147483647)";
    case FieldType::kText:
      return "a text of up to " + std::to_string(kind.count) + " characters";
    case FieldType::kLetters:
      return "a string of flag letters from @ to _";
    case FieldType::kOptions:
      return "an array of option numbers 0 to " + std::to_string(kind.count - 1);
    case FieldType::kSpare:
      return "hex of " + std::to_string(kind.size) + " bytes";
    case FieldType::kArray:
      return "an array of " + std::to_string(kind.count) + " entries";
    case FieldType::kRecord:
      return "an object of the fields of " + std::string(kind.layout->name);
  }
  return "a value";
}

std::int64_t WholeNumber(const Json& value, std::int64_t low, std::int64_t high,
                         const std::string& where, const Kind& kind) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(high)) return static_cast<std::int64_t>(v);
  } else if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v >= low && v <= high) return v;
  } else if (value.is_number_float()) {
    Refuse(where, value.dump() + " is no integer: " + KindName(kind));
  } else {
    Refuse(where, "expected " + KindName(kind));
  }
  Refuse(where, value.dump() + " is out of range: " + KindName(kind));
}

// A field's bytes as the record type that its kind stands for, and back: the integers,
// flag letters and options are read and written by the record types' own rules.
template <class T>
T As(std::span<const std::uint8_t> bytes) {
  static_assert(records::kIsRecord<T>);
  T value{};
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

template <class T>
void Put(std::span<std::uint8_t> bytes, const T& value) {
  static_assert(records::kIsRecord<T>);
  std::memcpy(bytes.data(), &value, sizeof(T));
}

constexpr std::int64_t kByteMax = std::numeric_limits<std::uint8_t>::max();

template <class L>
void PutInteger(std::span<std::uint8_t> bytes, std::int64_t v) {
  L field{};
  field.Set(static_cast<decltype(field.Get())>(v));
  Put(bytes, field);
}

std::string TextOf(const Json& value, const std::string& where) {
  if (!value.is_string()) Refuse(where, "expected a string");
  auto text = host::Utf8TextToCp437(value.get<std::string>());
  if (!text) Refuse(where, "the text holds a character that the PC character set lacks");
  return *text;
}

Json TextToJson(const Kind& kind, std::span<const std::uint8_t> bytes) {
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

void TextFromJson(const Kind& kind, const Json& value, std::span<std::uint8_t> bytes,
                  const std::string& where) {
  auto chars = bytes.subspan(1);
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
  if (value.is_object() && value.contains("length")) {
    static const Kind kByteKind{FieldType::kByte, 1};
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

void Fill(const Kind& kind, const Json& value, std::span<std::uint8_t> bytes,
          const std::string& where, std::span<const std::string_view> entryNames,
          Problems& problems);

// {"set": [entries that hold 1], "other": [[entry, byte], ...]}; every other entry 0.
void BooleanTableFromJson(const Kind& kind, const Json& value, std::span<std::uint8_t> bytes,
                          const std::string& where) {
  for (const auto& [key, member] : value.items()) {
    if (key != "set" && key != "other") {
      Refuse(where, "a boolean table has only \"set\" and \"other\", not \"" + key + "\"");
    }
  }
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  static const Kind kByteKind{FieldType::kByte, 1};
  const Kind entryKind{FieldType::kOptions, 0, kind.count};
  const auto set = value.find("set");
  if (set == value.end() || !set->is_array()) {
    Refuse(where, "a boolean table needs \"set\", the array of its entries that are true");
  }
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
      bytes[i] = static_cast<std::uint8_t>(WholeNumber(pair[1], 0, 255, where, kByteKind));
    }
  }
}

// Runs one fill and notes its refusal, so that every bad value of a record is named.
template <class F>
void Noting(Problems& problems, F&& fill) {
  try {
    fill();
  } catch (const UnfitInput& e) {
    problems.Add(e.what());
  }
}

void RecordFields(const Layout& layout, const Json& value, std::span<std::uint8_t> bytes,
                  const std::string& where, bool top, Problems& problems) {
  if (!value.is_object())
    Refuse(where, "expected an object of the fields of " + std::string(layout.name));
  // The members in the order of the record, as show --json writes them, are matched one
  // by one; any other order is looked up by name.
  const auto& members = value.get_ref<const Json::object_t&>();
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
    const std::size_t before = problems.total;
    Noting(problems,
           [&] { Fill(*f.kind, *found, fieldBytes, fieldWhere, f.entryNames, problems); });
    if (problems.valueRules && problems.total == before) {
      const auto held = top && !problems.heldRecord.empty()
                            ? problems.heldRecord.subspan(f.offset, f.kind->size)
                            : std::span<const std::uint8_t>{};
      if (auto problem = ValueRuleProblem(layout, f, fieldBytes, held)) {
        problems.Add(fieldWhere + ": " + *problem);
      }
    }
  }
}

void Fill(const Kind& kind, const Json& value, std::span<std::uint8_t> bytes,
          const std::string& where, std::span<const std::string_view> entryNames,
          Problems& problems) {
  switch (kind.type) {
    case FieldType::kByte:
      bytes[0] = static_cast<std::uint8_t>(WholeNumber(value, 0, kByteMax, where, kind));
      return;
    case FieldType::kBool:
      if (value.is_boolean()) {
        bytes[0] = value.get<bool>() ? 1 : 0;
      } else {
        bytes[0] = static_cast<std::uint8_t>(WholeNumber(value, 0, kByteMax, where, kind));
      }
      return;
    case FieldType::kInt16:
      PutInteger<records::Le16>(bytes,
                                WholeNumber(value, std::numeric_limits<std::int16_t>::min(),
                                            std::numeric_limits<std::int16_t>::max(), where, kind));
      return;
    case FieldType::kWord16:
      PutInteger<records::LeU16>(
          bytes, WholeNumber(value, 0, std::numeric_limits<std::uint16_t>::max(), where, kind));
      return;
    case FieldType::kInt32:
      PutInteger<records::Le32>(bytes,
                                WholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), where, kind));
      return;
    case FieldType::kChar: {
      const std::string c = TextOf(value, where);
      if (c.size() != 1) Refuse(where, "expected " + KindName(kind));
      bytes[0] = static_cast<std::uint8_t>(c[0]);
      return;
    }
    case FieldType::kText:
      TextFromJson(kind, value, bytes, where);
      return;
    case FieldType::kLetters: {
      if (!value.is_string()) Refuse(where, "expected " + KindName(kind));
      records::FlagLetterSet set{};
      for (char c : value.get<std::string>()) {
        if (!records::FlagLetterSet::InRange(c)) {
          Refuse(where, "flag \"" + std::string(1, c) + "\" is outside @ to _");
        }
        set.Insert(c);
      }
      Put(bytes, set);
      return;
    }
    case FieldType::kOptions: {
      std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
      if (!value.is_array()) Refuse(where, "expected " + KindName(kind));
      for (const Json& n : value) {
        const auto option = static_cast<std::size_t>(
            WholeNumber(n, 0, static_cast<std::int64_t>(kind.count) - 1, where, kind));
        records::InsertOption(bytes, option);
      }
      return;
    }
    case FieldType::kSpare: {
      auto raw = value.is_string() ? FromHex(value.get<std::string>()) : std::nullopt;
      if (!raw || raw->size() != kind.size) Refuse(where, "expected " + KindName(kind));
      std::memcpy(bytes.data(), raw->data(), raw->size());
      return;
    }
    case FieldType::kArray: {
      const Kind& element = *kind.element;
      if (!entryNames.empty()) {
        if (!value.is_object()) Refuse(where, "expected an object of the named entries");
        for (const auto& [key, member] : value.items()) {
          if (std::find(entryNames.begin(), entryNames.end(), key) == entryNames.end()) {
            Refuse(where, "no entry named \"" + key + "\"");
          }
        }
        for (std::size_t i = 0; i < kind.count; ++i) {
          const std::string name(entryNames[i]);
          const std::string entryWhere = where + "." + name;
          const auto found = value.find(name);
          if (found == value.end()) {
            problems.Add(entryWhere + ": missing");
            continue;
          }
          Noting(problems, [&] {
            Fill(element, *found, bytes.subspan(i * element.size, element.size), entryWhere, {},
                 problems);
          });
        }
        return;
      }
      if (IsBooleanTable(kind) && value.is_object()) {
        BooleanTableFromJson(kind, value, bytes, where);
        return;
      }
      if (!value.is_array() || value.size() != kind.count) {
        Refuse(where, "expected " + KindName(kind));
      }
      for (std::size_t i = 0; i < kind.count; ++i) {
        Noting(problems, [&] {
          Fill(element, value[i], bytes.subspan(i * element.size, element.size),
               where + "[" + std::to_string(i) + "]", {}, problems);
        });
      }
      return;
    }
    case FieldType::kRecord:
      RecordFields(*kind.layout, value, bytes, where, false, problems);
      return;
  }
}

}  // namespace

namespace {

std::size_t DepthOf(const Kind& kind, bool named) {
  switch (kind.type) {
    case FieldType::kText:
    case FieldType::kOptions:
      return 1;  // {"text", ...} or [n, ...]
    case FieldType::kArray:
      // {"set": [...], "other": [[entry, byte], ...]} nests three deep.
      return std::max<std::size_t>(IsBooleanTable(kind) && !named ? 3 : 0,
                                   1 + DepthOf(*kind.element, false));
    case FieldType::kRecord:
      return LayoutDepth(*kind.layout);
    default:
      return 0;
  }
}

}  // namespace

std::size_t LayoutDepth(const Layout& layout) {
  std::size_t depth = 0;
  for (const records::Field& f : layout.fields) {
    depth = std::max(depth, DepthOf(*f.kind, !f.entryNames.empty()));
  }
  return 1 + depth;
}

bool IsBooleanTable(const Kind& kind) {
  return kind.type == FieldType::kArray && kind.element->type == FieldType::kBool &&
         kind.count >= kBooleanTableEntries;
}

namespace {

bool IsPlain(const Json& value) { return !value.is_object() && !value.is_array(); }

void Pretty(const Json& value, std::string& out, int indent) {
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  const std::string close(static_cast<std::size_t>(indent), ' ');
  if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ",\n";
      first = false;
      out += pad + Json(key).dump(-1, ' ', false) + ": ";
      Pretty(member, out, indent + 2);
    }
    out += "\n" + close + "}";
  } else if (value.is_array()) {
    if (std::all_of(value.begin(), value.end(), IsPlain)) {
      out += "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        out += value[i].dump(-1, ' ', false);
      }
      out += "]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ",\n";
      out += pad;
      Pretty(value[i], out, indent + 2);
    }
    out += "\n" + close + "]";
  } else {
    out += value.dump(-1, ' ', false);
  }
}

}  // namespace

namespace {

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
}

}  // namespace

std::string ToHex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  AppendHex(hex, bytes);
  return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= hex.size()) return std::nullopt;
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return bytes;
}

Json FieldToJson(const Kind& kind, std::span<const std::uint8_t> bytes,
                 std::span<const std::string_view> entryNames, Tables tables) {
  switch (kind.type) {
    case FieldType::kByte:
      return bytes[0];
    case FieldType::kBool:
      if (bytes[0] <= 1) return bytes[0] == 1;
      return bytes[0];
    case FieldType::kInt16:
      return As<records::Le16>(bytes).Get();
    case FieldType::kWord16:
      return As<records::LeU16>(bytes).Get();
    case FieldType::kInt32:
      return As<records::Le32>(bytes).Get();
    case FieldType::kChar:
      return host::Cp437TextToUtf8(std::string(1, static_cast<char>(bytes[0])));
    case FieldType::kText:
      return TextToJson(kind, bytes);
    case FieldType::kLetters: {
      return As<records::FlagLetterSet>(bytes).Letters();
    }
    case FieldType::kOptions: {
      Json options = Json::array();
      for (std::size_t n = 0; n < kind.count; ++n) {
        if (records::HasOption(bytes, n)) options.push_back(n);
      }
      return options;
    }
    case FieldType::kSpare:
      return ToHex(bytes);
    case FieldType::kArray: {
      const Kind& element = *kind.element;
      if (!entryNames.empty()) {
        Json object = Json::object();
        for (std::size_t i = 0; i < kind.count; ++i) {
          object[std::string(entryNames[i])] =
              FieldToJson(element, bytes.subspan(i * element.size, element.size));
        }
        return object;
      }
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
        array.push_back(
            FieldToJson(element, bytes.subspan(i * element.size, element.size), {}, tables));
      }
      return array;
    }
    case FieldType::kRecord:
      return RecordToJson(*kind.layout, bytes, tables);
  }
  return nullptr;
}

Json RecordToJson(const Layout& layout, std::span<const std::uint8_t> bytes, Tables tables) {
  Json object = Json::object();
  for (const records::Field& f : layout.fields) {
    object[std::string(f.name)] =
        FieldToJson(*f.kind, bytes.subspan(f.offset, f.kind->size), f.entryNames, tables);
  }
  return object;
}

void Problems::Add(std::string line) {
  ++total;
  if (lines.size() < kKept) lines.push_back(std::move(line));
}

std::string Problems::Text() const {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  if (total > lines.size()) {
    text += "\n... and " + std::to_string(total - lines.size()) + " more";
  }
  return text;
}

void Problems::ThrowIfAny() const {
  if (total > 0) throw UnfitInput(Text());
}

void FieldFromJson(const Kind& kind, const Json& value, std::span<std::uint8_t> bytes,
                   const std::string& where, std::span<const std::string_view> entryNames) {
  Problems problems;
  Noting(problems, [&] { Fill(kind, value, bytes, where, entryNames, problems); });
  problems.ThrowIfAny();
}

void RecordFromJson(const Layout& layout, const Json& value, std::span<std::uint8_t> bytes,
                    const std::string& where, Problems* problems) {
  Problems own;
  Problems& into = problems ? *problems : own;
  Noting(into, [&] { RecordFields(layout, value, bytes, where, true, into); });
  own.ThrowIfAny();
}

std::string PrettyJson(const Json& value) {
  std::string out;
  Pretty(value, out, 0);
  out += "\n";
  return out;
}

void AppendPrettyJson(const Json& value, std::string& out, int indent) {
  Pretty(value, out, indent);
}

namespace {

// The direct writer of a record's document text: the same text as
// AppendPrettyJson(RecordToJson(...)), made from the bytes without a JSON value between.

void Pad(std::string& out, int columns) { out.append(static_cast<std::size_t>(columns), ' '); }

void AppendNumber(std::string& out, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// "0, 1, 2, ..." up to the longest table, and where each number starts in it: a run of
// entries that hold 1 (an account as SETUP makes it holds them all) is one piece.
struct MemberList {
  static constexpr std::size_t kEntries = 1024;
  std::string text;
  std::array<std::size_t, kEntries + 1> at{};
  MemberList() {
    for (std::size_t i = 0; i < kEntries; ++i) {
      at[i] = text.size();
      AppendNumber(text, static_cast<std::int64_t>(i));
      text += ", ";
    }
    at[kEntries] = text.size();
  }
};

// The numbers of the entries that hold 1, ", " between them.
void AppendSetMembers(std::string& out, std::span<const std::uint8_t> table) {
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

// A JSON string of UTF-8 text, escaped as the JSON library escapes it.
void AppendQuoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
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
void AppendCp437Quoted(std::string& out, std::span<const std::uint8_t> cp437) {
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

void AppendHexQuoted(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '"';
  AppendHex(out, bytes);
  out += '"';
}

bool TextIsString(const Kind& kind, std::span<const std::uint8_t> bytes) {
  if (bytes[0] > kind.count) return false;
  const auto tail = bytes.subspan(1 + bytes[0]);
  return std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; });
}

// Whether a field's value is a plain value (no object or array) for these bytes.
bool IsPlainValue(const Kind& kind, std::span<const std::uint8_t> bytes) {
  switch (kind.type) {
    case FieldType::kText:
      return TextIsString(kind, bytes);
    case FieldType::kOptions:
    case FieldType::kArray:
    case FieldType::kRecord:
      return false;
    default:
      return true;
  }
}

void AppendField(std::string& out, const Kind& kind, std::span<const std::uint8_t> bytes,
                 std::span<const std::string_view> entryNames, int indent);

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

void AppendKey(std::string& out, std::string_view key) {
  AppendQuoted(out, key);
  out += ": ";
}

void AppendRecordFields(std::string& out, const Layout& layout, std::span<const std::uint8_t> bytes,
                        int indent) {
  AppendMembers(out, indent, layout.fields.size(), [&](std::size_t i) {
    const records::Field& f = layout.fields[i];
    AppendKey(out, f.name);
    AppendField(out, *f.kind, bytes.subspan(f.offset, f.kind->size), f.entryNames, indent + 2);
  });
}

void AppendField(std::string& out, const Kind& kind, std::span<const std::uint8_t> bytes,
                 std::span<const std::string_view> entryNames, int indent) {
  switch (kind.type) {
    case FieldType::kByte:
      AppendNumber(out, bytes[0]);
      return;
    case FieldType::kBool:
      if (bytes[0] <= 1) {
        out += bytes[0] == 1 ? "true" : "false";
      } else {
        AppendNumber(out, bytes[0]);
      }
      return;
    case FieldType::kInt16:
      AppendNumber(out, As<records::Le16>(bytes).Get());
      return;
    case FieldType::kWord16:
      AppendNumber(out, As<records::LeU16>(bytes).Get());
      return;
    case FieldType::kInt32:
      AppendNumber(out, As<records::Le32>(bytes).Get());
      return;
    case FieldType::kChar:
      AppendCp437Quoted(out, bytes.first(1));
      return;
    case FieldType::kText: {
      const std::size_t shown = records::ShortTextLength(bytes);
      if (TextIsString(kind, bytes)) {
        AppendCp437Quoted(out, bytes.subspan(1, shown));
        return;
      }
      const bool over = bytes[0] > kind.count;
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
      return;
    }
    case FieldType::kLetters: {
      out += '"';
      for (const char c : As<records::FlagLetterSet>(bytes).Letters()) {
        if (c == '\\') out += '\\';
        out += c;
      }
      out += '"';
      return;
    }
    case FieldType::kOptions: {
      out += '[';
      bool first = true;
      for (std::size_t n = 0; n < kind.count; ++n) {
        if (!records::HasOption(bytes, n)) continue;
        if (!first) out += ", ";
        first = false;
        AppendNumber(out, static_cast<std::int64_t>(n));
      }
      out += ']';
      return;
    }
    case FieldType::kSpare:
      AppendHexQuoted(out, bytes);
      return;
    case FieldType::kArray: {
      const Kind& element = *kind.element;
      const auto entry = [&](std::size_t i) {
        return bytes.subspan(i * element.size, element.size);
      };
      if (!entryNames.empty()) {
        AppendMembers(out, indent, kind.count, [&](std::size_t i) {
          AppendKey(out, entryNames[i]);
          AppendField(out, element, entry(i), {}, indent + 2);
        });
        return;
      }
      if (IsBooleanTable(kind)) {
        const bool other =
            std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b > 1; });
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
        return;
      }
      bool plain = true;
      for (std::size_t i = 0; i < kind.count && plain; ++i) plain = IsPlainValue(element, entry(i));
      if (plain) {
        out += '[';
        for (std::size_t i = 0; i < kind.count; ++i) {
          if (i > 0) out += ", ";
          AppendField(out, element, entry(i), {}, indent);
        }
        out += ']';
        return;
      }
      out += "[\n";
      for (std::size_t i = 0; i < kind.count; ++i) {
        if (i > 0) out += ",\n";
        Pad(out, indent + 2);
        AppendField(out, element, entry(i), {}, indent + 2);
      }
      out += '\n';
      Pad(out, indent);
      out += ']';
      return;
    }
    case FieldType::kRecord:
      AppendRecordFields(out, *kind.layout, bytes, indent);
      return;
  }
}

}  // namespace

void AppendRecordJson(const Layout& layout, std::span<const std::uint8_t> bytes, std::string& out,
                      int indent) {
  AppendRecordFields(out, layout, bytes, indent);
}

}  // namespace morvane::board
