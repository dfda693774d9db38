// The board doctor: from the folder that holds MORVANE.DAT, everything that keeps the
// board from opening its files, one finding each with the file, the record and what
// to do about it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/record_json.h"
#include "host/dos_path.h"

namespace morvane::board {

struct Finding {
  std::string file;                     // the file as found on the host
  std::optional<std::uint64_t> record;  // the record, where one is at fault
  std::string field;                    // the field, where one is at fault
  std::string problem;
  std::string action;  // what the sysop can do
};

// Checks the board whose home folder is `folder`, with DOS paths mapped by `drives`.
std::vector<Finding> CheckBoard(const std::filesystem::path& folder, const host::DriveMap& drives);

// "FILE record N, field F: problem; action", one line each.
std::string FindingsText(const std::vector<Finding>& findings);
Json FindingsJson(const std::filesystem::path& folder, const std::vector<Finding>& findings);

}  // namespace morvane::board
