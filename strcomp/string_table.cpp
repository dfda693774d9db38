#include "strcomp/string_table.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "host/dos_file.h"
#include "host/failure.h"
#include "records/main_config.h"

namespace morvane::strcomp {
namespace {

// The board's names of its prompts, in the order of the fields in the record.
constexpr const auto& kRun1 = records::kStringKeywordsRun1;
constexpr const auto& kRun2 = records::kStringKeywordsRun2;
constexpr const auto& kRun3 = records::kStringKeywordsRun3;
constexpr const auto& kRun4 = records::kStringKeywordsRun4;
constexpr const auto& kRun5 = records::kStringKeywordsRun5;
constexpr const auto& kRun6 = records::kStringKeywordsRun6;
constexpr const auto& kRun7 = records::kStringKeywordsRun7;
constexpr const auto& kRun8 = records::kStringKeywordsRun8;

static_assert(std::size(kRun1) == std::tuple_size_v<decltype(StringTableRecord::Run1)>);
static_assert(std::size(kRun2) == std::tuple_size_v<decltype(StringTableRecord::Run2)>);
static_assert(std::size(kRun3) == std::tuple_size_v<decltype(StringTableRecord::Run3)>);
static_assert(std::size(kRun4) == std::tuple_size_v<decltype(StringTableRecord::Run4)>);
static_assert(std::size(kRun5) == std::tuple_size_v<decltype(StringTableRecord::Run5)>);
static_assert(std::size(kRun6) == std::tuple_size_v<decltype(StringTableRecord::Run6)>);
static_assert(std::size(kRun7) == std::tuple_size_v<decltype(StringTableRecord::Run7)>);
static_assert(std::size(kRun8) == std::tuple_size_v<decltype(StringTableRecord::Run8)>);

constexpr int kRuns = 8;

const std::map<std::string_view, FieldRef>& KeywordTable() {
  static const std::map<std::string_view, FieldRef> table = [] {
    std::map<std::string_view, FieldRef> map;
    for (int run = 1; run <= kRuns; ++run) {
      const auto keywords = RunKeywords(run);
      for (std::size_t k = 0; k < keywords.size(); ++k) {
        if (!map.emplace(keywords[k], FieldRef{run, k}).second) {
          throw std::logic_error("a keyword names two fields");
        }
      }
    }
    return map;
  }();
  return table;
}

// Calls fn with the text field a reference names (run 6 holds no texts).
template <class Record, class Fn>
void WithText(Record& record, const FieldRef& field, Fn&& fn) {
  switch (field.run) {
    case 1:
      fn(record.Run1.at(field.index));
      break;
    case 2:
      fn(record.Run2.at(field.index));
      break;
    case 3:
      fn(record.Run3.at(field.index));
      break;
    case 4:
      fn(record.Run4.at(field.index));
      break;
    case 5:
      fn(record.Run5.at(field.index));
      break;
    case 7:
      fn(record.Run7.at(field.index));
      break;
    case 8:
      fn(record.Run8.at(field.index));
      break;
    default:
      throw std::out_of_range("not a text field");
  }
}

}  // namespace

bool NamesStringSet(std::int16_t index) {
  return index >= kFirstStringSet && index <= kLastStringSet;
}

std::string ControlFileName(std::int16_t index) {
  if (!NamesStringSet(index)) return {};
  if (index == kLastStringSet) return "MORVSTR.CTL";
  return "MORVSTR" + std::to_string(index) + ".CTL";
}

std::string StringTableName(std::int16_t index) {
  if (!NamesStringSet(index)) return {};
  if (index == kLastStringSet) return "STRING.DAT";
  return "STRING" + std::to_string(index) + ".DAT";
}

std::span<const std::string_view> RunKeywords(int run) {
  switch (run) {
    case 1:
      return kRun1;
    case 2:
      return kRun2;
    case 3:
      return kRun3;
    case 4:
      return kRun4;
    case 5:
      return kRun5;
    case 6:
      return kRun6;
    case 7:
      return kRun7;
    case 8:
      return kRun8;
    default:
      return {};
  }
}

std::optional<FieldRef> FindKeyword(std::string_view keyword) {
  const auto& table = KeywordTable();
  const auto found = table.find(keyword);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

bool IsCharacterField(const FieldRef& field) { return field.run == 6; }

std::size_t FieldCapacity(const FieldRef& field) {
  if (IsCharacterField(field)) return 1;
  std::size_t capacity = 0;
  switch (field.run) {
    case 1:
      capacity = decltype(StringTableRecord::Run1)::value_type::kCapacity;
      break;
    case 2:
      capacity = decltype(StringTableRecord::Run2)::value_type::kCapacity;
      break;
    case 3:
      capacity = decltype(StringTableRecord::Run3)::value_type::kCapacity;
      break;
    case 4:
      capacity = decltype(StringTableRecord::Run4)::value_type::kCapacity;
      break;
    case 5:
      capacity = decltype(StringTableRecord::Run5)::value_type::kCapacity;
      break;
    case 7:
      capacity = decltype(StringTableRecord::Run7)::value_type::kCapacity;
      break;
    case 8:
      capacity = decltype(StringTableRecord::Run8)::value_type::kCapacity;
      break;
    default:
      break;
  }
  return capacity;
}

void StoreField(StringTableRecord& record, const FieldRef& field, std::string_view value) {
  if (IsCharacterField(field)) {
    // An empty value line has no first character: the field keeps its character
    // rather than taking a byte the sysop never wrote.
    if (!value.empty()) record.Run6.at(field.index) = static_cast<std::uint8_t>(value[0]);
    return;
  }
  WithText(record, field, [&](auto& text) { text.Set(value); });
}

std::string ReadField(const StringTableRecord& record, const FieldRef& field) {
  if (IsCharacterField(field)) {
    return std::string(1, static_cast<char>(record.Run6.at(field.index)));
  }
  std::string text;
  WithText(record, field, [&](const auto& t) { text = t.Get(); });
  return text;
}

StringTableFile StringTableFile::Open(std::string_view dataPath, std::int16_t index) {
  StringTableFile table;
  table.index_ = index;
  if (!NamesStringSet(index)) return table;  // no file: the first read fails
  table.name_ = records::DataFilePath(dataPath, StringTableName(index));
  int error = 0;
  auto file = records::RecordFile<StringTableRecord>::TryOpen(table.name_,
                                                              host::OpenMode::kReadWrite, &error);
  if (!file && error == host::dos_error::kFileNotFound) {
    file.emplace(records::RecordFile<StringTableRecord>::Create(table.name_));
  } else if (!file) {
    throw host::RunTimeError(error, "open " + table.name_, table.name_);
  }
  table.file_ = std::move(file);
  return table;
}

StringTableFile StringTableFile::OpenExisting(std::string_view dataPath, std::int16_t index) {
  StringTableFile table;
  table.index_ = index;
  if (!NamesStringSet(index)) return table;  // no file: the first read fails
  table.name_ = records::DataFilePath(dataPath, StringTableName(index));
  table.file_.emplace(
      records::RecordFile<StringTableRecord>::Open(table.name_, host::OpenMode::kRead));
  return table;
}

records::RecordFile<StringTableRecord>& StringTableFile::Require(std::string_view op) {
  if (!IsOpen()) {
    const std::string name = name_.empty() ? "string set " + std::to_string(index_) : name_;
    throw host::RunTimeError(host::dos_error::kFileNotOpen, std::string(op) + " " + name);
  }
  return *file_;
}

void StringTableFile::ReadFirst(StringTableRecord& record) { Require("read").Read(0, record); }

void StringTableFile::WriteFirst(const StringTableRecord& record) {
  Require("write").Write(0, record);
}

void StringTableFile::Recreate() {
  auto& file = Require("rewrite");
  file.File().Seek(0);
  file.File().Truncate();
}

bool StringTableFile::Reopen() {
  if (file_ && file_->IsOpen()) file_->TryClose();
  file_.reset();
  if (name_.empty()) return false;
  file_ = records::RecordFile<StringTableRecord>::TryOpen(name_, host::OpenMode::kReadWrite);
  return file_.has_value();
}

void StringTableFile::Close() { Require("close").Close(); }

int StringTableFile::TryClose() {
  if (!IsOpen()) return host::dos_error::kFileNotOpen;
  return file_->TryClose();
}

}  // namespace morvane::strcomp
