// A file area's directory file, its base name followed by ".DIR": one
// FileDirectoryRecord per file entry. The board adds and reads the entries; these
// utilities only create a new area's directory holding the "CONVERTED" marker record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// One file entry, 150 bytes. Beyond the entry's name and the 32-bit value at 81 the
// layout belongs to the board.
struct FileDirectoryRecord {
  ShortText<12> EntryName{};               // file name of the entry
  std::array<std::uint8_t, 68> Bytes13{};  // the board's own; zero in what these utilities write
  Le32 Value81{};
  std::array<std::uint8_t, 65> Bytes85{};  // the board's own; zero in what these utilities write
};

static_assert(sizeof(FileDirectoryRecord) == 150);
static_assert(kIsRecord<FileDirectoryRecord>);
// clang-format off
MORVANE_LAYOUT(FileDirectoryRecord,
  MORVANE_FIELD(FileDirectoryRecord, EntryName, 0),
  MORVANE_SPARE(FileDirectoryRecord, Bytes13, 13),
  MORVANE_FIELD(FileDirectoryRecord, Value81, 81),
  MORVANE_SPARE(FileDirectoryRecord, Bytes85, 85));
// clang-format on

using FileDirectoryFile = RecordFile<FileDirectoryRecord>;

// The marker record of a new, empty area directory: EntryName "CONVERTED" and zero in
// every other byte.
FileDirectoryRecord MakeConvertedMarker();

// The directory file's DOS name for an area's base name: base + ".DIR".
std::string FileDirectoryName(std::string_view baseName);

// Creates (or empties) the directory file of a base name in the current directory.
FileDirectoryFile CreateFileDirectory(std::string_view baseName);

}  // namespace morvane::records
