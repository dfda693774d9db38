// Arbitrary bytes as Renegade file bases, converted one after another into the same
// file board buffer, as a run does.
#include <cstddef>
#include <cstdint>

#include "convert/convert_file_bases.h"
#include "convert/fuzz_input.h"
#include "testsupport/fuzz_max_len.h"

using namespace morvane;
using namespace morvane::convert;

// Inputs of 64 file bases.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  morvane::fuzzing::DefaultMaxLen(argc, argv, 64 * sizeof(RenegadeFileBaseRecord));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::FileBoardRecord board{};
  std::int32_t k = 0;
  for (std::size_t offset = 0; offset == 0 || offset < size;
       offset += sizeof(RenegadeFileBaseRecord), ++k) {
    const auto base = fuzz::RecordAt<RenegadeFileBaseRecord>(data, size, offset);
    FillFileBoard(*base, k, board);

    fuzz::Require(board.BoardName.Get() == base->BaseName.Get());
    fuzz::Require(board.BoardFileName.Get() == base->FileName.Get());
    fuzz::Require(board.Path1.Get() == base->DownloadPath.Get());
    fuzz::Require(board.Path2.Get() == base->DownloadPath.Get());
    fuzz::Require(board.Path3.Get() == base->SecondPath.Get());
    fuzz::Require(board.ACS1.Get() == base->Text164.Get());
    fuzz::Require(board.ACS3.Get() == base->Text164.Get());
    fuzz::Require(board.ACS2.Get() == base->Text185.Get());
    // Bits 3 and 7 have no Renegade option behind them.
    fuzz::Require((board.FileBoardFlags.bits[0] & ~0x77u) == 0);
    fuzz::Require(board.Value283.Get() == k);
    for (std::uint8_t b : board.Values287) fuzz::Require(b == 0);
  }
  return 0;
}
