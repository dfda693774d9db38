// R2M's entry: the opening screen and its question, the reading of RENEGADE.DAT, the
// three conversions in order, and the closing screen.
#pragma once

namespace morvane::convert {

// Runs R2M from top to bottom and gives its exit code.
int RunConverter();

}  // namespace morvane::convert
