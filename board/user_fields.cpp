/*
 * Turns text such as FIELD=VALUE into bytes of a user record, and field bytes back into text.
 * ParseAssignment looks the name up among UserFieldLines and keeps a pointer to the line it finds.
 * ApplyAssignment converts and checks the value on a copy of the record through ApplyFieldText,
 * runs AccountProblem on the result, and only then overwrites the caller's record. Refusals are
 * thrown as UnfitInput, while AccountProblem returns its finding as text and leaves the throwing
 * to its caller.
 */
#include "board/user_fields.h"

#include <algorithm>
#include <cstring>

#include "board/field_forms.h"
#include "board/record_json.h"
#include "board/value_rules.h"
#include "host/console/cp437.h"
#include "host/dos_text.h"
#include "host/stored_paths.h"
#include "records/user_rules.h"

namespace morvane::board {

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

// The record must reach at least offset plus size, since subspan does not check its bounds.
std::span<const std::uint8_t> BytesOfField(const FieldLine& field,
                                           std::span<const std::uint8_t> record) {
  return record.subspan(field.offset, field.kind->size);
}

// The field's present bytes go along with the text, because a value such as +LETTERS changes what
// is already there.
Json ValueJson(const FieldLine& field, std::string_view text,
               std::span<const std::uint8_t> record) {
  return FormOf(field.kind->type)
      .fromText(*field.kind, text, BytesOfField(field, record), "field " + field.path);
}

bool IsPassword(const FieldLine& field) { return field.role == records::FieldRole::kPassword; }

bool IsField(const FieldLine& field, std::string_view name) { return field.path == name; }

}  // namespace

const std::vector<FieldLine>& UserFieldLines() {
  // Built on the first call and never changed afterwards, so the pointers that FindUserField hands
  // out stay valid in every FieldAssignment.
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
  // Only the first equals sign splits, so a value may hold more of them: "X=a=b" gives the name
  // "X" and the value "a=b". Nothing is trimmed, and an empty value gets through to the checks of
  // its field.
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
  // Compares the path from the table, not the typed name, so "username=..." is refused as well.
  if (IsField(*field, "UserName")) {
    throw UnfitInput("field UserName: the index repeats the name; use morvane user rename");
  }
  return FieldAssignment{field, std::string(text.substr(equals + 1))};
}

void ApplyAssignment(const FieldAssignment& assignment, records::UserRecord& user) {
  const FieldLine& field = *assignment.field;
  std::string text = assignment.value;
  // The board compares passwords in upper case, and MVFLAGS stores start menus so.
  if (IsPassword(field) || field.role == records::FieldRole::kFileName) {
    text = host::DosUpper(text);
  }
  // ApplyFieldText stores the value before it checks the rules, so a refusal can come after bytes
  // have changed. Working on a copy keeps the caller's record whole.
  records::UserRecord changed = user;
  ApplyFieldText(records::LayoutOf<records::UserRecord>::value, field, text, BytesOf(changed));
  // Only the rule of the assigned field runs, so an account that breaks several rules can be
  // mended one field at a time.
  if (auto problem = AccountProblem(changed, field.path)) throw UnfitInput(*problem);
  user = changed;
}

void ApplyFieldText(const records::Layout& layout, const FieldLine& field, std::string_view text,
                    std::span<std::uint8_t> record) {
  FieldFromJson(*field.kind, ValueJson(field, text, record),
                record.subspan(field.offset, field.kind->size), "field " + field.path);
  // The rules load keeps for the whole field this line belongs to.
  for (const records::Field& whole : layout.fields) {
    // A line may be one entry of a larger field, so the rule runs on the whole field around it. A
    // field at offset 10 with size 4 covers offsets 10 to 13; a line at 14 belongs to the next
    // one.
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
    // The dot is tested apart from DosNameFault, so "MAIN.MNU" is refused for its extension
    // whatever that function says.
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
  // The name is converted first because the rules below look at the stored CP437 bytes, not at
  // UTF-8.
  const auto name = host::Utf8TextToCp437(utf8Name);
  if (!name) throw UnfitInput("the name holds a character that the PC character set lacks");
  if (auto problem = records::UserNameProblem(*name)) throw UnfitInput(*problem);
  if (name->front() == '#') {
    throw UnfitInput("a name does not start with \"#\", which names an account by its number");
  }
  return *name;
}

std::string FieldValueText(const FieldLine& field, std::span<const std::uint8_t> record) {
  if (IsPassword(field)) return "(hidden)";
  const Json value = FieldToJson(*field.kind, BytesOfField(field, record));
  // Strings are taken out before dump, which would put quotes around them and escape characters.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.contains("text")) return value["text"].get<std::string>();
  return value.dump();
}

}  // namespace morvane::board
