#include "board/board_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <sstream>

namespace morvane::board {

using records::FieldType;
using records::Kind;
using records::Layout;

namespace {

constexpr std::size_t kNameColumn = 26;
constexpr std::size_t kLineWidth = 100;
constexpr std::size_t kHexBytesPerLine = 24;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A field printed on a line of its own: a path such as "Archivers[0].Extension" and
// its bytes.
struct Leaf {
  std::string path;
  const Kind* kind;
  std::span<const std::uint8_t> bytes;
};

bool IsPlainKind(const Kind& kind) {
  switch (kind.type) {
    case FieldType::kByte:
    case FieldType::kChar:
    case FieldType::kBool:
    case FieldType::kInt16:
    case FieldType::kWord16:
    case FieldType::kInt32:
      return true;
    default:
      return false;
  }
}

void CollectField(const Kind& kind, std::span<const std::string_view> names, std::string path,
                  std::span<const std::uint8_t> bytes, std::vector<Leaf>& leaves);

void CollectRecord(const Layout& layout, const std::string& prefix,
                   std::span<const std::uint8_t> bytes, std::vector<Leaf>& leaves) {
  for (const records::Field& f : layout.fields) {
    CollectField(*f.kind, f.entryNames, prefix + std::string(f.name),
                 bytes.subspan(f.offset, f.kind->size), leaves);
  }
}

void CollectField(const Kind& kind, std::span<const std::string_view> names, std::string path,
                  std::span<const std::uint8_t> bytes, std::vector<Leaf>& leaves) {
  if (kind.type == FieldType::kRecord) {
    CollectRecord(*kind.layout, path + ".", bytes, leaves);
  } else if (kind.type == FieldType::kArray && (!IsPlainKind(*kind.element) || !names.empty())) {
    const Kind& element = *kind.element;
    for (std::size_t i = 0; i < kind.count; ++i) {
      const std::string entry =
          names.empty() ? path + "[" + std::to_string(i) + "]" : path + "." + std::string(names[i]);
      CollectField(element, {}, entry, bytes.subspan(i * element.size, element.size), leaves);
    }
  } else {
    leaves.push_back(Leaf{std::move(path), &kind, bytes});
  }
}

// True when a leaf's path is the name asked for, lies below it, or ends in it
// ("StartMenu", "Archivers", "Archivers[1]", "abbsname"), without regard to case.
bool PathMatches(const std::string& path, const std::string& wanted) {
  const std::string p = Lower(path);
  const std::string w = Lower(wanted);
  if (p == w) return true;
  if (p.size() > w.size() && p.compare(0, w.size(), w) == 0 &&
      (p[w.size()] == '.' || p[w.size()] == '[')) {
    return true;
  }
  const std::size_t dot = p.find_last_of('.');
  return dot != std::string::npos && p.substr(dot + 1) == w;
}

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

std::string HexBlock(std::span<const std::uint8_t> bytes, std::size_t indent) {
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
    return "hex, all " + std::to_string(bytes.size()) + " bytes zero";
  }
  std::string out = "hex";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kHexBytesPerLine == 0 && i > 0) out += "\n" + std::string(indent + 3, ' ');
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    out += hex;
  }
  return out;
}

