#include "board/board_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_set>

#include "board/display_text.h"
#include "board/fast_record.h"
#include "board/field_forms.h"
#include "board/value_rules.h"

namespace morvane::board {

using records::FieldType;
using records::Kind;
using records::Layout;

namespace {

constexpr std::size_t kNameColumn = 26;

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
  records::FieldRole role = records::FieldRole::kPlain;
};

void CollectField(const Kind& kind, std::span<const std::string_view> names, std::string path,
                  std::span<const std::uint8_t> bytes, std::vector<Leaf>& leaves,
                  records::FieldRole role = records::FieldRole::kPlain);

void CollectRecord(const Layout& layout, const std::string& prefix,
                   std::span<const std::uint8_t> bytes, std::vector<Leaf>& leaves) {
  for (const records::Field& f : layout.fields) {
    CollectField(*f.kind, f.entryNames, prefix + std::string(f.name),
                 bytes.subspan(f.offset, f.kind->size), leaves, f.role);
  }
}

void CollectField(const Kind& kind, std::span<const std::string_view> names, std::string path,
                  std::span<const std::uint8_t> bytes, std::vector<Leaf>& leaves,
                  records::FieldRole role) {
  if (kind.type == FieldType::kRecord) {
    CollectRecord(*kind.layout, path + ".", bytes, leaves);
  } else if (kind.type == FieldType::kArray &&
             (!FormOf(kind.element->type).single || !names.empty())) {
    const Kind& element = *kind.element;
    for (std::size_t i = 0; i < kind.count; ++i) {
      const std::string entry =
          names.empty() ? path + "[" + std::to_string(i) + "]" : path + "." + std::string(names[i]);
      CollectField(element, {}, entry, bytes.subspan(i * element.size, element.size), leaves);
    }
  } else {
    leaves.push_back(Leaf{std::move(path), &kind, bytes, role});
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

std::string Plural(std::uint64_t n, std::string_view one) {
  return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// Passwords are not put on a screen; the JSON document, a file the sysop asks for,
// carries them so that the file can be written back whole.
bool IsSecret(const Leaf& leaf) { return leaf.role == records::FieldRole::kPassword; }

std::string ValueText(const Leaf& leaf, std::size_t indent) {
  if (IsSecret(leaf)) {
    const std::size_t length = std::min<std::size_t>(leaf.bytes[0], leaf.kind->count);
    return "(hidden, " + Plural(length, "character") + "; show --json gives it)";
  }
  return FormOf(leaf.kind->type).toText(*leaf.kind, leaf.bytes, indent);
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

// A name that picks no field of the kind is refused before a line is written (every
// record has the same fields).
void RequireFieldFound(const FileKind& kind, const Selection& selection) {
  if (!selection.field) return;
  const Bytes blank(kind.layout->size, 0);
  if (PickedLeaves(kind, blank, selection).empty()) {
    throw UnfitInput("no field named \"" + EscapedDisplay(*selection.field) + "\" in " +
                     std::string(kind.layout->name));
  }
}

void RequireRecord(const FileKind& kind, std::string_view fileName, const RecordReader& records,
                   const Selection& selection) {
  (void)kind;
  if (selection.record && *selection.record >= records.Count()) {
    throw UnfitInput(EscapedDisplay(fileName) + ": no record " + std::to_string(*selection.record) +
                     " (the file holds " + Plural(records.Count(), "whole record") + ")");
  }
}

// The bytes of a record that the selection's fields lie in, from the first to the end
// of the last (the whole record when no field is picked).
struct ByteRange {
  std::size_t offset;
  std::size_t length;
};
ByteRange PickedRange(const FileKind& kind, const Selection& selection) {
  const std::size_t size = kind.layout->size;
  if (!selection.field) return {0, size};
  const Bytes blank(size, 0);
  std::size_t first = size;
  std::size_t end = 0;
  for (const Leaf& leaf : PickedLeaves(kind, blank, selection)) {
    const auto at = static_cast<std::size_t>(leaf.bytes.data() - blank.data());
    first = std::min(first, at);
    end = std::max(end, at + leaf.bytes.size());
  }
  return first < end ? ByteRange{first, end - first} : ByteRange{0, size};
}

// Calls `each(k, bytes)` for the records the selection picks, in order. Only the bytes
// of the picked fields are read (the rest of `bytes` is then zero), so that one record,
// or one field of every record, costs no more than it prints.
template <class F>
void ForPicked(const FileKind& kind, RecordReader& records, const Selection& selection, F&& each) {
  const ByteRange range = PickedRange(kind, selection);
  const bool whole = range.length == records.RecordSize();
  const auto read = [&](std::uint64_t k) {
    return whole ? records.At(k) : records.Part(k, range.offset, range.length);
  };
  if (selection.record) {
    each(*selection.record, read(*selection.record));
    return;
  }
  for (std::uint64_t k = 0; k < records.Count(); ++k) each(k, whole ? records.Next() : read(k));
}

std::string JsonString(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json DocumentOf(const FileKind& kind, std::string_view fileName,
                std::span<const std::uint8_t> bytes) {
  Json document = Json::object();
  document["file"] = EscapedDisplay(fileName);
  document["kind"] = std::string(kind.id);
  document["recordSize"] = kind.layout->size;
  Json records = Json::array();
  RecordReader reader(bytes, kind.layout->size);
  for (std::uint64_t k = 0; k < reader.Count(); ++k) {
    records.push_back(RecordToJson(*kind.layout, reader.Next()));
  }
  document["records"] = std::move(records);
  const Bytes partial = reader.Partial();
  if (!partial.empty()) document["partial"] = ToHex(partial);
  return document;
}

void WriteDocument(Output& out, const FileKind& kind, std::string_view fileName,
                   RecordReader& records, int indent, Tables tables) {
  const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
  const std::string close(static_cast<std::size_t>(indent), ' ');
  out << "{\n" << pad << "\"file\": " << JsonString(EscapedDisplay(fileName)) << ",\n";
  out << pad << "\"kind\": " << JsonString(kind.id) << ",\n";
  out << pad << "\"recordSize\": " << std::to_string(kind.layout->size) << ",\n";
  out << pad << "\"records\": [";
  const std::uint64_t count = records.Count();
  for (std::uint64_t k = 0; k < count; ++k) {
    std::string& text = out.Text();
    text += k == 0 ? "\n" : ",\n";
    text += pad;
    text += "  ";
    if (tables == Tables::kFull) {
      AppendPrettyJson(RecordToJson(*kind.layout, records.Next(), tables), text, indent + 4);
    } else {
      AppendRecordJson(*kind.layout, records.Next(), text, indent + 4);
    }
    out.Flow();
  }
  if (count > 0) out << "\n" << pad;
  out << "]";
  const Bytes partial = records.Partial();
  if (!partial.empty()) out << ",\n" << pad << "\"partial\": " << JsonString(ToHex(partial));
  out << "\n" << close << "}";
}

std::string DocumentText(const FileKind& kind, std::string_view fileName,
                         std::span<const std::uint8_t> bytes, int indent) {
  StringOutput out;
  RecordReader records(bytes, kind.layout->size);
  WriteDocument(out.out, kind, fileName, records, indent);
  return out.Take();
}

namespace {

// The text of a document, read a piece at a time as the scan needs it. A NUL byte,
// which no JSON text holds, is refused as soon as its piece is read, and so is text
// beyond `limit` bytes, so that no input (a device of zeros, a stream of blanks) is
// read without end.
struct TextCursor {
  TextSource* source = nullptr;
  std::span<const std::uint8_t> memory;  // a text in memory instead
  std::span<const std::uint8_t> piece;
  std::size_t at = 0;
  bool ended = false;
  std::uint64_t offset = 0;  // of the next character, for messages
  std::uint64_t line = 1;    // of the next character
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  std::function<std::string()> overLimit;  // what the refusal of a longer text says

  // The next character, or -1 at the end.
  int Peek() {
    if (at < piece.size()) return piece[at];
    if (ended) return -1;
    if (offset > limit) throw UnfitInput(overLimit());
    if (source) {
      piece = source->Next();
    } else {
      piece = memory;
      memory = {};
    }
    at = 0;
    ended = piece.empty();
    // An empty piece may have no data at all, which memchr must not be given.
    if (const void* nul = ended ? nullptr : std::memchr(piece.data(), 0, piece.size())) {
      const auto k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - piece.data());
      throw UnfitInput("a NUL byte at " + Where(offset + k, line + Lines(piece.first(k))) +
                       ", which no JSON text holds");
    }
    return ended ? -1 : piece[at];
  }
  int Get() {
    const int c = Peek();
    if (c >= 0) {
      ++at;
      ++offset;
      if (c == '\n') ++line;
    }
    return c;
  }
  // Passes over the next n characters of the piece.
  void Skip(std::size_t n) {
    line += Lines(piece.subspan(at, n));
    at += n;
    offset += n;
  }
  std::string Here() const { return Where(offset, line); }

  static std::uint64_t Lines(std::span<const std::uint8_t> text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  }
  static std::string Where(std::uint64_t byte, std::uint64_t lineNumber) {
    return "line " + std::to_string(lineNumber) + " (byte " + std::to_string(byte) + ")";
  }
};

// Refuses a key repeated in any object of a value the full reader parses.
struct RepeatedKeys {
  std::string where;
  std::vector<std::unordered_set<std::string>> keys;  // of each object open

  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    if (event == Event::object_start) keys.emplace_back();
    if (event == Event::object_end && !keys.empty()) keys.pop_back();
    if (event == Event::key) {
      const std::string& key = parsed.get_ref<const std::string&>();
      if (!keys.empty() && !keys.back().insert(key).second) {
        throw UnfitInput(where + "the key \"" + EscapedDisplay(key) +
                         "\" is given twice (which value is meant cannot be told)");
      }
    }
    return true;
  }
};

// `line` is the line of the file the text starts on, for a syntax error's place.
Json ParseValue(const std::string& text, const std::string& where, std::uint64_t line) {
  RepeatedKeys keys{where, {}};
  try {
    return Json::parse(text, std::ref(keys));
  } catch (const Json::parse_error& e) {
    // The reader's own place is within the value: the file's line is told instead.
    std::string what = e.what();
    if (const std::size_t column = what.find(", column "); column != std::string::npos) {
      if (const std::size_t colon = what.find(": ", column); colon != std::string::npos) {
        what = what.substr(colon + 2);
      }
    }
    const std::size_t end = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    const auto lines =
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    throw UnfitInput(where + "no JSON document: " + what + " at line " +
                     std::to_string(line + static_cast<std::uint64_t>(lines)));
  } catch (const Json::exception& e) {
    // A number too large for any field (out_of_range 406).
    throw UnfitInput(where + "no JSON document: " + e.what() + " at line " + std::to_string(line));
  }
}

// The first number of a value's text with a fraction or an exponent, as written, with
// the lines before it and the name of the member it is (or lies in).
struct Fraction {
  std::string number;
  std::uint64_t lines = 0;
  std::string key;
};
std::optional<Fraction> FirstFraction(std::string_view text) {
  std::uint64_t lines = 0;
  std::string lastString;
  std::string key;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') ++lines;
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2u : 1u;
      lastString = std::string(text.substr(i + 1, std::min(end, text.size()) - i - 1));
      i = end + 1;
      continue;
    }
    if (c == ':') key = lastString;
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      bool fraction = false;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                   std::strchr("+-.eE", text[end]) != nullptr)) {
        fraction = fraction || std::strchr(".eE", text[end]) != nullptr;
        ++end;
      }
      if (fraction) return Fraction{std::string(text.substr(i, end - i)), lines, key};
      i = end;
      continue;
    }
    ++i;
  }
  return std::nullopt;
}

