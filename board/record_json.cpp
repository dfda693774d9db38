/*
 * Turns record bytes into JSON and back by handing each kind to its form, with a whole record
 * treated as one more kind. Reading from JSON gathers bad values in a Problems list, thrown
 * together at the end or left to the caller. The printer at the end works on values already built,
 * while AppendRecordJson goes from bytes to text without one; the two must give the same text, so
 * a change to the printed form belongs in both.
 */
#include "board/record_json.h"

#include <algorithm>
#include <string>

#include "board/field_forms.h"

namespace morvane::board {

using records::FieldType;
using records::Kind;
using records::Layout;

// Each child is emptied before it is popped, so the destructor that pop_back runs finds nothing
// left inside. The recursion goes as deep as the value nests.
void Dispose(Json& value) noexcept {
  if (value.is_array()) {
    auto& items = value.get_ref<Json::array_t&>();
    while (!items.empty()) {
      Dispose(items.back());
      items.pop_back();
    }
  } else if (value.is_object()) {
    auto& members = value.get_ref<Json::object_t&>();
    while (!members.empty()) {
      Dispose(members.back().second);
      members.pop_back();
    }
  }
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  AppendHex(hex, bytes);
  return hex;
}

// Spaces may stand between pairs but not inside one: "AB 01" gives two bytes, while "A B" and
// "ABC" give nullopt. An empty input gives an empty string, not nullopt.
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

bool IsBooleanTable(const Kind& kind) {
  return kind.type == FieldType::kArray && kind.element->type == FieldType::kBool &&
         kind.count >= kBooleanTableEntries;
}

std::size_t LayoutDepth(const Layout& layout) {
  const Kind record = RecordKindOf(layout);
  return FormOf(FieldType::kRecord).depth(record, false);
}

Json FieldToJson(const Kind& kind, std::span<const std::uint8_t> bytes,
                 std::span<const std::string_view> entryNames, Tables tables) {
  return FormOf(kind.type).toJson(kind, bytes, entryNames, tables);
}

Json RecordToJson(const Layout& layout, std::span<const std::uint8_t> bytes, Tables tables) {
  return FieldToJson(RecordKindOf(layout), bytes, {}, tables);
}

void AppendRecordJson(const Layout& layout, std::span<const std::uint8_t> bytes, std::string& out,
                      int indent) {
  FormOf(FieldType::kRecord).writeJson(out, RecordKindOf(layout), bytes, {}, indent);
}

void Problems::Add(std::string line) {
  // Counted even past kKept: 53 problems keep 50 lines, and the text ends with "... and 3 more".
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
  Noting(problems,
         [&] { FormOf(kind.type).fromJson(kind, value, bytes, where, entryNames, problems); });
  problems.ThrowIfAny();
}

void RecordFromJson(const Layout& layout, const Json& value, std::span<std::uint8_t> bytes,
                    const std::string& where, Problems* problems) {
  Problems own;
  // With a caller's list, own stays empty and the last line throws nothing: the caller must check
  // its list itself.
  Problems& into = problems ? *problems : own;
  Noting(into, [&] { RecordFieldsFromJson(layout, value, bytes, where, true, into); });
  own.ThrowIfAny();
}

namespace {

bool IsPlain(const Json& value) { return !value.is_object() && !value.is_array(); }

// Writes no padding before the value's first line, since the caller has already placed it after a
// key or a pad. The closing bracket goes at column indent, members two further in.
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
      // Dumped as a JSON string so that quotes and controls are escaped; the false leaves
      // non-ASCII characters as UTF-8.
      out += pad + Json(key).dump(-1, ' ', false) + ": ";
      Pretty(member, out, indent + 2);
    }
    out += "\n" + close + "}";
  } else if (value.is_array()) {
    // Holds for an empty array too, which prints as []. In {"set": [0, 449], "other": [[7, 200]]}
    // the first array stays on one line, while the outer array of "other" is broken up around [7,
    // 200].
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

std::string PrettyJson(const Json& value) {
  std::string out;
  Pretty(value, out, 0);
  out += "\n";
  return out;
}

void AppendPrettyJson(const Json& value, std::string& out, int indent) {
  Pretty(value, out, indent);
}

}  // namespace morvane::board
