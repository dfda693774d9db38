// The Renegade records as the converter uses them: the declarations live with the
// other shared layouts in records/renegade.h; the status bits it reads and the text
// copy between fields of different capacities are the converter's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/renegade.h"

namespace morvane::convert {

using records::Bool8;
using records::FlagLetterSet;
using records::Le16;
using records::Le32;
using records::LeU16;
using records::OptionSet;
using records::ShortText;

using records::kRenegadeNetAddresses;
using records::RenegadeConfigFile;
using records::RenegadeConfigRecord;
using records::RenegadeFileBaseFile;
using records::RenegadeFileBaseRecord;
using records::RenegadeMessageBaseFile;
using records::RenegadeMessageBaseRecord;
using records::RenegadeNetAddress;
using records::RenegadeNetworkFile;
using records::RenegadeNetworkRecord;
using records::RenegadeUserFile;
using records::RenegadeUserIndexFile;
using records::RenegadeUserIndexRecord;
using records::RenegadeUserRecord;

// The bits of RenegadeStatusByte that the converter reads: bit 0 is the account's
// locked-out flag (the one Renegade's logon tests), bit 1 its deleted flag.
namespace renegade_status {
inline constexpr std::uint8_t kLockedOut = 0x01;
inline constexpr std::uint8_t kBit1 = 0x02;
inline constexpr std::uint8_t kBit2 = 0x04;
inline constexpr std::uint8_t kBit3 = 0x08;
inline constexpr std::uint8_t kBit4 = 0x10;
inline constexpr std::uint8_t kBit5 = 0x20;
inline constexpr std::uint8_t kBit6 = 0x40;
inline constexpr std::uint8_t kBit7 = 0x80;
}  // namespace renegade_status

// Copies a text into a field of another capacity, cut to the target's capacity, without
// a temporary string.
template <std::size_t To, std::size_t From>
void CopyText(ShortText<To>& to, const ShortText<From>& from) {
  to.Set(std::string_view(from.chars.data(), from.Length()));
}

}  // namespace morvane::convert
