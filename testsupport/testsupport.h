// Fixtures shared by the tests: scratch directories, whole-file reads and writes, and
// running a built program with piped keys in a scratch board.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::testsupport {

// A fresh directory under the system's temporary directory (or under `parent`),
// removed with its contents.
class ScratchDir {
 public:
  ScratchDir();
  explicit ScratchDir(const std::filesystem::path& parent);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A folder for scratch directories on another host file system than the system's
// temporary directory (/dev/shm, where it is one), where a move cannot be a rename;
// empty when there is none.
std::filesystem::path OtherFileSystem();

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
// The bytes of a text, as the file services take them.
inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}
// Every regular file below root with its contents, keyed by the path relative to root
// ("DATA/USERS.DAT"); directories appear with a trailing "/" and no contents. The board
// lock's file (MVLOCK.DAT, which every changing run makes or rewrites with its own pid)
// is left out: the board lock's own tests look at it.
std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::filesystem::path& root);
// Whether a path names the board lock's file (MVLOCK.DAT in any letter case).
bool IsBoardLockFile(const std::filesystem::path& path);

// The first line of a text with its line end: the run-time error line of a report that
// a line about the host path may follow.
std::string FirstLine(const std::string& text);

// What may stand where a program expects a board file but is none: a FIFO, a symbolic
// link to one, or a link to a device that never ends (/dev/zero).
enum class OddFile { kFifo, kLinkToFifo, kLinkToDevice };
inline constexpr OddFile kOddFiles[] = {OddFile::kFifo, OddFile::kLinkToFifo,
                                        OddFile::kLinkToDevice};
const char* OddFileName(OddFile kind);
// Puts one at `file` (replacing what is there); a link's FIFO lies beside it.
void MakeOddFile(const std::filesystem::path& file, OddFile kind);

struct ProgramRun {
  int exitCode = -1;  // the exit code, or 128 + signal number
  std::string out;    // standard output
  // Standard error but for the line that names the board a changing run changes
  // ("MVFLAGS: changing the board in C:\BBS\DATA\ (host folder ...)"), which is in
  // `boardLine`: tests of other matters see the error lines they always saw.
  std::string err;
  std::string boardLine;
  bool signalSent = false;
};

// The line of `err` that names the board changed, taken out of it (see ProgramRun).
std::string TakeBoardLine(std::string& err);

struct RunOptions {
  std::vector<std::string> args;
  std::string input;  // standard input, then its end
  std::filesystem::path cwd;
  // Added to the environment, in place of the test's own variable of the same name.
  // Every MORVANE_ variable of the test's own environment is dropped first, and
  // MORVANE_NO_DELAY=1 is set unless overridden here.
  std::vector<std::pair<std::string, std::string>> env;
  int timeoutSeconds = 60;  // killed after this; exitCode then 128 + SIGKILL
  // Standard output goes to this file, made anew, instead of a pipe (out stays empty).
  std::filesystem::path outputFile;
  // When not 0: sent once, `signalDelayMicros` after the program has first written at
  // least `signalAfterBytes` bytes (to its files and its output together). Progress,
  // not time, picks the moment, so a loaded machine moves it only a little.
  int signal = 0;
  std::size_t signalAfterBytes = 0;
  int signalDelayMicros = 0;
  // A limit on the size of every file the program writes (RLIMIT_FSIZE); 0 for none.
  std::uint64_t fileSizeLimit = 0;
  // Signals the program starts with ignored, as under nohup.
  std::vector<int> ignoredSignals;
};

// Runs a program to its end with standard input and output as pipes. It starts with the
// ending signals at their default action (then `ignoredSignals` ignored), whatever the
// test binary inherited.
ProgramRun RunBuiltProgram(const std::filesystem::path& exe, const RunOptions& options);

// In a child a test forks to run a program or host::RunProgram in: the ending signals (TERM,
// INT, HUP, QUIT) at their default action and unblocked, whatever the test binary
// inherited (a shell's background job ignores INT and QUIT, nohup ignores HUP) or an
// earlier test of the same process installed, so that the program catches them as it
// would when a sysop starts it and a test that sends one gets its answer.
void DefaultEndingSignals();

// One run stopped by a signal at a chosen moment, as the check sees it.
struct SignalMomentRun {
  const ProgramRun& run;
  int signal;
  bool toFile;                       // standard output went to a file, not a pipe
  const std::string& transcript;     // what the program wrote to its output
  const std::filesystem::path& dir;  // the run's scratch directory
};

// Sets a board up in a fresh scratch directory and gives the options to run the
// program there (keys, working directory, environment).
using SignalRunSetUp = std::function<RunOptions(const std::filesystem::path& dir)>;
// Checks what one run left; sets `stoppedMidway` when the signal stopped the program
// inside its work. A void function so that it may use fatal assertions.
using SignalRunCheck = std::function<void(const SignalMomentRun& moment, bool& stoppedMidway)>;

// Stops the program by each ending signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT), to a
// pipe and to a file, at three random moments each by the bytes it has written (of
// `writtenBytes`, what a whole run writes), each with a random delay; then, as long as
// no run stopped midway, up to 40 early moments without a delay. Expects one to have
// stopped midway. The seed is in the trace.
void RunAtRandomSignalMoments(const std::filesystem::path& exe, std::size_t writtenBytes,
                              const SignalRunSetUp& setUp, const SignalRunCheck& check);

}  // namespace morvane::testsupport
