// Records and the bytes a file holds of them, for tests that write a board file from
// record declarations or read one back: a record is its bytes, in the file's order.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace morvane::testsupport {

// A record's bytes as they lie in its file.
template <class R>
std::string RecordBytes(const R& record) {
  static_assert(std::is_trivially_copyable_v<R>);
  std::string bytes(sizeof(R), '\0');
  std::memcpy(bytes.data(), &record, sizeof(R));
  return bytes;
}

// Records one after another, as a file of them holds them.
template <class R>
std::string RecordsBytes(const std::vector<R>& records) {
  std::string bytes;
  bytes.reserve(records.size() * sizeof(R));
  for (const R& record : records) bytes += RecordBytes(record);
  return bytes;
}

// Record `k` of a file's bytes; a test failure (and a zeroed record) when the bytes do
// not hold that record whole.
template <class R>
R RecordAt(const std::string& bytes, std::size_t k = 0) {
  static_assert(std::is_trivially_copyable_v<R>);
  R record{};
  EXPECT_GE(bytes.size(), (k + 1) * sizeof(R)) << "no whole record " << k;
  if (bytes.size() >= (k + 1) * sizeof(R))
    std::memcpy(&record, bytes.data() + k * sizeof(R), sizeof(R));
  return record;
}

// Every record of a file's bytes; a test failure when the size is no multiple of the
// record's.
template <class R>
std::vector<R> RecordsOf(const std::string& bytes) {
  EXPECT_EQ(bytes.size() % sizeof(R), 0u) << bytes.size() << " bytes are no whole records";
  std::vector<R> records;
  for (std::size_t k = 0; k < bytes.size() / sizeof(R); ++k)
    records.push_back(RecordAt<R>(bytes, k));
  return records;
}

}  // namespace morvane::testsupport
