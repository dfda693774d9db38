#include "strcomp/compile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "host/console/console.h"
#include "host/console/keys.h"
#include "host/failure.h"
#include "host/program.h"
#include "records/main_config.h"

namespace morvane::strcomp {
namespace {

constexpr std::size_t kBlockBytes = 4096;
constexpr std::size_t kCopyBlockBytes = 64 * 1024;

// Copies the whole string table file, every record of it, to `keptName`, which it
// replaces only once the copy is whole.
void KeepTable(const std::string& tableName, const std::string& keptName) {
  auto source = host::DosFile::Open(tableName, host::OpenMode::kRead);
  auto copy = host::PendingFile::TryCreate(keptName);
  if (!copy) throw host::RunTimeError(copy.error(), "create " + keptName, keptName);
  std::vector<std::uint8_t> block(kCopyBlockBytes);
  for (std::size_t n = source.ReadSome(block); n > 0; n = source.ReadSome(block)) {
    copy->File().WriteAll(std::span(block).first(n));
  }
  source.Close();
  copy->Commit();
}

bool IsEmptyField(const StringTableRecord& record, const FieldRef& field) {
  const std::string value = ReadField(record, field);
  return IsCharacterField(field) ? value.front() == '\0' : value.empty();
}

// The prompts `before` held that `after` leaves empty.
int CountEmptied(const StringTableRecord& before, const StringTableRecord& after) {
  int count = 0;
  for (int run = 1; run <= kRunCount; ++run) {
    for (std::size_t index = 0; index < RunKeywords(run).size(); ++index) {
      const FieldRef field{run, index};
      if (!IsEmptyField(before, field) && IsEmptyField(after, field)) ++count;
    }
  }
  return count;
}

}  // namespace

ControlFileReader::ControlFileReader(host::DosFile& file) : file_(&file) {}

ControlFileReader::ControlFileReader(std::string_view bytes) : bytes_(bytes) {}

std::optional<std::uint8_t> ControlFileReader::Peek() {
  if (file_ != nullptr && position_ >= block_.size()) {
    block_.resize(kBlockBytes);
    block_.resize(file_->ReadSome(block_));
    position_ = 0;
  }
  if (file_ != nullptr) {
    if (position_ >= block_.size()) return std::nullopt;
    return block_[position_];
  }
  if (position_ >= bytes_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(bytes_[position_]);
}

bool ControlFileReader::AtEnd() {
  const auto next = Peek();
  return !next || *next == host::control::kCtrlZ;
}

std::string ControlFileReader::ReadLine() {
  std::string line;
  for (auto c = Peek(); c && *c != host::control::kCtrlZ && *c != host::control::kCarriageReturn &&
                        *c != host::control::kLineFeed;
       c = Peek()) {
    if (line.size() < kLineCapacity) line.push_back(static_cast<char>(*c));
    Advance();
  }
  const auto end = Peek();
  if (end == host::control::kCarriageReturn) {
    Advance();
    if (Peek() == host::control::kLineFeed) Advance();
  } else if (end == host::control::kLineFeed) {
    Advance();
  }
  return line;
}

void CompileControlText(ControlFileReader& reader, StringTableRecord& record) {
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    if (line.empty() || line.front() != '*') continue;
    // Nothing is trimmed: a blank behind the closing asterisk spoils the keyword.
    const std::string_view keyword =
        line.size() < 2 ? std::string_view{} : std::string_view(line).substr(1, line.size() - 2);
    const std::string value = reader.ReadLine();
    if (const auto field = FindKeyword(keyword)) StoreField(record, *field, value);
  }
}

void CompileControlFile(StringRun& run, std::int16_t index) {
  host::Console& console = run.console;
  run.stringTable = OpenStringTable(run.dataPath, index);
  const bool init = index == 1 && run.firstParameter == "/INIT";

  console.Write("Compiling : " + run.controlFileName);
  ControlFileReader reader(run.controlFile);
  CompileControlText(reader, run.record);
  console.Write(" => " + StringTableName(index));
  console.WriteLn();

  // Before anything of the old table is replaced (or, for /INIT, dropped), it is kept
  // whole under its kept name; a stale or partial control file then loses nothing that
  // cannot be found again. A table that the compile leaves as it was is not copied, so
  // that a second run of the same slip keeps the good copy of the first.
  constexpr std::uint64_t kRecordSize = sizeof(StringTableRecord);
  const std::uint64_t oldSize = run.stringTable.Size();
  std::unique_ptr<StringTableRecord> old;
  if (oldSize >= kRecordSize) {
    old = std::make_unique<StringTableRecord>();
    run.stringTable.ReadFirst(*old);
  }
  const bool unchanged = old != nullptr &&
                         std::memcmp(old.get(), &run.record, sizeof(StringTableRecord)) == 0 &&
                         !(init && oldSize > kRecordSize);
  std::string keptName;
  if (oldSize > 0 && !unchanged) {
    keptName = records::DataFilePath(run.dataPath, KeptTableName(index));
    KeepTable(run.stringTable.Name(), keptName);
  }
  if (init) run.stringTable.Recreate();

  if (!run.stringTable.Reopen()) console.WriteLn("Error resetting fstringf");
  run.stringTable.WriteFirst(run.record);
  run.stringTable.Close();

  if (old != nullptr && !keptName.empty()) {
    const int emptied = CountEmptied(*old, run.record);
    if (emptied > 0) {
      host::Warn("MVSTR: " + run.controlFileName + " left " + std::to_string(emptied) +
                 (emptied == 1 ? " prompt" : " prompts") + " empty that " + StringTableName(index) +
                 " held; the old table is kept as " + keptName);
    }
  }

  if (!run.controlFile.TryClose()) console.WriteLn("Error closing ctl");
}

}  // namespace morvane::strcomp
