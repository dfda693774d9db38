// Whole-record block transfers of a record file: one read or write call for a run of
// consecutive records instead of one per record, for the programs that pass over every
// record of a large file in order. A block is written whole or not at all, like a
// single record: a failed write leaves the file as it was, and an ending signal acts
// only before or after a block's write, never inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>

#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

namespace detail {

template <class R>
std::span<std::uint8_t> BlockBytes(std::span<R> records) {
  static_assert(kIsRecord<R>);
  return {reinterpret_cast<std::uint8_t*>(records.data()), records.size_bytes()};
}

template <class R>
std::span<const std::uint8_t> BlockBytes(std::span<const R> records) {
  static_assert(kIsRecord<R>);
  return {reinterpret_cast<const std::uint8_t*>(records.data()), records.size_bytes()};
}

}  // namespace detail

// Reads records first to first + records.size() - 1 into `records`; a file without
// all of them whole is error 100.
template <class R>
void ReadBlock(RecordFile<R>& file, std::uint64_t first,
               std::type_identity_t<std::span<R>> records) {
  host::DosFile& dos = file.File();
  dos.Seek(first * RecordFile<R>::kRecordSize);
  dos.ReadExact(detail::BlockBytes(records));
}

// Writes `records` from record `first` on, whole or not at all; a write that starts at
// Count() appends. The bytes it replaces are copied first, for the undo of a failure.
template <class R>
void WriteBlock(RecordFile<R>& file, std::uint64_t first,
                std::type_identity_t<std::span<const R>> records) {
  host::DosFile& dos = file.File();
  dos.Seek(first * RecordFile<R>::kRecordSize);
  dos.WriteAll(detail::BlockBytes(records));
}

// Writes `records` where a file being made stands (the file of a host::PendingFile,
// put in place whole once every record is in it).
template <class R>
void AppendRecords(host::DosFile& file, std::type_identity_t<std::span<const R>> records) {
  file.WriteAll(detail::BlockBytes(records));
}

// Writes back a block that ReadBlock read from record `first` and the caller then
// changed, whole or not at all, with no copy of the old records: on a failure
// `restoreOld` turns `records` back into what was read, and they are written back
// before the failure is reported.
template <class R>
void RewriteBlock(RecordFile<R>& file, std::uint64_t first,
                  std::type_identity_t<std::span<R>> records,
                  const std::function<void()>& restoreOld) {
  host::DosFile& dos = file.File();
  dos.Seek(first * RecordFile<R>::kRecordSize);
  dos.RewriteAll(detail::BlockBytes(records), restoreOld);
}

}  // namespace morvane::records
