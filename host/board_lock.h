// One writer at a time, the board online, and the board named.
//
// A board is its data folder: two homes whose MORVANE.DAT name one data folder are one
// board. Every program that changes a board takes the kernel's lock (an open file
// description lock, F_OFD_SETLK) on MVLOCK.DAT in that folder, exclusive for a change,
// shared for a look. The lock dies with its process (a kill -9 leaves nothing to clean
// up); the file stays, and holds two lines in DOS text:
//
//   home=/srv/dos/BBS              the host folder of the home the board belongs to
//   holder=MVFLAGS pid 4242        the last program that held the lock for a change
//
// so that a run that waits can say for whom, and a run from another home (a copy of
// the board, a test board on drive D:) can tell that the data folder is not its own.
//
// How a program uses it, in its driver, before its first change and after it knows the
// data folder (a small call of its own, beside the board's history):
//
//   host::BoardChange change;
//   change.program = "MVFLAGS";
//   change.dataFolder = host::FolderOfFile(usersDat);  // a data path is a plain prefix
//   change.home = host::DosNames::Current().CurrentDirectory();
//   change.inPlace = {usersDat};
//   host::BoardLock lock = host::BeginBoardChange(change, host::BoardAccessFrom(line, "MVFLAGS"));
//
// and holds `lock` until its last change is on disk. A program that only reads takes
// `host::BoardLock::Take(dataFolder, host::LockMode::kShared, ...)`, which never creates
// the lock file (a reader changes nothing) and goes on without a lock where the folder
// has none.
//
// Every refusal is a host::RunRefused with one of the exit codes below, raised before any
// file of the board was changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/command_line.h"

namespace morvane::host {

// Another program held the board's lock for the whole wait.
inline constexpr int kBoardBusyExitCode = 75;
// Another process (the board online) holds open a file the run would change.
inline constexpr int kBoardOnlineExitCode = 76;
// The data folder belongs to another board's home and the sysop did not confirm.
inline constexpr int kOtherBoardExitCode = 77;

// The lock file's name in the data folder (a name DOS can list and read).
inline constexpr std::string_view kLockFileName = "MVLOCK.DAT";
// How long a run waits for the lock unless --wait says otherwise.
inline constexpr int kDefaultWaitSeconds = 5;
// The longest --wait taken: a day.
inline constexpr int kMaxWaitSeconds = 86400;

// The "--" options of the programs that change a board, for ProgramInfo::options:
// every one takes --wait and --other-board; those that rewrite records in place also
// take --online.
inline constexpr OptionSpec kWaitOption{
    "--wait", "SECONDS",
    "      wait up to SECONDS (default 5) while another program changes the board\n"};
inline constexpr OptionSpec kOtherBoardOption{
    "--other-board", "",
    "      change a data folder that belongs to another board's home, asking nothing\n"};
inline constexpr OptionSpec kOnlineOption{
    "--online", "",
    "      rewrite records in place while the board (another process) holds the file\n"
    "      open\n"};

// What the sysop allowed on the command line.
struct BoardAccess {
  std::chrono::milliseconds wait{std::chrono::seconds(kDefaultWaitSeconds)};
  bool online = false;      // --online: rewrite records in place of files held open
  bool otherBoard = false;  // --other-board: change another board's data folder
};

// A --wait value: whole seconds, 0 to kMaxWaitSeconds; nothing for any other text.
std::optional<std::chrono::milliseconds> WaitFromText(std::string_view seconds);
// The options of a DOS program's command line (host/command_line). A --wait value that
// does not fit is refused with the usage exit code, naming the program.
BoardAccess BoardAccessFrom(const CommandLine& line, std::string_view program);

enum class LockMode { kShared, kExclusive };

// The lock of a board's data folder, held while the object lives.
class BoardLock {
 public:
  BoardLock() = default;
  BoardLock(BoardLock&& other) noexcept;
  BoardLock& operator=(BoardLock&& other) noexcept;
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;
  ~BoardLock();

  // Takes the lock of the data folder `dataFolder` (a DOS path; empty for the current
  // folder), waiting up to `wait`: after a first failed try one line on standard error
  // names the holder and the wait; at the end of the wait a RunRefused with
  // kBoardBusyExitCode. An exclusive lock creates MVLOCK.DAT where there is none; a
  // shared one does not, and is no lock (Held() false) where the file is missing or
  // cannot be opened. An exclusive one is no lock either where the folder is missing,
  // on an unmapped drive, behind a link the trust rule refuses or not writable by this
  // user (records may still be rewritten in place): the program's own first open then
  // reports what it finds, as it always did. Any other failure is a RunTimeError at
  // "open", "lock" or "write" of MVLOCK.DAT. `program` is the name the sysop knows
  // ("morvane user set").
  static BoardLock Take(std::string_view dataFolder, LockMode mode, std::string_view program,
                        std::chrono::milliseconds wait);

