#include "board/value_rules.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "records/file_board.h"
#include "records/main_config.h"
#include "records/message_board.h"
#include "records/user.h"

namespace morvane::board {

namespace {

using records::LayoutOf;

enum class Rule { kConference, kStorageType, kColours, kChoiceOfFive, kPassword };

struct FieldRule {
  const records::Layout* layout;
  std::string_view field;  // its name, or kEveryPassword
  Rule rule;
};

constexpr std::string_view kEveryPassword = "";

const FieldRule kRules[] = {
    {&LayoutOf<records::MessageBoardRecord>::value, "Conference", Rule::kConference},
    {&LayoutOf<records::MessageBoardRecord>::value, "BaseType", Rule::kStorageType},
    {&LayoutOf<records::MessageBoardRecord>::value, "MessageColours", Rule::kColours},
    {&LayoutOf<records::MessageBoardRecord>::value, "Value399", Rule::kChoiceOfFive},
    {&LayoutOf<records::FileBoardRecord>::value, "Conference", Rule::kConference},
    // The board's own passwords (not those of a Renegade file, kept as Renegade wrote
    // them): every field that its record's table marks as one.
    {&LayoutOf<records::UserRecord>::value, kEveryPassword, Rule::kPassword},
    {&LayoutOf<records::MainConfigRecord>::value, kEveryPassword, Rule::kPassword},
};

bool Applies(const FieldRule& rule, const records::Layout& layout, const records::Field& field) {
  if (rule.layout != &layout) return false;
  if (rule.field == kEveryPassword) return field.role == records::FieldRole::kPassword;
  return rule.field == field.name;
}

std::string Shown(std::uint8_t byte) {
  if (byte >= 32 && byte < 127) return "\"" + std::string(1, static_cast<char>(byte)) + "\"";
  return "byte " + std::to_string(byte);
}

// The field each rule is for, found once.
struct RuledField {
  const records::Layout* layout;
  const records::Field* field;
};
const std::vector<RuledField>& RuledFields() {
  static const std::vector<RuledField> fields = [] {
    std::vector<RuledField> out;
    for (const FieldRule& r : kRules) {
      for (const records::Field& f : r.layout->fields) {
        if (Applies(r, *r.layout, f)) out.push_back({r.layout, &f});
      }
    }
    return out;
  }();
  return fields;
}

}  // namespace

bool RecordKeepsRules(const records::Layout& layout, std::span<const std::uint8_t> record,
                      std::span<const std::uint8_t> held) {
  for (const RuledField& r : RuledFields()) {
    if (r.layout != &layout) continue;
    const records::Field& f = *r.field;
    const auto heldField = held.empty() ? held : held.subspan(f.offset, f.kind->size);
    if (ValueRuleProblem(layout, f, record.subspan(f.offset, f.kind->size), heldField)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> ValueRuleProblem(const records::Layout& layout,
                                            const records::Field& field,
                                            std::span<const std::uint8_t> bytes,
                                            std::span<const std::uint8_t> held) {
  const auto found = std::find_if(std::begin(kRules), std::end(kRules),
                                  [&](const FieldRule& r) { return Applies(r, layout, field); });
  if (found == std::end(kRules)) return std::nullopt;
  switch (found->rule) {
    case Rule::kConference:
      // 0 is a record left unset, as R2M leaves the private file board.
      if (bytes[0] == 0 || bytes[0] == '@' || (bytes[0] >= 'A' && bytes[0] <= 'Z')) {
        return std::nullopt;
      }
      return Shown(bytes[0]) + " is no conference letter: \"@\" or \"A\" to \"Z\"";
    case Rule::kStorageType:
      if (bytes[0] == 0 || bytes[0] == 'J' || bytes[0] == 'F') return std::nullopt;
      return Shown(bytes[0]) + " is no storage type: \"J\" or \"F\"";
    case Rule::kColours:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] > 15) {
          return "colour " + std::to_string(bytes[i]) + " (entry " + std::to_string(i) +
                 ") is out of range: 0 to 15";
        }
      }
      return std::nullopt;
    case Rule::kChoiceOfFive:
      if (bytes[0] <= 4) return std::nullopt;
      return std::to_string(bytes[0]) + " is out of range: 0 to 4";
    case Rule::kPassword: {
      const std::size_t length = std::min<std::size_t>(bytes[0], field.kind->count);
      const auto text = bytes.subspan(1, length);
      const auto shown = [&](std::span<const std::uint8_t> b) {
        return b.subspan(1, std::min<std::size_t>(b[0], field.kind->count));
      };
      if (!held.empty() && std::ranges::equal(shown(held), text)) return std::nullopt;
      if (std::any_of(text.begin(), text.end(),
                      [](std::uint8_t b) { return b >= 'a' && b <= 'z'; })) {
        return "the board compares passwords in upper case: write this one in upper case";
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace morvane::board
