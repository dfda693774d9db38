/*
 * Checks field bytes against the narrower set of values that the field's role allows. RuleOf turns
 * the role into a rule, ValueRuleProblem applies it to one field and words the refusal, and
 * RecordKeepsRules does so for the ruled fields of a record, stopping at the first failure.
 * Layouts are told apart by address, so RecordKeepsRules finds nothing to check when it is given a
 * copy of a layout instead of the object that records::kRecordFiles points to.
 */
#include "board/value_rules.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "records/board_files.h"

namespace morvane::board {

namespace {

enum class Rule { kConference, kStorageType, kColours, kChoiceOfFive, kPassword };

// True for a layout of the board's own files (not a Renegade board's, whose passwords
// stay as Renegade wrote them).
bool IsBoardsOwn(const records::Layout& layout) {
  return std::any_of(records::kRecordFiles.begin(), records::kRecordFiles.end(),
                     [&](const records::BoardFile& file) {
                       return file.layout == &layout && file.board == records::BoardOf::kMorvane;
                     });
}

// The rule a field keeps, as its role in its table says.
std::optional<Rule> RuleOf(const records::Layout& layout, const records::Field& field) {
  // There is no default case, so a compiler can warn when a new role has no decision here.
  switch (field.role) {
    case records::FieldRole::kConference:
      return Rule::kConference;
    case records::FieldRole::kStorageType:
      return Rule::kStorageType;
    case records::FieldRole::kColours:
      return Rule::kColours;
    case records::FieldRole::kChoiceOfFive:
      return Rule::kChoiceOfFive;
    case records::FieldRole::kPassword:
      if (IsBoardsOwn(layout)) return Rule::kPassword;
      return std::nullopt;
    case records::FieldRole::kPlain:
    case records::FieldRole::kPath:
    case records::FieldRole::kPersonal:
    case records::FieldRole::kFileName:
    case records::FieldRole::kDate:
      return std::nullopt;
  }
  return std::nullopt;
}

// Bytes outside printable ASCII are given as numbers, so control characters never reach a message
// raw: 98 shows as "b" in quotes, 200 as byte 200.
std::string Shown(std::uint8_t byte) {
  if (byte >= 32 && byte < 127) return "\"" + std::string(1, static_cast<char>(byte)) + "\"";
  return "byte " + std::to_string(byte);
}

// The fields of the board files that keep a rule, found once.
struct RuledField {
  // Both pointers are borrowed from the layout tables, which must outlive this list.
  const records::Layout* layout;
  const records::Field* field;
};
const std::vector<RuledField>& RuledFields() {
  static const std::vector<RuledField> fields = [] {
    std::vector<RuledField> out;
    for (const records::BoardFile& file : records::kRecordFiles) {
      for (const records::Field& f : file.layout->fields) {
        // A layout used by two files would be listed twice, which only repeats its checks.
        if (RuleOf(*file.layout, f)) out.push_back({file.layout, &f});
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
    // An empty held means there is no earlier record. Otherwise it must be as long as the record,
    // since the same offsets are cut from it.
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
  const std::optional<Rule> rule = RuleOf(layout, field);
  if (!rule) return std::nullopt;
  switch (*rule) {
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
      // Byte 0 is the length and the text follows. The length is capped at the field's capacity,
      // so a length byte of 255 in a field of 20 looks at 20 characters and does not run past the
      // field.
      const std::size_t length = std::min<std::size_t>(bytes[0], field.kind->count);
      const auto text = bytes.subspan(1, length);
      const auto shown = [&](std::span<const std::uint8_t> b) {
        return b.subspan(1, std::min<std::size_t>(b[0], field.kind->count));
      };
      // Only the text within the length counts, so leftover bytes behind it do not make an
      // unchanged password look new. A held "secret" may be written again as "secret", but
      // "secreT" in its place is refused.
      if (!held.empty() && std::ranges::equal(shown(held), text)) return std::nullopt;
      // Only the letters a to z are refused; accented CP437 letters pass.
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
