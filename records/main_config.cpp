#include "records/main_config.h"

namespace morvane::records {

namespace {
// The board's programs read the file under this name and the installer creates it in
// lower case; the host layer finds either without regard to case.
constexpr std::string_view kReadName = "MORVANE.DAT";
constexpr std::string_view kCreateName = "morvane.dat";

void ReadAndClose(MainConfigFile& file, MainConfigRecord& config) {
  file.Read(0, config);
  file.Close();
}
}  // namespace

void LoadMainConfig(MainConfigRecord& config) {
  auto file = MainConfigFile::Open(kReadName, host::OpenMode::kRead);
  ReadAndClose(file, config);
}

bool TryLoadMainConfig(MainConfigRecord& config, int* dosError) {
  auto file = MainConfigFile::TryOpen(kReadName, host::OpenMode::kRead, dosError);
  if (!file) return false;
  ReadAndClose(*file, config);
  return true;
}

void SaveMainConfig(const MainConfigRecord& config) {
  auto file = MainConfigFile::Create(kCreateName);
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
