// Arbitrary bytes read as short texts of several capacities: reading never goes past
// the field, whatever the length byte says, and storing any text keeps to the capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "records/types.h"

namespace {

template <std::size_t N>
void Check(const std::uint8_t* data, std::size_t size) {
  using Text = morvane::records::ShortText<N>;
  static_assert(sizeof(Text) == N + 1);
  // A heap block of exactly the field's size, so a read past it is caught.
  auto field = std::make_unique<Text>();
  std::memcpy(field.get(), data, std::min(size, sizeof(Text)));

  const std::size_t length = field->Length();
  if (length > N) std::abort();
  const std::string text = field->Get();
  if (text.size() != length || std::memcmp(text.data(), field->chars.data(), length) != 0) {
    std::abort();
  }

  // Store the rest of the input: cut to N, the bytes behind it untouched.
  const Text before = *field;
  const std::string_view rest(reinterpret_cast<const char*>(data), size);
  field->Set(rest);
  const std::size_t stored = std::min(rest.size(), N);
  if (field->Length() != stored || field->Get() != rest.substr(0, stored)) std::abort();
  if (std::memcmp(field->chars.data() + stored, before.chars.data() + stored, N - stored) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check<1>(data, size);
  Check<8>(data, size);
  Check<12>(data, size);
  Check<36>(data, size);
  Check<79>(data, size);
  Check<255>(data, size);
  return 0;
}
