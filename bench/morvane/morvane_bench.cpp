// Times morvane show (text and --json) and load on user files of 1,000 and 20,000
// accounts, median of the rounds, with the peak resident memory of each run. Both read
// the file whole and write their text a record at a time; load holds the document's
// text whole and turns it into records one at a time. After every load the user file
// must hold the bytes it had.
// Goals at 20,000 accounts: show's and show --json's peak memory at most the user
// file's size and 16 MB more; load's at most the document's size, twice the file's (its
// records grow as the document is read) and 32 MB more.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/bench_support.h"
#include "bench/mvflags/user_file_generator.h"
#include "board/board_file.h"

namespace fs = std::filesystem;
using namespace morvane::bench;

namespace {

struct Figures {
  double medianSeconds = 0;
  long peakKb = 0;
};

Figures Time(const std::vector<std::string>& argv, const fs::path& cwd, int rounds) {
  std::vector<double> seconds;
  Figures f;
  for (int r = 0; r < rounds; ++r) {
    const ChildRun run = RunChild(argv, cwd);
    seconds.push_back(run.seconds);
    f.peakKb = std::max(f.peakKb, run.maxRssKb);
  }
  f.medianSeconds = SpreadOf(seconds).median;
  return f;
}

void Print(const char* what, std::uint32_t accounts, const Figures& f) {
  std::printf("%-16s %8u %10.1f %10ld\n", what, accounts, f.medianSeconds * 1000, f.peakKb);
}

}  // namespace

int main(int argc, char** argv) try {
  const int rounds = RoundsFromArgs(argc, argv, 5);
  const Scratch scratch("morvane-bench");
  std::printf("morvane on user files, median of %d rounds\n", rounds);
  std::printf("%-16s %8s %10s %10s\n", "run", "accounts", "ms", "peak KB");
  long showPeak = 0;
  long loadPeak = 0;
  long documentKb = 0;
  long fileKb = 0;
  bool sameBytes = true;
  for (const std::uint32_t accounts : {1000u, 20000u}) {
    const fs::path home = scratch.Path() / std::to_string(accounts);
    const fs::path users = MakeBoard(home, accounts);
    const fs::path document = home / "users.json";
    {
      std::ifstream in(users, std::ios::binary);
      const morvane::board::Bytes bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
      std::ofstream out(document, std::ios::binary);
      out << morvane::board::DocumentText(*morvane::board::FindKind("users"), "USERS.DAT", bytes)
          << "\n";
    }
    const fs::path before = home / "USERS.BEFORE";
    fs::copy_file(users, before);
    const Figures text = Time({MORVANE_EXE, "show", users.string()}, home, rounds);
    Print("show", accounts, text);
    const Figures json = Time({MORVANE_EXE, "show", "--json", users.string()}, home, rounds);
    Print("show --json", accounts, json);
    const Figures load =
        Time({MORVANE_EXE, "load", document.string(), users.string()}, home, rounds);
    Print("load", accounts, load);
    sameBytes = sameBytes && SameBytes(users, before);
    showPeak = std::max(text.peakKb, json.peakKb);
    loadPeak = load.peakKb;
    documentKb = static_cast<long>(fs::file_size(document) / 1024);
    fileKb = static_cast<long>(fs::file_size(users) / 1024);
  }
  const bool showMet = showPeak <= fileKb + 16 * 1024;
  const bool loadMet = loadPeak <= documentKb + 2 * fileKb + 32 * 1024;
  std::printf("at 20,000 accounts (file %ld KB, document %ld KB):\n", fileKb, documentKb);
  std::printf("  show peak %ld KB, goal %s\n", showPeak, showMet ? "met" : "missed");
  std::printf("  load peak %ld KB, goal %s\n", loadPeak, loadMet ? "met" : "missed");
  std::printf("user file after load: %s\n", sameBytes ? "the same bytes" : "CHANGED");
  return sameBytes ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "morvane_bench: %s\n", e.what());
  return 1;
}
