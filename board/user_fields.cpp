#include "board/user_fields.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "board/record_json.h"
#include "board/value_rules.h"
#include "host/console/cp437.h"
#include "host/dos_text.h"
#include "host/stored_paths.h"
#include "records/user_rules.h"

namespace morvane::board {

using records::FieldType;
using records::Kind;

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::span<std::uint8_t> BytesOf(records::UserRecord& user) {
  return {reinterpret_cast<std::uint8_t*>(&user), sizeof user};
}

std::span<const std::uint8_t> FieldBytes(const FieldLine& field,
                                         std::span<const std::uint8_t> record) {
  return record.subspan(field.offset, field.kind->size);
}

[[noreturn]] void Refuse(const FieldLine& field, const std::string& what) {
  throw UnfitInput("field " + field.path + ": " + what);
}

Json WholeNumberJson(const FieldLine& field, std::string_view text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, v);
  if (text.empty() || ec == std::errc::result_out_of_range) {
    Refuse(field, "\"" + std::string(text) + "\" is out of range or no number");
  }
  if (ec != std::errc() || ptr != end) Refuse(field, "\"" + std::string(text) + "\" is no number");
  return v;
}

Json ElementJson(const FieldLine& field, const Kind& kind, std::string_view text) {
  switch (kind.type) {
    case FieldType::kByte:
    case FieldType::kInt16:
    case FieldType::kWord16:
    case FieldType::kInt32:
      return WholeNumberJson(field, text);
    case FieldType::kBool: {
      // Only the two values the board means, in the four words the manual page gives;
      // load keeps other bytes it finds, a change does not make them.
      if (text == "true" || text == "1") return true;
      if (text == "false" || text == "0") return false;
      Refuse(field, "\"" + std::string(text) + "\" is no boolean (true, false, 1 or 0)");
    }
    default:
      return std::string(text);
  }
}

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

Json ValueJson(const FieldLine& field, std::string_view text,
               std::span<const std::uint8_t> record) {
  const Kind& kind = *field.kind;
  const std::string_view members =
      text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
  switch (kind.type) {
    case FieldType::kLetters: {
      const std::string now = FieldToJson(kind, FieldBytes(field, record)).get<std::string>();
      // Letters in either case, as MVFLAGS takes them; a character outside @ to _ is
      // refused by the field's own check.
      const std::string upper = host::DosUpper(members);
      const auto letters = ChangedSet(std::vector<char>(now.begin(), now.end()), text,
                                      std::vector<char>(upper.begin(), upper.end()));
      return std::string(letters.begin(), letters.end());
    }
    case FieldType::kOptions: {
      std::vector<std::int64_t> now;
      for (const Json& n : FieldToJson(kind, FieldBytes(field, record))) {
        now.push_back(n.get<std::int64_t>());
      }
      std::vector<std::int64_t> given;
      for (std::string_view part : SplitCommas(members)) {
        given.push_back(WholeNumberJson(field, part).get<std::int64_t>());
      }
      Json options = Json::array();
      for (std::int64_t n : ChangedSet(now, text, given)) options.push_back(n);
      return options;
    }
    case FieldType::kArray:
    case FieldType::kRecord: {
      if (text.starts_with('[') || text.starts_with('{')) {
        try {
          return Json::parse(text);
        } catch (const Json::exception&) {
          Refuse(field, "the value is no JSON");
        }
      }
      if (kind.type == FieldType::kRecord) Refuse(field, "expected a JSON object");
      Json entries = Json::array();
      for (std::string_view part : SplitCommas(text)) {
        entries.push_back(ElementJson(field, *kind.element, part));
      }
      return entries;
    }
    default:
      return ElementJson(field, kind, text);
  }
}

bool IsField(const FieldLine& field, std::string_view name) { return field.path == name; }

}  // namespace

const std::vector<FieldLine>& UserFieldLines() {
  static const std::vector<FieldLine> lines =
      FieldLines(records::LayoutOf<records::UserRecord>::value);
  return lines;
}