std::string Plural(std::uint64_t n, std::string_view one) {
  return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// A text in quotes as the board shows it: backslashes as they are, control characters
// as \xNN.
std::string Quoted(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Passwords are not put on a screen; the JSON document, a file the sysop asks for,
// carries them so that the file can be written back whole.
bool IsSecret(const Leaf& leaf) {
  return leaf.kind->type == FieldType::kText && leaf.path.find("Password") != std::string::npos;
}

std::string ValueText(const Leaf& leaf, std::size_t indent) {
  if (IsSecret(leaf)) {
    const std::size_t length = std::min<std::size_t>(leaf.bytes[0], leaf.kind->count);
    return "(hidden, " + Plural(length, "character") + "; show --json gives it)";
  }
  const Json value = FieldToJson(*leaf.kind, leaf.bytes);
  const auto dump = [](const Json& v) {
    return v.is_string() ? Quoted(v.get<std::string>()) : v.dump();
  };
  switch (leaf.kind->type) {
    case FieldType::kText: {
      if (value.is_string()) return dump(value);
      std::string out = dump(value["text"]);
      if (value.contains("length")) {
        out += "  (length byte " + std::to_string(leaf.bytes[0]) + ", over the capacity of " +
               std::to_string(leaf.kind->count) + ")";
      }
      const std::size_t shown = std::min<std::size_t>(leaf.bytes[0], leaf.kind->count);
      const auto behind = leaf.bytes.subspan(1 + shown);
      if (!behind.empty() &&
          std::any_of(behind.begin(), behind.end(), [](std::uint8_t b) { return b != 0; })) {
        out += "\n" + std::string(indent, ' ') + "behind the text: " + HexBlock(behind, indent);
      }
      return out;
    }
    case FieldType::kLetters:
      return value.get<std::string>().empty() ? "(none)" : value.get<std::string>();
    case FieldType::kOptions: {
      if (value.empty()) return "(none)";
      std::vector<std::string> items;
      for (const Json& n : value) items.push_back(dump(n));
      return Wrap(items, indent);
    }
    case FieldType::kSpare:
      return HexBlock(leaf.bytes, indent);
    case FieldType::kArray: {
      std::vector<std::string> items;
      if (std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_boolean(); })) {
        // Long tables of booleans as digits, ten to a group.
        for (std::size_t i = 0; i < value.size(); ++i) {
          if (i % 10 == 0) items.emplace_back();
          items.back() += value[i].get<bool>() ? '1' : '0';
        }
        return Wrap(items, indent);
      }
      for (const Json& v : value) items.push_back(dump(v));
      return Wrap(items, indent);
    }
    default:
      return dump(value);
  }
}

std::uint64_t WholeRecords(const FileKind& kind, std::size_t size) {
  return size / kind.layout->size;
}

std::vector<std::uint64_t> PickedRecords(const FileKind& kind, std::string_view fileName,
                                         std::span<const std::uint8_t> bytes,
                                         const Selection& selection) {
  const std::uint64_t count = WholeRecords(kind, bytes.size());
  if (selection.record) {
    if (*selection.record >= count) {
      throw Refusal(std::string(fileName) + ": no record " + std::to_string(*selection.record) +
                    " (the file holds " + Plural(count, "whole record") + ")");
    }
    return {*selection.record};
  }
  std::vector<std::uint64_t> all;
  for (std::uint64_t k = 0; k < count; ++k) all.push_back(k);
  return all;
}

std::span<const std::uint8_t> RecordBytes(const FileKind& kind, std::span<const std::uint8_t> bytes,
                                          std::uint64_t k) {
  return bytes.subspan(static_cast<std::size_t>(k) * kind.layout->size, kind.layout->size);
}

std::vector<Leaf> PickedLeaves(const FileKind& kind, std::span<const std::uint8_t> record,
                               const Selection& selection) {
  std::vector<Leaf> leaves;
  CollectRecord(*kind.layout, "", record, leaves);
  if (selection.field) {
    std::erase_if(leaves, [&](const Leaf& l) { return !PathMatches(l.path, *selection.field); });
  }
  return leaves;
}

void RequireFieldFound(const FileKind& kind, const Selection& selection, bool found) {
  if (selection.field && !found) {
    throw Refusal("no field named \"" + *selection.field + "\" in " +
                  std::string(kind.layout->name));
  }
}

}  // namespace

Json DocumentOf(const FileKind& kind, std::string_view fileName,
                std::span<const std::uint8_t> bytes) {
  Json document = Json::object();
  document["file"] = std::string(fileName);
  document["kind"] = std::string(kind.id);
  document["recordSize"] = kind.layout->size;
  Json records = Json::array();
  const std::uint64_t count = WholeRecords(kind, bytes.size());
  for (std::uint64_t k = 0; k < count; ++k) {
    records.push_back(RecordToJson(*kind.layout, RecordBytes(kind, bytes, k)));
  }
  document["records"] = std::move(records);
  const std::size_t whole = static_cast<std::size_t>(count) * kind.layout->size;
  if (whole < bytes.size()) document["partial"] = ToHex(bytes.subspan(whole));
  return document;
}

