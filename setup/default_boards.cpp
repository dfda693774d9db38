/*
 * Writes the installer's starting message and file areas from two constant tables with one row per
 * board. Each board writer keeps one record buffer, sets its fields from row k and the shared
 * state, and writes it as record k, so table order is record order on disk. The message side reads
 * state.network, which the network step must have filled before; the file side reads the attach
 * and installation directories.
 */
#include "setup/default_boards.h"

#include <string>
#include <vector>

#include "records/file_board.h"
#include "records/file_directory.h"
#include "records/message_board.h"
#include "setup/file_names.h"

namespace morvane::setup {

namespace {

// What differs from board to board; the remaining fields come from SetCommonMessageFields.
struct MessageBoardDefaults {
  std::string_view name, fileName;
  char conference, baseType;
  std::uint8_t value427;
};

constexpr MessageBoardDefaults kMessageBoards[6] = {
    {"Private Mail", "PRIVATE", '@', 'J', 0},
    {"Netmail", "NETMAIL", '@', 'F', 0},
    {"General Messages", "GENERAL", 'G', 'J', 0},
    {"Dovrel Sample Message Base", "DOVSAMP", 'I', 'J', 1},
    {"Adults Sample Base", "ADULTM", 'A', 'J', 0},
    {"Males Only Sample", "MALEBASE", 'M', 'J', 0},
};

// The path of a file board: the attach directory, or a suffix appended to the
// installation directory as it stands.
enum class PathKind { kAttach, kInstallSuffix };

// The suffix is read only for kInstallSuffix, so a kAttach row leaves it empty.
struct FileBoardDefaults {
  std::string_view name, fileName;
  char conference;
  PathKind pathKind;
  std::string_view suffix;
  std::int16_t value192;
  std::uint8_t value215, value216;
  std::string_view acs1, acs2, acs3;
  std::int32_t value283;
};

constexpr FileBoardDefaults kFileBoards[6] = {
    {"Private File directory", "FMAIL", 'S', PathKind::kAttach, "", 100, 5, 0, "s200", "s200",
     "s255", 0},
    {"SysOp directory", "SYSOP", 'S', PathKind::kInstallSuffix, "\\DLS\\SYSOP\\", 2000, 5, 0,
     "s255d255", "", "s255", 1},
    {"Morvane Software directory", "MORVANE", 'G', PathKind::kInstallSuffix, "\\DLS\\MORVANE\\",
     2000, 5, 0, "s10d10", "", "s200", 2},
    {"Miscellaneous", "MISC", 'G', PathKind::kInstallSuffix, "\\DLS\\MISC\\", 2000, 1, 1, "d30", "",
     "", 3},
    {"Adult Sample Filebase", "ADULTS", 'A', PathKind::kInstallSuffix, "\\DLS\\", 2000, 5, 0,
     "s10d10", "", "s200", 2},
    {"Men Only Sample Base", "MALEONLY", 'M', PathKind::kInstallSuffix, "\\DLS\\", 2000, 5, 0,
     "s10d10", "", "s200", 2},
};

void SetCommonMessageFields(const InstallState& state, records::MessageBoardRecord& r) {
  r.MessagePath.Set("");
  r.QuoteLine1.Set("@S said this to @R");
  r.QuoteLine2.Set("on @D at @T ...");
  r.ACS1.Set("");
  r.ACS2.Set("vv");
  r.ACS3.Set("%");
  r.Value397.Set(50);
  r.Value399 = 0;
  r.Text400.Set("");
  r.MessageBoardFlags.bits = {0x30, 0x01};  // 130 hexadecimal: options 4, 5 and 8
  r.Value423.Set(0);
  r.Value429.Set(1);
  // Taken as the network step left it, already cut to fifty characters.
  r.OriginLine = state.network.OriginText;
  for (std::size_t i = 0; i < 4; ++i) r.MessageColours[i] = state.network.Bytes301[i];
  for (records::Le16& part : r.NetAddress) part.Set(0);
}

}  // namespace

void WriteMessageBoards(const InstallState& state) {
  // One buffer for all six: a shorter text keeps the tail of the longer one before.
  records::MessageBoardRecord record{};
  auto file = records::MessageBoardFile::Create(file_names::kMessageBoards);
  for (std::size_t k = 0; k < 6; ++k) {
    const MessageBoardDefaults& d = kMessageBoards[k];
    // "Netmail" set over "Private Mail" leaves " Mail" behind its seven characters, so the bytes
    // on disk depend on the order of the rows.
    record.BoardName.Set(d.name);
    record.BoardFileName.Set(d.fileName);
    record.Conference = d.conference;
    record.BaseType = d.baseType;
    record.Value427 = d.value427;
    SetCommonMessageFields(state, record);
    file.Write(k, record);
  }
  file.Close();
}

void WriteFileBoards(const InstallState& state) {
  // Shared by all six boards, as in WriteMessageBoards: the file name "MISC" set over "MORVANE"
  // leaves "ANE" behind it.
  records::FileBoardRecord record{};
  // Path k belongs to row k, because both loops walk kFileBoards in the same order.
  const std::vector<std::string> paths = DefaultFileBoardPaths(state);
  auto file = records::FileBoardFile::Create(file_names::kFileBoards);
  for (std::size_t k = 0; k < 6; ++k) {
    const FileBoardDefaults& d = kFileBoards[k];
    // An installation directory of 38 characters leaves room for only "\D" of the suffix; the path
    // is stored cut, with no error.
    const std::string& path = paths[k];
    record.BoardName.Set(d.name);
    record.BoardFileName.Set(d.fileName);
    record.Conference = d.conference;
    // Each cut to the fields' 40 characters.
    record.Path1.Set(path);
    record.Path2.Set(path);
    record.Path3.Set(path);
    record.FileListName.Set("FILES.BBS");
    record.Value191 = 20;
    record.Value192.Set(d.value192);
    record.Text194.Set("");
    record.Value215 = d.value215;
    record.Value216 = d.value216;
    record.Value217.Set(0);
    record.FileBoardFlags.bits = {0};
    record.ACS1.Set(d.acs1);
    record.ACS2.Set(d.acs2);
    record.ACS3.Set(d.acs3);
    record.Value283.Set(d.value283);
    record.Values287 = {0, 0, 0, 0, 0, 0};
    file.Write(k, record);
  }
  file.Close();
}

std::vector<std::string> DefaultFileBoardPaths(const InstallState& state) {
  std::vector<std::string> paths;
  for (const FileBoardDefaults& d : kFileBoards) {
    // At a root the separator is not doubled: "C:\" with "\DLS\SYSOP\" gives "C:\DLS\SYSOP\".
    paths.push_back(d.pathKind == PathKind::kAttach ? state.attachDir
                                                    : UnderInstallDir(state.installDir, d.suffix));
  }
  return paths;
}

// The base name keeps its case, so "misc" creates misc.DIR.
void WriteFileDirectory(std::string_view baseName) {
  auto file = records::CreateFileDirectory(baseName);
  // The marker is the only record, so a new directory file is one record long and not empty.
  file.Write(0, records::MakeConvertedMarker());
  file.Close();
}

}  // namespace morvane::setup
