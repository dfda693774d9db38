// Times SETUP's default install (every answer Enter, delays off, screen to /dev/null)
// in a fresh distribution directory against `cp -a` of the board it installs, in
// interleaved rounds, the ratio taken per round. Two distributions: the sample string
// control file alone (as the demo installs), and the same with 36 menus, screens and
// help files for SETUP to move. Every round's board must hold the same names and bytes
// as the first round's. Goal: at most 1.3 times the copy. Then, where strace is there,
// the system calls of one install against those of the copy. Goal: at most 2 times.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"

namespace fs = std::filesystem;
using namespace morvane::bench;

namespace {

// Drive C: at `drive`, the distribution in C:\BBS.
fs::path MakeDistribution(const fs::path& drive, bool withScreens) {
  const fs::path board = drive / "BBS";
  fs::create_directories(board);
  fs::copy_file(SAMPLE_CTL, board / "MORVSTR.CTL");
  if (!withScreens) return board;
  const char* kinds[] = {"MNU", "ANS", "HLP", "MSG", "ASC", "LST"};
  for (const char* kind : kinds) {
    for (int i = 0; i < 6; ++i) {
      std::ofstream out(board / ("FILE" + std::to_string(i) + "." + kind), std::ios::binary);
      out << std::string(static_cast<std::size_t>(512 * (i + 1)), static_cast<char>('A' + i));
    }
  }
  return board;
}

// The system calls a child made, as `strace -f -c` counts them (the "calls" column of
// its total line); 0 when there is no strace to count them.
long CountSystemCalls(std::vector<std::string> argv, const fs::path& cwd, const std::string& input,
                      const std::vector<std::string>& env, const fs::path& report) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return 0;
  argv.insert(argv.begin(), {"strace", "-f", "-c", "-o", report.string()});
  (void)RunChild(argv, cwd, input, env);
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    const std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() >= 5 && w.back() == "total") return std::stol(w[3]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  const int rounds = RoundsFromArgs(argc, argv, 21);
  constexpr double kGoal = 1.3;
  const Scratch scratch("setup-bench");
  std::printf("SETUP default install against cp -a of the installed board, %d interleaved rounds\n",
              rounds);
  PrintComparisonHeader("board", "cp -a");
  bool sameBytes = true;
  bool met = true;
  const std::string keys(12, '\n');  // the start question, the directories, the pauses
  for (const bool withScreens : {false, true}) {
    Comparison c;
    const fs::path first = scratch.Path() / "first";
    for (int r = 0; r < rounds; ++r) {
      const fs::path drive = scratch.Path() / ("round" + std::to_string(r));
      const fs::path board = MakeDistribution(drive, withScreens);
      const std::vector<std::string> env = {"MORVANE_DRIVE_C=" + drive.string(),
                                            "MORVANE_NO_DELAY=1"};
      const fs::path copy = scratch.Path() / "copy";
      // In alternate rounds the copy goes first, of the first round's board (the same
      // names and bytes), so that neither always runs straight after the clean-up.
      const bool copyFirst = r % 2 == 1;
      const auto runCopy = [&](const fs::path& from) {
        return RunChild({"cp", "-a", from.string(), copy.string()}, scratch.Path());
      };
      ChildRun cp{};
      if (copyFirst) cp = runCopy(first);
      const ChildRun setup = RunChild({SETUP_EXE}, board, keys, env);
      if (!copyFirst) cp = runCopy(board);
      c.Add(cp, setup);
      if (r == 0) {
        fs::rename(board, first);
      } else {
        sameBytes = sameBytes && SameTree(first, board);
      }
      sameBytes = sameBytes && SameTree(first, copy);
      fs::remove_all(copy);
      fs::remove_all(drive);
    }
    met = PrintComparison(withScreens ? "+screens" : "sample", c, kGoal) && met;
    fs::remove_all(first);
  }
  std::printf("goal: %s; installed board: %s\n", met ? "met" : "missed",
              sameBytes ? "the same bytes in every round" : "DIFFERS between rounds");
  // Each path is walked once per run, each folder SETUP makes used through its handle.
  constexpr double kCallGoal = 2.0;
  for (const bool withScreens : {false, true}) {
    const fs::path drive = scratch.Path() / "counted";
    const fs::path board = MakeDistribution(drive, withScreens);
    const std::vector<std::string> env = {"MORVANE_DRIVE_C=" + drive.string(),
                                          "MORVANE_NO_DELAY=1"};
    const long setupCalls =
        CountSystemCalls({SETUP_EXE}, board, keys, env, scratch.Path() / "setup.calls");
    const fs::path copy = scratch.Path() / "copy";
    const long copyCalls = CountSystemCalls({"cp", "-a", board.string(), copy.string()},
                                            scratch.Path(), {}, {}, scratch.Path() / "cp.calls");
    fs::remove_all(copy);
    fs::remove_all(drive);
    if (setupCalls == 0 || copyCalls == 0) {
      std::printf("system calls: not counted (no strace)\n");
      break;
    }
    const double ratio = static_cast<double>(setupCalls) / static_cast<double>(copyCalls);
    std::printf("system calls %-9s SETUP %ld, cp -a %ld: %.2f times (goal at most %.1f: %s)\n",
                withScreens ? "+screens" : "sample", setupCalls, copyCalls, ratio, kCallGoal,
                ratio <= kCallGoal ? "met" : "missed");
  }
  return sameBytes ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "setup_bench: %s\n", e.what());
  return 1;
}
