// The fields of an account as the account commands take them: by the names `show`
// prints, each value given as text on the command line (FIELD=VALUE) and checked as
// `load` checks the same field in a document, plus the rules of an account that the
// board relies on (a password it can compare, a start menu it can open, a scheme
// conference, a name it can show). These per-field checks are meant for every writer
// of user records in this tool.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_file.h"
#include "records/user.h"

namespace morvane::board {

// The user record's fields, one per line of `show` (ColourTable[0], ColourTable[1], ...).
const std::vector<FieldLine>& UserFieldLines();
// The field of that name without regard to case; nothing when the record has none.
const FieldLine* FindUserField(std::string_view name);

// One FIELD=VALUE: the field and the value's text as typed (UTF-8).
struct FieldAssignment {
  const FieldLine* field;
  std::string value;
};
// Splits "FIELD=VALUE" and finds the field; a refusal names what is wrong. UserName is
// refused (a rename changes the index too: `user rename`).
FieldAssignment ParseAssignment(std::string_view text);

// Stores the value into the record: letter sets take +LETTERS (add), -LETTERS (remove)
// or LETTERS (exactly these), in either case; option sets take the numbers the same
// way, separated by commas; numbers are decimal; booleans true, false, 1 or 0; a list
// field takes its entries separated by commas (or a JSON array); texts and characters
// are taken as typed, in the PC character set. A password is upper-cased, a start menu
// too (as MVFLAGS does). Every value is checked as load checks it, then by the account
// rules; a refusal names the field and the limit and leaves the record as it was.
void ApplyAssignment(const FieldAssignment& assignment, records::UserRecord& user);

// The same for a field line of any record of `layout`: the value's text stored into
// `record` as ApplyAssignment stores it (without the account rules), checked as load
// checks the field; a refusal names the field and leaves the bytes of others as they
// were (the field's own may have changed).
void ApplyFieldText(const records::Layout& layout, const FieldLine& field, std::string_view text,
                    std::span<std::uint8_t> record);

// The account rules for the whole record, as ApplyAssignment applies them to one field:
// the first rule it breaks, naming the field. `fieldName` limits the check to one field.
std::optional<std::string> AccountProblem(const records::UserRecord& user,
                                          std::string_view fieldName = {});

// Whether a name (as typed, UTF-8) can name an account; gives its CP437 bytes. A name
// may not start with "#", which names an account by its record number.
std::string AccountNameOrRefuse(std::string_view utf8Name);

// A field's value for a line of output: as JSON gives it, texts as plain text; a
// password as "(hidden)".
std::string FieldValueText(const FieldLine& field, std::span<const std::uint8_t> record);

}  // namespace morvane::board
