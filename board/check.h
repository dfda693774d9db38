// The board doctor: from the folder that holds MORVANE.DAT, everything that keeps the
// board from opening its files, one finding each with the file, the record and what
// to do about it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Each finding as it is made.
using FindingSink = std::function<void(const Finding&)>;

// Checks the board whose home folder is `folder`, with DOS paths mapped by `drives`,
// handing each finding to `sink`; gives how many there were. The data folder is read
// under the board's shared lock, waiting up to `wait` for a change under way.
std::uint64_t CheckBoard(const std::filesystem::path& folder, const host::DriveMap& drives,
                         std::chrono::milliseconds wait, const FindingSink& sink);
std::uint64_t CheckBoard(const std::filesystem::path& folder, const host::DriveMap& drives,
                         const FindingSink& sink);

// "FILE record N, field F: problem; action" and its line end.
std::string FindingLine(const Finding& finding);
// {"file", "record", "field", "problem", "action"}, null for no record or field.
Json FindingJson(const Finding& finding);

}  // namespace morvane::board
