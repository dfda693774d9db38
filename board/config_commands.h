// morvane config: MORVANE.DAT's fields from the shell. `config show` prints them under
// the names `show` gives them, in the FIELD=VALUE form `config set` takes back, the
// passwords hidden unless --secrets; `config set` checks each value as SETUP checks its
// answer (a DOS path by the stored-path rule, its folder there on a mapped drive; a
// password by the board's password rule; a number by its range, a text by its
// capacity) and writes MORVANE.DAT anew. A new DataPath moves the data files there when
// the sysop says so (--move-data, or a yes on the terminal).
#pragma once

#include <string>
#include <vector>

namespace morvane::board {

int RunConfigCommand(const std::vector<std::string>& args);

std::string ConfigHelp();

}  // namespace morvane::board
