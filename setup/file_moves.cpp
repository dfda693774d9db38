#include "setup/file_moves.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/console/console.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "records/board_files.h"
#include "setup/file_names.h"
#include "setup/pattern_search.h"

namespace morvane::setup {

namespace {

constexpr std::size_t kMaxNameLength = 160;  // names of a copy and of DriveOfPath

// The name and extension of a path: what follows its last directory separator or
// drive colon.
std::string_view NameAndExtension(std::string_view path) {
  const std::size_t sep = path.find_last_of("\\/:");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string Cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// True when anything of the name is there (a directory is, and costs its empty line).
// A listing that fails says nothing of the file: it is a run-time error.
bool IsThere(std::string_view name) {
  PatternSearch search;
  search.Start(name);
  return search.Found();
}

void ShowMoving(host::Console& con, const InstallState& state, std::string_view fileName,
                std::string_view dir, bool sourceThere) {
  con.GotoXY(state.messageX, state.messageY);
  con.ClrEol();
  con.GotoXY(state.messageX, state.messageY + 1);
  con.ClrEol();
  con.GotoXY(state.messageX, state.messageY);
  const std::string upperName = host::DosUpper(fileName);
  con.TextColor(host::colour::kLightGreen);
  con.Write("            Moving ");
  con.TextColor(host::colour::kLightCyan);
  con.Write(upperName);
  con.TextColor(host::colour::kLightGreen);
  con.Write(" to ");
  con.TextColor(host::colour::kLightCyan);
  con.Write(host::DosUpper(dir) + upperName);
  // A log says which files were not there to move; the screen shows the move as ever.
  if (!sourceThere) con.WriteToLogOnly(" (not there)");
  con.WriteLn();
  con.TextColor(host::colour::kLightGreen);
  con.Update();  // a large file takes a while: the message shows while it moves
}

// The copy of a move; every way of giving up leaves the source as it was. A source that
// is not there is passed over; one that is there but cannot be moved is a run-time
// error, so that the installation never reports itself complete with a file left behind.
void CopyAndErase(host::Console& con, const InstallState& state, const std::string& source,
                  const std::string& destination, const FreeSpaceQuery& freeKilobytes) {
  auto in = host::DosFile::TryOpen(source, host::OpenMode::kRead);
  if (!in && !host::IsNotThere(in.error())) {
    throw host::RunTimeError(in.error(), "open " + source, source);
  }
  if (!in) {
    con.WriteLn();
    return;
  }
  // A destination that is the file itself, under whatever name, would be emptied by
  // its creation.
  const host::MoveFinding found = host::ExamineMove(source, destination);
  if (found.error != 0) throw host::RunTimeError(found.error, "open " + destination, destination);
  if (found.sameFile) {
    (void)in->TryClose();
    return;
  }
  // The copy takes what the source held when it was opened, never more.
  const std::uint64_t sourceBytes = in->Size();
  if (!HasRoomFor(sourceBytes, freeKilobytes(DriveOfPath(destination)))) {
    throw host::RunTimeError(host::dos_error::kDiskWrite, "write " + destination, destination);
  }
  // Within one file system a move is a rename: the same bytes and date, nothing
  // written, and at no moment in neither place. Where a rename would not leave what
  // the copy leaves (a link, another file system, a file the copy would give another
  // mode or owner), the file is copied.
  if (host::MoveByRename(found)) {
    con.GotoXY(state.messageX, state.messageY + 2);
    con.WriteLn();
    (void)in->TryClose();
    return;
  }
  // Written under a temporary name and put in place whole: a copy that fails midway
  // (a full disk, a size limit, a signal) is removed, and the source stays.
  // A new destination keeps the source's mode (one that replaces a file keeps that
  // file's owner, group and mode).
  // The user file holds the passwords: the one it replaces is left with no bits for
  // others, whatever its mode was.
  const std::string movedName = host::DosUpper(source.substr(source.find_last_of("\\:") + 1));
  const host::Secrecy secrecy = records::SecrecyOfBoardFile(movedName);
  auto out = host::PendingFile::TryCreate(destination, secrecy, in->Permissions());
  if (!out) throw host::RunTimeError(out.error(), "create " + destination, destination);
  con.GotoXY(state.messageX, state.messageY + 2);
  host::CopyFile(*in, out->File(), sourceBytes);
  con.WriteLn();
  // The date moves with the bytes, set before the copy is put in place: a date that
  // cannot be copied fails the move, with the source where it was.
  out->File().SetTime(in->GetTime());
  out->Commit();
  in->Close();
  if (const host::Status erased = host::EraseFile(source); !erased) {
    throw host::RunTimeError(erased.error(), "erase " + source, source);
  }
}

// The data files the creation steps wrote come first, then the distributed ones.
// The board files among them take their names from the catalogue (file_names.h, or
// checked against it where SETUP spells them otherwise); the others are files of the
// distribution that no program here reads.
using records::SpelledName;
constexpr Relocation kRelocations[] = {
    {file_names::kUsers, kDataDir},
    {file_names::kUserIndex, kDataDir},
    {"color.dat", kDataDir},
    {file_names::kMessageBoards, kDataDir},
    {file_names::kConferenceNames, kDataDir},
    {file_names::kEvents, kDataDir},
    {"tbases.dat", kDataDir},
    {"node1.dat", kDataDir},
    {file_names::kComm, kDataDir},
    {"protocol.dat", kDataDir},
    {file_names::kAutoMail, kDataDir},
    {file_names::kFileBoards, kDataDir},
    {SpelledName<records::StringTableRecord>("string.dat"), kDataDir},
    {SpelledName<records::ExtDescriptionRecord>("*.ext"), kDataDir},
    {"voting.dat", kDataDir},
    {SpelledName<records::NetworkRecord>("NETWORK.DAT"), kDataDir},
    {SpelledName<records::LastOnRecord>("LASTON.DAT"), kDataDir},
    {SpelledName<records::ActivityRecord>("ZLOG.DAT"), kDataDir},
    {"history.dat", kDataDir},
    {SpelledName<records::FileDirectoryRecord>("*.dir"), kDataDir},
    {"*.hlp", kMiscDir},
    {"*.ans", kMiscDir},
    {"*.msg", kMiscDir},
    {"*.asc", kMiscDir},
    {"*.ctl", kDataDir},
    {"*.1ns", kMiscDir},
    {"*.2ns", kMiscDir},
    {"*.bul", kMiscDir},
    {"*.inf", kMiscDir},
    {"*.asw", kMiscDir},
    {"*.lst", kMiscDir},
    {"*.mnu", kMenusDir},
    {"*.mn2", kMenusDir},
};

}  // namespace

std::span<const Relocation> Relocations() { return kRelocations; }

bool IsPattern(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

int DriveOfPath(std::string_view path) {
  const std::string full = host::DosNames::Current().Expand(path.substr(0, kMaxNameLength));
  return full.empty() ? 0 : static_cast<unsigned char>(full[0]) - 64;
}

bool HasRoomFor(std::uint64_t sourceBytes, const host::Result<std::int32_t>& freeKilobytes) {
  const std::uint64_t needed = sourceBytes / 1024 + 1;
  return freeKilobytes && *freeKilobytes > 0 && needed < static_cast<std::uint64_t>(*freeKilobytes);
}

void MoveFileTo(host::Console& con, InstallState& state, std::string_view name,
                std::string_view dir) {
  MoveFileTo(con, state, name, dir, host::FreeKilobytes);
}

namespace {

// One move; a directory that a pattern matched shows its message and stays, as a file
// that is not there does.
void MoveOne(host::Console& con, InstallState& state, std::string_view name, std::string_view dir,
             const FreeSpaceQuery& freeKilobytes, bool isDirectory) {
  const std::string_view fileName = NameAndExtension(name);
  const std::string source = Cut(std::string(name), kMaxNameLength);
  ShowMoving(con, state, fileName, dir, IsThere(source));
  const std::string destination = Cut(std::string(dir) + std::string(fileName), kMaxNameLength);
  if (isDirectory) {
    con.WriteLn();
  } else {
    CopyAndErase(con, state, source, destination, freeKilobytes);
  }
  con.ClrEol();
  con.TextColor(host::colour::kLightCyan);
}

}  // namespace

void MoveFileTo(host::Console& con, InstallState& state, std::string_view name,
                std::string_view dir, const FreeSpaceQuery& freeKilobytes) {
  MoveOne(con, state, name, dir, freeKilobytes, false);
}

void MoveMatching(host::Console& con, InstallState& state, std::string_view pattern,
                  std::string_view dir) {
  PatternSearch search;
  search.Start(pattern);
  while (search.Found()) {
    MoveOne(con, state, search.Name(), dir, host::FreeKilobytes, search.IsDirectory());
    search.Continue();
  }
}

namespace {

struct HomeEntry {
  std::string name;
  bool isDirectory = false;
};

// The entries of the home, listed once for all the moves: no name matches two of the
// patterns, and a move only takes names out of the home, so each pattern finds in this
// one listing what a listing of its own would find, in the same order.
std::vector<HomeEntry> ListHome() {
  std::vector<HomeEntry> entries;
  PatternSearch search;
  for (search.Start("*.*"); search.Found(); search.Continue()) {
    entries.push_back({search.Name(), search.IsDirectory()});
  }
  return entries;
}

}  // namespace

void RelocateFiles(host::Console& con, InstallState& state) {
  std::optional<std::vector<HomeEntry>> home;
  for (const Relocation& move : kRelocations) {
    const std::string& dir = state.systemDirs[static_cast<std::size_t>(move.dirIndex)];
    if (IsPattern(move.nameOrPattern)) {
      if (!home) home = ListHome();
      for (const HomeEntry& entry : *home) {
        if (!host::MatchesDosPattern(move.nameOrPattern, entry.name)) continue;
        MoveOne(con, state, entry.name, dir, host::FreeKilobytes, entry.isDirectory);
      }
    } else {
      MoveFileTo(con, state, move.nameOrPattern, dir);
    }
  }
}

}  // namespace morvane::setup
