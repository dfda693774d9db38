// The board's history: every run that changes a board is one entry of it, so that
// `morvane undo` can put the board back as it was before any run.
//
// The history is the folder MVHIST in the board's home (the folder that holds
// MORVANE.DAT), one sub-folder per entry named H0000012 (entry 12), readable as plain
// files, also from DOS:
//   MANIFEST.TXT  what the run was and, line by line as it happened, what it did to
//                 each file: created, replaced (the old file kept whole), changed in
//                 place (the old bytes of each changed range), moved, erased (the file
//                 kept), a folder made; each file's size and hash before and after.
//   RANGES.DAT    the changed ranges of files changed in place: old and new bytes.
//   RECHASH.DAT   for each file of records the run wrote whole (created or replaced),
//                 a hash of each record as the run left it, so that an undo over such
//                 a file changed since names the records that differ.
//   K0000001.DAT  a kept file (a replaced one, by a hard link to its old inode where it
//                 lies on the same file system, else a copy; an erased one, moved in).
// Every line and range is written before the change it records, so the entry of a run
// that was killed or failed half-way still takes the board back.
//
// A program opens its entry once it knows its board's home and before its first
// change, with BeginHistory; from then on the file service (host/dos_file.h) records
// every change it makes: DosFile writes over existing bytes and cuts, Create of a new
// file or over an old one, PendingFile::Commit, RenameFile, MoveByRename, EraseFile
// and MakeDirectory. RunProgram ends the entry however the run ends and prints
// "Undo: morvane undo 12 (C:\BBS\MVHIST\H0000012)" on standard error as its last line.
// A run that changed nothing leaves no entry and prints no line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_file.h"
#include "host/failure.h"

