// Arbitrary input bytes: the key decoder must neither crash nor take more bytes than
// it was given, and it always takes at least one byte of a non-empty input when no
// more input can come.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/console/key_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using morvane::host::DecodedKey;
  using morvane::host::DecodeKey;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  for (bool atEnd : {false, true}) {
    std::string_view rest = all;
    while (!rest.empty()) {
      const DecodedKey key = DecodeKey(rest, atEnd);
      if (key.status == DecodedKey::Status::kNeedMore) {
        if (atEnd || key.consumed != 0) std::abort();
        break;
      }
      if (key.consumed == 0 || key.consumed > rest.size()) std::abort();
      if (key.status == DecodedKey::Status::kKey && key.code == 0 && key.scan == 0) std::abort();
      rest.remove_prefix(key.consumed);
    }
  }
  return 0;
}
