// The kinds of board file the tool knows: the files of records of the catalogue of board
// files (records/board_files.h), each with the field table of its records and the file
// names it goes by. A name is matched without regard to case; a name that two kinds
// share (USERS.DAT of this board and of a Renegade board) is told apart by which record
// size divides the file, or by the kind the sysop names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_file.h"
#include "records/board_files.h"

namespace morvane::board {

// A kind is an entry of the catalogue of board files (records/board_files.h) that
// holds records.
using FileKind = records::BoardFile;
using records::RecordCount;

// Why a file of `records` whole records (and `partialBytes` more) is one the programs
// cannot open as this kind, or nothing when they can.
std::optional<std::string> CountProblem(const FileKind& kind, std::uint64_t records,
                                        std::uint64_t partialBytes);

std::span<const FileKind> FileKinds();
const FileKind* FindKind(std::string_view id);
// Every kind whose names match the file's name (its last component), in table order.
std::vector<const FileKind*> KindsNamed(std::string_view fileName);
// The kind of a file of this name and size: the one kind its name matches, or of
// several the one whose record size alone divides the size. Nothing when none fits
// or the choice stays open; `why` then says which --as kinds would do.
const FileKind* KindOfFile(std::string_view fileName, std::uint64_t size, std::string* why);
// "users, renegade-users": the ids of the kinds, for messages and --help.
std::string KindIds(std::span<const FileKind* const> kinds);

// The kind of an open file: as KindOfFile, and where its name and size fit several
// kinds, the one whose first records read as that kind's (every text's length byte
// within its capacity); of several that still fit, the first the name names (the
// board's own USERS.DAT before Renegade's).
const FileKind* KindOfOpenFile(std::string_view fileName, host::DosFile& file, std::string* why);
std::string AllKindIds();

}  // namespace morvane::board
