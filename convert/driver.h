// R2M's entry: the opening screen and its question, the reading of RENEGADE.DAT, the
// three conversions in order, and the closing screen.
#pragma once

#include "convert/renegade_records.h"

namespace morvane::convert {

// The configuration record read from RENEGADE.DAT; unchanged for the whole run. All
// zero until the driver has read it.
const RenegadeConfigRecord& RenegadeConfig();

// Runs R2M from top to bottom and gives its exit code.
int RunConverter();

}  // namespace morvane::convert
