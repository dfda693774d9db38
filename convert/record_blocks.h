// Whole-record block transfers for the user conversion, which reads and writes every
// account of a board in order: one read or write call per block of records instead of
// one per record, so that a large board converts at the speed of a file copy. A block
// of records is seen as its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "records/types.h"

namespace morvane::convert {

template <class R>
std::span<std::uint8_t> BytesOf(std::vector<R>& records, std::size_t count) {
  static_assert(records::kIsRecord<R>);
  return {reinterpret_cast<std::uint8_t*>(records.data()), count * sizeof(R)};
}

}  // namespace morvane::convert
