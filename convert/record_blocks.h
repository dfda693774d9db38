// Whole-record block transfers for the user conversion, which reads and writes every
// account of a board in order: one read or write call per block of records instead of
// one per record, so that a large board converts at the speed of a file copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "records/record_file.h"

namespace morvane::convert {

template <class R>
std::span<std::uint8_t> BytesOf(std::vector<R>& records, std::size_t count) {
  static_assert(records::kIsRecord<R>);
  return {reinterpret_cast<std::uint8_t*>(records.data()), count * sizeof(R)};
}

// Reads records 0 to Count() - 1 of a record file in ascending order, a block at a time.
// A block that cannot be read whole is the same run-time error as a record read.
template <class R>
class RecordBlockReader {
 public:
  RecordBlockReader(records::RecordFile<R>& file, std::size_t blockRecords)
      : file_(file), count_(file.Count()), block_(blockRecords) {}

  std::uint64_t Count() const { return count_; }

  // Record k; k must not be below the k of the call before.
  const R& Get(std::uint64_t k) {
    if (k < first_ || k >= first_ + filled_) Fill(k);
    return block_[static_cast<std::size_t>(k - first_)];
  }

 private:
  void Fill(std::uint64_t k) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), count_ - k));
    filled_ = 0;
    file_.File().Seek(k * sizeof(R));
    file_.File().ReadExact(BytesOf(block_, n));
    first_ = k;
    filled_ = n;
  }

  records::RecordFile<R>& file_;
  std::uint64_t count_;
  std::vector<R> block_;
  std::uint64_t first_ = 0;
  std::size_t filled_ = 0;
};

// Appends records to a record file from record `first` on, a block at a time; each block
// is written whole or not at all. Flush writes what is pending.
template <class R>
class RecordBlockWriter {
 public:
  RecordBlockWriter(records::RecordFile<R>& file, std::size_t blockRecords, std::uint64_t first = 0)
      : file_(file), block_(blockRecords), first_(first) {}

  // Takes record k, the next one in order.
  void Append(const R& record) {
    block_[pending_++] = record;
    if (pending_ == block_.size()) Flush();
  }

  void Flush() {
    if (pending_ == 0) return;
    const std::size_t n = pending_;
    pending_ = 0;  // a failed block is not tried again
    file_.File().Seek(first_ * sizeof(R));
    file_.File().WriteAll(BytesOf(block_, n));
    first_ += n;
  }

 private:
  records::RecordFile<R>& file_;
  std::vector<R> block_;
  std::uint64_t first_;
  std::size_t pending_ = 0;
};

}  // namespace morvane::convert