namespace morvane::host {

// The history's folder in the board's home.
inline constexpr std::string_view kHistoryFolder = "MVHIST";

struct HistoryStart {
  std::string homeDos;            // the board's home as a DOS name ("." for the current)
  std::string program;            // "MVFLAGS", "morvane"
  std::vector<std::string> args;  // the arguments, secrets left out
  // The most the run's entry and its new files can take on the disk of the home: a run
  // refuses before its first change when that much is not free.
  std::uint64_t neededBytes = 0;
};

// Starts the run's entry (written at the first change). RunRefused (exit 101) with
// nothing changed when the disk of the home has less room than the run needs; a
// second call in a run changes nothing.
void BeginHistory(const HistoryStart& start);
// Whether the run has begun its entry.
bool HistoryBegun();
// What the run did, in one line for `morvane history` ("AF C added to 5 of 7
// accounts in C:\BBS\DATA\USERS.DAT"); without it, the line counts the files.
void DescribeHistory(std::string what);
// Writes the end of the run's entry now (each file's state after the run), so that
// it is whole before the program shows its success text: called after the last change
// and before that text. A failure is a RunTimeError; a change after it opens the entry
// again.
void SealHistory();

struct HistoryEnd {
  std::string undoLine;  // empty when the run changed nothing
  // The end of the entry could not be written (the entry still takes the board back,
  // as one of a run that was killed): a failure of the run.
  std::optional<RunTimeError> failure;
};
// Ends the run's entry with its files' sizes and hashes after the run, and `how` it
// ended ("done", "failed: Runtime error 101 at ...", "ended by signal 15"), then prunes
// the history to its budget. RunProgram calls it; never raises.
HistoryEnd FinishHistory(std::string_view how);
// The run's entry as a DOS folder ("C:\BBS\MVHIST\H0000012"), once its first change
// made it; else empty.
std::string HistoryEntryFolder();
// The history folder of the board the run has begun its entry in ("C:\BBS\MVHIST").
std::string HistoryFolder();

// ---- Reading the history (morvane history, history show, history prune, undo) ----

struct HistoryEntryInfo {
  int number = 0;
  std::string started;  // "2027-01-03 11:45:02"
  std::string program;
  std::string what;
  std::uint64_t keptBytes = 0;  // what the entry holds on the disk
  bool ended = false;           // false: the run was killed before it ended its entry
  std::string how;              // how it ended
};

// The entries of the board whose home is `homeHost`, newest first; none when it has
// no history. A link in MVHIST, or one that the link rule refuses on the way to it, is
// refused (RunTimeError 5).
std::vector<HistoryEntryInfo> ListHistory(const std::filesystem::path& homeHost);
// The manifest of entry `number`, as its file holds it (with line ends as "\n");
// nothing when there is no such entry.
std::optional<std::string> HistoryManifest(const std::filesystem::path& homeHost, int number);
// Removes entries, oldest first, until at most `keep` are left, or (with none given)
// until the history fits its budget: MORVANE_HISTORY_BUDGET (bytes, or with K, M or G),
// by default the larger of 64 MB and twice the size of the board's files. The newest
// entry always stays. Gives the numbers removed.
std::vector<int> PruneHistory(const std::filesystem::path& homeHost,
                              std::optional<int> keep = std::nullopt);

// A file that is not as the entries to be undone left it.
struct UndoConflict {
  std::string dosName;
  std::string what;  // "changed since entry 12: 13202 bytes now, 13202 then"
  // Where the bytes that the entry wrote in place are not there any more; for a file of
  // records the entry wrote whole, the records that differ from those it left.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> changedRanges;  // offset, length
  // The size of the file's records where the entry knew it (0: not known).
  std::uint64_t recordSize = 0;
};

struct UndoPlan {
  std::vector<int> entries;        // newest first
  std::vector<std::string> steps;  // what the undo does, one line each
  std::vector<UndoConflict> conflicts;
};

// What undoing entry `number` and every later one takes; RunRefused (exit 1) when there
// is no such entry (never made, or pruned).
UndoPlan PlanUndo(const std::filesystem::path& homeHost, int number);
// The secrecy of a board file by its name ("USERS.DAT", in any letter case), as the
// caller's catalogue of board files gives it; the host knows no board file.
using SecrecyOfFile = Secrecy (*)(std::string_view fileName);
// Carries the plan out, newest entry first, through the file service, so that the
// run's own entry (begun by the caller) records it and the undo can be undone. Gives
// the files that did not come back to their old hash (one line each). A file that
// `secrecyOf` calls secret is put back with no rights for others, as the programs that
// write it leave it.
std::vector<std::string> CarryOutUndo(const std::filesystem::path& homeHost, const UndoPlan& plan,
                                      SecrecyOfFile secrecyOf = nullptr);

// ---- Called by the file service only (host/dos_file.cpp) ----
namespace history_hooks {

// Before bytes are written at `position` of an open file; `old` holds the bytes the
// write replaces when the caller read them (else they are read here through `fd`, or
// through `dosName` for a handle open for writing only).
void BeforeWrite(int fd, std::string_view dosName, std::uint64_t position,
                 std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> old,
                 bool oldKnown);
// Before the file is cut at `position`.
void BeforeTruncate(int fd, std::string_view dosName, std::uint64_t position);
// Before a file is made at a name where none is; after, its inode is the run's own.
void BeforeCreate(std::string_view dosName, const std::filesystem::path& host);
// After the create (or the empty), the file's inode is the run's own: no more records.
void OwnFile(int fd);
// Before an existing file that is not empty is cut to nothing by a create.
void BeforeEmpty(int fd, std::string_view dosName, const std::filesystem::path& host);
// Before `name` in `folder` is replaced by a rename (a pending file put in place, a
// move over it); no-op when nothing is there.
void BeforeReplace(int folder, const std::string& name, std::string_view dosName,
                   const std::filesystem::path& host);
// Before a rename of a file or folder.
void BeforeMove(std::string_view fromDos, const std::filesystem::path& fromHost,
                std::string_view toDos, const std::filesystem::path& toHost);
// The rename that BeforeMove was told of failed (the caller copies instead, or stops):
// the move is taken back out of the entry, so the undo neither moves the file nor
// expects it gone from where it still is.
void MoveNotDone();
// Takes the place of an erase while an entry records: the file is moved into it. True
// when it did the erase.
bool EraseInto(int folder, const std::string& name, std::string_view dosName,
               const std::filesystem::path& host);
// Before a temporary file is made beside `dosName` (a pending file's): a run killed
// before it is renamed or removed leaves it, and the undo takes it away.
void BeforeTemporary(std::string_view dosName, const std::filesystem::path& host);
// Before a folder is made.
void BeforeFolderMade(std::string_view dosName, const std::filesystem::path& host);
// Before a file's bytes are synced: the records of them go to the disk first.
void BeforeSync();
// The open file, which the run writes whole, holds records of `recordSize` bytes: when
// the run created or replaced it, its entry keeps a hash of each record after the run.
void RecordSize(int fd, std::uint64_t recordSize);

}  // namespace history_hooks

}  // namespace morvane::host