void WriteDocument(std::ostream& out, const FileKind& kind, std::string_view fileName,
                   std::span<const std::uint8_t> bytes, int indent) {
  const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
  const std::string close(static_cast<std::size_t>(indent), ' ');
  const auto plain = [](const Json& v) { return v.dump(-1, ' ', false); };
  out << "{\n"
      << pad << "\"file\": " << plain(std::string(fileName)) << ",\n"
      << pad << "\"kind\": " << plain(std::string(kind.id)) << ",\n"
      << pad << "\"recordSize\": " << kind.layout->size << ",\n"
      << pad << "\"records\": [";
  const std::uint64_t count = WholeRecords(kind, bytes.size());
  std::string piece;
  for (std::uint64_t k = 0; k < count; ++k) {
    piece.assign(k == 0 ? "\n" : ",\n");
    piece += pad + "  ";
    AppendPrettyJson(RecordToJson(*kind.layout, RecordBytes(kind, bytes, k)), piece, indent + 4);
    out << piece;
  }
  if (count > 0) out << "\n" << pad;
  out << "]";
  const std::size_t whole = static_cast<std::size_t>(count) * kind.layout->size;
  if (whole < bytes.size()) {
    out << ",\n" << pad << "\"partial\": " << plain(ToHex(bytes.subspan(whole)));
  }
  out << "\n" << close << "}";
}

namespace {

// The records of a document's text, turned into bytes as each one ends in the parse
// and then dropped, so that a large file is never held as one JSON value. That takes
// a "kind" ahead of the "records" (as show --json writes it); a document that names
// its kind later is read whole.
struct RecordStream {
  std::string topKey;
  bool kindSeen = false;
  bool recordsSeen = false;
  bool inRecords = false;
  const FileKind* kind = nullptr;  // the kind the records were read as
  bool streamed = false;
  Bytes bytes;
  std::size_t count = 0;

  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    if (depth == 1 && event == Event::key) {
      topKey = parsed.get<std::string>();
      bool& seen = topKey == "kind" ? kindSeen : recordsSeen;
      if (topKey == "kind" || topKey == "records") {
        if (seen) throw Refusal("the document names \"" + topKey + "\" twice");
        seen = true;
      }
      return true;
    }
    if (depth == 1 && topKey == "kind" && event == Event::value && parsed.is_string()) {
      kind = FindKind(parsed.get<std::string>());
      return true;
    }
    if (depth == 1 && topKey == "records" && event == Event::array_start) {
      inRecords = true;
      streamed = kind != nullptr;
      return true;
    }
    if (depth == 1 && event == Event::array_end) inRecords = false;
    const bool recordEnds = depth == 2 && (event == Event::object_end ||
                                           event == Event::array_end || event == Event::value);
    if (!inRecords || !streamed || !recordEnds) return true;
    const std::size_t size = kind->layout->size;
    bytes.resize((count + 1) * size);
    RecordFromJson(*kind->layout, parsed, std::span(bytes).subspan(count * size, size),
                   "record " + std::to_string(count));
    ++count;
    return false;
  }
};

