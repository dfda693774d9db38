// Arbitrary bytes as a control file: the compiler must take them into a record without
// a crash, and every text it stores must stay within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "strcomp/compile.h"
#include "strcomp/export.h"
#include "strcomp/string_table.h"
#include "testsupport/fuzz_max_len.h"

// Inputs of a control file of every field and more.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  morvane::fuzzing::DefaultMaxLen(argc, argv, std::size_t{65536});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::strcomp;
  static_assert(sizeof(StringTableRecord) == 17468);
  auto record = std::make_unique<StringTableRecord>();
  ControlFileReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
  CompileControlText(reader, *record);
  bool exportable = true;  // no line end or Ctrl-Z inside a field
  for (int run = 1; run <= kRunCount; ++run) {
    for (std::size_t k = 0; k < RunKeywords(run).size(); ++k) {
      const std::string value = ReadField(*record, FieldRef{run, k});
      if (value.size() > FieldCapacity(FieldRef{run, k})) std::abort();
      if (value.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string::npos) {
        exportable = false;
      }
    }
  }
  if (!exportable) return 0;
  // What was compiled exports and compiles back to the same fields.
  auto again = std::make_unique<StringTableRecord>();
  const std::string text = ExportText(*record);
  ControlFileReader back(text);
  CompileControlText(back, *again);
  for (int run = 1; run <= kRunCount; ++run) {
    for (std::size_t k = 0; k < RunKeywords(run).size(); ++k) {
      if (ReadField(*record, FieldRef{run, k}) != ReadField(*again, FieldRef{run, k})) {
        std::abort();
      }
    }
  }
  return 0;
}
