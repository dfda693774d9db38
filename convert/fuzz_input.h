// Fuzz input as Renegade records: each record is copied into a heap block of exactly
// its size, so that AddressSanitizer reports any read past the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace morvane::convert::fuzz {

// The record at `offset` of the input, zero-padded where the input ends.
template <class R>
std::unique_ptr<R> RecordAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  auto record = std::make_unique<R>();
  if (offset < size) {
    const std::size_t n = size - offset < sizeof(R) ? size - offset : sizeof(R);
    std::memcpy(record.get(), data + offset, n);
  }
  return record;
}

// Stops the fuzzer on a broken promise of the conversion.
inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace morvane::convert::fuzz