Bytes Assemble(const Json& document, const FileKind** kindOut, RecordStream* stream) {
  if (!document.is_object()) throw Refusal("the document is not a JSON object");
  if (document.contains("view")) {
    throw Refusal(
        "the document is a view of some records or fields; load takes the whole "
        "file as show --json prints it without --record and --field");
  }
  for (const auto& [key, value] : document.items()) {
    if (key != "file" && key != "kind" && key != "recordSize" && key != "records" &&
        key != "partial") {
      throw Refusal("the document has no member \"" + key + "\"");
    }
  }
  if (!document.contains("kind") || !document["kind"].is_string()) {
    throw Refusal("the document names no \"kind\" (one of " + AllKindIds() + ")");
  }
  const FileKind* kind = FindKind(document["kind"].get<std::string>());
  if (!kind) {
    throw Refusal("no file kind \"" + document["kind"].get<std::string>() + "\" (one of " +
                  AllKindIds() + ")");
  }
  const std::size_t size = kind->layout->size;
  if (document.contains("recordSize") && !(document["recordSize"].is_number_unsigned() &&
                                           document["recordSize"].get<std::uint64_t>() == size)) {
    throw Refusal("recordSize: records of kind " + std::string(kind->id) + " are " +
                  std::to_string(size) + " bytes");
  }
  if (!document.contains("records") || !document["records"].is_array()) {
    throw Refusal("the document has no \"records\" array");
  }
  const Json& records = document["records"];
  Bytes bytes;
  if (stream && stream->streamed) {
    // Read as this kind while the parse went on; no "kind" came after them.
    if (stream->kind != kind) throw Refusal("the records were read as another kind");
    bytes = std::move(stream->bytes);
  }
  const std::size_t first = bytes.size() / size;
  bytes.resize(bytes.size() + records.size() * size, 0);
  for (std::size_t k = 0; k < records.size(); ++k) {
    RecordFromJson(*kind->layout, records[k], std::span(bytes).subspan((first + k) * size, size),
                   "record " + std::to_string(first + k));
  }
  if (document.contains("partial")) {
    const Json& partial = document["partial"];
    auto tail = partial.is_string() ? FromHex(partial.get<std::string>()) : std::nullopt;
    if (!tail || tail->size() >= size) {
      throw Refusal("partial: expected hex of fewer than " + std::to_string(size) +
                    " bytes (a whole record belongs in \"records\")");
    }
    bytes.insert(bytes.end(), tail->begin(), tail->end());
  }
  if (kindOut) *kindOut = kind;
  return bytes;
}

}  // namespace

Bytes BytesOfDocument(const Json& document, const FileKind** kindOut) {
  return Assemble(document, kindOut, nullptr);
}

Bytes BytesOfDocumentText(std::span<const std::uint8_t> text, const FileKind** kindOut) {
  RecordStream stream;
  Json document;
  try {
    document = Json::parse(text.begin(), text.end(), std::ref(stream));
  } catch (const Json::exception& e) {
    // A syntax error, or a number too large for any field (out_of_range 406).
    throw Refusal(std::string("no JSON document: ") + e.what());
  }
  return Assemble(document, kindOut, &stream);
}

void WriteShowText(std::ostream& stream, const FileKind& kind, std::string_view fileName,
                   std::span<const std::uint8_t> bytes, const Selection& selection) {
  const std::size_t size = kind.layout->size;
  const std::uint64_t count = WholeRecords(kind, bytes.size());
  const std::size_t partial = bytes.size() - static_cast<std::size_t>(count) * size;
  // Every record has the same fields: a name that picks none is refused before a line.
  const Bytes blank(size, 0);
  RequireFieldFound(kind, selection, !PickedLeaves(kind, blank, selection).empty());
  const auto records = PickedRecords(kind, fileName, bytes, selection);
  std::string out = std::string(fileName) + ": " + std::string(kind.description) + " (" +
                    std::string(kind.id) + "), " + Plural(count, "record") + " of " +
                    std::to_string(size) + " bytes";
  if (partial > 0) out += " and a partial record of " + Plural(partial, "byte");
  out += "\n";
  for (std::uint64_t k : records) {
    out += "record " + std::to_string(k);
    if (kind.userFile && k == 0) out += " (reserved)";
    out += "\n";
    for (const Leaf& leaf : PickedLeaves(kind, RecordBytes(kind, bytes, k), selection)) {
      std::string name = "  " + leaf.path;
      if (name.size() + 1 < kNameColumn)
        name.resize(kNameColumn, ' ');
      else
        name += ' ';
      out += name + ValueText(leaf, kNameColumn) + "\n";
    }
    // A record at a time: a large file's text is never held whole.
    stream << out;
    out.clear();
  }
  if (partial > 0 && !selection.record && !selection.field) {
    out += "partial record " + std::to_string(count) + ", " + Plural(partial, "byte") + " of " +
           std::to_string(size) + "\n  " + HexBlock(bytes.subspan(bytes.size() - partial), 2) +
           "\n";
  }
  stream << out;
}

