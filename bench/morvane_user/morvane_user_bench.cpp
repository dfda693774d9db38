// Times morvane user set on boards of 1,000 and 100,000 accounts, median of the rounds,
// with the peak resident memory: one account's password set by its number (#N) and by
// its name, each round giving another value so that every run writes. At 1,000
// accounts the index is made first with morvane user reindex (timed once) and the name
// is found through it; 100,000 accounts are past what an index can number (32,768
// records), so there the name is found by a search of the user file.
// Goal: set by number at 100,000 accounts takes at most twice its time at 1,000 (the
// record is rewritten in place; the time does not grow with the accounts). After the
// rounds the user file differs from its copy only in that account's password.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/mvflags/user_file_generator.h"

namespace fs = std::filesystem;
using namespace morvane::bench;

namespace {

constexpr std::size_t kUserRecordSize = 1886;
constexpr std::size_t kPasswordOffset = 74;

struct Figures {
  double medianSeconds = 0;
  long peakKb = 0;
};

// True when the files differ at most in the `length` bytes from `offset` on, and there
// `changed` holds what `expected` says. Read in pieces: the bench holds no large file,
// which each child it starts would carry until its exec.
bool DifferOnlyAt(const fs::path& changed, const fs::path& original, std::size_t offset,
                  const std::string& expected) {
  std::ifstream a(changed, std::ios::binary), b(original, std::ios::binary);
  std::vector<char> x(1 << 16), y(1 << 16);
  std::size_t at = 0;
  for (;;) {
    a.read(x.data(), static_cast<std::streamsize>(x.size()));
    b.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (a.gcount() != b.gcount()) return false;
    const auto n = static_cast<std::size_t>(a.gcount());
    if (n == 0) return true;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t pos = at + i;
      const bool inField = pos >= offset && pos < offset + expected.size();
      if (inField ? x[i] != expected[pos - offset] : x[i] != y[i]) return false;
    }
    at += n;
  }
}

Figures TimeSets(const std::string& account, const fs::path& home, int rounds,
                 const std::vector<std::string>& env) {
  std::vector<double> seconds;
  Figures f;
  for (int r = 0; r < rounds; ++r) {
    const std::string password = r % 2 == 0 ? "Password=BENCHA" : "Password=BENCHB";
    const ChildRun run = RunChild({MORVANE_EXE, "user", "set", account, password}, home, {}, env);
    seconds.push_back(run.seconds);
    f.peakKb = std::max(f.peakKb, run.maxRssKb);
  }
  f.medianSeconds = SpreadOf(seconds).median;
  return f;
}

void Print(const char* what, std::uint32_t accounts, const Figures& f) {
  std::printf("%-22s %8u %10.2f %10ld\n", what, accounts, f.medianSeconds * 1000, f.peakKb);
}

}  // namespace

int main(int argc, char** argv) try {
  int rounds = RoundsFromArgs(argc, argv, 11);
  if (rounds % 2 == 0) ++rounds;  // an odd count ends on the first password
  const Scratch scratch("morvane-user-bench");
  std::printf("morvane user set on user files, median of %d rounds\n", rounds);
  std::printf("%-22s %8s %10s %10s\n", "run", "accounts", "ms", "peak KB");
  double byNumber[2] = {0, 0};
  bool onlyThePassword = true;
  int size = 0;
  for (const std::uint32_t accounts : {1000u, 100000u}) {
    const fs::path home = scratch.Path() / std::to_string(accounts);
    const fs::path users = MakeBoard(home, accounts);
    const std::vector<std::string> env = {"MORVANE_DRIVE_C=" + home.string()};
    // An index numbers records 0 to 32767 only: past that, reindex refuses and a name is
    // found by a search of the user file.
    if (accounts < 32768) {
      const ChildRun reindex = RunChild({MORVANE_EXE, "user", "reindex"}, home, {}, env);
      Print("reindex (once)", accounts, Figures{reindex.seconds, reindex.maxRssKb});
    }
    const fs::path before = home / "USERS.BEFORE";
    fs::copy_file(users, before);

    const std::uint32_t middle = accounts / 2;
    const Figures number = TimeSets("#" + std::to_string(middle), home, rounds, env);
    Print("set #N Password=", accounts, number);
    const Figures name = TimeSets("user " + std::to_string(middle), home, rounds, env);
    Print("set NAME Password=", accounts, name);
    byNumber[size++] = number.medianSeconds;

    // The whole field: the length, the text and zero behind it.
    const std::string field = std::string(
                                  "\x06"
                                  "BENCHA") +
                              std::string(14, '\0');
    onlyThePassword =
        onlyThePassword &&
        DifferOnlyAt(users, before, middle * kUserRecordSize + kPasswordOffset, field);
  }
  const double ratio = byNumber[1] / byNumber[0];
  const bool met = ratio <= 2.0;
  std::printf("set #N at 100,000 over 1,000 accounts: %.2f times, goal at most 2: %s\n", ratio,
              met ? "met" : "missed");
  std::printf("user files after the rounds: %s\n",
              onlyThePassword ? "only the password changed" : "OTHER BYTES CHANGED");
  return onlyThePassword ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "morvane_user_bench: %s\n", e.what());
  return 1;
}