  bool Held() const { return fd_ >= 0; }
  // Lets the lock go (also when the object goes).
  void Release();
  // Records in MVLOCK.DAT the home (host path) the data folder belongs to; an exclusive
  // lock only (BeginBoardChange does it where the folder records none).
  void RecordHome(const std::filesystem::path& homeHost);
  // The home MVLOCK.DAT records, if any.
  std::optional<std::filesystem::path> RecordedHome() const;

 private:
  BoardLock(int fd, std::string dosName) : fd_(fd), dosName_(std::move(dosName)) {}
  // The lock file's lines ("home", "holder") and their rewrite.
  std::optional<std::string> Line(std::string_view key) const;
  void SetLine(std::string_view key, const std::string& value);
  int fd_ = -1;
  std::string dosName_;  // the lock file, for messages
};

// Asks `question` (" [y/N] " added) on the terminal, standard error, and reads the
// sysop's answer from standard input: true for a yes; false for any other answer, or at
// once when standard input or error is no terminal (a script).
bool ConfirmOnTerminal(const std::string& question);

// The DOS folder that holds a file named by its DOS name: up to its last separator
// ("C:\BBS\DATA\" of "C:\BBS\DATA\USERS.DAT", "C:" of "C:USERS.DAT"), or "" (the
// current folder) for a bare name. A data path is a plain prefix of its files' names,
// so the data folder is the folder of one of them.
std::string FolderOfFile(std::string_view dosName);

// What a changing run is about to change.
struct BoardChange {
  std::string program;     // as the sysop knows it: "MVFLAGS", "morvane user set"
  std::string dataFolder;  // the data folder (DOS path; empty for the current folder)
  // The home (the folder that holds MORVANE.DAT) whose data folder it is, as a DOS
  // path; empty for a run that has none (R2M, morvane load): no other-board rule then.
  std::string home;
  std::vector<std::string> inPlace;   // DOS names of files rewritten record by record
  std::vector<std::string> replaced;  // DOS names of files replaced, emptied or erased
  // A data folder that does not exist yet is made (SETUP's new board), one level.
  bool makeDataFolder = false;
  // The program draws a DOS screen: where that is on the terminal standard error shares,
  // the line naming the board waits for the end of the run instead of landing on it.
  bool dosScreen = false;
};

// Everything a changing run does before its first change, in this order:
//  1. names on standard error the data folder it changes, as a DOS and a host path;
//  2. the other-board rule: where the folder that holds the data folder, or the home
//     MVLOCK.DAT records, holds a MORVANE.DAT other than this home's, it says so and
//     goes on only with access.otherBoard or a yes on the terminal (kOtherBoardExitCode);
//  3. takes the exclusive lock (BoardLock::Take);
//  4. looks for another process that holds open one of the files it names (root sees
//     every process, anyone else their own): one that holds a file to be replaced
//     always ends the run, one that holds a file rewritten in place unless
//     access.online (kBoardOnlineExitCode), naming the process, its command and the file;
//  5. records itself as the holder and, where the folder is this home's, this home.
// Gives the lock, to be held until the run's last change is on disk.
BoardLock BeginBoardChange(const BoardChange& change, const BoardAccess& access);

// The home of another board that the data folder `dataHost` belongs to, seen from the
// home `homeHost` (host paths): the folder that holds the data folder, or the home its
// MVLOCK.DAT records, when it holds a MORVANE.DAT that is not this home's. Nothing for a
// data folder of this home (one within the home is its own, whatever a copied
// MVLOCK.DAT records), or of no board at all.
std::optional<std::filesystem::path> OtherBoardHome(const std::filesystem::path& homeHost,
                                                    const std::filesystem::path& dataHost);

// A process that holds a file open.
struct FileHolder {
  int pid = 0;
  std::string command;  // its name as the kernel gives it (/proc/PID/comm)
  std::string file;     // the file as the caller named it
};
// Every other process (of those this one may look at) holding one of `files` (DOS names;
// ones that do not exist are passed over) open.
std::vector<FileHolder> ProcessesHolding(std::span<const std::string> files);

}  // namespace morvane::host
