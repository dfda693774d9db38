/*
 * Runs a command as a child process, measures it, and sums up and compares the results of several
 * rounds. RunChild gives the wall time and peak memory of one run. A Comparison collects such runs
 * in pairs, PrintComparison passes its samples through SpreadOf, and the verdict rests on the
 * median of the per-round ratios. Two further helpers compare files or whole directory trees byte
 * by byte, and Scratch owns a temporary directory for as long as the object lives. Failures to
 * start, feed or finish a child are thrown as runtime_error.
 */
#include "bench/common/bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace morvane::bench {

namespace fs = std::filesystem;

// The argument and environment arrays are built before the fork. They hold pointers into argv and
// envStrings, so both must stay unchanged until the child has called execvpe.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& cwd,
                  const std::string& input, const std::vector<std::string>& env) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    // The bench's own settings, such as MORVANE_BENCH_ACCOUNTS, must not reach the program
    // measured; the caller's `env` is added after this filter and so may set MORVANE_ names.
    if (std::strncmp(*e, "MORVANE_", 8) != 0) envStrings.emplace_back(*e);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The clock runs from before the fork until wait4 returns, so process creation and program start
  // count in the time.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    // _exit ends the child without running the parent's exit handlers or flushing its copied stdio
    // buffers; the parent sees 127 as a failed run.
    if (devNull < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(pipeFds[0], 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  // The keys fit in the pipe's buffer: write them all and end the input.
  if (::write(pipeFds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write the keys");
  }
  ::close(pipeFds[1]);
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and gives its resource use in one call. On Linux ru_maxrss is in
  // kilobytes, and covers the largest process among the child and the descendants it waited for.
  if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  const auto end = std::chrono::steady_clock::now();
  // A child killed by a signal fails here too. The number shown is the raw wait status, so exit
  // code 1 appears as 256 on Linux.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed with status " + std::to_string(status));
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

// Takes a copy, so sorting leaves the caller's samples in round order; an empty sample gives
// zeros.
Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // With 4, 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5.
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

// Both runs must come from the same round: pushing them together keeps the two vectors equally
// long, and Ratios pairs them by index.
void Comparison::Add(const ChildRun& floorRun, const ChildRun& programRun) {
  floorSeconds.push_back(floorRun.seconds);
  programSeconds.push_back(programRun.seconds);
  floorPeakKb = std::max(floorPeakKb, floorRun.maxRssKb);
  programPeakKb = std::max(programPeakKb, programRun.maxRssKb);
}

std::vector<double> Comparison::Ratios() const {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < programSeconds.size(); ++i) {
    ratios.push_back(programSeconds[i] / floorSeconds[i]);
  }
  return ratios;
}

void PrintComparisonHeader(const std::string& labelTitle, const std::string& floorName) {
  std::printf("%-10s %12s %12s %24s %12s %12s  %s\n", labelTitle.c_str(),
              (floorName + " ms").c_str(), "program ms", "ratio median [low-high]", "program KB",
              (floorName + " KB").c_str(), "goal");
}

// The ratio judged is the median of the rounds' ratios, not the ratio of the medians. Floor times
// 1, 2, 4 and program times 3, 2, 8 give ratios 3, 1, 2 and so 2.00, while the medians 3 and 2
// would give 1.5.
bool PrintComparison(const std::string& label, const Comparison& c, double goal) {
  const Spread floorTime = SpreadOf(c.floorSeconds);
  const Spread programTime = SpreadOf(c.programSeconds);
  const Spread ratio = SpreadOf(c.Ratios());
  const std::vector<double> ratios = c.Ratios();
  // The count of rounds within the goal is only printed; the result depends on the median alone.
  const auto within =
      std::count_if(ratios.begin(), ratios.end(), [&](double r) { return r <= goal; });
  const bool met = ratio.median <= goal;
  char ratioText[64];
  std::snprintf(ratioText, sizeof ratioText, "%.2f [%.2f-%.2f]", ratio.median, ratio.low,
                ratio.high);
  std::printf("%-10s %12.1f %12.1f %24s %12ld %12ld  %s %.2f (%ld of %zu rounds)\n", label.c_str(),
              floorTime.median * 1e3, programTime.median * 1e3, ratioText, c.programPeakKb,
              c.floorPeakKb, met ? "met, <=" : "MISSED, >", goal, static_cast<long>(within),
              ratios.size());
  // Shows the row at once even when standard output is a file or a pipe.
  std::fflush(stdout);
  return met;
}

namespace {

void AppendContents(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  char buffer[4096];
  // The last short block makes read fail, yet its bytes still count: 5,000 bytes arrive as 4,096
  // and then 904, and the next try gives 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    out.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
}

// The run's own records, not the board's: the history (dates, who ran it) and the board
// lock's file (the pid that held it) differ from run to run by design.
bool IsRunRecord(const fs::path& relative) {
  // Everything below a top-level MVHIST is skipped, but MVLOCK.DAT is skipped at whatever depth it
  // lies.
  const std::string first = relative.begin()->string();
  return first == "MVHIST" || relative.filename() == "MVLOCK.DAT";
}

// Relative name -> "d" for a directory, or "f" and the file's bytes.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const fs::path relative = fs::relative(e.path(), root);
    if (IsRunRecord(relative)) continue;
    const std::string name = relative.string();
    std::string& entry = tree[name];
    // The kind letter keeps an empty file apart from a directory of the same name.
    entry.push_back(e.is_directory() ? 'd' : 'f');
    if (!e.is_directory()) AppendContents(e.path(), entry);
  }
  return tree;
}

}  // namespace

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  // A file that cannot be opened makes the pair unequal, even when neither opens.
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20);
  std::vector<char> bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    // Reached only when both reads gave nothing after equal blocks, so two empty files are the
    // same.
    if (fa.gcount() == 0) return true;
  }
}

// Both trees are read whole into memory before they are compared.
bool SameTree(const fs::path& a, const fs::path& b) { return TreeOf(a) == TreeOf(b); }

Scratch::Scratch(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X letters in `pattern` itself, so the path is taken only after the
  // call.
  path_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

int RoundsFromArgs(int argc, char** argv, int fallback) {
  // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all mean one round.
  return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback;
}

}  // namespace morvane::bench
