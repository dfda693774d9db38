// MBASES.DAT of a Renegade board, with the network addresses of its NETWORK.DAT,
// becomes this board's MBOARDS.DAT in the Renegade data directory. Renegade base k
// becomes message board k. Converter::ConvertMessageBases runs it; the mapping of one
// base, declared here, is pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/renegade_records.h"
#include "records/message_board.h"

namespace morvane::convert {

// The folder a converted board keeps the base's messages in: RenegadeMsgPath, the
// base's file name (at most 8 characters) and a backslash, in full (its field may cut
// it).
std::string MessagePathOf(const RenegadeMessageBaseRecord& base, std::string_view msgPath);

// MessageBoardFlags from the Renegade option set: 0130h, plus the bits of options 0 to
// 12 (options 13 to 15 are not looked at).
std::uint16_t MessageBoardFlagsFrom(const OptionSet<2>& options);

// Sets the fields of `board` that a converted message board takes from a Renegade
// base; every other byte keeps what it held. An address number of 10 or more names no
// entry of the network table and gives an address of four zero words.
void FillMessageBoard(const RenegadeMessageBaseRecord& base, const RenegadeNetworkRecord& network,
                      std::string_view msgPath, records::MessageBoardRecord& board);

}  // namespace morvane::convert
