// R2M's entry: the opening screen and its question, the reading of RENEGADE.DAT, the
// three conversions in order, and the closing screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/board_lock.h"

namespace morvane::convert {

// The banner line: the opening screen shows it, --version names it.
inline constexpr std::string_view kBanner =
    "RENEGADE v10.05/94+ to MORVANE v8.08.02 Conversion Utility";

// What the command line asks of a run.
struct ConverterOptions {
  // --into HOME: the results put into the Morvane board whose home is HOME (a DOS path).
  std::optional<std::string> into;
  // --wait and --other-board: how long to wait for a board's lock, and whether a data
  // folder of another board's home may be changed.
  host::BoardAccess access;
};

// Runs R2M from top to bottom and gives its exit code; the conversion holds the lock of
// the Renegade data directory it writes into, the import that of the board's data
// folder.
int RunConverter(const ConverterOptions& options = {});

}  // namespace morvane::convert
