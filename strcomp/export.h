// Writing a string table file back out as its control file (MVSTR /EXPORT #).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "strcomp/compile.h"
#include "strcomp/string_table.h"

namespace morvane::strcomp {

// The keywords of an exported control file, in the order the board's tools expect:
// 298 entries, xtra1 standing both 51st and last.
std::span<const std::string_view> ExportOrder();

// The control file text of a record: for every entry of ExportOrder "*keyword*" and
// the field's value, each line ended by a carriage return and a line feed. The values
// are the table's CP437 bytes, or with `utf8` their characters in UTF-8 (bytes below
// 128 as they are), for an editor on Linux; MVSTR reads either back.
std::string ExportText(const StringTableRecord& record, bool utf8 = false);

// Reads record 0 of the string set's string table file (a missing table is run-time
// error 2, a short one error 100, and neither creates or changes a file) and writes the
// set's control file from it, replacing any file of that name only once the new one is
// whole. Returns with the control file in place and run.stringTable open; the caller
// closes the string table file.
void ExportControlFile(StringRun& run, std::int16_t index);

}  // namespace morvane::strcomp
