// The file board file FBOARDS.DAT: one FileBoardRecord per file area, in the order the
// board presents them; record k is file board k. Each area's list of files is the file
// directory file named BoardFileName + ".DIR" (records/file_directory.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// One file area, 293 bytes.
struct FileBoardRecord {
  ShortText<40> BoardName{};      // the title shown to callers
  ShortText<12> BoardFileName{};  // base name of the area's files, upper case
  char Conference{};              // conference letter "A" to "Z"
  ShortText<40> Path1{};          // a directory of the area, ending in a backslash
  ShortText<40> Path2{};          // a second directory, same form
  ShortText<40> Path3{};          // a third directory, same form
  ShortText<12> FileListName{};   // name of the area's text file list, "FILES.BBS"
  std::uint8_t Value191{};
  Le16 Value192{};
  ShortText<20> Text194{};
  std::uint8_t Value215{};
  std::uint8_t Value216{};
  Le16 Value217{};                // always written 0
  OptionSet<1> FileBoardFlags{};  // option bits; bit n has the value 2 to the power n
  ShortText<20> ACS1{};           // access condition
  ShortText<20> ACS2{};           // access condition
  ShortText<20> ACS3{};           // access condition
  Le32 Value283{};
  std::array<std::uint8_t, 6> Values287{};  // table of six entries; entry e (1..6) at [e - 1]
};

static_assert(sizeof(FileBoardRecord) == 293);
static_assert(kIsRecord<FileBoardRecord>);
// clang-format off
MORVANE_LAYOUT(FileBoardRecord,
  MORVANE_FIELD(FileBoardRecord, BoardName, 0),
  MORVANE_FIELD(FileBoardRecord, BoardFileName, 41),
  MORVANE_FIELD_ROLE(FileBoardRecord, Conference, 54, kConference),
  MORVANE_PATH(FileBoardRecord, Path1, 55),
  MORVANE_PATH(FileBoardRecord, Path2, 96),
  MORVANE_PATH(FileBoardRecord, Path3, 137),
  MORVANE_FIELD(FileBoardRecord, FileListName, 178),
  MORVANE_FIELD(FileBoardRecord, Value191, 191),
  MORVANE_FIELD(FileBoardRecord, Value192, 192),
  MORVANE_FIELD(FileBoardRecord, Text194, 194),
  MORVANE_FIELD(FileBoardRecord, Value215, 215),
  MORVANE_FIELD(FileBoardRecord, Value216, 216),
  MORVANE_FIELD(FileBoardRecord, Value217, 217),
  MORVANE_FIELD(FileBoardRecord, FileBoardFlags, 219),
  MORVANE_FIELD(FileBoardRecord, ACS1, 220),
  MORVANE_FIELD(FileBoardRecord, ACS2, 241),
  MORVANE_FIELD(FileBoardRecord, ACS3, 262),
  MORVANE_FIELD(FileBoardRecord, Value283, 283),
  MORVANE_FIELD(FileBoardRecord, Values287, 287));
// clang-format on

using FileBoardFile = RecordFile<FileBoardRecord>;

}  // namespace morvane::records
