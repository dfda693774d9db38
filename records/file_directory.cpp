/*
 * Builds a directory file's name from its area's base name and creates that file; creating writes
 * no record, so the caller stores the marker itself.
 */
#include "records/file_directory.h"

#include "records/board_files.h"

namespace morvane::records {

FileDirectoryRecord MakeConvertedMarker() {
  FileDirectoryRecord marker{};
  marker.EntryName.Set("CONVERTED");
  return marker;
}

std::string FileDirectoryName(std::string_view baseName) {
  std::string name(baseName);
  name += kFileDirectoryExtension;
  return name;
}

FileDirectoryFile CreateFileDirectory(std::string_view baseName) {
  return FileDirectoryFile::Create(FileDirectoryName(baseName));
}

}  // namespace morvane::records