std::string ShowText(const FileKind& kind, std::string_view fileName,
                     std::span<const std::uint8_t> bytes, const Selection& selection) {
  std::ostringstream out;
  WriteShowText(out, kind, fileName, bytes, selection);
  return out.str();
}

Json ShowJson(const FileKind& kind, std::string_view fileName, std::span<const std::uint8_t> bytes,
              const Selection& selection) {
  if (selection.Whole()) return DocumentOf(kind, fileName, bytes);
  Json view = Json::object();
  view["file"] = std::string(fileName);
  view["kind"] = std::string(kind.id);
  view["view"] = true;
  Json records = Json::array();
  bool found = false;
  for (std::uint64_t k : PickedRecords(kind, fileName, bytes, selection)) {
    const auto record = RecordBytes(kind, bytes, k);
    Json fields = Json::object();
    if (selection.field) {
      for (const Leaf& leaf : PickedLeaves(kind, record, selection)) {
        fields[leaf.path] = FieldToJson(*leaf.kind, leaf.bytes);
      }
    } else {
      fields = RecordToJson(*kind.layout, record);
    }
    if (fields.empty()) continue;
    found = true;
    Json entry = Json::object();
    entry["record"] = k;
    entry["fields"] = std::move(fields);
    records.push_back(std::move(entry));
  }
  RequireFieldFound(kind, selection, found || WholeRecords(kind, bytes.size()) == 0);
  view["records"] = std::move(records);
  return view;
}

bool HasTable(const FileKind& kind) {
  return std::any_of(kind.layout->fields.begin(), kind.layout->fields.end(),
                     [](const records::Field& f) { return f.name == "UserName"; }) &&
         std::any_of(kind.layout->fields.begin(), kind.layout->fields.end(),
                     [](const records::Field& f) { return f.name == "ARFlags"; });
}

std::string ShowTable(const FileKind& kind, std::string_view fileName,
                      std::span<const std::uint8_t> bytes) {
  if (!HasTable(kind)) {
    throw Refusal(std::string(fileName) + ": the table is for user files, not " +
                  std::string(kind.description));
  }
  struct Column {
    std::string_view field;
    std::string_view title;
    std::size_t width;
  };
  std::vector<Column> columns;
  for (const Column& c :
       {Column{"UserName", "Name", 37}, Column{"ARFlags", "AR flags", 27},
        Column{"AFFlags", "AF flags", 27}, Column{"StartMenu", "Start menu", 0}}) {
    const bool present = std::any_of(kind.layout->fields.begin(), kind.layout->fields.end(),
                                     [&](const records::Field& f) { return f.name == c.field; });
    if (present) columns.push_back(c);
  }
  auto pad = [](std::string s, std::size_t width) {
    if (width == 0) return s;
    if (s.size() < width)
      s.resize(width, ' ');
    else
      s += ' ';
    return s;
  };
  std::string out = pad("#", 6);
  for (const Column& c : columns) out += pad(std::string(c.title), c.width);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += "\n";
  const std::uint64_t count = WholeRecords(kind, bytes.size());
  for (std::uint64_t k = kind.userFile ? 1 : 0; k < count; ++k) {
    const auto record = RecordBytes(kind, bytes, k);
    std::string line = pad(std::to_string(k), 6);
    for (const Column& c : columns) {
      for (const records::Field& f : kind.layout->fields) {
        if (f.name != c.field) continue;
        const Json v = FieldToJson(*f.kind, record.subspan(f.offset, f.kind->size));
        const std::string text =
            v.is_string() ? v.get<std::string>() : v["text"].get<std::string>();
        line += pad(text, c.width);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace morvane::board
