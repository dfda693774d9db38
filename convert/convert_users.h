// Renegade's USERS.DAT becomes this board's user file USERS.MVD and user index
// USERS.NEX, in the Renegade data directory; Renegade user k becomes user record k and
// index entry k. Renegade's USERS.IDX must exist but is not read. Converter::ConvertUsers
// runs it; the mapping of one account, declared here, is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/renegade_records.h"
#include "records/user.h"
#include "records/user_rules.h"

namespace morvane::convert {

// The most Renegade records a conversion takes: index entry k holds k as a 16-bit
// UserNumber, so a larger file would give entries that name the wrong account.
inline constexpr std::uint64_t kMaxConvertedUsers = records::kMaxUserRecords;

// OptionFlags from the Renegade user flags 0 to 23 (flag 10 has no counterpart).
records::OptionSet<4> OptionFlagsFrom(const OptionSet<3>& userFlags);

// Why Renegade user k (an account: k above 0, record 0 being the reserved one) cannot
// be an account of this board: "no name" or "no password" (empty, or blank as a wiped
// record is); nothing when it can.
std::optional<std::string_view> UnusableAccount(const RenegadeUserRecord& renegade, std::int64_t k);

// Sets the fields of `user` and `entry` that a converted account takes from Renegade
// user k; every other byte keeps what it held. An unusable account (above) converts as
// a deleted one, with its record number. k must be below kMaxConvertedUsers.
void FillUser(const RenegadeUserRecord& renegade, std::int16_t k, records::UserRecord& user,
              records::UserIndexRecord& entry);

}  // namespace morvane::convert
