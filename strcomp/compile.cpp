#include "strcomp/compile.h"

#include <algorithm>
#include <span>

#include "host/console/console.h"
#include "host/console/keys.h"

namespace morvane::strcomp {
namespace {

constexpr std::size_t kBlockBytes = 4096;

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
  if (index == 1 && run.firstParameter == "/INIT") run.stringTable.Recreate();

  console.Write("Compiling : " + run.controlFileName);
  ControlFileReader reader(run.controlFile);
  CompileControlText(reader, run.record);
  console.Write(" => " + StringTableName(index));
  console.WriteLn();

  if (!run.stringTable.Reopen()) console.WriteLn("Error resetting fstringf");
  run.stringTable.WriteFirst(run.record);
  run.stringTable.Close();

  if (run.controlFile.TryClose() != 0) console.WriteLn("Error closing ctl");
}

}  // namespace morvane::strcomp
