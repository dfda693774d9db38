// Arbitrary bytes as the JSON document that load reads: the reader either refuses it or
// gives bytes that show --json and load give back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "board/board_file.h"

using namespace morvane::board;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json document;
  try {
    document = Json::parse(data, data + size);
  } catch (const Json::exception&) {
    return 0;
  }
  const FileKind* kind = nullptr;
  Bytes bytes;
  try {
    bytes = BytesOfDocument(document, &kind);
  } catch (const Refusal&) {
    return 0;
  }
  if (kind == nullptr) std::abort();
  const FileKind* again = nullptr;
  if (BytesOfDocument(DocumentOf(*kind, "FILE", bytes), &again) != bytes || again != kind) {
    std::abort();
  }
  return 0;
}
