// morvane history and morvane undo: the board's history (host/history.h) listed,
// shown, pruned, and taken back.
#pragma once

#include <string>
#include <vector>

namespace morvane::board {

// morvane history [--board FOLDER] | history show N | history prune [--keep N]
int RunHistoryCommand(const std::vector<std::string>& args);
// morvane undo [N] [--force] [--dry-run] [--board FOLDER]
int RunUndoCommand(const std::vector<std::string>& args);

std::string HistoryHelp();
std::string UndoHelp();

}  // namespace morvane::board
