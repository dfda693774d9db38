// The MVSTR program: banner, the MORVANE.DAT check, the command line, compiling every
// string set or exporting one, and the closing lines.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace morvane::strcomp {

// Runs MVSTR with its command-line parameters (without the program name) and gives
// the exit code.
int RunStringCompiler(std::span<const std::string> parameters);
int RunStringCompiler(int argc, const char* const* argv);

}  // namespace morvane::strcomp