// The line each member of a record's text starts on, the text starting on `line`:
// the key of each member of the outermost object, unescaped as the reader reads it
// only where it holds no escape (a key with one is left out).
std::map<std::string, std::uint64_t, std::less<>> MemberLines(std::string_view text,
                                                              std::uint64_t line) {
  std::map<std::string, std::uint64_t, std::less<>> lines;
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      std::size_t end = i + 1;
      bool escaped = false;
      while (end < text.size() && text[end] != '"') {
        escaped = escaped || text[end] == '\\';
        end += text[end] == '\\' ? 2u : 1u;
      }
      std::size_t after = end + 1;
      while (after < text.size() && std::strchr(" \t\r\n", text[after]) != nullptr &&
             text[after] != '\0') {
        if (text[after] == '\n') ++line;
        ++after;
      }
      if (depth == 1 && !escaped && after < text.size() && text[after] == ':') {
        lines.emplace(std::string(text.substr(i + 1, std::min(end, text.size()) - i - 1)), line);
      }
      i = after;
      continue;
    }
    if (c == '\n') ++line;
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++i;
  }
  return lines;
}

// How deep any record nests, in any form load takes: deeper nesting is refused before
// the reader sees it.
std::size_t MaxRecordDepth() {
  static const std::size_t depth = [] {
    std::size_t d = 0;
    for (const FileKind& kind : FileKinds()) d = std::max(d, LayoutDepth(*kind.layout));
    return d;
  }();
  return depth;
}

