// The MVSTR program: banner, the MORVANE.DAT check, the command line, compiling every
// string set or exporting one, and the closing lines.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/board_lock.h"

namespace morvane::strcomp {

// The banner line: the opening screen shows it, --version names it.
inline constexpr std::string_view kBanner = "Morvane BBS String Compilation Utility v9.01.00 - 95";

// Runs MVSTR with its command-line parameters (without the program name) and gives
// the exit code.
int RunStringCompiler(std::span<const std::string> parameters, bool exportUtf8,
                      const host::BoardAccess& access = {});

}  // namespace morvane::strcomp
