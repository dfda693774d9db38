// R2M's entry: the opening screen and its question, the reading of RENEGADE.DAT, the
// three conversions in order, and the closing screen.
#pragma once

#include <string_view>

#include "host/board_lock.h"

namespace morvane::convert {

// The banner line: the opening screen shows it, --version names it.
inline constexpr std::string_view kBanner =
    "RENEGADE v10.05/94+ to MORVANE v8.08.02 Conversion Utility";

// Runs R2M from top to bottom and gives its exit code; the conversion holds the lock of
// the Renegade data directory it writes into.
int RunConverter(const host::BoardAccess& access = {});

}  // namespace morvane::convert
