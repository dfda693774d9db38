#include "records/main_config.h"

#include <string>

#include "host/failure.h"
#include "records/board_files.h"

namespace morvane::records {

namespace {
// The programs name the file in lower case; the host layer finds it in any case and a
// new file is created as MORVANE.DAT.
constexpr std::string_view kFileName = SpelledName<MainConfigRecord>("morvane.dat");

void ReadAndClose(MainConfigFile& file, MainConfigRecord& config) {
  file.Read(0, config);
  file.Close();
}
}  // namespace

void LoadMainConfig(MainConfigRecord& config) {
  auto file = MainConfigFile::Open(kFileName, host::OpenMode::kRead);
  ReadAndClose(file, config);
}

host::Status TryLoadMainConfig(MainConfigRecord& config) {
  auto file = MainConfigFile::TryOpen(kFileName, host::OpenMode::kRead);
  if (!file && !host::IsNotThere(file.error())) {
    throw host::RunTimeError(file.error(), "open " + std::string(kFileName),
                             std::string(kFileName));
  }
  if (!file) return host::Failed{file.error()};
  ReadAndClose(*file, config);
  return {};
}

void SaveMainConfig(const MainConfigRecord& config) {
  // The passwords; and a file only once whole, as the next run takes its presence for
  // an installed board.
  auto file = MainConfigFile::CreateWhole(kFileName, kSecrecyOf<MainConfigRecord>);
  file.Write(0, config);
  file.Close();
}

std::string DataFilePath(std::string_view dataPath, std::string_view name) {
  std::string path;
  path.reserve(dataPath.size() + name.size());
  path.append(dataPath);
  path.append(name);
  return path;
}

std::string DataFilePath(const ShortText<79>& dataPath, std::string_view name) {
  return DataFilePath(std::string_view(dataPath.chars.data(), dataPath.Length()), name);
}

}  // namespace morvane::records
