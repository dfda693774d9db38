// Arbitrary bytes as the JSON document that load reads: the reader either refuses it or
// gives bytes that show --json and load give back unchanged. An input that does not
// start with "{" is made into a document first (its first byte picks the file kind, the
// next are the file's bytes, the last eight change characters of the document's text),
// so that the reader sees documents close to real ones, not only broken JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/board_file.h"

using namespace morvane::board;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void LoadText(const std::string& text) {
  const Bytes input(text.begin(), text.end());
  const FileKind* kind = nullptr;
  Bytes bytes;
  try {
    bytes = BytesOfDocumentText(input, &kind);
  } catch (const UnfitInput&) {
    return;
  }
  Require(kind != nullptr);
  // Read whole, the document gives the same bytes.
  const FileKind* whole = nullptr;
  Require(BytesOfDocument(Json::parse(text), &whole) == bytes && whole == kind);
  const FileKind* again = nullptr;
  Require(BytesOfDocument(DocumentOf(*kind, "FILE", bytes), &again) == bytes && again == kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == '{') {
    LoadText(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
  }
  if (size < 9) return 0;
  const auto kinds = FileKinds();
  const FileKind& kind = kinds[data[0] % kinds.size()];
  const Bytes file(data + 1, data + size - 8);
  std::string text = PrettyJson(DocumentOf(kind, "FILE", file));
  // The unchanged document loads as the file it came from.
  const Bytes whole = BytesOfDocument(Json::parse(text));
  Require(whole == file);
  for (std::size_t i = size - 8; i + 1 < size; i += 2) {
    const std::size_t at = (static_cast<std::size_t>(data[i]) * 7919u) % text.size();
    text[at] = static_cast<char>(data[i + 1]);
  }
  LoadText(text);
  return 0;
}