std::size_t MaxRecordSize() {
  static const std::size_t size = [] {
    std::size_t n = 0;
    for (const FileKind& kind : FileKinds()) n = std::max(n, kind.layout->size);
    return n;
  }();
  return size;
}

// The most text a record can take in any form and layout a sysop or a script gives it
// (every byte a member of a set, each on an indented line of its own, is under 1 KB a
// byte), and the most the document's other members take.
constexpr std::uint64_t kTextPerRecordByte = 1024;
constexpr std::uint64_t kTextBesideRecords = 1 << 20;

// The bytes that start or end a string, an object or an array.
constexpr auto kStructural = [] {
  std::array<bool, 256> table{};
  for (const char c : {'"', '{', '}', '[', ']'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Reads a document's structure: the top object's members, and the records one at a
// time, each turned into bytes as soon as it is whole (straight from its text when it
// is in show's form, else through the full reader) and then dropped.
class DocumentScan {
 public:
  ~DocumentScan() { Dispose(top_); }
  DocumentScan(const DocumentScan&) = delete;
  DocumentScan& operator=(const DocumentScan&) = delete;
  DocumentScan(TextCursor& cursor, const DocumentReading& reading)
      : in_(cursor), reading_(reading) {
    problems_.valueRules = reading.valueRules;
    in_.overLimit = [this] {
      const std::size_t size = kind_ ? kind_->layout->size : MaxRecordSize();
      return "the document runs past " + std::to_string(in_.limit) + " bytes with " +
             Plural(count_ + kept_.size(), "record") + " read, more than records of " +
             (kind_ ? "kind " + std::string(kind_->id) : std::string("any kind")) + " can take (" +
             std::to_string(kTextPerRecordByte * size) + " bytes of text a record at most)";
    };
    SetLimit();
  }

  DocumentSummary Run() {
    if (in_.Peek() == 0xEF) {
      throw UnfitInput(
          "the document starts with a byte-order mark (EF BB BF), which JSON text does not "
          "have: save it as UTF-8 without one");
    }
    Space();
    if (const int c = in_.Peek(); c != '{') {
      if (c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
          c == 'n') {
        throw UnfitInput("the document is not a JSON object");
      }
      Syntax(c < 0 ? "a JSON object" : "a { (the document is a JSON object)");
    }
    in_.Get();
    Space();
    if (in_.Peek() == '}') {
      in_.Get();
    } else {
      for (;;) {
        Space();
        if (in_.Peek() != '"') Syntax("a member's name in quotes");
        const std::string key = Parsed("").get<std::string>();
        if (!topKeys_.insert(key).second) {
          throw UnfitInput("the key \"" + EscapedDisplay(key) +
                           "\" is given twice (which value is meant cannot be told)");
        }
        Expect(':');
        Space();
        if (key == "records" && in_.Peek() == '[') {
          Records();
        } else {
          top_[key] = Parsed("");
          if (key == "kind" && top_[key].is_string())
            kind_ = FindKind(top_[key].get<std::string>());
          SetLimit();
        }
        Space();
        const int c = in_.Get();
        if (c == '}') break;
        if (c != ',') Syntax("a , or } between the document's members");
      }
    }
    Space();
    if (in_.Peek() >= 0) Syntax("the end of the text after the document");
    return Finish();
  }

 private:
  [[noreturn]] void Syntax(const std::string& expected) {
    throw UnfitInput("no JSON document: " + expected + " expected at " + in_.Here());
  }
  // The next value, parsed by the full reader.
  Json Parsed(const std::string& where) {
    const std::uint64_t line = in_.line;
    return ParseValue(Value(), where, line);
  }
  void SetLimit() {
    const std::uint64_t records = count_ + kept_.size() + 1;
    const std::size_t size = kind_ ? kind_->layout->size : MaxRecordSize();
    in_.limit = kTextBesideRecords + records * kTextPerRecordByte * size;
  }
  void Expect(char c) {
    Space();
    if (in_.Get() != c) Syntax(std::string("\"") + c + "\"");
  }
  void Space() {
    for (int c = in_.Peek(); c == ' ' || c == '\n' || c == '\r' || c == '\t'; c = in_.Peek()) {
      in_.Get();
    }
  }
  // The text of one value: a string, an object or array to its matching end, or a
  // word or number up to what ends it. The full reader or the quick one checks it.
  std::string Value() {
    std::string text;
    const int first = in_.Peek();
    if (first < 0) Syntax("a value");
    if (first == '"') {
      String(text);
      return text;
    }
    if (first == '{' || first == '[') {
      // A piece at a time: the bytes up to the matching end are copied in runs.
      const std::uint64_t line = in_.line;
      std::size_t depth = 0;
      bool inString = false;
      bool escaped = false;
      for (;;) {
        if (in_.Peek() < 0) Syntax(first == '{' ? "a closing }" : "a closing ]");
        const auto piece = in_.piece.subspan(in_.at);
        const std::uint8_t* p = piece.data();
        const std::size_t n = piece.size();
        std::size_t k = 0;
        bool closed = false;
        while (k < n && !closed) {
          if (inString) {
            // To the next quote or backslash.
            while (k < n && p[k] != '"' && p[k] != '\\' && !escaped) ++k;
            if (k == n) break;
            if (escaped) {
              escaped = false;
            } else if (p[k] == '\\') {
              escaped = true;
            } else {
              inString = false;
            }
            ++k;
            continue;
          }
          // To the next quote or bracket.
          while (k < n && !kStructural[p[k]]) ++k;
          if (k == n) break;
          const std::uint8_t c = p[k++];
          if (c == '"') {
            inString = true;
          } else if (c == '{' || c == '[') {
            if (++depth > MaxRecordDepth()) {
              throw UnfitInput("the value that starts at line " + std::to_string(line) +
                               " nests deeper than " + std::to_string(MaxRecordDepth()) +
                               " levels, deeper than a record of any kind");
            }
          } else if (--depth == 0) {
            closed = true;
          }
        }
        text.append(reinterpret_cast<const char*>(piece.data()), k);
        in_.Skip(k);
        if (closed) return text;
      }
    }
    for (int c = in_.Peek(); c >= 0 && c != ',' && c != '}' && c != ']' && c != ' ' && c != '\n' &&
                             c != '\r' && c != '\t';
         c = in_.Peek()) {
      text += static_cast<char>(in_.Get());
    }
    return text;
  }

  void String(std::string& text) {
    text += static_cast<char>(in_.Get());  // the opening quote
    for (;;) {
      const int c = in_.Get();
      if (c < 0) Syntax("the end of a string");
      text += static_cast<char>(c);
      if (c == '\\') {
        const int e = in_.Get();
        if (e < 0) Syntax("the end of a string");
        text += static_cast<char>(e);
      } else if (c == '"') {
        return;
      }
    }
  }

  void Records() {
    in_.Get();  // [
    recordsSeen_ = true;
    streamed_ = kind_ != nullptr;
    if (streamed_ && reading_.kindKnown) reading_.kindKnown(*kind_);
    Space();
    if (in_.Peek() == ']') {
      in_.Get();
      return;
    }
    for (;;) {
      Space();
      if (streamed_ && QuickRecord(*kind_)) {
        // Taken straight from the piece read.
      } else if (streamed_) {
        const std::uint64_t line = in_.line;
        Record(*kind_, Value(), line);
      } else {
        const std::uint64_t line = in_.line;
        std::string text = Value();
        kept_.emplace_back(std::move(text), line);
        SetLimit();
      }
      Space();
      const int c = in_.Get();
      if (c == ']') return;
      if (c != ',') Syntax("a , or ] between records");
    }
  }

  // A record in show's form that lies whole in the piece read: its bytes straight from
  // there, without a copy of its text.
  bool QuickRecord(const FileKind& kind) {
    if (in_.Peek() != '{') return false;
    const Layout& layout = *kind.layout;
    record_.assign(layout.size, 0);
    const auto piece = in_.piece.subspan(in_.at);
    const std::size_t used = FastRecordAtStart(
        layout, std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()),
        record_);
    if (used == 0 || !KeepsRules(layout)) return false;
    in_.Skip(used);
    RecordDone();
    return true;
  }

  // The held record is read only for a record that breaks a rule without it.
  bool KeepsRules(const Layout& layout) {
    return !problems_.valueRules || RecordKeepsRules(layout, record_) ||
           RecordKeepsRules(layout, record_, Held());
  }
  std::span<const std::uint8_t> Held() {
    if (!reading_.heldRecord) return {};
    if (heldFor_ != count_) {
      held_ = reading_.heldRecord(count_);
      heldFor_ = count_;
    }
    return held_;
  }

  void Record(const FileKind& kind, const std::string& text, std::uint64_t line) {
    const Layout& layout = *kind.layout;
    record_.assign(layout.size, 0);
    if (!FastRecordFromText(layout, text, record_) || !KeepsRules(layout)) {
      const std::string where = "record " + std::to_string(count_);
      // No field holds a fraction: named as written ("1e3"), where the reader would give
      // only its value ("1000.0").
      if (const auto fraction = FirstFraction(text)) {
        problems_.Add(where + ", line " + std::to_string(line + fraction->lines) +
                      (fraction->key.empty() ? "" : ", field " + EscapedDisplay(fraction->key)) +
                      ": " + fraction->number + " is no integer");
        RecordDone();
        return;
      }
      const Json value = ParseValue(text, where + ": ", line);
      std::fill(record_.begin(), record_.end(), std::uint8_t{0});
      problems_.heldRecord = Held();
      problems_.memberLines = MemberLines(text, line);
      RecordFromJson(layout, value, record_, where, &problems_);
      problems_.heldRecord = {};
      problems_.memberLines.clear();
    }
    RecordDone();
  }

  // The record in record_ is whole: handed on while the document has no problem.
  void RecordDone() {
    if (problems_.total == 0 && reading_.bytes) reading_.bytes(record_);
    ++count_;
    SetLimit();
  }

  DocumentSummary Finish() {
    if (top_.contains("view")) {
      throw UnfitInput(
          "the document is a view of some records or fields; load takes the whole "
          "file as show --json prints it without --record and --field");
    }
    for (const auto& [key, value] : top_.items()) {
      if (key != "file" && key != "kind" && key != "recordSize" && key != "records" &&
          key != "partial") {
        throw UnfitInput("the document has no member \"" + EscapedDisplay(key) + "\"");
      }
    }
    if (!top_.contains("kind") || !top_["kind"].is_string()) {
      throw UnfitInput("the document names no \"kind\" (one of " + AllKindIds() + ")");
    }
    const FileKind* kind = FindKind(top_["kind"].get<std::string>());
    if (!kind) {
      throw UnfitInput("no file kind \"" + EscapedDisplay(top_["kind"].get<std::string>()) +
                       "\" (one of " + AllKindIds() + ")");
    }
    const std::size_t size = kind->layout->size;
    if (top_.contains("recordSize") && !(top_["recordSize"].is_number_unsigned() &&
                                         top_["recordSize"].get<std::uint64_t>() == size)) {
      throw UnfitInput("recordSize: records of kind " + std::string(kind->id) + " are " +
                       std::to_string(size) + " bytes");
    }
    if (!recordsSeen_) throw UnfitInput("the document has no \"records\" array");
    if (streamed_ && kind_ != kind) throw UnfitInput("the records were read as another kind");
    if (!streamed_) {
      // The document named its kind after its records, which were kept until now.
      if (reading_.kindKnown) reading_.kindKnown(*kind);
      for (const auto& [text, line] : kept_) Record(*kind, text, line);
    }
    DocumentSummary summary;
    summary.kind = kind;
    summary.records = count_;
    if (top_.contains("partial")) {
      const Json& partial = top_["partial"];
      auto tail = partial.is_string() ? FromHex(partial.get<std::string>()) : std::nullopt;
      if (!tail || tail->size() >= size) {
        problems_.Add("partial: expected hex of fewer than " + std::to_string(size) +
                      " bytes (a whole record belongs in \"records\")");
      } else {
        summary.partialBytes = tail->size();
        const Bytes bytes(tail->begin(), tail->end());
        if (problems_.total == 0 && reading_.bytes && !bytes.empty()) reading_.bytes(bytes);
      }
    }
    problems_.ThrowIfAny();
    return summary;
  }

  TextCursor& in_;
  const DocumentReading& reading_;
  Problems problems_;
  Json top_ = Json::object();
  std::unordered_set<std::string> topKeys_;
  const FileKind* kind_ = nullptr;
  bool recordsSeen_ = false;
  bool streamed_ = false;
  std::vector<std::pair<std::string, std::uint64_t>> kept_;  // each record's text and line
  std::uint64_t count_ = 0;
  Bytes record_;
  Bytes held_;
  std::uint64_t heldFor_ = std::numeric_limits<std::uint64_t>::max();
};

DocumentSummary Read(TextCursor& cursor, const DocumentReading& reading) {
  return DocumentScan(cursor, reading).Run();
}

}  // namespace

DocumentSummary ReadDocument(TextSource& text, const DocumentReading& reading) {
  TextCursor cursor;
  cursor.source = &text;
  return Read(cursor, reading);
}

Bytes BytesOfDocumentText(std::span<const std::uint8_t> text, const FileKind** kindOut) {
  TextCursor cursor;
  cursor.memory = text;
  Bytes bytes;
  DocumentReading reading;
  reading.bytes = [&](std::span<const std::uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
  };
  const DocumentSummary summary = Read(cursor, reading);
  if (kindOut) *kindOut = summary.kind;
  return bytes;
}

Bytes BytesOfDocument(const Json& document, const FileKind** kindOut) {
  const std::string text = document.dump();
  return BytesOfDocumentText(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kindOut);
}

void WriteShowText(Output& out, const FileKind& kind, std::string_view fileName,
                   RecordReader& records, const Selection& selection) {
  const std::size_t size = kind.layout->size;
  const std::uint64_t count = records.Count();
  const std::size_t partial = static_cast<std::size_t>(records.Size() - count * size);
  RequireFieldFound(kind, selection);
  RequireRecord(kind, fileName, records, selection);
  out << EscapedDisplay(fileName) << ": " << kind.description << " (" << kind.id << "), "
      << Plural(count, "record") << " of " << std::to_string(size) << " bytes";
  if (partial > 0) out << " and a partial record of " << Plural(partial, "byte");
  out << "\n";
  ForPicked(kind, records, selection, [&](std::uint64_t k, std::span<const std::uint8_t> record) {
    std::string& text = out.Text();
    text += "record " + std::to_string(k);
    if (kind.recordZeroReserved && k == 0) text += " (reserved)";
    text += "\n";
    for (const Leaf& leaf : PickedLeaves(kind, record, selection)) {
      std::string name = "  " + leaf.path;
      if (name.size() + 1 < kNameColumn)
        name.resize(kNameColumn, ' ');
      else
        name += ' ';
      text += name + ValueText(leaf, kNameColumn) + "\n";
    }
    out.Flow();
  });
  if (partial > 0 && selection.Whole()) {
    out << "partial record " << std::to_string(count) << ", " << Plural(partial, "byte") << " of "
        << std::to_string(size) << "\n  " << HexBlock(records.Partial(), 2) << "\n";
  }
}

std::string ShowText(const FileKind& kind, std::string_view fileName,
                     std::span<const std::uint8_t> bytes, const Selection& selection) {
  StringOutput out;
  RecordReader records(bytes, kind.layout->size);
  WriteShowText(out.out, kind, fileName, records, selection);
  return out.Take();
}

void WriteShowView(Output& out, const FileKind& kind, std::string_view fileName,
                   RecordReader& records, const Selection& selection, int indent) {
  RequireFieldFound(kind, selection);
  RequireRecord(kind, fileName, records, selection);
  const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
  const std::string close(static_cast<std::size_t>(indent), ' ');
  out << "{\n" << pad << "\"file\": " << JsonString(EscapedDisplay(fileName)) << ",\n";
  out << pad << "\"kind\": " << JsonString(kind.id) << ",\n";
  out << pad << "\"view\": true,\n" << pad << "\"records\": [";
  bool first = true;
  ForPicked(kind, records, selection, [&](std::uint64_t k, std::span<const std::uint8_t> record) {
    Json fields = Json::object();
    if (selection.field) {
      for (const Leaf& leaf : PickedLeaves(kind, record, selection)) {
        fields[leaf.path] = FieldToJson(*leaf.kind, leaf.bytes);
      }
    } else {
      fields = RecordToJson(*kind.layout, record);
    }
    Json entry = Json::object();
    entry["record"] = k;
    entry["fields"] = std::move(fields);
    std::string& text = out.Text();
    text += first ? "\n" : ",\n";
    text += pad + "  ";
    AppendPrettyJson(entry, text, indent + 4);
    first = false;
    out.Flow();
  });
  if (!first) out << "\n" << pad;
  out << "]\n" << close << "}";
}

bool HasTable(const FileKind& kind) {
  return std::any_of(kind.layout->fields.begin(), kind.layout->fields.end(),
                     [](const records::Field& f) { return f.name == "UserName"; }) &&
         std::any_of(kind.layout->fields.begin(), kind.layout->fields.end(),
                     [](const records::Field& f) { return f.name == "ARFlags"; });
}

std::string CompactLetters(std::string_view letters) {
  std::string out;
  for (std::size_t i = 0; i < letters.size();) {
    std::size_t j = i;
    while (j + 1 < letters.size() && letters[j + 1] == letters[j] + 1) ++j;
    if (j - i >= 2) {
      out += letters[i];
      out += '-';
      out += letters[j];
    } else {
      out.append(letters.substr(i, j - i + 1));
    }
    i = j + 1;
  }
  return out;
}

void WriteShowTable(Output& out, const FileKind& kind, std::string_view fileName,
                    RecordReader& records) {
  if (!HasTable(kind)) {
    throw UnfitInput(EscapedDisplay(fileName) + ": the table is for user files, not " +
                     std::string(kind.description));
  }
  // 80 columns: a 32-letter set takes at most 22 written as runs ("A-Z").
  struct Column {
    std::string_view field;
    std::string_view title;
    std::size_t width;  // with the blank behind; 0 for the last column
  };
  std::vector<std::pair<Column, const records::Field*>> columns;
  for (const Column& c : {Column{"UserName", "Name", 19}, Column{"ARFlags", "AR flags", 23},
                          Column{"AFFlags", "AF flags", 23}, Column{"StartMenu", "Menu", 0}}) {
    for (const records::Field& f : kind.layout->fields) {
      if (f.name == c.field) columns.emplace_back(c, &f);
    }
  }
  constexpr std::size_t kLastWidth = 8;  // a menu name
  auto pad = [](std::string s, std::size_t width) {
    if (width == 0) return FitToWidth(s, kLastWidth);
    s = FitToWidth(s, width - 1);
    s.append(width - DisplayWidth(s), ' ');
    return s;
  };
  auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };
  std::string head = pad("#", 7);
  for (const auto& [c, f] : columns) head += pad(std::string(c.title), c.width);
  out << trimmed(head);
  const std::uint64_t count = records.Count();
  for (std::uint64_t k = 0; k < count; ++k) {
    const auto record = records.Next();
    if (kind.recordZeroReserved && k == 0) continue;
    std::string line = pad(std::to_string(k), 7);
    for (const auto& [c, f] : columns) {
      const auto bytes = record.subspan(f->offset, f->kind->size);
      const Json v = FieldToJson(*f->kind, bytes);
      std::string text = v.is_string() ? v.get<std::string>() : v["text"].get<std::string>();
      text = f->kind->type == FieldType::kLetters ? CompactLetters(text) : EscapedDisplay(text);
      line += pad(text, c.width);
    }
    out.Text() += trimmed(line);
    out.Flow();
  }
}

std::vector<FieldLine> FieldLines(const records::Layout& layout) {
  const Bytes blank(layout.size, 0);
  std::vector<Leaf> leaves;
  CollectRecord(layout, "", blank, leaves);
  std::vector<FieldLine> lines;
  for (const Leaf& leaf : leaves) {
    lines.push_back(FieldLine{leaf.path, leaf.kind,
                              static_cast<std::size_t>(leaf.bytes.data() - blank.data()),
                              leaf.role});
  }
  return lines;
}

}  // namespace morvane::board
