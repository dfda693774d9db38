// FBASES.DAT of a Renegade board becomes this board's FBOARDS.DAT, in the Renegade data
// directory. Renegade base k becomes file board k + 1; record 0 is left zero.
// Converter::ConvertFileBases runs it; the mapping of one base, declared here, is pure.
#pragma once

#include <cstdint>

#include "convert/renegade_records.h"
#include "records/file_board.h"

namespace morvane::convert {

// FileBoardFlags from the Renegade option set (options 0 to 6; option 7 is not looked at).
std::uint8_t FileBoardFlagsFrom(const OptionSet<1>& options);

// Sets the fields of `board` that a converted file board takes from Renegade base k;
// every other byte keeps what it held.
void FillFileBoard(const RenegadeFileBaseRecord& base, std::int32_t k,
                   records::FileBoardRecord& board);

}  // namespace morvane::convert