const FieldLine* FindUserField(std::string_view name) {
  const std::string wanted = Lower(name);
  for (const FieldLine& field : UserFieldLines()) {
    if (Lower(field.path) == wanted) return &field;
  }
  return nullptr;
}

FieldAssignment ParseAssignment(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    throw UnfitInput("\"" + std::string(text) + "\" is no FIELD=VALUE");
  }
  const std::string_view name = text.substr(0, equals);
  const FieldLine* field = FindUserField(name);
  if (!field) {
    throw UnfitInput("no field named \"" + std::string(name) +
                     "\" in UserRecord (the names are those morvane user show prints)");
  }
  if (IsField(*field, "UserName")) {
    throw UnfitInput("field UserName: the index repeats the name; use morvane user rename");
  }
  return FieldAssignment{field, std::string(text.substr(equals + 1))};
}

void ApplyAssignment(const FieldAssignment& assignment, records::UserRecord& user) {
  const FieldLine& field = *assignment.field;
  std::string text = assignment.value;
  // The board compares passwords in upper case, and MVFLAGS stores start menus so.
  if (IsField(field, "Password") || IsField(field, "StartMenu")) text = host::DosUpper(text);
  records::UserRecord changed = user;
  ApplyFieldText(records::LayoutOf<records::UserRecord>::value, field, text, BytesOf(changed));
  if (auto problem = AccountProblem(changed, field.path)) throw UnfitInput(*problem);
  user = changed;
}

void ApplyFieldText(const records::Layout& layout, const FieldLine& field, std::string_view text,
                    std::span<std::uint8_t> record) {
  FieldFromJson(*field.kind, ValueJson(field, text, record),
                record.subspan(field.offset, field.kind->size), "field " + field.path);
  // The rules load keeps for the whole field this line belongs to.
  for (const records::Field& whole : layout.fields) {
    if (field.offset < whole.offset || field.offset >= whole.offset + whole.kind->size) continue;
    if (auto problem =
            ValueRuleProblem(layout, whole, record.subspan(whole.offset, whole.kind->size))) {
      throw UnfitInput("field " + field.path + ": " + *problem);
    }
  }
}

std::optional<std::string> AccountProblem(const records::UserRecord& user,
                                          std::string_view fieldName) {
  const auto wanted = [&](std::string_view name) { return fieldName.empty() || fieldName == name; };
  if (wanted("UserName")) {
    if (auto problem = records::UserNameProblem(user.UserName.Get())) {
      return "field UserName: " + *problem;
    }
  }
  if (wanted("Password")) {
    const std::string password = user.Password.Get();
    if (password.empty()) return "field Password: an account needs a password";
    if (auto problem = records::PasswordProblem(password)) return "field Password: " + *problem;
  }
  if (wanted("StartMenu")) {
    const std::string menu = user.StartMenu.Get();
    if (menu.empty()) return "field StartMenu: an account needs a start menu";
    if (auto problem = host::DosNameFault(menu); problem || menu.find('.') != std::string::npos) {
      return "field StartMenu: \"" + host::Cp437TextToUtf8(menu) +
             "\" names no menu file (up to 8 characters of a DOS name, no extension)";
    }
  }
  if (wanted("SchemeConference") && user.SchemeConference == 0) {
    return "field SchemeConference: an account needs a scheme conference (1 to 255)";
  }
  return std::nullopt;
}

std::string AccountNameOrRefuse(std::string_view utf8Name) {
  const auto name = host::Utf8TextToCp437(utf8Name);
  if (!name) throw UnfitInput("the name holds a character that the PC character set lacks");
  if (auto problem = records::UserNameProblem(*name)) throw UnfitInput(*problem);
  if (name->front() == '#') {
    throw UnfitInput("a name does not start with \"#\", which names an account by its number");
  }
  return *name;
}

std::string FieldValueText(const FieldLine& field, std::span<const std::uint8_t> record) {
  if (IsField(field, "Password")) return "(hidden)";
  const Json value = FieldToJson(*field.kind, FieldBytes(field, record));
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.contains("text")) return value["text"].get<std::string>();
  return value.dump();
}

}  // namespace morvane::board
