// A file of fixed-size records with no header: record k lies at byte k * sizeof(R),
// and the record count is the file size divided by the record size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/dos_file.h"
#include "host/result.h"
#include "records/types.h"

namespace morvane::records {

template <class R>
class RecordFile {
  static_assert(kIsRecord<R>);

 public:
  static constexpr std::uint64_t kRecordSize = sizeof(R);

  // Opens an existing file (for update unless asked otherwise); a failure is the
  // run-time error report at "open NAME".
  static RecordFile Open(std::string_view dosName, host::OpenMode mode = host::OpenMode::kReadWrite,
                         host::Secrecy secrecy = host::Secrecy::kPlain) {
    return RecordFile(host::DosFile::Open(dosName, mode, secrecy));
  }
  // As Open, but a file that cannot be opened gives the open's DOS error number (the
  // caller answers it).
  static host::Result<RecordFile> TryOpen(std::string_view dosName,
                                          host::OpenMode mode = host::OpenMode::kReadWrite) {
    auto file = host::DosFile::TryOpen(dosName, mode);
    if (!file) return host::Failed{file.error()};
    return RecordFile(std::move(*file));
  }
  // Creates the file anew, empty; one that holds passwords is kSecret. The run's history
  // keeps a hash of each record the file holds after the run.
  static RecordFile Create(std::string_view dosName,
                           host::Secrecy secrecy = host::Secrecy::kPlain) {
    return Made(host::DosFile::Create(dosName, secrecy));
  }
  // As Create, but the name holds the file only once it is closed whole.
  static RecordFile CreateWhole(std::string_view dosName,
                                host::Secrecy secrecy = host::Secrecy::kPlain) {
    return Made(host::DosFile::CreateWhole(dosName, secrecy));
  }

  std::uint64_t Count() const { return file_.Size() / kRecordSize; }

  // Reads record k; a file without a whole record k is error 100.
  void Read(std::uint64_t k, R& record) {
    std::uint8_t bytes[sizeof(R)];
    file_.Seek(k * kRecordSize);
    file_.ReadExact(bytes);
    std::memcpy(&record, bytes, sizeof(R));
  }
  // Writes record k whole or not at all; writing at Count() appends.
  void Write(std::uint64_t k, const R& record) {
    std::uint8_t bytes[sizeof(R)];
    std::memcpy(bytes, &record, sizeof(R));
    file_.Seek(k * kRecordSize);
    file_.WriteAll(bytes);
  }

  void Close() { file_.Close(); }
  host::Status TryClose() { return file_.TryClose(); }
  bool IsOpen() const { return file_.IsOpen(); }
  host::DosFile& File() { return file_; }

 private:
  explicit RecordFile(host::DosFile file) : file_(std::move(file)) {}
  static RecordFile Made(host::DosFile file) {
    file.SetRecordSize(kRecordSize);
    return RecordFile(std::move(file));
  }
  host::DosFile file_;
};

}  // namespace morvane::records
