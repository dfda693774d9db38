// What the benchmarks share: running a program as a child with its peak memory, the
// interleaved rounds of a program against its floor, and the summary printed for them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvane::bench {

struct ChildRun {
  double seconds = 0;
  long maxRssKb = 0;  // the child's peak resident memory
};

// Runs argv[0] (a path, or a name looked up in PATH) in `cwd` with `input` on standard
// input, standard output and error to /dev/null and `env` added to the environment
// (every MORVANE_ variable of the bench's own environment is dropped). A child that
// does not exit 0 throws.
ChildRun RunChild(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                  const std::string& input = {}, const std::vector<std::string>& env = {});

// Median, smallest and largest of a sample.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};
Spread SpreadOf(std::vector<double> values);

// One line of a program timed against its floor in interleaved rounds: per-round
// ratios (program time over floor time, both from the same round) and peak memory.
struct Comparison {
  std::vector<double> floorSeconds;
  std::vector<double> programSeconds;
  long programPeakKb = 0;
  long floorPeakKb = 0;

  void Add(const ChildRun& floorRun, const ChildRun& programRun);
  std::vector<double> Ratios() const;
};

// Prints "label  floor ms  program ms  ratio median [low-high]  peaks  goal" and gives
// whether the median ratio is within `goal`.
bool PrintComparison(const std::string& label, const Comparison& c, double goal);
void PrintComparisonHeader(const std::string& labelTitle, const std::string& floorName);

// True when both files hold the same bytes.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
// True when both trees hold the same names (relative), kinds and file bytes, the board's
// history (MVHIST) and lock file (MVLOCK.DAT) left aside.
bool SameTree(const std::filesystem::path& a, const std::filesystem::path& b);

// A fresh scratch directory under the temporary directory; removed by the destructor.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Rounds from argv[1] when given, else `fallback`.
int RoundsFromArgs(int argc, char** argv, int fallback);

}  // namespace morvane::bench
